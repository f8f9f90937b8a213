// COLLADA 1.4.1 documents: per mesh a geometry (positions, normals, UVs, one polygon list
// per surface), a geometry per morph with a morph controller, and a scene node binding one
// material per surface; textured surfaces get an image, an effect and a material, with the
// colour map saved beside the document.
//
// The document validates against the COLLADA 1.4.1 schema: names are NCNames, texts are
// XML-escaped, every material a node binds is defined (untextured surfaces get a plain
// one), and empty libraries and controllers are left out.
#ifndef VY_3D_MESH_COLLADA_HPP
#define VY_3D_MESH_COLLADA_HPP

#include "mesh/Vy3dMesh.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

// Writes the path's directory and base name with ".dae". 'units' is 0 millimetre, 1
// centimetre, 2 metre (any other value is an internal error, raised before any file is
// touched). The colour map of textured surface j of mesh i is saved as the file-name-safe
// base name, i, "_", j, ".", imgFormat (one file per distinct image object) before the
// document, which is replaced atomically.
void saveCollada(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat, uint32_t units);

}

#endif
