// Cutting a surface by the unit cell of UV space that its facets' texture coordinates lie in.
// (Cutting into connected pieces is Surf::splitConnected.)
#ifndef VY_3D_SURFACE_SPLIT_HPP
#define VY_3D_SURFACE_SPLIT_HPP

#include "mesh/Vy3dSurface.hpp"

#include <vector>

namespace Vy {

// The UV cell (floor(u), floor(v)); a coordinate that is not a number or lies outside the
// 32-bit range gives the smallest 32-bit integer.
Vec2I uvCell(Vec2F uv);

// One surface per UV domain, in ascending order of u-cell then v-cell, named "<name>-00",
// "<name>-01", ... ("00", ... when unnamed). A facet's domain is the unit cell its texture
// coordinates lie in (the cell of their mean), so a facet reaching its tile's edge at exactly
// 1.0 stays in that tile. Every facet is kept: facets without texture coordinates go with the
// first domain. Each piece keeps the material and the points on its facets. The coordinates
// of each domain are moved into the unit square by subtracting the domain's own cell, so
// 1.0 stays on the edge of its tile and a facet spanning cells stays continuous. Shifted
// coordinates are appended to uvs as new entries (existing entries never change, as other
// surfaces of the mesh may use them). At most one domain: one unchanged copy.
std::vector<Surf> splitUvDomains(Surf const & surf, std::vector<Vec2F> & uvs);
// The same, the surface itself moved into the result when it spans at most one domain.
std::vector<Surf> splitUvDomains(Surf && surf, std::vector<Vec2F> & uvs);

}

#endif
