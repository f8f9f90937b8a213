// Small geometric primitives on points in double precision. Degenerate triangles give
// no result (or 0) rather than failing.
#ifndef VY_GEOMETRY_HPP
#define VY_GEOMETRY_HPP

#include "math/VyMatrixC.hpp"

#include <optional>

namespace Vy {

// The z component of the cross product of two 2D vectors (twice the signed area of the
// triangle they span; positive when b is anticlockwise of a).
inline double cross2(Vec2D a, Vec2D b) { return a[0] * b[1] - a[1] * b[0]; }

// Weights (w0, w1, w2), summing to 1, with P = w0 V0 + w1 V1 + w2 V2; all are
// non-negative exactly when P lies in the closed triangle, whatever its winding.
// Nothing for a zero-area triangle.
std::optional<Vec3D> barycentric2D(Vec2D P, Vec2D V0, Vec2D V1, Vec2D V2);

// The plane (nx, ny, nz, d) of points x with n.x + d = 0, n the unit normal of
// (V1-V0) x (V2-V0); n is zero (and so d) for a degenerate triangle.
Vec4D planeFromTri(Vec3D V0, Vec3D V1, Vec3D V2);

// Where the line through P along dir (followed both ways) crosses the triangle.
// Points on the edges V0V1 and V0V2 count as inside, points on V1V2 do not. Nothing
// when the line is parallel to the plane or the triangle is degenerate.
std::optional<Vec3D> intersectRayTri(Vec3D P, Vec3D dir, Vec3D V0, Vec3D V1, Vec3D V2);

// +1 when P is inside or on the edge of a counter-clockwise triangle, -1 for a
// clockwise one, 0 when outside or when an edge has zero length.
int pointInTriangle(Vec2D P, Vec2D V0, Vec2D V1, Vec2D V2);

}

#endif
