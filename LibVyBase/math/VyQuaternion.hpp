// Rotation quaternions, stored real part first; rotation matrices about an axis.
#ifndef VY_QUATERNION_HPP
#define VY_QUATERNION_HPP

#include "core/VyException.hpp"
#include "io/VyRecord.hpp"
#include "math/VyMatrixC.hpp"

#include <cmath>

namespace Vy {

template<class T>
struct Quaternion
{
    T real = T(1);     // w
    Mat<T, 3, 1> imag; // (x, y, z)

    Quaternion() = default; // the identity (1, 0, 0, 0)
    Quaternion(T w, T x, T y, T z) : real(w), imag(x, y, z) {}
    Quaternion(T w, Mat<T, 3, 1> const & v) : real(w), imag(v) {}

    bool operator==(Quaternion const &) const = default;

    T sqrLen() const { return real * real + imag.sqrLen(); }

    // The rotation matrix of a unit quaternion; the quaternion is not normalised here.
    Mat<T, 3, 3> asMatrix() const
    {
        T const w = real, x = imag[0], y = imag[1], z = imag[2];
        T const ww = w * w, xx = x * x, yy = y * y, zz = z * z;
        return Mat<T, 3, 3>(ww + xx - yy - zz, 2 * (x * y - w * z), 2 * (x * z + w * y), 2 * (x * y + w * z),
                            ww - xx + yy - zz, 2 * (y * z - w * x), 2 * (x * z - w * y), 2 * (y * z + w * x),
                            ww - xx - yy + zz);
    }

    // Scales to unit length; a zero (or not-a-number) quaternion is an internal error.
    void normalize()
    {
        T const n2 = sqrLen();
        VY_ASSERT_M(n2 != T(0) && !std::isnan(n2), "normalize: zero quaternion");
        T const inv = T(1) / std::sqrt(n2);
        real *= inv;
        imag *= inv;
    }

    // Hamilton product; the rotation of a*b is R(a) R(b).
    Quaternion operator*(Quaternion const & rhs) const
    {
        return Quaternion(real * rhs.real - dot(imag, rhs.imag),
                          rhs.imag * real + imag * rhs.real + cross(imag, rhs.imag));
    }
};

// Serialised and reflected as {real, imag}, in that order.
template<class T>
auto vyRecordFields(Quaternion<T> const *){VY_RECORD_FIELDS(real, imag)}

// (cos(angle/2), 0, 0, 0) with component 'axis' (0, 1 or 2) of the vector part sin(angle/2).
Quaternion<double> axisQuaternion(double angleRadians, unsigned axis);

// Rotation by the angle about a unit axis (right-handed).
Mat33D matRotateAxis(double angleRadians, Vec3D const & unitAxis);

}

#endif
