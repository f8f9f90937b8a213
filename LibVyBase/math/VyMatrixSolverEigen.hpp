// Eigen-decomposition of symmetric matrices (Eigen's self-adjoint solver), and a 4 x 4
// linear solve (Eigen's column-pivoting QR). The solvers compile here alone, so that a
// source that needs only the small matrices does not compile them. The input of the
// eigen-decomposition is symmetrised by averaging it with its transpose, and must be finite.
#ifndef VY_MATRIX_SOLVER_EIGEN_HPP
#define VY_MATRIX_SOLVER_EIGEN_HPP

#include "math/VyMatrixC.hpp"
#include "math/VyMatrixV.hpp"

#include <vector>

namespace Vy {

struct EigsSymm44
{
    Vec4D vals;  // increasing
    Mat44D vecs; // column k is the unit eigenvector of vals[k]
};

EigsSymm44 symmEigs(Mat44D const & mat);

// vals: the eigenvalues in increasing order; vecs: n x n, column k the unit eigenvector
// of vals[k]. The matrix must be square. A 1x1 matrix gives its element and (1); a 0x0
// matrix gives empty results.
void symmEigs(MatV<double> const & mat, std::vector<double> & vals, MatV<double> & vecs);

// The solution x of A x = b by column-pivoting QR; A must have rank 4 (internal check).
Vec4D solve44(Mat44D const & A, Vec4D const & b);

}

#endif
