// Checks of encoded image bytes before stb's decoders see them, for faults of the stb
// release the system is built with (found by fuzzing):
//  - a JPEG Huffman table segment whose code counts add up past 256 makes stb write past
//    its table (stb takes a JPEG after any number of 0xFF fill bytes, and so do these
//    checks);
//  - a binary PNM header number can overflow stb's int, and stb reads every 16-bit
//    binary PNM past its buffer (such files are decoded here instead);
//  - stb takes the white matte out of a PSD with four or more channels by a float
//    conversion that overflows a byte whenever a colour exceeds its alpha (such files are
//    decoded here instead, the same way with the result clamped);
//  - stb reads zeros past the end of run-length HDR data and takes a count of 0 for no
//    pixel, so data that ends inside a row keeps it reading for ever (the rows are walked
//    here as stb reads them);
//  - every format states a size that stb allocates (and mostly fills) before it reads
//    any pixel, however few bytes follow: a 72-byte BMP could ask for 335 MB, a 43-byte
//    GIF for 348 MB. A stated size must be reachable from the bytes that follow its
//    header at the format's best compression (uncompressed data must all be there).
// The checks only read the bytes; they never allocate by what a file states.
#ifndef VY_IMAGE_GUARD_HPP
#define VY_IMAGE_GUARD_HPP

#include "image/VyImage.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Vy {

// How much of an encoded image the bytes hold: all of it, or only its beginning (enough
// to read the header; the stated size is then not checked against the data).
enum struct ImageBytes
{
    whole,
    header,
};

// Raises a VyException (without a path; the caller adds it) for bytes stb must not
// decode: "JPEG Huffman table invalid", "PNM header invalid", "PNG chunk invalid" or,
// for whole bytes, "image data ends early": the stated pixels cannot come from the bytes
// that follow the header even at the format's best compression (per format: uncompressed
// BMP, TGA, PNM and PSD data whole; run-length TGA, PSD and PIC at least their shortest
// packet per run; run-length HDR rows whole; PNG at most 1032 raw bytes per deflated
// byte; GIF at most 4096 pixels per 12-bit code; JPEG one bit per 8 x 8 block of its
// least sampled component). Products of stated sizes saturate rather than wrap.
// Bytes of other formats, or too short to tell, pass unchanged to stb's own checks.
void checkImageBytes(uint8_t const * data, size_t size, ImageBytes extent = ImageBytes::whole);

// A binary PNM (P5 grey or P6 colour) with 16-bit samples (maximum value above 255),
// decoded to 8-bit RGBA with samples scaled to 0..255; nullopt for any other bytes.
// Raises as checkImageBytes does, and "Image dimensions too large to decode" above
// maxDecodedPixels pixels.
std::optional<ImgRgba8> decodePnm16(uint8_t const * data, size_t size);

// An RGB PSD (8 or 16 bits a sample, raw or PackBits) with four or more channels, decoded
// to 8-bit RGBA as stb decodes it: the first four channels, 16-bit samples by their high
// byte (PackBits data read as bytes, whatever the depth), and the white matte taken out
// of every pixel whose alpha is neither 0 nor 255 (colour = (colour - 255 (1 - a)) / a),
// clamped to 0..255. nullopt for any other bytes, and for headers stb refuses itself.
// Raises "image data ends early" when the data runs out, "PSD data invalid" for a run
// that overruns its channel, and as decodePnm16 for the size.
std::optional<ImgRgba8> decodePsdWithAlpha(uint8_t const * data, size_t size);

}

#endif
