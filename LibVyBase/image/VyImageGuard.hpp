// Checks of encoded image bytes before stb's decoders see them, for faults of the stb
// release the system is built with (found by fuzzing):
//  - a JPEG Huffman table segment whose code counts add up past 256 makes stb write past
//    its table;
//  - a binary PNM header number can overflow stb's int, and stb reads every 16-bit
//    binary PNM past its buffer (such files are decoded here instead);
//  - an uncompressed BMP, TGA or PNM states a size that stb allocates and then fills
//    with zeros however few bytes follow (a 72-byte BMP could ask for 335 MB).
// The checks only read the bytes; they never allocate by what a file states.
#ifndef VY_IMAGE_GUARD_HPP
#define VY_IMAGE_GUARD_HPP

#include "image/VyImage.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Vy {

// Raises a VyException (without a path; the caller adds it) for bytes stb must not
// decode: "JPEG Huffman table invalid", "PNM header invalid" or "image data ends early"
// (for a BMP, TGA or PNM whose pixel data cannot fit in the bytes that follow its header:
// uncompressed data must all be there, run-length TGA at least one packet per 128 pixels).
// Bytes of other formats, or too short to tell, pass unchanged to stb's own checks.
void checkImageBytes(uint8_t const * data, size_t size);

// A binary PNM (P5 grey or P6 colour) with 16-bit samples (maximum value above 255),
// decoded to 8-bit RGBA with samples scaled to 0..255; nullopt for any other bytes.
// Raises as checkImageBytes does, and "Image dimensions too large to decode" above
// maxDecodedPixels pixels.
std::optional<ImgRgba8> decodePnm16(uint8_t const * data, size_t size);

}

#endif
