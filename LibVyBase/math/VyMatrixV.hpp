// Matrices whose size is chosen at run time: row-major, element (r, c) is data[r*cols + c].
#ifndef VY_MATRIX_V_HPP
#define VY_MATRIX_V_HPP

#include "core/VyException.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vy {

template<class T>
struct MatV
{
    uint32_t rows = 0;
    uint32_t cols = 0;
    std::vector<T> data; // always exactly rows * cols elements

    MatV() = default;

    MatV(uint32_t numRows, uint32_t numCols, T fill = T(0))
        : rows(numRows), cols(numCols), data(size_t(numRows) * numCols, fill)
    {}

    MatV(uint32_t numRows, uint32_t numCols, std::vector<T> elems)
        : rows(numRows), cols(numCols), data(std::move(elems))
    {
        VY_ASSERT(data.size() == size_t(rows) * cols);
    }

    bool operator==(MatV const &) const = default;

    size_t numElems() const { return data.size(); }
    bool empty() const { return data.empty(); }

    T & rc(size_t r, size_t c) { return data[r * cols + c]; }
    T const & rc(size_t r, size_t c) const { return data[r * cols + c]; }

    // The first element of row r; r must be below rows.
    T * rowPtr(size_t r)
    {
        VY_ASSERT(r < rows);
        return data.data() + r * cols;
    }
    T const * rowPtr(size_t r) const
    {
        VY_ASSERT(r < rows);
        return data.data() + r * cols;
    }
    std::vector<T> row(size_t r) const
    {
        T const * p = rowPtr(r);
        return std::vector<T>(p, p + cols);
    }
    std::vector<T> col(size_t c) const
    {
        VY_ASSERT(c < cols);
        std::vector<T> ret;
        ret.reserve(rows);
        for (size_t r = 0; r < rows; ++r)
            ret.push_back(data[r * cols + c]);
        return ret;
    }

    MatV transpose() const
    {
        std::vector<T> elems;
        elems.reserve(data.size());
        for (size_t c = 0; c < cols; ++c)
            for (size_t r = 0; r < rows; ++r)
                elems.push_back(data[r * cols + c]);
        return MatV(cols, rows, std::move(elems));
    }

    MatV operator+(MatV const & rhs) const
    {
        VY_ASSERT(rows == rhs.rows && cols == rhs.cols);
        MatV ret(rows, cols);
        for (size_t i = 0; i < data.size(); ++i)
            ret.data[i] = data[i] + rhs.data[i];
        return ret;
    }

    // Products with an inner dimension of at least 100 go to Eigen; smaller ones run
    // the blocked loops below, which accumulate each element in increasing inner index.
    MatV operator*(MatV const & rhs) const;
};

// The inner dimension from which products are handed to Eigen.
inline constexpr uint32_t matVEigenMinInner = 100;

namespace detail {

// Sixteen bytes of float or double lanes.
template<class T>
struct Lanes16;
template<>
struct Lanes16<float>
{
    typedef float type __attribute__((vector_size(16)));
};
template<>
struct Lanes16<double>
{
    typedef double type __attribute__((vector_size(16)));
};

// MR result rows by one 64-byte tile of result columns, each accumulated in registers
// over the whole inner dimension in increasing k. GCC vector types of 16 bytes keep the
// code generation predictable on every x86-64 target (SSE2 is the baseline).
template<class T, size_t MR>
inline void mulTile(T const * a, size_t K, T const * b, size_t C, T * out)
{
    using V = typename Lanes16<T>::type;
    constexpr size_t perVec = 16 / sizeof(T);
    constexpr size_t numVec = 4;
    V acc[MR][numVec] = {};
    for (size_t k = 0; k < K; ++k) {
        V bv[numVec];
        _Pragma("GCC unroll 4") for (size_t j = 0; j < numVec; ++j)
            std::memcpy(&bv[j], b + k * C + j * perVec, sizeof(V));
        _Pragma("GCC unroll 4") for (size_t i = 0; i < MR; ++i)
        {
            V const s = V{} + a[i * K + k];
            _Pragma("GCC unroll 4") for (size_t j = 0; j < numVec; ++j) acc[i][j] += s * bv[j];
        }
    }
    for (size_t i = 0; i < MR; ++i)
        for (size_t j = 0; j < numVec; ++j)
            std::memcpy(out + i * C + j * perVec, &acc[i][j], sizeof(V));
}

}

// Blocked product for small inner dimensions. The result is tiled into blocks of rows and
// 64-byte wide blocks of columns (16 floats, 8 doubles); within a block every element is
// summed over the inner index in increasing order starting from 0, so the result is bit
// for bit that of a plain triple loop. The rhs column block (at most 99 rows of one cache
// line) stays in the first-level cache while the lhs rows of the row block stream past it.
template<class T>
MatV<T> mulBlocked(MatV<T> const & lhs, MatV<T> const & rhs)
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
    VY_ASSERT(rhs.rows == lhs.cols);
    constexpr size_t tileCols = 64 / sizeof(T);
    constexpr size_t microRows = 3;
    constexpr size_t blockRows = 16 * microRows;
    size_t const R = lhs.rows, K = lhs.cols, C = rhs.cols;
    MatV<T> ret(lhs.rows, rhs.cols);
    if (K == 0)
        return ret; // all zeros; the operands hold no elements to point into
    T const * const a = lhs.data.data();
    T const * const b = rhs.data.data();
    T * const out = ret.data.data();
    size_t const fullCols = C - C % tileCols;
    for (size_t r0 = 0; r0 < R; r0 += blockRows) {
        size_t const r1 = std::min(r0 + blockRows, R);
        for (size_t c0 = 0; c0 < fullCols; c0 += tileCols) {
            size_t r = r0;
            for (; r + microRows <= r1; r += microRows)
                detail::mulTile<T, microRows>(a + r * K, K, b + c0, C, out + r * C + c0);
            for (; r < r1; ++r)
                detail::mulTile<T, 1>(a + r * K, K, b + c0, C, out + r * C + c0);
        }
        // The last, narrower column block.
        for (size_t r = r0; r < r1; ++r)
            for (size_t c = fullCols; c < C; ++c) {
                T acc(0);
                for (size_t k = 0; k < K; ++k)
                    acc += a[r * K + k] * b[k * C + c];
                out[r * C + c] = acc;
            }
    }
    return ret;
}

// Eigen's general product (VyMatrixV.cpp); the inner dimensions must agree.
MatV<float> mulEigen(MatV<float> const & lhs, MatV<float> const & rhs);
MatV<double> mulEigen(MatV<double> const & lhs, MatV<double> const & rhs);

template<class T>
MatV<T> MatV<T>::operator*(MatV const & rhs) const
{
    if (cols >= matVEigenMinInner)
        return mulEigen(*this, rhs);
    return mulBlocked(*this, rhs);
}

namespace detail {
// The kernels of the matrix times a list (VyMatrixV.cpp): out[r] is the sum over c, in
// increasing c, of a[r * cols + c] * v[c], bit for bit as that plain loop computes it.
void timesList(float const * a, size_t rows, size_t cols, float const * v, float * out);
void timesList(double const * a, size_t rows, size_t cols, double const * v, double * out);
}

// Matrix times a column list: entry r is the sum over c, in increasing c, of (r, c) * vec[c].
template<class T>
std::vector<T> operator*(MatV<T> const & mat, std::vector<T> const & vec)
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
    VY_ASSERT(vec.size() == mat.cols);
    std::vector<T> ret(mat.rows);
    if (mat.rows > 0)
        detail::timesList(mat.data.data(), mat.rows, mat.cols, vec.data(), ret.data());
    return ret;
}

// Row list times matrix: zeros, then vec[r] times row r added for r in increasing order.
template<class T>
std::vector<T> operator*(std::vector<T> const & vec, MatV<T> const & mat)
{
    VY_ASSERT(vec.size() == mat.rows);
    size_t const C = mat.cols;
    std::vector<T> ret(C, T(0));
    T * const o = ret.data();
    for (size_t r = 0; r < mat.rows; ++r) {
        T const s = vec[r];
        T const * const ar = mat.data.data() + r * C;
        for (size_t c = 0; c < C; ++c)
            o[c] += s * ar[c];
    }
    return ret;
}

}

#endif
