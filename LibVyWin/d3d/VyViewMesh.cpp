// The mesh viewer run by the Windows GUI host.

#include "d3d/VyViewMesh.hpp"

#include "d3d/VyGui3dWin.hpp"
#include "io/VyDataDir.hpp"
#include "view3d/VyMeshViewer.hpp"
#include "win/VyGuiWin.hpp"

namespace Vy {

// Builds the viewer's GUI tree, installs the 3D window support, then runs the GUI. The order
// matters: guiStartImpl blocks until the window closes, so the first mesh is read with its edits.
Mesh viewMesh(std::vector<Mesh> const & meshes, bool compare, String8 const & meshPath)
{
    VY_ASSERT_M(!meshes.empty(), "viewMesh: no meshes");
    String8 const settingsDir = appDataDir({"SDK", "viewMesh"});
    MeshViewer const viewer = makeMeshViewer(meshes, compare, meshPath, settingsDir);
    installGui3dWin();
    guiStartImpl(makeIPT(String8("Veyrane SDK viewMesh")), viewer.root, settingsDir);
    return viewer.meshes[0].cref();
}

}
