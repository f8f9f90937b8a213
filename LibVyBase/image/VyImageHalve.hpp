// The 2 x 2 block mean, the kernel under halving (imgShrink2) and under area resizing to
// exactly half the size (imgResize): every channel of output pixel (x, y) is
// (sum of the four source values at columns 2x, 2x + 1 and rows 2y, 2y + 1 + bias) >> 2,
// computed exactly in integers. The bias chooses the rounding (1 for halving, 2 for the
// area resize's "plus one half"); any bias up to 3 keeps every result within a byte.
//
// The work runs with the widest vector instructions the processor offers (checked once
// at run time); every variant gives the same bytes, and each can be asked for by name.
#ifndef VY_IMAGE_HALVE_HPP
#define VY_IMAGE_HALVE_HPP

#include "image/VyImage.hpp"

#include <cstddef>

namespace Vy {

// Fills rows [rowBegin, rowEnd) of dst, every column. src must have at least 2 dst.width()
// columns and 2 rowEnd rows; extra source columns and rows are not read.
void halveRows(ImgRgba8 const & src, ImgRgba8 & dst, size_t rowBegin, size_t rowEnd, unsigned bias);

// The variants: the base one (SSE2 on x86, plain C++ elsewhere), AVX2, AVX-512 (BW).
enum class HalveIsa
{
    base,
    avx2,
    avx512,
};
// Whether this processor (and build) can run the variant; the base one always can.
bool halveIsaSupported(HalveIsa isa);
// halveRows with the given variant, which must be supported.
void halveRows(ImgRgba8 const & src, ImgRgba8 & dst, size_t rowBegin, size_t rowEnd, unsigned bias, HalveIsa isa);

}

#endif
