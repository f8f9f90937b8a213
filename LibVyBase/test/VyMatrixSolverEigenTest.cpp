/*
 * Checks the eigen decomposition of symmetric matrices, in a fixed 4x4 and a variable-size form,
 * and the 4x4 linear solver, using matrices whose answers can be worked out by hand. Eigenvalues
 * are expected in increasing order, with column k of the vectors belonging to value k. An
 * eigenvector's sign is arbitrary, so most tests compare absolute values or the residual A v -
 * lambda v. Failure tests also name the source file whose check must fire.
 */
#include "math/VyMatrixSolverEigen.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Column k of vecs is +-unit vector of axis expectedAxes[k].
void expectAxisColumns(Mat44D const & vecs, std::array<size_t, 4> const & expectedAxes)
{
    for (size_t k = 0; k < 4; ++k)
        for (size_t r = 0; r < 4; ++r)
            EXPECT_NEAR(std::fabs(vecs.rc(r, k)), r == expectedAxes[k] ? 1.0 : 0.0, 1e-12) << r << "," << k;
}

}
}

TEST(VyMatrixSolverEigen, DiagonalOrdersByIncreasingValue)
{
    Mat44D diag;
    double const d[4] = {3, 1, 4, 2};
    for (size_t i = 0; i < 4; ++i)
        diag.rc(i, i) = d[i];
    EigsSymm44 const e = symmEigs(diag);
    EXPECT_LT((e.vals - Vec4D(1, 2, 3, 4)).len(), 1e-12);
    // Value 1 sits at diagonal index 1, 2 at index 3, 3 at index 0 and 4 at index 2, hence the
    // axis order 1, 3, 0, 2.
    VY_LOCAL::expectAxisColumns(e.vecs, {1, 3, 0, 2});
}

TEST(VyMatrixSolverEigen, NonSymmetricIsAveragedWithTranspose)
{
    Mat44D const a(2, 1, 0, 0, 0, 2, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7);
    // The entries 1 and 0 average to 0.5, so the upper block has eigenvalues 2 - 0.5 and 2 + 0.5.
    // Reading one triangle alone would give 1 and 3, or 2 twice.
    Mat44D const sym(2, 0.5, 0, 0, 0.5, 2, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7);
    EigsSymm44 const e = symmEigs(a);
    EXPECT_LT((e.vals - Vec4D(1.5, 2.5, 5, 7)).len(), 1e-12);
    // A V = V diag(vals) for the symmetrised matrix.
    for (size_t k = 0; k < 4; ++k) {
        Vec4D const v = colOf(e.vecs, k);
        // A zero vector would pass the residual check below, so the length is checked too.
        EXPECT_NEAR(v.len(), 1.0, 1e-12);
        EXPECT_LT((sym * v - v * e.vals[k]).len(), 1e-12);
    }
}

TEST(VyMatrixSolverEigen, VariableSizeDecomposes)
{
    MatV<double> const m(3, 3, {2, 1, 0, 1, 2, 0, 0, 0, -1});
    std::vector<double> vals;
    MatV<double> vecs;
    symmEigs(m, vals, vecs);
    ASSERT_EQ(vals.size(), 3u);
    EXPECT_NEAR(vals[0], -1, 1e-12);
    EXPECT_NEAR(vals[1], 1, 1e-12);
    EXPECT_NEAR(vals[2], 3, 1e-12);
    ASSERT_EQ(vecs.rows, 3u);
    ASSERT_EQ(vecs.cols, 3u);
    for (size_t k = 0; k < 3; ++k) {
        std::vector<double> const v = vecs.col(k);
        std::vector<double> const mv = m * v;
        for (size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(mv[j], vals[k] * v[j], 1e-12);
    }
}

TEST(VyMatrixSolverEigen, VariableSizeSmallCases)
{
    // The outputs start with stale contents and wrong sizes, which the call must replace.
    std::vector<double> vals = {9};
    MatV<double> vecs(2, 2);
    symmEigs(MatV<double>(1, 1, {-5}), vals, vecs);
    EXPECT_EQ(vals, std::vector<double>{-5});
    EXPECT_EQ(vecs, MatV<double>(1, 1, {1.0}));
    symmEigs(MatV<double>(), vals, vecs);
    EXPECT_TRUE(vals.empty());
    EXPECT_EQ(vecs, MatV<double>());
}

TEST(VyMatrixSolverEigen, BadInputFails)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    std::vector<double> vals;
    MatV<double> vecs;
    EXPECT_INTERNAL_CHECK_IN(symmEigs(MatV<double>(2, 3), vals, vecs), "VyMatrixSolverEigen.cpp");
    EXPECT_INTERNAL_CHECK_IN(symmEigs(MatV<double>(2, 2, {1, 0, 0, nan}), vals, vecs), "VyMatrixSolverEigen.cpp");
    Mat44D withInf = Mat44D::identity();
    // A single infinity off the diagonal must be enough to fail.
    withInf.rc(0, 3) = inf;
    EXPECT_INTERNAL_CHECK_IN(symmEigs(withInf), "VyMatrixSolverEigen.cpp");
}

TEST(VyMatrixSolverEigen, Solve44)
{
    EXPECT_EQ(solve44(Mat44D::identity(), Vec4D(1, 2, 3, 4)), Vec4D(1, 2, 3, 4));
    // Each diagonal entry exceeds the sum of the others in its row, so A is invertible and x is
    // the only solution.
    Mat44D const A(4, 1, 0, 2, 1, 5, 1, 0, 0, 1, 6, 1, 2, 0, 1, 7);
    Vec4D const x(1, -2, 3, -4);
    Vec4D const got = solve44(A, A * x);
    EXPECT_LT((got - x).len(), 1e-12);
}

TEST(VyMatrixSolverEigen, Solve44RankDeficientFails)
{
    // The equal rows meet equal right-hand values, so solutions exist but are not unique, and the
    // solver must still fail.
    Mat44D const twoEqualRows(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0);
    EXPECT_INTERNAL_CHECK_IN(solve44(twoEqualRows, Vec4D(1, 1, 1, 1)), "VyMatrixSolverEigen.cpp");
    EXPECT_INTERNAL_CHECK_IN(solve44(Mat44D(), Vec4D(1, 1, 1, 1)), "VyMatrixSolverEigen.cpp");
}
