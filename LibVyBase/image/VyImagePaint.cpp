/*
 * Most functions here walk the flat pixel arrays with one shared index, so each result takes its
 * dimensions from the input it is indexed with, and compositing asserts that its two inputs match.
 * Sampling is the exception: the coordinate image sets the size, while the grey image may have
 * another. The painters write in place and clip, the crosshair pixel by pixel and the dot through
 * its loop bounds.
 */
#include "image/VyImagePaint.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

ImgRgba8 imgCompositeOver(ImgRgba8 const & imgA, ImgRgba8 const & imgB)
{
    VY_ASSERT_M(imgA.dims() == imgB.dims(), "imgCompositeOver: sizes differ");
    ImgRgba8 ret(imgA.width(), imgA.height(), Rgba8{});
    for (size_t i = 0; i < imgA.m_data.size(); ++i) {
        Rgba8 const & a = imgA.m_data[i];
        Rgba8 const & b = imgB.m_data[i];
        // c is B's alpha scaled by what A leaves uncovered, rounded; it never exceeds 255 - aA, so
        // aA + c fits a byte.
        unsigned const aA = a.a(), c = ((255 - aA) * b.a() + 127) / 255;
        Rgba8 & out = ret.m_data[i];
        // The sum is not divided by the output alpha: 200 at alpha 128 over a fully transparent
        // pixel gives (25600 + 127) / 255 = 100.
        for (size_t ch = 0; ch < 3; ++ch)
            out.m_c[ch] = static_cast<unsigned char>((a.m_c[ch] * aA + c * b.m_c[ch] + 127) / 255);
        out.a() = static_cast<unsigned char>(aA + c);
    }
    return ret;
}

ImgRgba8 scaleRgb(ImgRgba8 const & img, Vec3D factors)
{
    ImgRgba8 ret = img;
    for (Rgba8 & px : ret.m_data) {
        for (size_t c = 0; c < 3; ++c) {
            // A product that is not a number (a gain of NaN, or inf times 0) gives 0.
            double const v = double(px.m_c[c]) * factors[c];
            // Negative products also become 0, and limiting before the cast matters because
            // converting an out-of-range double is undefined.
            px.m_c[c] = static_cast<unsigned char>(v > 0.0 ? std::min(v, 255.0) : 0.0);
        }
        px.a() = 255;
    }
    return ret;
}

ImgUC imgToGrey(ImgRgba8 const & img)
{
    ImgUC ret(img.width(), img.height(), 0);
    for (size_t i = 0; i < img.m_data.size(); ++i) {
        Rgba8 const & px = img.m_data[i];
        double const grey = 0.715 * px.g() + 0.213 * px.r() + 0.072 * px.b();
        ret.m_data[i] = static_cast<unsigned char>(std::min(grey, 255.0));
    }
    return ret;
}

ImgRgba8 imgToRgba8(ImgRgbaF const & img)
{
    ImgRgba8 ret(img.width(), img.height(), Rgba8{});
    for (size_t i = 0; i < img.m_data.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            ret.m_data[i].m_c[c] = toByteClamped(img.m_data[i].m_c[c] * 256.0f);
    return ret;
}

ImgUC imgSampleGrey(Img<Vec2F> const & coords, ImgUC const & grey)
{
    ImgUC ret(coords.width(), coords.height(), 0);
    for (size_t i = 0; i < coords.m_data.size(); ++i) {
        float const u = coords.m_data[i][0], v = coords.m_data[i][1];
        // (-1, -1) marks a pixel without texture coordinates; a coordinate that is not a
        // number has no sample either.
        bool const noCoord = (u == -1.0f && v == -1.0f) || std::isnan(u) || std::isnan(v);
        if (noCoord)
            continue;
        // Checked only once a real coordinate turns up, so an empty grey image is accepted when
        // every pixel is marked as having none.
        VY_ASSERT_M(!grey.empty(), "imgSampleGrey: empty grey image");
        ret.m_data[i] = toByteClamped(sampleBilinear(grey, Vec2F(u, 1.0f - v)) + 0.5f);
    }
    return ret;
}

bool imgAnyAlphaBelow(ImgRgba8 const & img, unsigned char alpha)
{
    return std::any_of(img.m_data.begin(), img.m_data.end(), [alpha](Rgba8 const & px) { return px.a() < alpha; });
}

namespace {
namespace VY_LOCAL {

void paintIfInside(ImgRgba8 & img, int64_t x, int64_t y, Rgba8 colour)
{
    if (x >= 0 && y >= 0 && x < int64_t(img.width()) && y < int64_t(img.height()))
        img.xy(size_t(x), size_t(y)) = colour;
}

}
}

void paintCrosshair(ImgRgba8 & img, Vec2UI pos)
{
    Rgba8 const lineColour(0, 150, 200, 255), borderColour(0, 255, 0, 255);
    // Signed 64-bit, so offsets left of or above pixel 0 go negative and are skipped instead of
    // wrapping.
    int64_t const px = pos[0], py = pos[1];
    for (int i = -4; i <= 4; ++i) {
        for (int j = -1; j <= 1; ++j) {
            // The product is symmetric in i and j, so the centre pixels both bars cover get the
            // same colour twice.
            Rgba8 const colour = (i * j == 0) ? lineColour : borderColour;
            VY_LOCAL::paintIfInside(img, px + i, py + j, colour);
            VY_LOCAL::paintIfInside(img, px + j, py + i, colour);
        }
    }
}

void paintDot(ImgRgba8 & img, Vec2UI pos, Rgba8 colour, int radius)
{
    if (radius < 0)
        return;
    // The square clipped to the image first, so a huge radius costs no more than the image.
    int64_t const r = radius;
    // With width 10, pos 8 and radius 3 this gives columns 5 to 9; a square wholly outside, or an
    // empty image, leaves x0 > x1 and paints nothing.
    int64_t const x0 = std::max<int64_t>(0, int64_t(pos[0]) - r),
                  x1 = std::min<int64_t>(int64_t(img.width()) - 1, int64_t(pos[0]) + r);
    int64_t const y0 = std::max<int64_t>(0, int64_t(pos[1]) - r),
                  y1 = std::min<int64_t>(int64_t(img.height()) - 1, int64_t(pos[1]) + r);
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            img.xy(size_t(x), size_t(y)) = colour;
}

}
