// A picture shown behind the meshes of a 3D view (and, with some opacity, in front of them):
// five dataflow inputs that the view node holds, its mouse handlers move and scale, the
// render panel persists and edits, and the renderer draws.
//
// Copying a BackgroundImage copies the five handles: every copy shows and edits the same
// picture. GUI thread only.
#ifndef VY_BACKGROUND_IMAGE_HPP
#define VY_BACKGROUND_IMAGE_HPP

#include "dataflow/VyDataflow.hpp"
#include "image/VyImage.hpp"

#include <cstdint>

namespace Vy {

struct BackgroundImage
{
    IPT<ImgRgba8> image;                // the picture; empty: no background
    IPT<Vec2UI> origDims;               // width and height as loaded; its aspect ratio is kept
    IPT<Vec2F> offset;                  // centre shift in viewport widths (x right), heights (y down)
    IPT<double> lnScale;                // ln of the scale; 0: as large as fits in the viewport
    IPT<double> foregroundTransparency; // opacity of the copy drawn in front, clamped to 0..1

    // Five new, non-persistent inputs: empty image, zero dimensions, offset, scale and opacity.
    BackgroundImage() = default;
};

// The longest side a background picture is kept at (and its texture made at).
inline constexpr uint32_t maxBackgroundSide = 4096;

// The picture as kept: unchanged when its longer side is at most maxBackgroundSide, else
// shrunk (area-weighted) so that the longer side is maxBackgroundSide, aspect kept (the
// shorter side rounded, at least 1).
ImgRgba8 limitBackgroundSize(ImgRgba8 const & img);

// Placement of the picture in clip space for a viewport: it fits inside with its aspect
// ratio kept (origDims), is scaled by exp(lnScale) and shifted by the offset.
struct BackgroundQuad
{
    Vec2F halfSize; // sx, sy in clip units
    Vec2F centre;   // cx, cy in clip units (y up)
};
BackgroundQuad backgroundQuad(Vec2UI origDims, Vec2F offset, double lnScale, Vec2UI viewport);

// The side of the background texture for a picture side: raised to the next power of two,
// at most maxBackgroundSide.
uint32_t backgroundTextureSide(uint32_t side);

}

#endif
