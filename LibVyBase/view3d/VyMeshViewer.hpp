// The mesh viewer's pane tree: a 3D view of the given meshes beside the tabs "View",
// "Morphs", "Select", "Edit", "Info" and "System". The Windows program runs it with
// viewMesh (d3d/VyViewMesh.hpp); building it needs no window, so it can be driven headless.
//
// Every dataflow node the tree uses is made here and lives as long as the returned object
// and the panes that hold them. GUI thread only.
#ifndef VY_MESH_VIEWER_HPP
#define VY_MESH_VIEWER_HPP

#include "view3d/Vy3dDisplay.hpp"
#include "view3d/VyGuiApi3d.hpp"

#include <memory>
#include <vector>

namespace Vy {

struct MeshViewer
{
    std::vector<IPT<Mesh>> meshes;        // one input per given mesh, edited by the panes
    IPT<std::vector<RendMesh>> allMeshes; // every render mesh
    OPT<std::vector<RendMesh>> shown;     // those selected
    std::vector<IPT<bool>> checked;       // the selection without compare
    IPT<uint64_t> selected;               // the selection with compare
    std::shared_ptr<Gui3d> view;          // the configured view (its copy is in the tree)
    GuiPtr root;                          // view and tabs in an adjustable split
};

// The bounds the viewer's camera frames: the box of every finite vertex; a coordinate that
// is not finite raises "viewMesh: Mesh vertices contain invalid floating point values";
// meshes without vertices add nothing, and without any vertex the box is the origin.
Mat<double, 3, 2> meshViewerBounds(std::vector<Mesh> const & meshes);

// The names shown for the meshes: each mesh's name, or its index with at least two digits.
std::vector<String8> meshDisplayNames(std::vector<Mesh> const & meshes);

// Builds the viewer over copies of the meshes (at least one; each validated). compare shows
// one mesh at a time (radio buttons), else any subset (check boxes). meshPath: the file of
// the first mesh, or empty. settingsDir: where the panels keep their settings. A mesh file
// dropped on the view replaces the first mesh.
MeshViewer makeMeshViewer(std::vector<Mesh> const & meshes, bool compare, String8 const & meshPath,
                          String8 const & settingsDir);

}

#endif
