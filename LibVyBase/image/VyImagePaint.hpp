// Same-size conversions of images (compositing, scaling, grey, float to bytes, sampling
// at texture coordinates) and painting of markers into a colour image. Pure functions
// of their arguments except the painters, which change only the image they are given.
#ifndef VY_IMAGE_PAINT_HPP
#define VY_IMAGE_PAINT_HPP

#include "image/VyImage.hpp"

namespace Vy {

// imgA over imgB (equal sizes, else an internal error), in integer arithmetic; colours
// come out weighted by coverage.
ImgRgba8 imgCompositeOver(ImgRgba8 const & imgA, ImgRgba8 const & imgB);

// r, g, b times the factors, limited to 255 (a product that is not a number gives 0); alpha 255.
ImgRgba8 scaleRgb(ImgRgba8 const & img, Vec3D factors);

// Grey = 0.715 g + 0.213 r + 0.072 b, truncated.
ImgUC imgToGrey(ImgRgba8 const & img);

// Each channel v * 256, limited to [0, 255], truncated (1.0 gives 255, 0.5 gives 128).
ImgRgba8 imgToRgba8(ImgRgbaF const & img);

// The grey image sampled at each texture coordinate (v flipped), rounded; a coordinate
// whose both parts are -1 or not a number gives 0.
ImgUC imgSampleGrey(Img<Vec2F> const & coords, ImgUC const & grey);

// Whether some pixel's alpha is below 'alpha'.
bool imgAnyAlphaBelow(ImgRgba8 const & img, unsigned char alpha);

// A 9-pixel cross of 3-pixel-wide bars at pos: blue centre lines in a green border.
// Pixels outside the image are skipped.
void paintCrosshair(ImgRgba8 & img, Vec2UI pos);
// A filled square of side 2 radius + 1 centred on pos, clipped to the image.
void paintDot(ImgRgba8 & img, Vec2UI pos, Rgba8 colour, int radius);

}

#endif
