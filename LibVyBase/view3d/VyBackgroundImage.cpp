/*
 * Shrinks a background picture to the size it is kept at, and works out where it is drawn and how
 * large its texture is. The functions hold no state and share only the limit maxBackgroundSide.
 */
#include "view3d/VyBackgroundImage.hpp"

#include "image/VyImageResample.hpp"
#include "math/VyMath.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

ImgRgba8 limitBackgroundSize(ImgRgba8 const & img)
{
    uint32_t const longer = std::max(img.width(), img.height());
    if (img.empty() || longer <= maxBackgroundSide)
        return img;
    double const f = double(maxBackgroundSide) / longer;
    auto const side = [f](uint32_t s) { return std::max(1u, uint32_t(std::lround(s * f))); };
    ImgRgba8 out(side(img.width()), side(img.height()), Rgba8());
    imgResize(img, out);
    return out;
}

BackgroundQuad backgroundQuad(Vec2UI origDims, Vec2F offset, double lnScale, Vec2UI viewport)
{
    float const a = float(viewport[1]) * float(origDims[0]);
    float const b = float(origDims[1]) * float(viewport[0]);
    float const m = std::max(a, b);
    float const s = float(std::exp(lnScale));
    BackgroundQuad ret;
    // Zero dimensions or a viewport without area skip the division by zero. A 200 x 100 picture in
    // a 400 x 400 viewport at lnScale 0 gives (1, 0.5).
    if (m > 0.0f)
        ret.halfSize = Vec2F(a / m * s, b / m * s);
    ret.centre = Vec2F(2.0f * offset[0], -2.0f * offset[1]);
    return ret;
}

uint32_t backgroundTextureSide(uint32_t side)
{
    // Returning here keeps the shift below at 12 or less.
    if (side >= maxBackgroundSide)
        return maxBackgroundSide;
    return std::min(maxBackgroundSide, uint32_t(1) << log2Ceil(side));
}

}
