// FBX 7.4 ASCII: per mesh a model with its geometry (vertices, polygons, vertex normals,
// UVs, per-polygon material numbers) and a blend shape per morph; per surface a phong
// material, and for a textured surface a texture and a video naming its saved colour map.
// Nested blocks are indented with one tab per level: FBX ASCII readers take the nesting
// from the tabs (three.js's loader, for one, reads nothing inside a block indented with blanks).
#ifndef VY_3D_MESH_FBX_HPP
#define VY_3D_MESH_FBX_HPP

#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

// Writes the path with its extension made "fbx". An empty list is an internal error.
// Object ids come from one counter (1, 2, 3, ... in writing order), so they are unique for
// any number of meshes, surfaces and morphs. Names are made safe for FBX's quoted texts.
// The colour map of surface j of mesh i is saved as the file-name-safe base name, i, "_",
// j, ".", imgFormat, before the FBX file is written; the FBX file is replaced atomically.
// More than 2,147,483,647 vertices in a mesh raise the format-limit error.
void saveFbx(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

}

#endif
