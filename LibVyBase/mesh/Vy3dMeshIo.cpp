/*
 * Picks the reader for a mesh file by its extension and keeps the table of known formats. The
 * table covers more formats than loadMesh can read, so finding an id there does not mean that a
 * file can be loaded. loadMeshAnyFormat instead takes a name without extension and tries the
 * readable formats in a fixed order.
 */
#include "mesh/Vy3dMeshIo.hpp"

#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"

namespace Vy {

std::vector<MeshFormatInfo> const & meshFormats()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static std::vector<MeshFormatInfo> const formats{
        {meshFmtVymesh, {"vymesh"}, "Veyrane vymesh", false},
        {meshFmtTri, {"tri"}, "Veyrane TRI", false},
        {meshFmtObj, {"obj", "wobj"}, "Wavefront OBJ", false},
        {meshFmtCollada, {"dae"}, "Collada", true},
        {meshFmtFbxAscii, {"fbx"}, "Filmbox ASCII", true},
        {meshFmtFbxBinary, {"fbx"}, "Filmbox binary", true},
        {meshFmtMaya, {"ma"}, "Maya ASCII", true},
        {meshFmtLwo, {"lwo"}, "Lightwave Object", true},
        {meshFmtVrml, {"wrl"}, "VRML 97", true},
        {meshFmtStl, {"stl"}, "3D Systems STL binary", false},
        {meshFmt3ds, {"3ds"}, "Autodesk 3DS", false},
        {meshFmtXsi, {"xsi"}, "Softimage XSI", true},
        {meshFmtPly, {"ply"}, "Polygon File Format", false},
    };
    return formats;
}

uint32_t meshFormatFromExt(String8 const & ext)
{
    String8 const lower = toLowerAscii(ext);
    // The first match wins, so table order matters: "fbx" is listed twice and gives the ASCII id.
    for (MeshFormatInfo const & info : meshFormats())
        for (String8 const & e : info.extensions)
            if (e == lower)
                return info.id;
    throwVyException("No 3D mesh file format known for extension", lower);
}

Mesh loadMesh(String8 const & path)
{
    String8 const ext = toLower(pathToExt(path));
    if (ext == "vymesh")
        return loadVymesh(path);
    if (ext == "obj" || ext == "wobj")
        return loadWObj(path);
    if (ext == "tri")
        return loadTri(path);
    throwVyException("Not a loadable 3D mesh format", path);
}

bool loadMeshAnyFormat(String8 const & baseName, Mesh & mesh)
{
    // A suffix is appended below, so "face.obj" would otherwise be looked up as "face.obj.vymesh".
    if (!pathToExt(baseName).empty())
        throwVyException("Mesh base name already has an extension", baseName);
    using Loader = Mesh (*)(String8 const &);
    struct Candidate
    {
        char const * suffix;
        Loader load;
    };
    // The order is the priority: when both face.vymesh and face.obj exist, the first is loaded.
    Candidate const candidates[] = {
        {".vymesh", loadVymesh}, {".tri", loadTri}, {".wobj", loadWObj}, {".obj", loadWObj}};
    for (Candidate const & c : candidates) {
        String8 const path = baseName + c.suffix;
        if (pathExists(path)) {
            // If the reader throws, the exception goes to the caller: later candidates are not
            // tried and mesh is not assigned.
            mesh = c.load(path);
            return true;
        }
    }
    return false;
}

Mesh loadMeshAnyFormat(String8 const & baseName)
{
    Mesh mesh;
    if (!loadMeshAnyFormat(baseName, mesh))
        throwVyException("No mesh format found for base name", baseName);
    return mesh;
}

// The pointers refer into the caller's vector and dangle once it is destroyed or reallocates.
std::vector<Mesh const *> meshPtrs(std::vector<Mesh> const & meshes)
{
    std::vector<Mesh const *> ret;
    ret.reserve(meshes.size());
    for (Mesh const & mesh : meshes)
        ret.push_back(&mesh);
    return ret;
}

String8 meshUnitScales(uint32_t unit)
{
    // Metres per unit, as text: 1000 millimetres times 0.001 make 1. The entries follow the same
    // numbering as meshUnitNames, so a new unit needs both tables and both range checks changed.
    char const * const scales[] = {"0.001", "0.01", "1.0"};
    VY_ASSERT_M(unit < 3, "unit " + toStr(unit));
    return scales[unit];
}

String8 meshUnitNames(uint32_t unit)
{
    char const * const names[] = {"millimetre", "centimetre", "metre"};
    VY_ASSERT_M(unit < 3, "unit " + toStr(unit));
    return names[unit];
}

}
