#include "math/VyMatrixV.hpp"

#include <Eigen/Core>

#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Vy {

namespace {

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

namespace detail {

void timesListFloat(float const * a, size_t rows, size_t cols, float const * v, float * out)
{
    size_t r = 0;
#if defined(__SSE2__)
    // Lane k of a register sums row r + k: a 4 x 4 block of the matrix, transposed in
    // registers, gives the rows' values of four columns, each multiplied by its list value
    // and added in column order, exactly as one row's scalar sum does. Two blocks of four
    // rows go side by side so that the two chains of additions overlap.
    // Each list value spread over the four lanes once, so the loop only loads it.
    struct alignas(16) Lanes
    {
        float x[4];
    };
    std::vector<Lanes> spread(cols);
    for (size_t c = 0; c < cols; ++c)
        spread[c] = Lanes{{v[c], v[c], v[c], v[c]}};
    auto addColumns = [&](float const * block, size_t c, __m128 & acc) {
        __m128 c0 = _mm_loadu_ps(block + c), c1 = _mm_loadu_ps(block + cols + c);
        __m128 c2 = _mm_loadu_ps(block + 2 * cols + c), c3 = _mm_loadu_ps(block + 3 * cols + c);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        acc = _mm_add_ps(acc, _mm_mul_ps(c0, _mm_load_ps(spread[c].x)));
        acc = _mm_add_ps(acc, _mm_mul_ps(c1, _mm_load_ps(spread[c + 1].x)));
        acc = _mm_add_ps(acc, _mm_mul_ps(c2, _mm_load_ps(spread[c + 2].x)));
        acc = _mm_add_ps(acc, _mm_mul_ps(c3, _mm_load_ps(spread[c + 3].x)));
    };
    auto addColumn = [&](float const * block, size_t c, __m128 & acc) {
        __m128 const col = _mm_set_ps(block[3 * cols + c], block[2 * cols + c], block[cols + c], block[c]);
        acc = _mm_add_ps(acc, _mm_mul_ps(col, _mm_set1_ps(v[c])));
    };
    for (; r + 8 <= rows; r += 8) {
        float const * const lo = a + r * cols;
        float const * const hi = lo + 4 * cols;
        __m128 accLo = _mm_setzero_ps(), accHi = _mm_setzero_ps();
        size_t c = 0;
        for (; c + 4 <= cols; c += 4) {
            addColumns(lo, c, accLo);
            addColumns(hi, c, accHi);
        }
        for (; c < cols; ++c) {
            addColumn(lo, c, accLo);
            addColumn(hi, c, accHi);
        }
        _mm_storeu_ps(out + r, accLo);
        _mm_storeu_ps(out + r + 4, accHi);
    }
    for (; r + 4 <= rows; r += 4) {
        float const * const block = a + r * cols;
        __m128 acc = _mm_setzero_ps();
        size_t c = 0;
        for (; c + 4 <= cols; c += 4)
            addColumns(block, c, acc);
        for (; c < cols; ++c)
            addColumn(block, c, acc);
        _mm_storeu_ps(out + r, acc);
    }
#endif
    for (; r < rows; ++r) {
        float const * const ar = a + r * cols;
        float s = 0.0f;
        for (size_t c = 0; c < cols; ++c)
            s += ar[c] * v[c];
        out[r] = s;
    }
}

}

MatV<float> mulEigen(MatV<float> const & lhs, MatV<float> const & rhs)
{
    VY_ASSERT(lhs.cols == rhs.rows);
    return mulEigenT(lhs, rhs);
}

MatV<double> mulEigen(MatV<double> const & lhs, MatV<double> const & rhs)
{
    VY_ASSERT(lhs.cols == rhs.rows);
    return mulEigenT(lhs, rhs);
}

}
