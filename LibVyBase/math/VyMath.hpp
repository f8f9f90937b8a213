// Scalar helpers over lists of numbers and over the bits of integers.
#ifndef VY_MATH_HPP
#define VY_MATH_HPP

#include <cstdint>
#include <vector>

namespace Vy {

// Sum of the products of entries, in increasing index; the lengths must match.
double dot(std::vector<double> const & lhs, std::vector<double> const & rhs);
// The same for floats, accumulated in double.
double dot(std::vector<float> const & lhs, std::vector<float> const & rhs);

// Index of the highest set bit; -1 for 0.
int log2Floor(uint32_t x);
// The smallest e with 2^e >= x; 0 for 0 and 1.
int log2Ceil(uint32_t x);
// Count of leading zero bits; 32 for 0.
unsigned numLeadingZeros(uint32_t x);

}

#endif
