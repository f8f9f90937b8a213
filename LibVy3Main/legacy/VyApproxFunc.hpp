// A function tabulated at equal steps over an interval and looked up with linear
// interpolation; the tone curve that applies imaging parameters to colours.
#ifndef VY_APPROX_FUNC_HPP
#define VY_APPROX_FUNC_HPP

#include <cstddef>
#include <vector>

namespace Vy {

struct ApproxTable
{
    std::vector<float> values; // at least 3
    float xMin = 0.0f;
    float scale = 1.0f; // (values - 1) / (xMax - xMin)

    // Linear interpolation between the two neighbouring values; before the first value
    // it gives the first, beyond the last the last.
    float lookup(float x) const;
};

// n values of pow(x, gamma) * gain - offset limited to [0, 1], at equal steps from xMin
// to xMax. n must exceed 2 and xMax exceed xMin (internal checks).
ApproxTable vimApproxTable(float gamma, float offset, float gain, float xMin, float xMax, size_t n);

}

#endif
