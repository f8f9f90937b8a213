// Adaptive anti-aliased sampling of a colour function into an image.
//
// The function maps a point in pixel coordinates (x from 0 to width, y from 0 to height,
// y down; pixel (k, j) covers [k, k+1] x [j, j+1]) to a colour. Every pixel corner is
// sampled once and shared with the neighbours; each pixel compares its corners with its
// centre and is subdivided into quarters only where a corner differs from the centre by
// more than the threshold of that level in some channel. The threshold starts at
// threshold / 2^maxDepth for the pixel and doubles at every level, so colours whose
// channels all lie within a range of 'threshold' are never subdivided more than maxDepth
// times. Edge midpoints are shared between neighbouring subdivided cells.
//
// Single-threaded: the function is called on the caller's thread, in a fixed order.
#ifndef VY_SAMPLER_HPP
#define VY_SAMPLER_HPP

#include "image/VyImage.hpp"

#include <cstdint>
#include <functional>

namespace Vy {

using SampleFn = std::function<RgbaF(Vec2F)>;

// A size without pixels, an empty function and a maxDepth outside 1..16 are internal
// errors. Colours whose channels differ by more than 256 times the threshold (or are not
// finite) stop subdividing 8 levels below maxDepth instead of recursing without end.
ImgRgbaF sampleImage(Vec2UI size, SampleFn const & fn, float threshold, uint32_t maxDepth);

}

#endif
