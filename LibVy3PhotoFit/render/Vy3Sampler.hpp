// The fitting renderer's anti-aliasing: an image is filled from a point-sampling callback
// on the grid of pixel corners, each pixel being its centre and corners blended, split into
// quarters (with a doubled tolerance) while a corner differs from the centre by more than
// the tolerance. Corner samples are shared between neighbouring pixels.
//
// Unit image coordinates: 0..1 across and down. Colours are four floats on the 0..255
// scale. sampleGrid runs on the caller's thread; the callback is called from it only.
#ifndef VY3_SAMPLER_HPP
#define VY3_SAMPLER_HPP

#include "legacy/VyVimImg.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>

namespace Vy {

struct Vy3Sample
{
    virtual ~Vy3Sample() = default;
    // The colour at a point in unit image coordinates.
    virtual Vec4F shade(Vec2F point) = 0;
};

// Fills every pixel of 'image' (at least 2 x 2, internal check) with the adaptive sample of
// its unit rectangle; the first tolerance is 2^(9 - subdivision) colour steps, subdivision
// 1..8 (internal check). Splitting stops after 12 levels whatever the samples (samples that
// are not numbers never pass a tolerance).
void sampleGrid(Vy3Sample & sampler, vimImg<Vec4F> & image, uint32_t subdivision);

}

#endif
