// ASCII PLY: the meshes merged into one, a vertex element with positions and normals (and,
// when any facet has texture coordinates, one UV per vertex as "s" and "t", vertices on UV
// seams split), and a face element of triangles with their texture coordinates and texture
// number; each textured surface's colour map saved beside the file and named in a header
// comment.
#ifndef VY_3D_MESH_PLY_HPP
#define VY_3D_MESH_PLY_HPP

#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

// Writes the path with its extension made "ply". Numbers in the %.6g form. Colour map s
// (counting all surfaces of the merged mesh) is saved as the file-name-safe base name, s,
// ".", imgFormat, before the PLY file is written; the PLY file is replaced atomically.
void savePly(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

}

#endif
