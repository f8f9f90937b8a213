/*
 * Builds rotations from an angle, as a quaternion about a coordinate axis or as a matrix about a
 * free one.
 */
#include "math/VyQuaternion.hpp"

namespace Vy {

Quaternion<double> axisQuaternion(double angleRadians, unsigned axis)
{
    VY_ASSERT_M(axis < 3, "axisQuaternion: axis index above 2");
    // Half the angle, since asMatrix is quadratic in the elements: 90 degrees about axis 2 gives w
    // = z = 0.7071, so 2wz = 1.
    Quaternion<double> ret(std::cos(angleRadians * 0.5), 0.0, 0.0, 0.0);
    ret.imag[axis] = std::sin(angleRadians * 0.5);
    return ret;
}

Mat33D matRotateAxis(double angleRadians, Vec3D const & unitAxis)
{
    // A zero or non-finite axis has no direction to rotate about.
    double const axisLen2 = unitAxis.sqrLen();
    VY_ASSERT_M(axisLen2 > 0.0 && std::isfinite(axisLen2), "matRotateAxis: zero-length axis");
    double const c = std::cos(angleRadians), s = std::sin(angleRadians), t = 1.0 - c;
    double const x = unitAxis[0], y = unitAxis[1], z = unitAxis[2];
    // For 90 degrees about z the first column is (0, 1, 0).
    return Mat33D(x * x * t + c, x * y * t - z * s, x * z * t + y * s, x * y * t + z * s, y * y * t + c,
                  y * z * t - x * s, x * z * t - y * s, y * z * t + x * s, z * z * t + c);
}

}
