#include "fit/Vy3FitFuncObsImg.hpp"
#include "fit/Vy3FitText.hpp"
#include "legacy/VyVimImgOps.hpp"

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

double Vy3ImageSettings::crossTerm(Vy3ImageObs const & a, Vy3ImageObs const & b) const
{
    double s = landmarkCrossTerm(a.points, b.points);
    VY_ASSERT_M(a.images.size() == b.images.size(), "image cross term: rendering counts differ");
    for (size_t i = 0; i < a.images.size(); ++i)
        s += vimDotRgb(a.images[i], b.images[i]) / m_pixelVariance;
    return s;
}

}
