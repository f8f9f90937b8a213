// Detail textures in the form the colour synthesis can use: JPEG data of a square image
// whose side is a power of two (the face file documents JPEG, and the synthesis refuses
// any other shape). Everything that puts bytes into a face's detail texture (the texture
// library, an opened or dropped face file) passes them through usableDetailJpeg, so a
// face never holds a detail texture that would make every update of the colour map fail.
// Pure functions; any thread.
#ifndef VY_DETAIL_TEXTURE_HPP
#define VY_DETAIL_TEXTURE_HPP

#include "core/VyString.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

// The largest side a converted detail texture gets (the synthesis scales the detail map
// by at most 8 times the warp map, reached at a side of 2048).
inline constexpr uint32_t maxDetailSide = 4096;

// Whether the header of the bytes states a JPEG image whose width equals its height and
// is a power of two. Reads the header only; nothing is decoded.
bool isUsableDetailJpeg(std::vector<uint8_t> const & bytes);

// The side a detail image of the given size is converted to: the power of two nearest
// its larger side (ties upward), at most maxDetailSide.
uint32_t detailSideFor(uint32_t width, uint32_t height);

// The bytes unchanged when isUsableDetailJpeg holds (empty bytes stay empty: no detail).
// Otherwise the image is decoded, resampled (area-weighted) to a square of side
// detailSideFor and encoded as JPEG at quality 90. Bytes that do not decode as an image
// raise VyExceptionUserError "Detail texture is not a readable image" with 'name' (a
// path or a description of the source) as data.
std::vector<uint8_t> usableDetailJpeg(std::vector<uint8_t> bytes, String8 const & name);

}

#endif
