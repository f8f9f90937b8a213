#include "math/VyMatrixV.hpp"

#include <Eigen/Core>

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
