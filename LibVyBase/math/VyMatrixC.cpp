#include "math/VyMatrixC.hpp"
#include "core/VyException.hpp"

#include <Eigen/Dense>

#include <limits>

namespace Vy {

Mat<float, 3, 2> pointBounds(std::vector<Vec3F> const & points)
{
    float const big = std::numeric_limits<float>::max();
    Mat<float, 3, 2> box(big, -big, big, -big, big, -big);
    for (Vec3F const & p : points)
        for (size_t d = 0; d < 3; ++d) {
            box.rc(d, 0) = std::min(box.rc(d, 0), p[d]);
            box.rc(d, 1) = std::max(box.rc(d, 1), p[d]);
        }
    return box;
}

Vec4D solve44(Mat44D const & A, Vec4D const & b)
{
    Eigen::Matrix4d a;
    for (Eigen::Index r = 0; r < 4; ++r)
        for (Eigen::Index c = 0; c < 4; ++c)
            a(r, c) = A.rc(static_cast<size_t>(r), static_cast<size_t>(c));
    Eigen::ColPivHouseholderQR<Eigen::Matrix4d> const qr(a);
    VY_ASSERT_M(qr.rank() == 4, "solve44: singular system");
    Eigen::Vector4d const x = qr.solve(Eigen::Vector4d(b[0], b[1], b[2], b[3]));
    return Vec4D(x[0], x[1], x[2], x[3]);
}

}
