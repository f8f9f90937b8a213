/*
 * Dot products of equally long lists, accumulated in double, and integer logarithms read off the
 * count of leading zero bits.
 */
#include "math/VyMath.hpp"
#include "core/VyException.hpp"

#include <bit>

namespace Vy {

double dot(std::vector<double> const & lhs, std::vector<double> const & rhs)
{
    VY_ASSERT(lhs.size() == rhs.size());
    double acc = 0.0;
    for (size_t i = 0; i < lhs.size(); ++i)
        acc += lhs[i] * rhs[i];
    return acc;
}

double dot(std::vector<float> const & lhs, std::vector<float> const & rhs)
{
    VY_ASSERT(lhs.size() == rhs.size());
    double acc = 0.0;
    // Both factors are widened first, so the product is not rounded to float.
    for (size_t i = 0; i < lhs.size(); ++i)
        acc += double(lhs[i]) * double(rhs[i]);
    return acc;
}

// 10 has 28 leading zeros, giving 3; 0 has 32, giving -1.
int log2Floor(uint32_t x) { return 31 - std::countl_zero(x); }

int log2Ceil(uint32_t x)
{
    if (x == 0)
        return 0;
    int const fl = log2Floor(x);
    // Only an exact power of two keeps the floor: 8 gives 3, 9 gives 4.
    return (x == (uint32_t(1) << fl)) ? fl : fl + 1;
}

unsigned numLeadingZeros(uint32_t x) { return static_cast<unsigned>(std::countl_zero(x)); }

}
