// The stand-alone mesh viewer and editor: its own main window with a 3D view and the
// viewer's tabs (view3d/VyMeshViewer.hpp), run until the user closes it.
#ifndef VY_VIEW_MESH_HPP
#define VY_VIEW_MESH_HPP

#include "mesh/Vy3dMesh.hpp"

#include <vector>

namespace Vy {

// Shows the meshes (at least one) and returns the first as edited. compare shows one mesh at
// a time; meshPath (may be empty) is the file the first mesh came from. Settings persist in
// the per-user folder Veyrane/SDK/viewMesh. Runs on the calling thread, which becomes the
// GUI thread until the window closes.
Mesh viewMesh(std::vector<Mesh> const & meshes, bool compare, String8 const & meshPath);

}

#endif
