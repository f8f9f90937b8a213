/*
 * Compiles the dense solvers that the header declares extern, so other sources link to these
 * copies.
 */
#include "VyDgEigen.hpp"

template class Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>;
// Listed separately because instantiating a class does not instantiate its member templates.
template Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> &
Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>::compute(Eigen::EigenBase<Eigen::MatrixXd> const &, int);
template class Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
template class Eigen::JacobiSVD<Eigen::MatrixXd>;
