/*
 * Turns the user's view settings into the camera of one frame, and that camera into matrices for
 * rendering. CameraParams::camera repairs its inputs first, then derives distance, clipping
 * planes, model placement and image mapping from half the largest box side and the tangent of half
 * the lens angle. The matrix functions read only the finished Camera.
 */
#include "view3d/Vy3dCamera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vy {

namespace {
namespace VY_LOCAL {

// A side that is not a number counts as 0.
double sideOf(Mat<double, 3, 2> const & b, size_t axis)
{
    double const s = b.rc(axis, 1) - b.rc(axis, 0);
    return std::isnan(s) ? 0.0 : s;
}

Quaternion<double> unitPose(Quaternion<double> q)
{
    double const n2 = q.sqrLen();
    // The negated comparison also catches NaN, for which every ordering test is false.
    if (!(n2 > 0.0) || !std::isfinite(n2))
        return Quaternion<double>();
    if (n2 != 1.0)
        q.normalize();
    return q;
}

}
}

double clampFovDeg(double fovDeg)
{
    if (!(fovDeg >= 0.01))
        return 0.01;
    return std::min(fovDeg, 120.0);
}

Camera CameraParams::camera(Vec2UI viewport) const
{
    VY_ASSERT_M(uint32_t(viewport[0] * viewport[1]) != 0, "camera: viewport without area");
    Mat<double, 3, 2> const & b = modelBounds;
    Vec3D s(VY_LOCAL::sideOf(b, 0), VY_LOCAL::sideOf(b, 1), VY_LOCAL::sideOf(b, 2));
    Vec3D const c((b.rc(0, 0) + b.rc(0, 1)) / 2, (b.rc(1, 0) + b.rc(1, 1)) / 2, (b.rc(2, 0) + b.rc(2, 1)) / 2);
    double const largest = std::max({s[0], s[1], s[2]});
    if (s[0] == 0 && s[1] == 0 && s[2] == 0)
        s = Vec3D(1, 1, 1);
    else if (s[0] * s[1] * s[2] == 0)
        s = Vec3D(largest, largest, largest);
    double const f = clampFovDeg(fovMaxDeg);
    double const h = 0.5 * std::max({s[0], s[1], s[2]});
    // Held as a double so that the divisions for the aspect below are not integer divisions.
    double const m = std::max(viewport[0], viewport[1]);
    // Dividing by 360 rather than 180 gives the half angle: 90 degrees yields t = 1, so d0 equals
    // h.
    double const t = std::tan(f * std::numbers::pi / 360.0);
    double const d0 = h / t;
    double const d = d0 / std::exp(logRelScale);
    Vec2D const a(viewport[0] / m, viewport[1] / m);
    Camera cam;
    cam.farDist = d + 1.7 * h;
    // The second term keeps the near plane in front of a close camera: with d = h, d - 1.7h is
    // negative, far is 2.7h and near becomes 0.027h.
    cam.nearDist = std::max(d - 1.7 * h, 0.01 * cam.farDist);
    cam.frustumHalf = Vec2D(a[0] * cam.nearDist * t, a[1] * cam.nearDist * t);
    Similarity const centre(1.0, Quaternion<double>(), -c);
    Similarity const rotate(1.0, VY_LOCAL::unitPose(pose), Vec3D());
    Similarity const place(1.0, Quaternion<double>(), Vec3D(relTrans[0] * h, relTrans[1] * h, -d));
    cam.modelview = Similarity::compose(place, Similarity::compose(rotate, centre));
    // The viewport edge has tangent t * a, which maps to 0.5 + 0.5 = 1, and the opposite edge to
    // 0.
    cam.imageMap = AxisAffine(Vec2D(1.0 / (2 * t * a[0]), 1.0 / (2 * t * a[1])), Vec2D(0.5, 0.5));
    return cam;
}

Mat44D modelViewMatrix(Camera const & camera)
{
    Mat33D const sr = camera.modelview.rot.asMatrix() * camera.modelview.scale;
    Vec3D const & t = camera.modelview.trans;
    Mat44D mv;
    for (size_t r = 0; r < 3; ++r) {
        double const flip = r == 2 ? -1.0 : 1.0;
        for (size_t c = 0; c < 3; ++c)
            mv.rc(r, c) = flip * sr.rc(r, c);
        mv.rc(r, 3) = flip * t[r];
    }
    mv.rc(3, 3) = 1.0;
    return mv;
}

Mat44D projectionMatrix(Camera const & camera)
{
    double const n = camera.nearDist, f = camera.farDist;
    Mat44D p;
    p.rc(0, 0) = n / camera.frustumHalf[0];
    p.rc(1, 1) = n / camera.frustumHalf[1];
    // With w = z from the last row, z = n gives 0 / n = 0 and z = f gives f / f = 1. This relies
    // on the flipped z of modelViewMatrix, which is positive in front of the camera.
    p.rc(2, 2) = f / (f - n);
    p.rc(2, 3) = -f * n / (f - n);
    p.rc(3, 2) = 1.0;
    return p;
}

Mat44F worldToClipMatrix(Camera const & camera)
{
    return projectionMatrix(camera).cast<float>() * modelViewMatrix(camera).cast<float>();
}

}
