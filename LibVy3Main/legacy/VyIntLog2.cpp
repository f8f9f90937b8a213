/*
 * Halves the argument down to 1, counting steps; the ceiling adds one unless shifting 1 back gives
 * the argument.
 */
#include "legacy/VyIntLog2.hpp"

#include "core/VyException.hpp"

namespace Vy {

int log2FloorInt(int a)
{
    VY_ASSERT_M(a != 0, "log2FloorInt of 0");
    unsigned v = static_cast<unsigned>(a);
    int ret = 0;
    while (v > 1) {
        v /= 2;
        ++ret;
    }
    return ret;
}

int log2CeilInt(int a)
{
    int const lf = log2FloorInt(a);
    return (static_cast<unsigned>(a) == (1u << lf)) ? lf : lf + 1;
}

}
