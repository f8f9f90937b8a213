// Triangle lookups on the fit mesh through a 64 x 64 cell grid: the nearest triangle
// under a clip-space point of a projected mesh, and the triangle and 3D point under a
// texture point.
//
// A grid is 4096 lists of triangle indices (cell (cx, cy) at cx + 64 cy), each holding at
// least the triangles that may cover the cell; the clip grid divides -1..1 on both axes,
// the texture grid 0..1 of the stored coordinates (v from the top). Its builder owns it;
// the lookups only read it and the mesh, so they may run on many threads at once.
#ifndef VAN_SURF_TOPOLOGY_HPP
#define VAN_SURF_TOPOLOGY_HPP

#include "model/VanSurface.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

inline constexpr uint32_t triGridSide = 64;
using TriGrid = std::vector<std::vector<uint32_t>>;

// Cell column (or row) of a coordinate scaled to cells: the integer part, raised to 0
// and lowered to 63 (not a number gives 0).
uint32_t triGridCell(float scaled);

// Barycentric weights as the lookups use them: each limited to -1.01..1.01, so that the
// weights of sliver triangles seen edge-on stay usable; weights that are not finite
// numbers give the centroid (1/3 each).
Vec3F clampLookupWeights(Vec3F w);

// The triangle of the grid's cell under the clip point (x, y) that contains the point in
// projection by M (rows applied to (V, 1), divided by w when w is not 0) and has the
// smallest interpolated depth; the earlier in the cell on equal depth. False when none.
bool pickTriangleClip(VanSurface const & mesh, std::vector<Vec3F> const & V, TriGrid const & grid, Mat44F const & M,
                      Vec2F clip, uint32_t & triOut);

// Clip x, y and depth z of p under M as the clip lookup projects it: rows of M applied to
// (p, 1), divided by w when w is not 0.
Vec3F pickProjection(Mat44F const & M, Vec3F p);

// The same lookup on vertices projected beforehand with pickProjection (one per mesh
// vertex), for callers that look up many points of one projection.
bool pickTriangleClipProjected(VanSurface const & mesh, std::vector<Vec3F> const & projected, TriGrid const & grid,
                               Vec2F clip, uint32_t & triOut);

// The first triangle of the cell under the texture point (u, v), v from the bottom, whose
// texture triangle contains it, with the point of V at its weights. False when none.
bool pickTriangleUv(VanSurface const & mesh, std::vector<Vec3F> const & V, TriGrid const & grid, Vec2F uv,
                    uint32_t & triOut, Vec3F & posOut);

}

#endif
