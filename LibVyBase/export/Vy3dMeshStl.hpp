// Binary STL: every facet of every mesh as a triangle with its facet normal; quads as two
// triangles. UVs, materials and morphs are not written.
#ifndef VY_3D_MESH_STL_HPP
#define VY_3D_MESH_STL_HPP

#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

// Writes 'path' as it is: an 80-byte header, the 32-bit facet count N and N records of 50
// bytes (normal, three corners, attribute 0), little-endian. An empty list is an internal
// error. More than 4,294,967,295 facets raise the format-limit error before writing. The
// file is replaced atomically.
void saveStl(String8 const & path, std::vector<Mesh> const & meshes);

}

#endif
