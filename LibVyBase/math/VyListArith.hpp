// Element-wise arithmetic over lists of numbers and of small vectors.
#ifndef VY_LIST_ARITH_HPP
#define VY_LIST_ARITH_HPP

#include "math/VyMatrixC.hpp"

#include <cstddef>
#include <vector>

namespace Vy {

// ---- Element-wise operations on lists of numbers and vectors ----
// Operands of two lists must have equal lengths (internal check). Results are new
// lists, reserved in one allocation, unless the operation says "in place".

std::vector<double> operator+(std::vector<double> const & lhs, std::vector<double> const & rhs);
std::vector<double> operator-(std::vector<double> const & lhs, std::vector<double> const & rhs);
std::vector<Mat<float, 3, 1>> operator-(std::vector<Mat<float, 3, 1>> const & lhs,
                                        std::vector<Mat<float, 3, 1>> const & rhs);
std::vector<double> operator*(std::vector<double> const & list, double scalar);
// In place: each entry of lhs plus the entry of rhs.
std::vector<double> & operator+=(std::vector<double> & lhs, std::vector<double> const & rhs);

// In place: each entry times the scalar.
void mulInPlace(std::vector<float> & list, float scalar);
// In place: acc[i] += scalar * in[i].
void addScaled(std::vector<Mat<float, 3, 1>> const & in, float scalar, std::vector<Mat<float, 3, 1>> & acc);
// Every entry plus the same offset (used to renumber vertex indices).
std::vector<Mat<unsigned, 3, 1>> offsetVec3I(std::vector<Mat<unsigned, 3, 1>> const & list, Mat<unsigned, 3, 1> offset);

std::vector<double> absValues(std::vector<double> const & list);
std::vector<double> squares(std::vector<double> const & list);

// Index of the largest entry, the first one of equals; the list must not be empty.
size_t argmax(std::vector<double> const & list);
// The indices 0..n-1 ordered by increasing entry (ties in no fixed order).
std::vector<size_t> sortInds(std::vector<double> const & list);

// Sum of the squared entries, in double; 0 for an empty list.
double sumSqr(std::vector<double> const & list);
double sumSqr(std::vector<float> const & list);

// The mean of the points (summed in order, then scaled by 1/n); the list must not be empty.
Mat<double, 3, 1> meanPoint(std::vector<Mat<double, 3, 1>> const & points);

}

#endif
