// The camera of the 3D view: the user's settings (CameraParams) and the camera of one
// frame and viewport (Camera) that the renderers read.
//
// The camera always frames the box of the shown meshes, so zoom, shift and lens angle are
// relative to the model's size: with logRelScale 0 and no shift, the largest side of the
// box spans the longer side of the viewport at the depth of the box centre, whatever the
// lens angle (a narrower angle moves the camera back).
//
// Camera space: the camera at the origin looking along -z, x right, y up. Tangent-plane
// coordinates of a camera-space point (x, y, z), z < 0, are (x / -z, y / z): right and
// down. Camera::imageMap takes them to unit image coordinates (0 at the left and top edges
// of the viewport, 1 at the right and bottom edges).
//
// Pure values and functions; callable from any thread.
#ifndef VY_3D_CAMERA_HPP
#define VY_3D_CAMERA_HPP

#include "image/VyImage.hpp"
#include "math/VyMatrixC.hpp"
#include "math/VyQuaternion.hpp"
#include "math/VySimilarity.hpp"

namespace Vy {

struct Camera
{
    Similarity modelview; // model space to camera space
    Vec2D frustumHalf;    // half width and half height of the frustum at the near plane
    double nearDist = 0;  // distance of the near clipping plane (positive once computed)
    double farDist = 0;   // distance of the far clipping plane (larger than nearDist)
    AxisAffine imageMap;  // tangent-plane to unit image coordinates, per axis u = scale t + offset
};

struct CameraParams
{
    Mat<double, 3, 2> modelBounds; // box of the shown meshes: row = axis, column 0 min, 1 max
    Quaternion<double> pose;       // rotation of the model about its box centre
    Vec2D relTrans;                // shift in camera x and y, in half the largest box side
    double logRelScale = -0.1;     // ln of the size on screen relative to the framing size
    double fovMaxDeg = 17.0;       // full lens angle across the longer viewport side

    // The camera for a viewport of that many pixels. A viewport without area is an internal
    // error. Degenerate boxes are repaired (a point: a unit cube; a flat box: a cube of its
    // largest side), the lens angle is clamped to [0.01, 120] degrees (not a number: 0.01),
    // and a pose that is not a unit quaternion is normalised (zero or not finite: identity).
    Camera camera(Vec2UI viewport) const;
};

// The lens angle as the camera uses it: clamped to [0.01, 120] degrees; not a number gives 0.01.
double clampFovDeg(double fovDeg);

// The model-view matrix of the Direct3D renderer: camera space with z flipped (looking
// along +z, left-handed); upper 3x3 F s R, last column (F t, 1), F = diag(1, 1, -1).
Mat44D modelViewMatrix(Camera const & camera);
// The projection to clip space: depth 0 at the near plane, 1 at the far plane.
Mat44D projectionMatrix(Camera const & camera);
// projection x model-view, multiplied in single precision as the renderer does.
Mat44F worldToClipMatrix(Camera const & camera);

}

#endif
