/*
 * Merges the meshes' bounding boxes into per-axis extents and derives a marker radius from the
 * middle one.
 */
#include "view3d/VySurfPointMarkers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

Vec3F meshExtents(std::vector<RendMesh> const & meshes)
{
    float const big = std::numeric_limits<float>::max();
    // Starts inverted, so the first union with finite bounds replaces it.
    Mat<float, 3, 2> box(big, -big, big, -big, big, -big);
    for (RendMesh const & rm : meshes)
        box = boundsUnion(box, pointBounds(rm.mesh.cref().verts));
    return Vec3F(box.rc(0, 1) - box.rc(0, 0), box.rc(1, 1) - box.rc(1, 0), box.rc(2, 1) - box.rc(2, 0));
}

float surfPointMarkerRadius(Vec3F extents, double logRelScale)
{
    std::sort(extents.m.begin(), extents.m.end());
    float const zoom = float(std::exp(logRelScale));
    // After sorting, extents 3, 1, 2 give 2 * 0.00625 = 0.0125; a zoom of 2 halves it, a zoom of
    // 0.5 leaves it.
    return extents[1] * 0.00625f / std::max(zoom, 1.0f);
}

}
