/*
 * Fits a scale and translation for each eye from paired landmark positions, and measures or shifts
 * image colour under a mask. The eye fit looks up four points per eye by id in two parallel lists
 * and solves each eye independently. The colour functions map between mask and image pixels
 * through pixel centres, so the two may differ in resolution; the mean walks the mask's pixels,
 * while the shift walks the image's and changes it in place.
 */
#include "face/VyApply.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The list supplies the ids and 'values' the results at the same index, so one search serves both
// source and target points. With duplicate ids the first entry wins.
Vec3F findById(std::vector<IdVec3F> const & list, std::vector<Vec3F> const & values, int32_t id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return values[i];
    failAssertion(__FILE__, __LINE__, "eye landmark " + toStr(id) + " missing");
}

float distance(Vec3F a, Vec3F b)
{
    double acc = 0.0;
    for (size_t c = 0; c < 3; ++c) {
        float const d = a[c] - b[c];
        acc += double(d * d);
    }
    return float(std::sqrt(acc));
}

EyeXform fitEye(std::vector<IdVec3F> const & lms, std::vector<Vec3F> const & points, int32_t upper, int32_t lower,
                int32_t inner, int32_t outer)
{
    std::vector<Vec3F> src;
    for (IdVec3F const & lm : lms)
        src.push_back(lm.pos);
    int32_t const ids[4] = {upper, lower, inner, outer};
    Vec3F s[4], t[4];
    for (size_t k = 0; k < 4; ++k) {
        s[k] = findById(lms, src, ids[k]);
        t[k] = findById(lms, points, ids[k]);
    }
    float const srcWidth = distance(s[2], s[3]);
    // Written as a negation so that a NaN width is rejected too, before it is used as a divisor.
    if (!(srcWidth > 0.0f))
        throw VyException("Unable to fit eye: its corners coincide",
                          "landmarks " + toStr(inner) + " and " + toStr(outer));
    EyeXform ret;
    ret.scale = distance(t[2], t[3]) / srcWidth;
    Vec3F const mc = (s[2] + s[3]) * 0.5f;
    float const tx = (t[2][0] + t[3][0]) * 0.5f;
    float dy = 0.0f, dz = 0.0f;
    {
        float ty = 0.0f, sy = 0.0f, tz = 0.0f, sz = 0.0f;
        for (size_t k = 0; k < 4; ++k) {
            ty += t[k][1];
            sy += s[k][1];
            tz += t[k][2];
            sz += s[k][2];
        }
        // Height and depth follow the mean of all four points, lids included, whereas x follows
        // the corners alone.
        dy = ty * 0.25f - sy * 0.25f;
        dz = tz * 0.25f - sz * 0.25f;
    }
    // Subtracting scale x mc makes the scaling act about the corners' midpoint. With a source
    // midpoint x of 3, a scale of 1.5 and a target x of 10, the translation is 5.5, and 1.5 x 3 +
    // 5.5 gives 10 again.
    ret.trans = Vec3F(tx - ret.scale * mc[0], mc[1] + dy - ret.scale * mc[1], mc[2] + dz - ret.scale * mc[2]);
    return ret;
}

}
}

std::array<EyeXform, 2> fitEyeXforms(std::vector<IdVec3F> const & landmarks, std::vector<Vec3F> const & points)
{
    VY_ASSERT_M(landmarks.size() == points.size(), "fitEyeXforms: lists of different lengths");
    return {VY_LOCAL::fitEye(landmarks, points, 6, 4, 0, 2), VY_LOCAL::fitEye(landmarks, points, 7, 5, 1, 3)};
}

Vec3D meanColorUnderMask(ImgRgba8 const & img, ImgUC const & mask)
{
    VY_ASSERT_M(!img.empty() && !mask.empty(), "meanColorUnderMask: empty input");
    // Cross-multiplying in 64 bits compares the ratios exactly; their equality is what lets the
    // single factor k serve both axes below.
    VY_ASSERT_M(uint64_t(img.height()) * mask.width() == uint64_t(mask.height()) * img.width(),
                "meanColorUnderMask: aspect ratios differ");
    float const k = float(img.width()) / float(mask.width());
    uint64_t sums[3] = {};
    uint64_t count = 0;
    for (size_t y = 0; y < mask.height(); ++y)
        for (size_t x = 0; x < mask.width(); ++x) {
            // Partly covered pixels are left out entirely rather than weighted.
            if (mask.xy(x, y) != 255)
                continue;
            // The half addresses the pixel's centre: with a 1024 wide image and a 256 wide mask, x
            // = 0 reads column 2 and x = 255 reads column 1022. The minimum keeps float rounding
            // from stepping past the last column.
            size_t const ix = std::min<size_t>(size_t((float(x) + 0.5f) * k), img.width() - 1);
            size_t const iy = std::min<size_t>(size_t((float(y) + 0.5f) * k), img.height() - 1);
            Rgba8 const & px = img.xy(ix, iy);
            for (size_t c = 0; c < 3; ++c)
                sums[c] += px.m_c[c];
            ++count;
        }
    VY_ASSERT_M(count > 0, "meanColorUnderMask: no mask pixel of 255");
    double const inv = 1.0 / double(count);
    return Vec3D(double(sums[0]) * inv, double(sums[1]) * inv, double(sums[2]) * inv);
}

void shiftColorMasked(Vec3D shift, ImgUC const & mask, ImgRgba8 & img)
{
    if (img.empty())
        return;
    VY_ASSERT_M(!mask.empty(), "shiftColorMasked: empty mask");
    // A NaN would pass through the clamp below, and converting it to a byte is undefined.
    VY_ASSERT_M(std::isfinite(shift[0]) && std::isfinite(shift[1]) && std::isfinite(shift[2]),
                "shiftColorMasked: shift not finite");
    // Each axis by its own ratio, so a mask of another aspect is never read past its end.
    float const kx = float(mask.width()) / float(img.width());
    float const ky = float(mask.height()) / float(img.height());
    for (size_t y = 0; y < img.height(); ++y) {
        size_t const my = std::min<size_t>(size_t((float(y) + 0.5f) * ky), mask.height() - 1);
        for (size_t x = 0; x < img.width(); ++x) {
            size_t const mx = std::min<size_t>(size_t((float(x) + 0.5f) * kx), mask.width() - 1);
            double const m = mask.xy(mx, my) * 0.00392156862745098;
            Rgba8 & px = img.xy(x, y);
            // The clamp has to come before the conversion, which drops the fraction: a shift of
            // -10 at mask 128 takes 100 to about 94.98, stored as 94.
            for (size_t c = 0; c < 3; ++c)
                px.m_c[c] = static_cast<uint8_t>(std::clamp(shift[c] * m + double(px.m_c[c]), 0.0, 255.0));
        }
    }
}

}
