// The per-pixel and per-box rules of the photo set-up (Photofit::setupPhotos), exposed so
// that they can be checked on their own. Pure functions; any thread.
#ifndef VY3_PHOTO_SETUP_HPP
#define VY3_PHOTO_SETUP_HPP

#include "face/VyBootPoints.hpp"
#include "image/VyImage.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <utility>

namespace Vy {

// The side of the prepared photo the fit compares renderings with.
inline constexpr uint32_t photoCropSide = 512;
// Limits of the side of the texture-resolution crop.
inline constexpr uint32_t textureCropMin = 256;
inline constexpr uint32_t textureCropMax = 4096;

// Keying of one photo pixel: pure green (0, 255, 0, any alpha) becomes transparent black;
// pure black keeps its alpha (so a buffer of zeros stays transparent); every other
// pixel becomes opaque.
Rgba8 keyPhotoPixel(Rgba8 p);

// The side of the texture-resolution crop for a crop box 'boxWidth' pixels wide: the
// power of two at or above the truncated width, limited to 256..4096. A width below one
// pixel (or not a number) is an internal error.
uint32_t textureCropSide(float boxWidth);

// The square crop box of a photo's boot points. Points that span no height (all on one
// row) give no box: VyExceptionUserError "Incorrect placement of markers on face photo"
// naming the photo index, not an internal error later on.
std::pair<Vec2F, Vec2F> photoCropBox(BootPoints const & boot, size_t photoIndex);

}

#endif
