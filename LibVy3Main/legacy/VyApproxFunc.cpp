#include "legacy/VyApproxFunc.hpp"

#include "core/VyException.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

float ApproxTable::lookup(float x) const
{
    float const t = (x - xMin) * scale;
    float const last = float(values.size() - 1);
    // Both neighbours held to the table together: before it the first value, beyond it
    // the last (tested first, where float steps of 1 would vanish).
    if (!(t > 0.0f))
        return values.front();
    if (t >= last)
        return values.back();
    float const lo = std::floor(t), hi = lo + 1.0f;
    size_t const iLo = size_t(lo), iHi = std::min(size_t(hi), values.size() - 1);
    return (t - lo) * values[iHi] + (hi - t) * values[iLo];
}

ApproxTable vimApproxTable(float gamma, float offset, float gain, float xMin, float xMax, size_t n)
{
    VY_ASSERT_M(n > 2, "vimApproxTable: fewer than 3 values");
    VY_ASSERT_M(xMax - xMin > 0.0f, "vimApproxTable: empty interval");
    ApproxTable ret;
    float const step = (xMax - xMin) / float(n - 1);
    ret.values.resize(n);
    for (size_t i = 0; i < n; ++i) {
        float const v = std::pow(xMin + float(i) * step, gamma) * gain - offset;
        ret.values[i] = std::clamp(v, 0.0f, 1.0f);
    }
    ret.xMin = xMin;
    ret.scale = float(n - 1) / (xMax - xMin);
    return ret;
}

}
