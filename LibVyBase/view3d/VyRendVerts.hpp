// The vertex lists and texture levels the 3D view's renderers upload: 32-byte vertices
// (position, normal, texture coordinate) for the triangles, edges, points and surface-point
// markers of a mesh, and the power-of-two mip chain of a map. Plain CPU work, no device.
#ifndef VY_REND_VERTS_HPP
#define VY_REND_VERTS_HPP

#include "image/VyImage.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <vector>

namespace Vy {

// The vertex record of every vertex buffer: 32 bytes, tightly packed.
struct RendVertex
{
    Vec3F pos;
    Vec3F normal;
    Vec2F uv;
};
static_assert(sizeof(RendVertex) == 32, "renderers expect 32-byte vertices");

// The levels of a texture: level 0 the image resampled (bilinear) to power-of-two sides when
// a side is not one, then 2 x 2 box averages until the smaller side is 1. An empty image is
// an internal error.
std::vector<ImgRgba8> textureMipChain(ImgRgba8 const & image);

// Vertex lists (normal (0, 0, 1) and texture coordinate (0, 0) unless said otherwise).
// The surface's tri-equivalents, corners in reverse order (clockwise front faces); vertex
// or facet normals; (u, 1 - v) when the surface has UV indices.
std::vector<RendVertex> buildTriangleVerts(std::vector<Vec3F> const & posedVerts, MeshNormals const & normals,
                                           Mesh const & mesh, size_t surfIdx, bool flat);
// The edges of each triangle, then of each quad: 6 per tri, 8 per quad.
std::vector<RendVertex> buildLineVerts(std::vector<Vec3F> const & posedVerts, Surf const & surf);
std::vector<RendVertex> buildAllVertPoints(std::vector<Vec3F> const & posedVerts);
std::vector<RendVertex> buildMarkedVertPoints(std::vector<Vec3F> const & posedVerts, Mesh const & mesh);
// Per surface point, every marker triangle's corners in order, scaled by radius around the
// point (60 vertices for the icosahedron); a marker vertex is its own normal.
std::vector<RendVertex> buildSurfPointMarkers(std::vector<Vec3F> const & posedVerts, Mesh const & mesh,
                                              std::vector<Vec3F> const & markerVerts,
                                              std::vector<Vec3UI> const & markerTris, float radius);

}

#endif
