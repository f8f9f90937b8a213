/*
 * Copies matrices into Eigen types, runs one of Eigen's dense solvers and copies the result back
 * to row-major storage. The eigen routines average each element with its mirror, so the solver
 * sees an exactly symmetric matrix. The linear solve takes its matrix as given.
 */
#include "math/VyMatrixSolverEigen.hpp"
#include "core/VyException.hpp"

#include <Eigen/Eigenvalues>
#include <Eigen/QR>

#include <cmath>

namespace Vy {

void symmEigs(MatV<double> const & mat, std::vector<double> & vals, MatV<double> & vecs)
{
    uint32_t const n = mat.cols;
    if (n == 0) {
        vals.clear();
        vecs = MatV<double>();
        return;
    }
    if (n == 1) {
        VY_ASSERT_M(!mat.data.empty(), "symmEigs: matrix without rows");
        // The element is read before vecs is replaced, so vecs may be the same object as mat.
        vals = {mat.data[0]};
        vecs = MatV<double>(1, 1, 1.0);
        return;
    }
    VY_ASSERT_M(mat.rows == n, "symmEigs: matrix not square");
    Eigen::MatrixXd work(n, n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i; j < n; ++j) {
            // Mirrored elements 2 and 4 both become 3. Testing the mean also catches two finite
            // elements whose sum overflows.
            double const x = (mat.rc(i, j) + mat.rc(j, i)) * 0.5;
            VY_ASSERT_M(std::isfinite(x), "symmEigs: non-finite element");
            work(i, j) = x;
            work(j, i) = x;
        }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> const solver(work, Eigen::ComputeEigenvectors);
    Eigen::VectorXd const & evals = solver.eigenvalues();
    Eigen::MatrixXd const & evecs = solver.eigenvectors();
    vals.assign(evals.data(), evals.data() + n);
    vecs = MatV<double>(n, n);
    // Eigen stores MatrixXd by columns and MatV by rows, so a plain copy of the buffer would give
    // the transpose.
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 0; c < n; ++c)
            vecs.rc(r, c) = evecs(r, c);
}

EigsSymm44 symmEigs(Mat44D const & mat)
{
    Eigen::Matrix4d work;
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i; j < 4; ++j) {
            double const x = (mat.rc(i, j) + mat.rc(j, i)) * 0.5;
            VY_ASSERT_M(std::isfinite(x), "symmEigs: non-finite element");
            work(Eigen::Index(i), Eigen::Index(j)) = x;
            work(Eigen::Index(j), Eigen::Index(i)) = x;
        }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> const solver(work, Eigen::ComputeEigenvectors);
    EigsSymm44 ret;
    for (Eigen::Index k = 0; k < 4; ++k) {
        ret.vals[size_t(k)] = solver.eigenvalues()(k);
        for (Eigen::Index r = 0; r < 4; ++r)
            ret.vecs.rc(size_t(r), size_t(k)) = solver.eigenvectors()(r, k);
    }
    return ret;
}

Vec4D solve44(Mat44D const & A, Vec4D const & b)
{
    Eigen::Matrix4d a;
    for (Eigen::Index r = 0; r < 4; ++r)
        for (Eigen::Index c = 0; c < 4; ++c)
            a(r, c) = A.rc(static_cast<size_t>(r), static_cast<size_t>(c));
    // The rank counts pivots above a threshold relative to the largest one, so a nearly singular A
    // fails the check too.
    Eigen::ColPivHouseholderQR<Eigen::Matrix4d> const qr(a);
    VY_ASSERT_M(qr.rank() == 4, "solve44: singular system");
    Eigen::Vector4d const x = qr.solve(Eigen::Vector4d(b[0], b[1], b[2], b[3]));
    return Vec4D(x[0], x[1], x[2], x[3]);
}

}
