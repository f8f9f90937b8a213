// The size of the markers the 3D view draws at surface points: a fixed fraction of the
// meshes' size that keeps its size on screen when zooming in and does not grow when zooming
// out.
#ifndef VY_SURF_POINT_MARKERS_HPP
#define VY_SURF_POINT_MARKERS_HPP

#include "view3d/VyRendMesh.hpp"

#include <vector>

namespace Vy {

// The size of the box of all source (unposed) vertices of the meshes, per axis; coordinates
// that are not finite are skipped. Without any vertex every size is negative infinity. Reads each mesh node (a node of another type is
// the dataflow's type failure).
Vec3F meshExtents(std::vector<RendMesh> const & meshes);

// The middle of the three extents times 0.00625, divided by max(exp(logRelScale), 1).
float surfPointMarkerRadius(Vec3F extents, double logRelScale);

}

#endif
