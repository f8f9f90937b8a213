// The entry to all mesh files: the table of known mesh formats, loading by extension or
// by base name, and saving a list of meshes in the format a path's extension names.
//
// The native formats (.vymesh, TRI, OBJ) are read and written here. The interchange
// writers (COLLADA, FBX, Maya, LightWave, VRML, STL, 3DS, XSI, PLY) are listed so that
// their extensions are known, but this build has none of them: saving in one of those
// formats raises "Mesh format not available in this build" naming the format.
#ifndef VY_3D_MESH_IO_HPP
#define VY_3D_MESH_IO_HPP

#include "mesh/Vy3dMesh.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

struct MeshFormatInfo
{
    uint32_t id;                     // the save dispatch selects its writer by this
    std::vector<String8> extensions; // lower case, without the dot
    String8 description;
    bool flag; // carried with the row, read by nothing here
};

// The 13 formats in table order, made once on first use.
std::vector<MeshFormatInfo> const & meshFormats();

// The id of the first row listing the extension (any case, without the dot); none
// raises "No 3D mesh file format known for extension" with the lower-cased extension.
uint32_t meshFormatFromExt(String8 const & ext);

// Loads .vymesh, .tri, .obj or .wobj by the path's extension (any case); any other
// extension raises "Not a loadable 3D mesh format".
Mesh loadMesh(String8 const & path);

// Loads the first of baseName + ".vymesh", ".tri", ".wobj", ".obj" that exists into mesh
// and returns true; false, with mesh unchanged, when none exists. A name that already
// has an extension raises "Mesh base name already has an extension".
bool loadMeshAnyFormat(String8 const & baseName, Mesh & mesh);
// The same, raising "No mesh format found for base name" when no file exists.
Mesh loadMeshAnyFormat(String8 const & baseName);

// Saves in the format of the path's extension: TRI and .vymesh hold one mesh, so the
// meshes are merged into one first; OBJ holds them all, with maps saved as imgFormat.
void saveMergeMesh(std::vector<Mesh> const & meshes, String8 const & path, String8 const & imgFormat);

// Pointers to the meshes of the list, in order.
std::vector<Mesh const *> meshPtrs(std::vector<Mesh> const & meshes);

// Unit numbers 0 millimetre, 1 centimetre, 2 metre: the scale in metres as text and the
// name. Any other number is an internal error.
String8 meshUnitScales(uint32_t unit);
String8 meshUnitNames(uint32_t unit);

}

#endif
