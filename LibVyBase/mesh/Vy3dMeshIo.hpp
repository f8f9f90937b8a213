// The table of known mesh formats and loading by extension or by base name.
//
// Saving by extension (saveMergeMesh) is one layer up, in export/Vy3dMeshSave.hpp: its
// dispatch calls the native writers of this layer and the interchange writers of the
// export layer, and this layer may not include the layer above it. The table stays here so
// that readers and writers share one list of formats and ids.
#ifndef VY_3D_MESH_IO_HPP
#define VY_3D_MESH_IO_HPP

#include "mesh/Vy3dMesh.hpp"

#include <cstdint>
#include <vector>

namespace Vy {

// The fixed format numbers of the table; the save dispatch selects its writer by them.
enum MeshFormatId : uint32_t
{
    meshFmtTri = 0,
    meshFmtVymesh = 1,
    meshFmtObj = 2,
    meshFmtCollada = 3,
    meshFmtFbxAscii = 4,
    meshFmtFbxBinary = 5,
    meshFmtMaya = 6,
    meshFmtLwo = 7,
    meshFmtVrml = 8,
    meshFmtStl = 9,
    meshFmt3ds = 10,
    meshFmtXsi = 11,
    meshFmtPly = 12,
};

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

// Pointers to the meshes of the list, in order.
std::vector<Mesh const *> meshPtrs(std::vector<Mesh> const & meshes);

// Unit numbers 0 millimetre, 1 centimetre, 2 metre: the scale in metres as text and the
// name. Any other number is an internal error.
String8 meshUnitScales(uint32_t unit);
String8 meshUnitNames(uint32_t unit);

}

#endif
