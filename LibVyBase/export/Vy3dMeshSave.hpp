// Saving a list of meshes in the format that the output path's extension names: the
// native formats (TRI, .vymesh, OBJ) and every interchange format of the table in
// mesh/Vy3dMeshIo.hpp.
//
// This dispatch lives in the export layer, above the mesh layer that holds the table: the
// interchange writers belong to this layer and the mesh layer may not include it. Callers
// that save by extension include this header; the mesh layer keeps the table and loading.
#ifndef VY_3D_MESH_SAVE_HPP
#define VY_3D_MESH_SAVE_HPP

#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

// Saves in the format of the path's extension (any case): TRI and .vymesh hold one mesh,
// so the meshes are merged into one first; the other formats hold them all, with colour
// maps saved beside the file as imgFormat (an image extension without the dot). Every
// mesh is validated first ("Unable to save invalid mesh" with the path); an unknown
// extension raises "No 3D mesh file format known for extension"; the binary FBX row raises
// "saveMesh: FBX binary not yet implemented". Every file is replaced atomically: a
// failed save raises and leaves no partial file (colour maps saved before stay).
void saveMergeMesh(std::vector<Mesh> const & meshes, String8 const & path, String8 const & imgFormat);

}

#endif
