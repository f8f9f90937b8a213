/*
 * Computes the image part of the Gauss-Newton cross terms. A pair evaluation subtracts two
 * renderings and records the rectangle in which they differ; crossTerm later multiplies two such
 * differences only where their rectangles overlap and divides by the pixel variance. The variance
 * starts at 0, so it must be set before any evaluation.
 */
#include "fit/Vy3FitFuncObsImg.hpp"
#include "fit/Vy3FitText.hpp"
#include "legacy/VyVimImgOps.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

void vimDiffRgb(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, vimImg<Vec4F> & out)
{
    vimTwoToDst(a, b, out, [](Vec4F const & pa, Vec4F const & pb, Vec4F & po) {
        po = Vec4F(pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2], 0.0f);
    });
}

double vimDotRgb(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b)
{
    return vimReduce2(a, b, 0.0, [](double s, Vec4F const & pa, Vec4F const & pb) {
        return s + (double(pa[0]) * double(pb[0]) + double(pa[1]) * double(pb[1]) + double(pa[2]) * double(pb[2]));
    });
}

double vimDotRgb(vimImg<Vec4F> const & a, vimImg<Vec4F> const & b, RgbSupport const & sa, RgbSupport const & sb)
{
    vimCheckSameSize(a, b);
    int32_t const x0 = std::max(sa.x0, sb.x0), x1 = std::min(sa.x1, sb.x1);
    // Supports [10, 50) and [40, 90) leave columns 40 to 49. Disjoint ones give an end at or below
    // the start, so the loops don't run and the sum stays 0.
    int32_t const y0 = std::max(sa.y0, sb.y0), y1 = std::min(sa.y1, sb.y1);
    // Tests the larger of the two ends, so a support that leaves the image fails even when the
    // overlap lies inside.
    VY_ASSERT_M(x0 >= 0 && y0 >= 0 && std::max(sa.x1, sb.x1) <= a.width && std::max(sa.y1, sb.y1) <= a.height,
                "vimDotRgb: a support outside the image");
    double s = 0.0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            Vec4F const & pa = a.xy(x, y);
            Vec4F const & pb = b.xy(x, y);
            s = s + (double(pa[0]) * double(pb[0]) + double(pa[1]) * double(pb[1]) + double(pa[2]) * double(pb[2]));
        }
    return s;
}

RgbSupport rgbSupport(vimImg<Vec4F> const & img)
{
    // Starts inverted, with the lower bounds at the image size and the upper ones at 0, so that
    // the first differing pixel sets all four.
    RgbSupport out{img.width, img.height, 0, 0};
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            Vec4F const & p = img.xy(x, y);
            // The comparison is exact: even a tiny difference counts, and so does a NaN, which
            // equals nothing.
            if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f)
                continue;
            out.x0 = std::min(out.x0, x);
            out.x1 = std::max(out.x1, x + 1);
            out.y0 = std::min(out.y0, y);
            // Rows are visited in ascending order, so the latest one needs no maximum.
            out.y1 = y + 1;
        }
    // Any differing pixel makes x1 at least 1, so 0 means that none was found; the inverted start
    // values must not get out.
    if (out.x1 == 0)
        return RgbSupport{};
    return out;
}

void Vy3ImageSettings::setVariance(double variance)
{
    VY_ASSERT_M(std::isfinite(variance) && variance > 0.0,
                "Vy3FitFuncObsImg::setVariance: the variance must be above 0, not " + fitNumberText(variance));
    m_pixelVariance = variance;
}

void Vy3ImageSettings::checkVariance() const
{
    if (!(std::isfinite(m_pixelVariance) && m_pixelVariance > 0.0))
        throw VyException("Image observation evaluated before its pixel variance was set",
                          "pixel variance " + fitNumberText(m_pixelVariance));
}

// Relies on its caller for a valid variance: cross() runs checkVariance before the division here.
double Vy3ImageSettings::crossTerm(Vy3ImageObs const & a, Vy3ImageObs const & b) const
{
    double s = landmarkCrossTerm(a.points, b.points);
    VY_ASSERT_M(a.images.size() == b.images.size(), "image cross term: rendering counts differ");
    // Observations of a single evaluation have their supports cleared, and these take the sum over
    // the whole image.
    bool const supported = a.supports.size() == a.images.size() && b.supports.size() == b.images.size();
    for (size_t i = 0; i < a.images.size(); ++i)
        s += (supported ? vimDotRgb(a.images[i], b.images[i], a.supports[i], b.supports[i])
                        : vimDotRgb(a.images[i], b.images[i])) /
             m_pixelVariance;
    return s;
}

}
