/*
 * Checks the variable-size matrix: row-major storage, access, transpose, sum, and products with
 * lists and other matrices. Matrix products take blocked loops or Eigen depending on the inner
 * dimension, so sizes on both sides of the switch at 100 are used. Seeded random inputs are
 * multiplied and compared with plain loops, bit for bit where the summation order must be kept and
 * within a tolerance where Eigen may add in another order.
 */
#include "math/VyMatrixV.hpp"
#include "VyTestSupport.hpp"
#include "math/VyMatrixC.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The seed fixes the generator's sequence, so a failing size can be run again with the same
// values.
template<class T>
MatV<T> randomMat(uint32_t rows, uint32_t cols, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<T> dist(T(-1), T(1));
    MatV<T> ret(rows, cols);
    for (T & v : ret.data)
        v = dist(gen);
    return ret;
}

// Reference product: each entry is summed in T from zero with k increasing. Exact comparisons
// depend on this order, since floating point addition is not associative.
template<class T>
MatV<T> tripleLoop(MatV<T> const & a, MatV<T> const & b)
{
    MatV<T> ret(a.rows, b.cols);
    for (size_t r = 0; r < a.rows; ++r)
        for (size_t c = 0; c < b.cols; ++c) {
            T acc(0);
            for (size_t k = 0; k < a.cols; ++k)
                acc += a.rc(r, k) * b.rc(k, c);
            ret.rc(r, c) = acc;
        }
    return ret;
}

// Walks the entries of a, so b must hold at least as many; shapes are not compared here.
template<class T>
double maxAbsDiffV(MatV<T> const & a, MatV<T> const & b)
{
    double ret = 0.0;
    for (size_t i = 0; i < a.data.size(); ++i)
        ret = std::max(ret, std::fabs(double(a.data[i]) - double(b.data[i])));
    return ret;
}

}
}

TEST(VyMatrixV, ConstructionAndAccess)
{
    MatV<double> const filled(2, 3, 7.0);
    EXPECT_EQ(filled.data, std::vector<double>(6, 7.0));
    MatV<double> const m(2, 3, {1, 2, 3, 4, 5, 6});
    // Rows are stored one after another, so (1, 0) is entry 1 * 3 + 0 = 3, which holds 4.
    EXPECT_EQ(m.rc(1, 0), 4.0);
    EXPECT_EQ(m.row(1), (std::vector<double>{4, 5, 6}));
    EXPECT_INTERNAL_CHECK_IN(MatV<double>(2, 3, std::vector<double>{1, 2}), "VyMatrixV.hpp");
    EXPECT_INTERNAL_CHECK_IN(m.rowPtr(2), "VyMatrixV.hpp");
}

TEST(VyMatrixV, TransposeAndSum)
{
    MatV<double> const m(2, 3, {1, 2, 3, 4, 5, 6});
    MatV<double> const t = m.transpose();
    EXPECT_EQ(t.rows, 3u);
    EXPECT_EQ(t.cols, 2u);
    EXPECT_EQ(t.data, (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ((m + m).data, (std::vector<double>{2, 4, 6, 8, 10, 12}));
    // Both operands hold six entries, so the check has to compare shapes, not element counts.
    EXPECT_INTERNAL_CHECK_IN(m + t, "VyMatrixV.hpp");
}

TEST(VyMatrixV, ListProducts)
{
    MatV<double> const m(2, 3, {1, 2, 3, 4, 5, 6});
    // Row 0 gives 1 - 3 = -2 and row 1 gives 4 - 6 = -2. With the list on the left, the columns
    // give 1 - 4, 2 - 5 and 3 - 6.
    EXPECT_EQ(m * std::vector<double>({1, 0, -1}), (std::vector<double>{-2, -2}));
    EXPECT_EQ(std::vector<double>({1, -1}) * m, (std::vector<double>{-3, -3, -3}));
    EXPECT_INTERNAL_CHECK_IN(m * std::vector<double>({1, 0}), "VyMatrixV.hpp");
    EXPECT_INTERNAL_CHECK_IN(std::vector<double>({1, 0, 0}) * m, "VyMatrixV.hpp");
    // Every row is summed in column order, bit for bit, whatever the row count (blocks of
    // eight and four rows, and the rest; tall enough that some blocks read ahead of
    // themselves and the last ones do not) and column count (groups of four, and the rest).
    auto checkRows = [](auto zero, Vec2UI dims) {
        using T = decltype(zero);
        MatV<T> const big = VY_LOCAL::randomMat<T>(dims[0], dims[1], 3);
        MatV<T> const vm = VY_LOCAL::randomMat<T>(dims[1], 1, 4);
        std::vector<T> const got = big * vm.data;
        // A failed assertion returns from the lambda only, so the remaining sizes still run.
        ASSERT_EQ(got.size(), dims[0]);
        for (size_t r = 0; r < dims[0]; ++r) {
            T acc = zero;
            for (size_t c = 0; c < dims[1]; ++c)
                acc += big.rc(r, c) * vm.data[c];
            EXPECT_EQ(got[r], acc) << dims << " row " << r;
        }
    };
    // For example, 13 rows split into 8 + 4 + 1 and 9 columns into 4 + 4 + 1, reaching each kind
    // of block and the rest. With no columns, every result is an empty sum, zero.
    for (Vec2UI dims : {Vec2UI(7, 5), Vec2UI(8, 4), Vec2UI(13, 9), Vec2UI(21, 80), Vec2UI(3, 2), Vec2UI(12, 1),
                        Vec2UI(205, 80), Vec2UI(301, 30), Vec2UI(1030, 3), Vec2UI(9, 0)}) {
        // The literal's type selects the element type, float here and double below.
        checkRows(0.0f, dims);
        checkRows(0.0, dims);
    }
    EXPECT_TRUE((MatV<float>(0, 3) * std::vector<float>{1, 2, 3}).empty());
}

TEST(VyMatrixV, BlockedProductMatchesTripleLoopExactly)
{
    struct Case
    {
        uint32_t r, k, c;
    };
    // The inner dimensions 1, 17, 40 and 99 all stay below the switch to Eigen, so exact equality
    // can be required.
    for (Case const cs : {Case{17, 1, 17}, Case{1, 17, 1}, Case{33, 40, 9}, Case{5, 99, 70}}) {
        MatV<float> const a = VY_LOCAL::randomMat<float>(cs.r, cs.k, 1), b = VY_LOCAL::randomMat<float>(cs.k, cs.c, 2);
        EXPECT_EQ(a * b, VY_LOCAL::tripleLoop(a, b)) << cs.r << "x" << cs.k << "x" << cs.c;
        MatV<double> const ad = VY_LOCAL::randomMat<double>(cs.r, cs.k, 1),
                           bd = VY_LOCAL::randomMat<double>(cs.k, cs.c, 2);
        EXPECT_EQ(ad * bd, VY_LOCAL::tripleLoop(ad, bd)) << cs.r << "x" << cs.k << "x" << cs.c;
    }
}

TEST(VyMatrixV, BlockedAndEigenPathsAgree)
{
    // Inner dimension 99 runs the blocked loops, 100 runs Eigen; both match the plain loop.
    for (uint32_t k : {99u, 100u, 150u}) {
        MatV<double> const a = VY_LOCAL::randomMat<double>(30, k, 5), b = VY_LOCAL::randomMat<double>(k, 20, 6);
        MatV<double> const p = a * b;
        EXPECT_EQ(p.rows, 30u);
        EXPECT_EQ(p.cols, 20u);
        EXPECT_LT(VY_LOCAL::maxAbsDiffV(p, VY_LOCAL::tripleLoop(a, b)), 1e-12) << k;
        MatV<float> const af = VY_LOCAL::randomMat<float>(30, k, 5), bf = VY_LOCAL::randomMat<float>(k, 20, 6);
        EXPECT_LT(VY_LOCAL::maxAbsDiffV(af * bf, VY_LOCAL::tripleLoop(af, bf)), 1e-4) << k;
    }
}

TEST(VyMatrixV, ProductSizeMismatchFailsOnEachPath)
{
    EXPECT_INTERNAL_CHECK_IN(MatV<double>(2, 99) * MatV<double>(98, 2), "VyMatrixV.hpp");
    EXPECT_INTERNAL_CHECK_IN(MatV<float>(2, 99) * MatV<float>(98, 2), "VyMatrixV.hpp");
    // The left matrix's 100 columns lead to Eigen although the right one has 99 rows, so the check
    // in the .cpp file must catch the mismatch.
    EXPECT_INTERNAL_CHECK_IN(MatV<double>(2, 100) * MatV<double>(99, 2), "VyMatrixV.cpp");
    EXPECT_INTERNAL_CHECK_IN(MatV<float>(2, 100) * MatV<float>(99, 2), "VyMatrixV.cpp");
}

TEST(VyMatrixV, EmptyProducts)
{
    EXPECT_EQ(MatV<double>(0, 3) * MatV<double>(3, 4), MatV<double>(0, 4));
    // An inner dimension of zero still gives a full-size result, whose entries must be set to
    // zero.
    EXPECT_EQ(MatV<double>(2, 0) * MatV<double>(0, 2), MatV<double>(2, 2, 0.0));
    EXPECT_EQ(MatV<float>(2, 0) * MatV<float>(0, 40), MatV<float>(2, 40, 0.0f));
    EXPECT_EQ(MatV<double>(0, 120) * MatV<double>(120, 0), MatV<double>(0, 0));
}
