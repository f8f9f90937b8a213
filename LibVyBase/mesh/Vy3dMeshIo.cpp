#include "mesh/Vy3dMeshIo.hpp"

#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "io/VyFileOps.hpp"
#include "mesh/Vy3dMeshMerge.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"

namespace Vy {

namespace {

enum MeshFormatId : uint32_t
{
    fmtTri = 0,
    fmtVymesh = 1,
    fmtObj = 2,
    fmtCollada = 3,
    fmtFbxAscii = 4,
    fmtFbxBinary = 5,
    fmtMaya = 6,
    fmtLwo = 7,
    fmtVrml = 8,
    fmtStl = 9,
    fmt3ds = 10,
    fmtXsi = 11,
    fmtPly = 12,
};

MeshFormatInfo const & formatById(uint32_t id)
{
    for (MeshFormatInfo const & info : meshFormats())
        if (info.id == id)
            return info;
    failAssertion(__FILE__, __LINE__, "unknown mesh format " + toStr(id));
}

Mesh mergedMesh(std::vector<Mesh> const & meshes) { return mergeMeshes(meshPtrs(meshes)); }

}

std::vector<MeshFormatInfo> const & meshFormats()
{
    static std::vector<MeshFormatInfo> const formats{
        {fmtVymesh, {"vymesh"}, "Veyrane vymesh", false},
        {fmtTri, {"tri"}, "Veyrane TRI", false},
        {fmtObj, {"obj", "wobj"}, "Wavefront OBJ", false},
        {fmtCollada, {"dae"}, "Collada", true},
        {fmtFbxAscii, {"fbx"}, "Filmbox ASCII", true},
        {fmtFbxBinary, {"fbx"}, "Filmbox binary", true},
        {fmtMaya, {"ma"}, "Maya ASCII", true},
        {fmtLwo, {"lwo"}, "Lightwave Object", true},
        {fmtVrml, {"wrl"}, "VRML 97", true},
        {fmtStl, {"stl"}, "3D Systems STL binary", false},
        {fmt3ds, {"3ds"}, "Autodesk 3DS", false},
        {fmtXsi, {"xsi"}, "Softimage XSI", true},
        {fmtPly, {"ply"}, "Polygon File Format", false},
    };
    return formats;
}

uint32_t meshFormatFromExt(String8 const & ext)
{
    String8 const lower = toLowerAscii(ext);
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
    if (!pathToExt(baseName).empty())
        throwVyException("Mesh base name already has an extension", baseName);
    using Loader = Mesh (*)(String8 const &);
    struct Candidate
    {
        char const * suffix;
        Loader load;
    };
    Candidate const candidates[] = {
        {".vymesh", loadVymesh}, {".tri", loadTri}, {".wobj", loadWObj}, {".obj", loadWObj}};
    for (Candidate const & c : candidates) {
        String8 const path = baseName + c.suffix;
        if (pathExists(path)) {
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

void saveMergeMesh(std::vector<Mesh> const & meshes, String8 const & path, String8 const & imgFormat)
{
    uint32_t const id = meshFormatFromExt(pathToExt(path));
    switch (id) {
    case fmtTri:
        saveTri(path, mergedMesh(meshes));
        return;
    case fmtVymesh:
        saveVymesh(path, mergedMesh(meshes));
        return;
    case fmtObj:
        saveWObj(path, meshes, imgFormat);
        return;
    case fmtFbxBinary:
        throwVyExceptionMsg("saveMesh: FBX binary not yet implemented");
    case fmtCollada:
    case fmtFbxAscii:
    case fmtMaya:
    case fmtLwo:
    case fmtVrml:
    case fmtStl:
    case fmt3ds:
    case fmtXsi:
    case fmtPly:
        throwVyException("Mesh format not available in this build", formatById(id).description);
    default:
        throwVyExceptionMsg("saveMergeMesh: unimplemented mesh format");
    }
}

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
