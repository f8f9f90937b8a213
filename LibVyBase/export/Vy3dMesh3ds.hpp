// Autodesk 3DS: one triangle-mesh object per surface, one material per distinct colour
// map, the maps referenced by 8.3 file names. Morphs are not written.
#ifndef VY_3D_MESH_3DS_HPP
#define VY_3D_MESH_3DS_HPP

#include "export/Vy3dMeshLegacy.hpp"

#include <string>
#include <vector>

namespace Vy {

// Converts the meshes without their morphs (colour maps saved beside the output with stems
// of at most 8 characters), gives every object one UV per vertex, and writes the path with
// its extension made "3ds", replaced atomically. The format's 16-bit counts are checked
// first: an object (surface) over 65,535 vertices (after splitting vertices along UV
// seams) or 65,535 triangles raises the format-limit error and no 3DS file is written.
void save3ds(String8 const & path, std::vector<Mesh> meshes, String8 const & imgFormat);

// Writes the form as it is (the same checks of the 16-bit counts first).
void vffSave3dsFile(String8 const & path, VffMultiObjectC const & object);

// A name of at most 10 bytes, not in 'used' (a name that fits and is unused stays; else
// its first bytes followed by a counter, the smallest that makes it unused), appended to
// 'used'. Control bytes become '_'.
std::string unique3dsName(std::string const & name, std::vector<std::string> & used);

}

#endif
