// VRML 97 ("#VRML V2.0 utf8"): one Shape with an IndexedFaceSet per mesh, with at most one
// texture per mesh, saved as an image file beside the VRML file.
#ifndef VY_3D_MESH_VRML_HPP
#define VY_3D_MESH_VRML_HPP

#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

// Writes 'path' as it is. An empty list is an internal error. A mesh with two or more
// textured surfaces raises "VRML export with multiple texture images not yet implemented"
// before anything is written. Node names are identifiers made from the mesh names (or the
// path's base name and the mesh's position); the texture of mesh o is saved as the
// file-name-safe base name, o, ".", imgFormat. Numbers in the %.7g form. The file is
// replaced atomically.
void saveVrml(String8 const & path, std::vector<Mesh> const & meshes, String8 const & imgFormat);

}

#endif
