// Facet normals and angle-weighted smooth vertex normals of a mesh's surfaces.
#ifndef VY_3D_MESH_NORMALS_HPP
#define VY_3D_MESH_NORMALS_HPP

#include "mesh/Vy3dSurface.hpp"

#include <vector>

namespace Vy {

struct FacetNormals
{
    std::vector<Vec3F> tris;  // one per tri, in tri order
    std::vector<Vec3F> quads; // one per quad (Newell's method), in quad order
    bool operator==(FacetNormals const &) const = default;
};

struct MeshNormals
{
    std::vector<FacetNormals> surfs; // one per surface
    std::vector<Vec3F> vertNormals;  // one per vertex
    bool operator==(MeshNormals const &) const = default;
};

// Unit normals, except fixed values for degenerate cases: (0,0,1) for a degenerate triangle
// and for a vertex without a usable facet, (0,0,0) for a degenerate quad. A vertex normal
// is the mean of the normals of the triangles around it weighted by the corner angles, a
// quad counting as its triangles [a,b,c] and [c,d,a]. Every corner index must be below the
// vertex count (internal check).
MeshNormals cVertNormals(std::vector<Surf> const & surfs, std::vector<Vec3F> const & verts);

}

#endif
