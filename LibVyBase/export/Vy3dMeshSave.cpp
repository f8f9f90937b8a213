/*
 * Turns an output path into a choice of writer and hands it the meshes. The extension is resolved
 * first, then the meshes are validated, and then one writer runs; an exception from any of these
 * steps reaches the caller. The TRI and .vymesh branches merge the list before the call, while the
 * other writers receive the list as it is.
 */
#include "export/Vy3dMeshSave.hpp"

#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "export/Vy3dMesh3ds.hpp"
#include "export/Vy3dMeshCollada.hpp"
#include "export/Vy3dMeshFbx.hpp"
#include "export/Vy3dMeshLwo.hpp"
#include "export/Vy3dMeshMaya.hpp"
#include "export/Vy3dMeshPly.hpp"
#include "export/Vy3dMeshStl.hpp"
#include "export/Vy3dMeshVrml.hpp"
#include "export/Vy3dMeshXsi.hpp"
#include "mesh/Vy3dMeshIo.hpp"
#include "mesh/Vy3dMeshMerge.hpp"
#include "mesh/Vy3dMeshObj.hpp"
#include "mesh/Vy3dMeshTri.hpp"
#include "mesh/Vy3dMeshVymesh.hpp"

namespace Vy {

void saveMergeMesh(std::vector<Mesh> const & meshes, String8 const & path, String8 const & imgFormat)
{
    // Resolved before validation, so an unknown extension is reported even when a mesh is also
    // invalid.
    uint32_t const id = meshFormatFromExt(pathToExt(path));
    // The writers index vertex and UV lists by the facets' indices: a faulty mesh is refused
    // here, before any file is touched, rather than read out of bounds.
    for (Mesh const & mesh : meshes) {
        try {
            mesh.validate();
        }
        catch (VyException & exc) {
            // The path is added to the same exception, and the bare throw passes it on with its
            // original type and message.
            exc.addContext("Unable to save invalid mesh", path);
            throw;
        }
    }
    switch (id) {
    case meshFmtTri:
        saveTri(path, mergeMeshes(meshPtrs(meshes)));
        return;
    case meshFmtVymesh:
        saveVymesh(path, mergeMeshes(meshPtrs(meshes)));
        return;
    case meshFmtObj:
        saveWObj(path, meshes, imgFormat);
        return;
    case meshFmtCollada:
        saveCollada(path, meshes, imgFormat, 0);
        return;
    case meshFmtFbxAscii:
        saveFbx(path, meshes, imgFormat);
        return;
    case meshFmtFbxBinary:
        // This call throws, so control does not run on into the Maya case below.
        throwVyExceptionMsg("saveMesh: FBX binary not yet implemented");
    case meshFmtMaya:
        saveMayaAscii(path, meshes, imgFormat);
        return;
    case meshFmtLwo:
        saveLwo(path, meshes, imgFormat);
        return;
    case meshFmtVrml:
        saveVrml(path, meshes, imgFormat);
        return;
    case meshFmtStl:
        saveStl(path, meshes);
        return;
    case meshFmt3ds:
        save3ds(path, meshes, imgFormat);
        return;
    case meshFmtXsi:
        saveXsi(path, meshes, imgFormat);
        return;
    case meshFmtPly:
        // savePly gets the whole list because it merges the meshes itself.
        savePly(path, meshes, imgFormat);
        return;
    default:
        throwVyExceptionMsg("saveMergeMesh: unimplemented mesh format");
    }
}

}
