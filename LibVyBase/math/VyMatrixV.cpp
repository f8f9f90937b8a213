#include "math/VyMatrixV.hpp"

#include <Eigen/Core>

#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Vy {

namespace {
namespace VY_LOCAL {

// Eigen reads and writes our row-major storage in place through maps; its product
// kernels handle either storage order, so no copies into a column-major layout are needed.
template<class T>
MatV<T> mulEigenT(MatV<T> const & lhs, MatV<T> const & rhs)
{
    using RowMajor = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    MatV<T> ret(lhs.rows, rhs.cols);
    Eigen::Map<RowMajor const> const a(lhs.data.data(), lhs.rows, lhs.cols);
    Eigen::Map<RowMajor const> const b(rhs.data.data(), rhs.rows, rhs.cols);
    Eigen::Map<RowMajor> out(ret.data.data(), ret.rows, ret.cols);
    out.noalias() = a * b;
    return ret;
}

}
}

namespace detail {

namespace {
namespace VY_LOCAL {

// The list products read the matrix once from start to end, so while they compute one
// block of rows they ask for the block a little ahead: at least 8 KiB ahead, far enough
// to cover the memory latency and near enough for the bytes to still be in the
// first-level cache when their turn comes. The request keeps pace with the reads, one
// 64-byte line ahead for each 64 bytes read, so the block ahead is complete when its
// turn comes; the last blocks, whose block ahead would lie past the matrix, ask nothing.
size_t blocksAhead(size_t blockBytes)
{
    constexpr size_t distance = 8192;
    return blockBytes == 0 ? 0 : (distance + blockBytes - 1) / blockBytes;
}

template<class T>
T rowTimesList(T const * row, size_t cols, T const * v)
{
    T s(0);
    for (size_t c = 0; c < cols; ++c)
        s += row[c] * v[c];
    return s;
}

}
}

void timesList(float const * a, size_t rows, size_t cols, float const * v, float * out)
{
    size_t r = 0;
#if defined(__SSE2__)
    // Lane k of an accumulator sums row k of a block of four rows. Four columns of each
    // row are multiplied by their four list values in the row's own layout; the 4 x 4
    // block of products is then transposed in registers, so that each register holds one
    // column's products of the four rows, and those are added in column order: every row
    // gets exactly the scalar loop's sum. Two blocks of four rows go side by side so that
    // their chains of additions overlap and each load of list values serves eight rows.
    auto addColumns = [cols](float const * block, __m128 x, __m128 & acc) {
        __m128 p0 = _mm_mul_ps(_mm_loadu_ps(block), x);
        __m128 p1 = _mm_mul_ps(_mm_loadu_ps(block + cols), x);
        __m128 p2 = _mm_mul_ps(_mm_loadu_ps(block + 2 * cols), x);
        __m128 p3 = _mm_mul_ps(_mm_loadu_ps(block + 3 * cols), x);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        acc = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(acc, p0), p1), p2), p3);
    };
    auto addColumn = [cols](float const * block, float x, __m128 & acc) {
        __m128 const col = _mm_set_ps(block[3 * cols], block[2 * cols], block[cols], block[0]);
        acc = _mm_add_ps(acc, _mm_mul_ps(col, _mm_set1_ps(x)));
    };
    // Four columns of eight rows are 128 bytes: two lines of the block ahead.
    size_t const ahead = VY_LOCAL::blocksAhead(8 * cols * sizeof(float));
    auto addEightRows = [&](auto prefetch) {
        float const * const lo = a + r * cols;
        float const * const hi = lo + 4 * cols;
        __m128 accLo = _mm_setzero_ps(), accHi = _mm_setzero_ps();
        size_t c = 0;
        for (; c + 4 <= cols; c += 4) {
            if constexpr (decltype(prefetch)::value) {
                float const * const later = lo + ahead * 8 * cols + 8 * c;
                __builtin_prefetch(later);
                __builtin_prefetch(later + 16);
            }
            __m128 const x = _mm_loadu_ps(v + c);
            addColumns(lo + c, x, accLo);
            addColumns(hi + c, x, accHi);
        }
        for (; c < cols; ++c) {
            addColumn(lo + c, v[c], accLo);
            addColumn(hi + c, v[c], accHi);
        }
        _mm_storeu_ps(out + r, accLo);
        _mm_storeu_ps(out + r + 4, accHi);
    };
    for (; r + 8 * (ahead + 1) <= rows; r += 8)
        addEightRows(std::true_type{});
    for (; r + 8 <= rows; r += 8)
        addEightRows(std::false_type{});
    for (; r + 4 <= rows; r += 4) {
        float const * const block = a + r * cols;
        __m128 acc = _mm_setzero_ps();
        size_t c = 0;
        for (; c + 4 <= cols; c += 4)
            addColumns(block + c, _mm_loadu_ps(v + c), acc);
        for (; c < cols; ++c)
            addColumn(block + c, v[c], acc);
        _mm_storeu_ps(out + r, acc);
    }
#endif
    for (; r < rows; ++r)
        out[r] = VY_LOCAL::rowTimesList(a + r * cols, cols, v);
}

void timesList(double const * a, size_t rows, size_t cols, double const * v, double * out)
{
    // Four rows at a time: four independent sums keep the adder busy while each sum still
    // runs over c in increasing order. Two columns of four rows are one line of the block
    // ahead.
    size_t const ahead = VY_LOCAL::blocksAhead(4 * cols * sizeof(double));
    size_t r = 0;
    auto addFourRows = [&](auto prefetch) {
        double const * const a0 = a + r * cols;
        double const * const a1 = a0 + cols;
        double const * const a2 = a1 + cols;
        double const * const a3 = a2 + cols;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        auto addColumn = [&](size_t c) {
            double const x = v[c];
            s0 += a0[c] * x;
            s1 += a1[c] * x;
            s2 += a2[c] * x;
            s3 += a3[c] * x;
        };
        size_t c = 0;
        for (; c + 2 <= cols; c += 2) {
            if constexpr (decltype(prefetch)::value)
                __builtin_prefetch(a0 + ahead * 4 * cols + 4 * c);
            addColumn(c);
            addColumn(c + 1);
        }
        if (c < cols)
            addColumn(c);
        out[r] = s0;
        out[r + 1] = s1;
        out[r + 2] = s2;
        out[r + 3] = s3;
    };
    for (; r + 4 * (ahead + 1) <= rows; r += 4)
        addFourRows(std::true_type{});
    for (; r + 4 <= rows; r += 4)
        addFourRows(std::false_type{});
    for (; r < rows; ++r)
        out[r] = VY_LOCAL::rowTimesList(a + r * cols, cols, v);
}

}

MatV<float> mulEigen(MatV<float> const & lhs, MatV<float> const & rhs)
{
    VY_ASSERT(lhs.cols == rhs.rows);
    return VY_LOCAL::mulEigenT(lhs, rhs);
}

MatV<double> mulEigen(MatV<double> const & lhs, MatV<double> const & rhs)
{
    VY_ASSERT(lhs.cols == rhs.rows);
    return VY_LOCAL::mulEigenT(lhs, rhs);
}

}
