/*
 * Maps between pixel and unit coordinates and turns a sample point into weighted neighbour pixels.
 * Both sampleBilinear overloads go through bilinearCornersUnit, which shifts the point to pixel
 * coordinates for bilinearCorners, and sum the weighted corners. linearWeights stands apart: it
 * drops neighbours outside the range instead of clamping them.
 */
#include "image/VyImage.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

AxisAffine::AxisAffine(Vec2D scales, Vec2D offsets) : scale(scales), offset(offsets)
{
    VY_ASSERT_M(scales[0] != 0.0 && scales[1] != 0.0, "AxisAffine: zero scale");
}

AxisAffine mapBoxToBox(Vec2D srcLo, Vec2D srcHi, Vec2D dstLo, Vec2D dstHi)
{
    AxisAffine ret;
    for (size_t i = 0; i < 2; ++i) {
        double const srcExt = srcHi[i] - srcLo[i], dstExt = dstHi[i] - dstLo[i];
        // Zero or NaN in either extent makes the product zero or NaN, so one test covers both.
        double const product = srcExt * dstExt;
        VY_ASSERT_M(product != 0.0 && !std::isnan(product), "mapBoxToBox: box of zero size");
        ret.scale[i] = dstExt / srcExt;
        // Makes srcLo land on dstLo. For pixelToUnit with width 4, the scale is 0.25 and the
        // offset 0.125, so pixel 0 maps to 0.125.
        ret.offset[i] = dstLo[i] - ret.scale[i] * srcLo[i];
    }
    return ret;
}

AxisAffine pixelToUnit(Vec2UI dims)
{
    return mapBoxToBox(Vec2D(-0.5, -0.5), Vec2D(double(dims[0]) - 0.5, double(dims[1]) - 0.5), Vec2D(0.0, 0.0),
                       Vec2D(1.0, 1.0));
}

std::array<CornerWeight, 4> bilinearCorners(Vec2UI dims, Vec2D p)
{
    double const x0 = std::floor(p[0]), y0 = std::floor(p[1]);
    double const fx = p[0] - x0, fy = p[1] - y0;
    // Clamped separately, so both neighbours may be the same pixel: at x = 3.25 with width 4,
    // pixel 3 gets 0.75 and 0.25.
    unsigned const xa = clampPixelIndex(x0, dims[0]), xb = clampPixelIndex(x0 + 1.0, dims[0]);
    unsigned const ya = clampPixelIndex(y0, dims[1]), yb = clampPixelIndex(y0 + 1.0, dims[1]);
    return {{
        {Vec2UI(xa, ya), float((1.0 - fx) * (1.0 - fy))},
        {Vec2UI(xb, ya), float(fx * (1.0 - fy))},
        {Vec2UI(xa, yb), float((1.0 - fx) * fy)},
        {Vec2UI(xb, yb), float(fx * fy)},
    }};
}

std::array<CornerWeight, 4> bilinearCornersUnit(Vec2UI dims, Vec2D u)
{
    return bilinearCorners(dims, Vec2D(u[0] * double(dims[0]) - 0.5, u[1] * double(dims[1]) - 0.5));
}

RgbaF sampleBilinear(ImgRgba8 const & img, Vec2F u)
{
    // Clamping gives index 0 even for zero dimensions, so an empty image would be read out of
    // bounds.
    VY_ASSERT(!img.empty());
    RgbaF acc(0.0f);
    for (CornerWeight const & cw : bilinearCornersUnit(img.dims(), Vec2D(u[0], u[1]))) {
        Rgba8 const & px = img.xy(cw.pixel[0], cw.pixel[1]);
        for (size_t c = 0; c < 4; ++c)
            acc.m_c[c] += cw.weight * float(px.m_c[c]);
    }
    return acc;
}

float sampleBilinear(ImgUC const & img, Vec2F u)
{
    VY_ASSERT(!img.empty());
    float acc = 0.0f;
    for (CornerWeight const & cw : bilinearCornersUnit(img.dims(), Vec2D(u[0], u[1])))
        acc += cw.weight * float(img.xy(cw.pixel[0], cw.pixel[1]));
    return acc;
}

LinearWeights linearWeights(float x, unsigned n)
{
    VY_ASSERT_M(n > 0, "linearWeights over zero pixels");
    float const lo = std::floor(x);
    // NaN would pass through the clamp into an undefined int conversion; with -2, both neighbours
    // lie outside.
    if (std::isnan(lo))
        return LinearWeights{-2, 0.0f, 0.0f};
    // Held within the int range before the conversion; such far points have no weight.
    LinearWeights ret{static_cast<int>(std::clamp(lo, -2.0f, 2147483520.0f)), 0.0f, 0.0f};
    if (lo < -1.0f || lo >= float(n))
        return ret;
    // At lo = -1 only pixel 0 counts: x = -0.25 gives wLo 0 and wHi 0.75.
    if (ret.lo != -1)
        ret.wLo = 1.0f - (x - lo);
    if (int64_t(ret.lo) == int64_t(n) - 1)
        return ret;
    ret.wHi = x - lo;
    return ret;
}

}
