#include "view3d/VySurfPointMarkers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

Vec3F meshExtents(std::vector<RendMesh> const & meshes)
{
    float const big = std::numeric_limits<float>::max();
    Vec3F lo(big, big, big), hi(-big, -big, -big);
    for (RendMesh const & rm : meshes)
        for (Vec3F const & v : rm.mesh.cref().verts)
            for (size_t ax = 0; ax < 3; ++ax) {
                if (!std::isfinite(v[ax]))
                    continue; // a broken coordinate must not blow up the marker size
                lo[ax] = std::min(lo[ax], v[ax]);
                hi[ax] = std::max(hi[ax], v[ax]);
            }
    return hi - lo;
}

float surfPointMarkerRadius(Vec3F extents, double logRelScale)
{
    std::sort(extents.m.begin(), extents.m.end());
    float const zoom = float(std::exp(logRelScale));
    return extents[1] * 0.00625f / std::max(zoom, 1.0f);
}

}
