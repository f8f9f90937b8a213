/*
 * Checks quaternions against 3x3 rotation matrices: the default value, rotation about a coordinate
 * axis, products, normalization and the axis-angle matrix. Matrices are compared by their largest
 * entry difference, so one bound covers all nine entries. Input without a usable length or axis
 * must raise an internal check.
 */
#include "math/VyQuaternion.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <numbers>

using namespace Vy;

namespace {
namespace VY_LOCAL {

double maxAbsDiff33(Mat33D const & a, Mat33D const & b)
{
    double ret = 0.0;
    for (size_t i = 0; i < 9; ++i)
        ret = std::max(ret, std::fabs(a.m[i] - b.m[i]));
    return ret;
}

}
}

TEST(VyQuaternion, DefaultIsIdentity)
{
    Quaternion<double> const q;
    EXPECT_EQ(q, Quaternion<double>(1, 0, 0, 0));
    EXPECT_EQ(q.asMatrix(), Mat33D::identity());
}

TEST(VyQuaternion, AxisQuaternionRotatesRightHanded)
{
    double const pi = std::numbers::pi;
    Quaternion<double> const q = axisQuaternion(pi / 2, 2);
    EXPECT_DOUBLE_EQ(q.real, std::cos(pi / 4));
    EXPECT_EQ(q.imag[0], 0.0);
    EXPECT_EQ(q.imag[1], 0.0);
    EXPECT_DOUBLE_EQ(q.imag[2], std::sin(pi / 4));
    // Index 2 is the z axis, so a right-handed quarter turn takes x to y; the opposite sign would
    // give (0, -1, 0).
    EXPECT_LT((q.asMatrix() * Vec3D(1, 0, 0) - Vec3D(0, 1, 0)).len(), 1e-15);
    EXPECT_INTERNAL_CHECK_IN(axisQuaternion(1.0, 3), "VyQuaternion.cpp");
}

TEST(VyQuaternion, ProductComposesRotations)
{
    // The squared lengths are 0.87 and 0.57, so normalize has to change both.
    Quaternion<double> a(0.3, -0.5, 0.2, 0.7), b(-0.6, 0.1, 0.4, 0.2);
    a.normalize();
    b.normalize();
    EXPECT_NEAR(a.sqrLen(), 1.0, 1e-15);
    EXPECT_LT(VY_LOCAL::maxAbsDiff33((a * b).asMatrix(), a.asMatrix() * b.asMatrix()), 1e-14);
}

TEST(VyQuaternion, NormalizeZeroFails)
{
    Quaternion<double> zero(0, 0, 0, 0);
    EXPECT_INTERNAL_CHECK_IN(zero.normalize(), "VyQuaternion.hpp");
    // NaN compares unequal to zero, so a plain test for zero length would let it through.
    Quaternion<double> nan(std::nan(""), 0, 0, 0);
    EXPECT_INTERNAL_CHECK_IN(nan.normalize(), "VyQuaternion.hpp");
}

TEST(VyQuaternion, MatRotateAxisMatchesQuaternion)
{
    struct Case
    {
        double angle;
        Vec3D axis;
    };
    // The quaternion formula below needs unit axes: (1, 2, -2) / 3 has length 1 because 1 + 4 + 4
    // = 9.
    Case const cases[] = {
        {0.7, Vec3D(1, 0, 0)},
        {-2.1, Vec3D(0, 1, 0)},
        {3.0, Vec3D(1, 2, -2) / 3.0},
        {1e-3, Vec3D(0.6, 0, 0.8)},
    };
    for (Case const & c : cases) {
        Quaternion<double> const q(std::cos(c.angle / 2), c.axis * std::sin(c.angle / 2));
        EXPECT_LT(VY_LOCAL::maxAbsDiff33(matRotateAxis(c.angle, c.axis), q.asMatrix()), 1e-15) << c.axis;
    }
}

TEST(VyQuaternion, MatRotateAxisZeroAxisFails)
{
    EXPECT_INTERNAL_CHECK_IN(matRotateAxis(1.0, Vec3D()), "VyQuaternion.cpp");
    EXPECT_INTERNAL_CHECK_IN(matRotateAxis(1.0, Vec3D(std::nan(""), 0, 0)), "VyQuaternion.cpp");
}
