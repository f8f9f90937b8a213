// The mesh viewer's "Edit" tab: editing surface points, vertices and facets of the viewed
// meshes by pointing at them in the 3D view, and saving the meshes.
//
// Each pane makes its own inputs and stores its mouse functions in the view (Gui3d), so it
// must run before the view's window is made (the window works on a copy). Every edit writes
// a mesh's input node, which marks what is computed from it dirty; a mesh whose node is not
// an input (a computed mesh) is never edited. Picks that hit nothing change nothing.
// GUI thread only.
#ifndef VY_MESH_EDIT_PANES_HPP
#define VY_MESH_EDIT_PANES_HPP

#include "view3d/VyGuiApi3d.hpp"

namespace Vy {

// The edit tab: "Points", "Verts" ("Mark", "Delete") and "Facets" tabs over a column of
// save buttons. "TRI" and "VYMESH" save the view's meshes merged into a file the user names.
// meshPath (may be empty) is the file that sourceMesh (empty handle: the view's first mesh)
// came from: when set, buttons reload that mesh from it and save that mesh alone back to it,
// after the user agrees to replace the file. storePrefix prefixes the persisted settings.
GuiPtr makeEditPane(Gui3d & view, String8 const & meshPath, String8 const & storePrefix,
                    NPT<Mesh> const & sourceMesh = {});

// The "Facets" tab: radio buttons over the first mesh's surfaces (unnamed ones are named by
// their index, in the mesh itself). The list must not be empty and its first mesh must be
// an input (internal checks).
GuiPtr surfSelectPane(NPT<std::vector<RendMesh>> const & meshes, IPT<uint64_t> const & selection);

// Moves the picked facet (a triangle, or the quad one of whose halves was picked) into the
// selected surface of its mesh, with the surface points on it; points stay on their facets.
void assignFacet(NPT<std::vector<RendMesh>> const & meshes, NPT<uint64_t> const & selection, Vec2UI viewport,
                 Vec2I pixel, Mat44F const & worldToClip, bool bothSides);
// Moves the edge-connected piece of the picked surface holding the picked triangle into the
// selected surface. A quad pick, or a selection equal to the picked surface, does nothing.
void assignConnectedTris(NPT<std::vector<RendMesh>> const & meshes, NPT<uint64_t> const & selection, Vec2UI viewport,
                         Vec2I pixel, Mat44F const & worldToClip, bool bothSides);

// Surface points: ctrl-shift-left places a point named by the label box; a plain left click
// near a point copies its name into the box.
GuiPtr makeEditPoints(Gui3d & view);
// Marked vertices: ctrl-shift-right marks by the chosen mode (0 "Single", 1 "Edge Seam",
// 2 "Fold Seam", 3 "Fill").
GuiPtr makeEditVertsMark(NPT<std::vector<RendMesh>> const & meshes, Gui3d & view);
void markMeshVerts(NPT<std::vector<RendMesh>> const & meshes, NPT<uint64_t> const & mode, Vec2UI viewport, Vec2I pixel,
                   Mat44F const & worldToClip, bool bothSides);
// Deleting vertices near the cursor while ctrl, shift and middle are held (one shown mesh
// only). The log radius (default -4) persists under storePrefix + "delLnRadius".
GuiPtr makeEditVertsDelete(NPT<std::vector<RendMesh>> const & meshes, Gui3d & view, String8 const & storePrefix);
// The vertices of the only mesh within the radius (pixels) of the cursor; back-facing ones
// only when deleteBackFacing. Only the mesh's own vertices count, never the target-morph
// positions or joint centres that may follow them in a vertex list.
std::vector<uint32_t> vertsNearCursor(RendMesh const & mesh, Vec2UI viewport, Vec2I pixel, Mat44F const & worldToClip,
                                      double radius, bool deleteBackFacing);

}

#endif
