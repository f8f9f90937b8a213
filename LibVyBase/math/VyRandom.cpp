/*
 * Turns draws of the global engine into normal samples and coin flips; each draw moves the engine
 * on, so the order of calls decides the results.
 */
#include "math/VyRandom.hpp"
#include "core/VyGlobals.hpp"

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// A draw mapped onto [-1, 1].
double drawSymmetricUnit()
{
    double const u = static_cast<double>(globalRandomEngine()());
    // A draw of 0 gives -1, and 2^63 gives 0.
    return u * 0x1p-63 - 1.0;
}

}
}

double randNormal()
{
    for (;;) {
        double const u = VY_LOCAL::drawSymmetricUnit();
        double const v = VY_LOCAL::drawSymmetricUnit();
        double const s = u * u + v * v;
        // Zero would break the logarithm and the division; points outside the unit circle would
        // spoil the distribution.
        if (s > 0.0 && s <= 1.0) // also rejects not-a-number
            return v * std::sqrt(-2.0 * std::log(s) / s);
    }
}

std::vector<double> randNormals(uint64_t n, double mean, double stdDev)
{
    std::vector<double> ret;
    ret.reserve(n);
    for (uint64_t i = 0; i < n; ++i)
        ret.push_back(randNormal() * stdDev + mean);
    return ret;
}

bool randBool() { return (globalRandomEngine()() & 1) != 0; }

}
