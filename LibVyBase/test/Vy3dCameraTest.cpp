/*
 * Checks how CameraParams turns a model's bounding box, lens angle, scale, pose and shift into a
 * Camera, and how the projection matrices follow from it. The expected numbers rest on one model:
 * with h as half the box's largest side, the camera stands h / tan(half the lens angle) from the
 * box centre at scale 0, looks along -z, and has its far plane 1.7 h behind the centre. Many tests
 * use a lens of 90 degrees, whose half-angle tangent is 1, so the distance equals h and the
 * results can be worked out by hand.
 */
#include "view3d/Vy3dCamera.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Row ax of modelBounds is one axis, with the low bound in column 0 and the high one in column 1.
// The other parameters keep their defaults, including a logRelScale of -0.1, so tests with
// hand-worked distances set it to 0.
CameraParams boxParams(Vec3D lo, Vec3D hi)
{
    CameraParams p;
    for (size_t ax = 0; ax < 3; ++ax) {
        p.modelBounds.rc(ax, 0) = lo[ax];
        p.modelBounds.rc(ax, 1) = hi[ax];
    }
    return p;
}

void expectNearCam(Vec3D a, Vec3D b, double tol = 1e-12)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

}
}

TEST(Vy3dCamera, Defaults)
{
    // Compared exactly, so a changed default fails here and not as a small drift in the other
    // tests.
    CameraParams const p;
    EXPECT_EQ(p.fovMaxDeg, 17.0);
    EXPECT_EQ(p.logRelScale, -0.1);
    EXPECT_EQ(p.pose, Quaternion<double>(1, 0, 0, 0));
    EXPECT_EQ(p.relTrans, Vec2D(0, 0));
    Camera const c;
    EXPECT_EQ(c.modelview.scale, 1.0);
    EXPECT_EQ(c.modelview.rot, Quaternion<double>());
    EXPECT_EQ(c.imageMap, AxisAffine());
}

TEST(Vy3dCamera, WorkedExample)
{
    CameraParams p = VY_LOCAL::boxParams(Vec3D(0, 0, 0), Vec3D(2, 2, 2));
    p.logRelScale = 0;
    p.fovMaxDeg = 90;
    Camera const c = p.camera(Vec2UI(100, 50));
    // Here h = 1 and the distance is 1, so far = 1 + 1.7 = 2.7 and near is 1 % of that.
    EXPECT_NEAR(c.farDist, 2.7, 1e-12);
    EXPECT_NEAR(c.nearDist, 0.027, 1e-12);
    // The longer side gets the full lens angle: 0.027 * tan 45° = 0.027. The height is half the
    // width, so its half size is 0.0135.
    EXPECT_NEAR(c.frustumHalf[0], 0.027, 1e-12);
    EXPECT_NEAR(c.frustumHalf[1], 0.0135, 1e-12);
    VY_LOCAL::expectNearCam(c.modelview * Vec3D(1, 1, 1), Vec3D(0, 0, -1));
    // The image map takes x / depth to 0..1. Across the width that ratio runs from -1 to 1, hence
    // 0.5 * ratio + 0.5; down the height it runs from -0.5 to 0.5, hence a scale of 1.
    EXPECT_NEAR(c.imageMap.scale[0], 0.5, 1e-12);
    EXPECT_NEAR(c.imageMap.offset[0], 0.5, 1e-12);
    EXPECT_NEAR(c.imageMap.scale[1], 1.0, 1e-12);
    EXPECT_NEAR(c.imageMap.offset[1], 0.5, 1e-12);
}

TEST(Vy3dCamera, LargestSideSpansLongerViewportSide)
{
    // A 4 x 2 x 1 box at scale 0 and lens 17: the x side at the centre's depth spans the width.
    CameraParams p = VY_LOCAL::boxParams(Vec3D(-2, -1, -0.5), Vec3D(2, 1, 0.5));
    p.logRelScale = 0;
    for (double fov : {1.0, 17.0, 60.0}) {
        p.fovMaxDeg = fov;
        Camera const c = p.camera(Vec2UI(640, 480));
        for (double x : {-2.0, 2.0}) {
            Vec3D const q = c.modelview * Vec3D(x, 0, 0);
            // Divides by -q[2] because points in front of the camera have negative z. The box's x
            // ends must land on the image edges, 0 and 1, whatever the lens angle.
            double const u = c.imageMap.scale[0] * (q[0] / -q[2]) + c.imageMap.offset[0];
            EXPECT_NEAR(u, x < 0 ? 0.0 : 1.0, 1e-9) << fov;
        }
        // The near plane never comes closer than 1 % of the far plane.
        EXPECT_GE(c.nearDist, 0.01 * c.farDist * (1 - 1e-15));
    }
    // Zooming in by ln 2 halves the distance.
    Camera const c0 = p.camera(Vec2UI(640, 480));
    // p still has the loop's last lens angle, 60 degrees, so only the scale differs between c0 and
    // c1: the distance goes from about 3.46 to 1.73.
    p.logRelScale = std::log(2.0);
    Camera const c1 = p.camera(Vec2UI(640, 480));
    EXPECT_NEAR(c1.modelview.trans[2], c0.modelview.trans[2] / 2, 1e-9);
}

TEST(Vy3dCamera, DegenerateBoxes)
{
    // A box with no extent is framed like a cube of side 1 about the same point, which avoids a
    // camera distance of zero.
    CameraParams point = VY_LOCAL::boxParams(Vec3D(3, 4, 5), Vec3D(3, 4, 5));
    CameraParams cube = VY_LOCAL::boxParams(Vec3D(2.5, 3.5, 4.5), Vec3D(3.5, 4.5, 5.5));
    Camera const a = point.camera(Vec2UI(64, 64)), b = cube.camera(Vec2UI(64, 64));
    EXPECT_NEAR(a.farDist, b.farDist, 1e-12);
    VY_LOCAL::expectNearCam(a.modelview.trans, b.modelview.trans, 1e-12);
    // A flat 4 x 2 x 0 box: h = 2, as for a 4 x 4 x 4 cube.
    CameraParams flat = VY_LOCAL::boxParams(Vec3D(0, 0, 0), Vec3D(4, 2, 0));
    flat.logRelScale = 0;
    flat.fovMaxDeg = 90;
    // With h = 2 and a 90 degree lens the distance is 2, and the far plane lies 1.7 * 2 behind the
    // centre.
    EXPECT_NEAR(flat.camera(Vec2UI(10, 10)).farDist, 2 + 1.7 * 2, 1e-12);
    // A side that is not a number counts as 0.
    CameraParams nanBox = VY_LOCAL::boxParams(Vec3D(0, 0, 0), Vec3D(4, std::nan(""), 2));
    nanBox.logRelScale = 0;
    nanBox.fovMaxDeg = 90;
    EXPECT_NEAR(nanBox.camera(Vec2UI(10, 10)).farDist, 2 + 1.7 * 2, 1e-12);
}

TEST(Vy3dCamera, LensAngleClampedTo001And120)
{
    CameraParams p = VY_LOCAL::boxParams(Vec3D(0, 0, 0), Vec3D(1, 1, 1));
    p.fovMaxDeg = 0.01;
    double const far001 = p.camera(Vec2UI(8, 8)).farDist;
    // Zero, negative and NaN angles must give exactly the result of 0.01 degrees; EXPECT_EQ works
    // because the clamped input is the same number.
    for (double fov : {0.0, -5.0, std::nan("")}) {
        p.fovMaxDeg = fov;
        EXPECT_EQ(p.camera(Vec2UI(8, 8)).farDist, far001) << fov;
    }
    p.fovMaxDeg = 120;
    double const far120 = p.camera(Vec2UI(8, 8)).farDist;
    p.fovMaxDeg = 200;
    EXPECT_EQ(p.camera(Vec2UI(8, 8)).farDist, far120);
    EXPECT_EQ(clampFovDeg(17.0), 17.0);
    EXPECT_EQ(clampFovDeg(std::numeric_limits<double>::infinity()), 120.0);
}

TEST(Vy3dCamera, ViewportChecksAndAspect)
{
    CameraParams const p = VY_LOCAL::boxParams(Vec3D(0, 0, 0), Vec3D(1, 1, 1));
    // One zero side is enough to be refused, whatever the other side is.
    EXPECT_INTERNAL_CHECK_IN(p.camera(Vec2UI(640, 0)), "Vy3dCamera.cpp");
    EXPECT_INTERNAL_CHECK_IN(p.camera(Vec2UI(0, 0)), "Vy3dCamera.cpp");
    // 65536 x 65536 wraps to 0 in 32 bits.
    EXPECT_INTERNAL_CHECK_IN(p.camera(Vec2UI(65536, 65536)), "Vy3dCamera.cpp");
    Camera const one = p.camera(Vec2UI(1, 1));
    EXPECT_EQ(one.frustumHalf[0], one.frustumHalf[1]);
    // Portrait: the lens angle applies to the height.
    Camera const portrait = p.camera(Vec2UI(50, 100));
    // 50 / 100 gives the ratio 0.5.
    EXPECT_NEAR(portrait.frustumHalf[0] / portrait.frustumHalf[1], 0.5, 1e-12);
    // 17 * pi / 360 is half of 17 degrees in radians. At the top edge y / depth is the tangent of
    // that, and the scale must take it to half the image.
    EXPECT_NEAR(portrait.imageMap.scale[1] * 2 * std::tan(17.0 * std::numbers::pi / 360), 1.0, 1e-12);
}

TEST(Vy3dCamera, PoseRotatesAboutBoxCentreAndShiftUsesHalfSize)
{
    CameraParams p = VY_LOCAL::boxParams(Vec3D(0, 0, 0), Vec3D(2, 2, 2));
    p.logRelScale = 0;
    p.fovMaxDeg = 90;
    p.pose = axisQuaternion(std::numbers::pi / 2, 1); // +x turns to -z
    Camera const c = p.camera(Vec2UI(10, 10));
    VY_LOCAL::expectNearCam(c.modelview * Vec3D(1, 1, 1), Vec3D(0, 0, -1));
    // This point lies 1 along +x from the centre. The pose turns that to 1 along -z, which adds to
    // the centre's own distance of 1.
    VY_LOCAL::expectNearCam(c.modelview * Vec3D(2, 1, 1), Vec3D(0, 0, -2));
    p.relTrans = Vec2D(0.5, -1);
    // The shift is in units of h, which is 1 here, so relTrans appears unchanged in x and y and
    // the depth stays -1.
    VY_LOCAL::expectNearCam(p.camera(Vec2UI(10, 10)).modelview * Vec3D(1, 1, 1), Vec3D(0.5, -1, -1));
    // A pose that is not a unit quaternion is normalised; a zero one is the identity.
    p.relTrans = Vec2D(0, 0);
    Quaternion<double> const q = p.pose;
    p.pose = Quaternion<double>(q.real * 3, q.imag * 3);
    VY_LOCAL::expectNearCam(p.camera(Vec2UI(10, 10)).modelview * Vec3D(2, 1, 1), Vec3D(0, 0, -2));
    p.pose = Quaternion<double>(0, 0, 0, 0);
    // Without a rotation the offset along +x stays on x, so the point keeps the centre's depth.
    VY_LOCAL::expectNearCam(p.camera(Vec2UI(10, 10)).modelview * Vec3D(2, 1, 1), Vec3D(1, 0, -1));
}

TEST(Vy3dCamera, Direct3DMatricesMapTheFrustum)
{
    CameraParams p = VY_LOCAL::boxParams(Vec3D(-1, -1, -1), Vec3D(1, 1, 1));
    Camera const c = p.camera(Vec2UI(200, 100));
    Mat44D const m = projectionMatrix(c) * modelViewMatrix(c);
    // Goes from model space to clip space and divides by w, as the graphics pipeline does after
    // the vertex stage.
    auto const clip = [&](Vec3D v) {
        Vec4D const r = m * Vec4D(v[0], v[1], v[2], 1);
        return Vec3D(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    };
    // The box centre sits on the axis between the planes.
    Vec3D const centre = clip(Vec3D(0, 0, 0));
    EXPECT_NEAR(centre[0], 0, 1e-12);
    EXPECT_NEAR(centre[1], 0, 1e-12);
    EXPECT_GT(centre[2], 0);
    EXPECT_LT(centre[2], 1);
    // Camera-space points on the near and far planes get depths 0 and 1; the frustum corner
    // at the near plane maps to clip (1, 1).
    Similarity const inv(
        1.0, Quaternion<double>(c.modelview.rot.real, -c.modelview.rot.imag),
        -(Quaternion<double>(c.modelview.rot.real, -c.modelview.rot.imag).asMatrix() * c.modelview.trans));
    Vec3D const nearCorner = clip(inv * Vec3D(c.frustumHalf[0], c.frustumHalf[1], -c.nearDist));
    VY_LOCAL::expectNearCam(nearCorner, Vec3D(1, 1, 0), 1e-9);
    EXPECT_NEAR(clip(inv * Vec3D(0, 0, -c.farDist))[2], 1.0, 1e-9);
    // The single-precision product agrees.
    Mat44F const wtc = worldToClipMatrix(c);
    // The tolerance is relative for entries above 1 and absolute below, to allow for float
    // rounding.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(wtc[i], m[i], 1e-4 * std::max(1.0, std::abs(m[i])));
}
