// Small 2D geometry of the fit mesh's lookups: point-in-triangle with a tolerance for
// degenerate triangles, barycentric weights, the nearest point of a polyline, and the
// single-precision 4 x 4 matrix product that builds projections.
//
// Pure functions on values; safe from any thread.
#ifndef VUT_GEOM_HPP
#define VUT_GEOM_HPP

#include "math/VyMatrixC.hpp"

#include <array>
#include <vector>

namespace Vy {

using Tri2F = std::array<Vec2F, 3>;

// Whether p lies in the triangle (edges included, either winding). An edge not longer
// than tol makes the triangle the line through the opposite corner and that edge's
// midpoint (p inside within tol of it); two or more such edges make it its centroid
// (p inside within tol of it).
bool pointInTriangle(Vec2F p, Tri2F const & tri, float tol);

// Barycentric weights (wA, wB, wC) of p. A triangle of zero area measures along its
// longest edge; one whose corners coincide gives (1, 0, 0).
Vec3F barycentric2(Vec2F p, Tri2F const & tri);

struct PolylineNearest
{
    Vec2F point;
    float sqrDist = 0.0f;
};

// The nearest point of the polyline through 'line' (at least one point, internal check)
// and its squared distance to p. Zero-length segments count as their start point; of
// equally near points the first along the line wins.
PolylineNearest nearestOnPolyline(Vec2F p, std::vector<Vec2F> const & line);

// A x B, each element summed over k = 0..3 in that order in single precision.
Mat44F mul4x4(Mat44F const & a, Mat44F const & b);

}

#endif
