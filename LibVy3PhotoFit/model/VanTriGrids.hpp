// Builders of the 64 x 64 triangle grids that the fit-mesh lookups read
// (model/VanSurfTopology.hpp): the texture grid over the stored texture coordinates and
// the clip grid over a projection of the mesh.
//
// A triangle is listed, in index order, in every cell of the bounding box of the cells of
// its three corners, so a cell holds every triangle that may cover it. Corners that are
// not finite numbers or lie outside the square land in the border cells. The grids are
// values owned by the caller; building only reads the mesh.
#ifndef VAN_TRI_GRIDS_HPP
#define VAN_TRI_GRIDS_HPP

#include "model/VanSurfTopology.hpp"

#include <vector>

namespace Vy {

// The texture grid: cell column clamp(trunc(64 u), 0, 63), row likewise from v (v from
// the top, as stored). A mesh without texture coordinates gives 4096 empty cells.
TriGrid buildTexGrid(VanSurface const & mesh);

// The clip grid of the projected vertices (one per mesh vertex, clip x and y; other
// components ignored): cell column clamp(trunc(32 (x + 1)), 0, 63), row likewise from y.
// A projected list shorter than a triangle's corners needs is an internal error.
TriGrid buildClipGrid(VanSurface const & mesh, std::vector<Vec3F> const & projected);

// Clip x, y and depth (z / w) of every vertex of V under M, as pickTriangleClip projects
// them (w = 0 leaves x, y and z undivided).
std::vector<Vec3F> projectForPick(Mat44F const & M, std::vector<Vec3F> const & V);

}

#endif
