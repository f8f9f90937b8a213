// The checks every mesh reader applies to what it has read before handing it out, and
// every mesh writer to what it is given before it opens a file: all indices within their
// lists; and, for readers, every number finite.
#ifndef VY_3D_MESH_FILE_CHECK_HPP
#define VY_3D_MESH_FILE_CHECK_HPP

#include "mesh/Vy3dMesh.hpp"

namespace Vy {

// Mesh::validate, preceded by the checks it leaves out or treats as internal errors:
// marked vertices and joint weights naming vertices beyond the list. Raises a VyException
// for the first fault found; the caller adds the file's name.
void checkMeshIndices(Mesh const & mesh);

// Raises "Mesh holds a number that is not finite" for the first infinite or NaN value
// among vertices, texture coordinates, surface point weights, morph offsets and targets,
// joint centres and joint weights; its data names the value's place, such as "vertex 12"
// or "delta morph smile, vertex 3". Every later use of a mesh (normals, bounds, the
// renderers, the fits) takes its numbers to be finite. The caller adds the file's name.
void checkMeshFinite(Mesh const & mesh);

// The same for one list, the first bad element named by 'what' and its index ("vertex 12"),
// for readers of other mesh forms.
void checkFiniteList(std::vector<Vec3F> const & list, String8 const & what);
void checkFiniteList(std::vector<Vec2F> const & list, String8 const & what);

}

#endif
