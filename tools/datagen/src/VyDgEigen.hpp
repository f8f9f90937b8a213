// The generator's dense solvers on dynamic-size double matrices: the symmetric
// eigen-decomposition, least squares by column-pivoting QR and the SVD. Each is compiled
// once, in VyDgEigen.cpp (its own translation unit, outside the unity batches), instead of
// in every source that uses it: each took several seconds of a first build to compile.
// A source includes this header before it names one of these solvers; the code and the
// results are Eigen's own, only where they are compiled changes. Stateless, no threads.

#ifndef VY_DG_EIGEN_HPP
#define VY_DG_EIGEN_HPP

#include <Eigen/Dense>

extern template class Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>;
extern template Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> &
Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>::compute(Eigen::EigenBase<Eigen::MatrixXd> const &, int);
extern template class Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
extern template class Eigen::JacobiSVD<Eigen::MatrixXd>;

#endif
