// GuiPosedMeshes: the builder of a 3D view's render meshes. Every mesh added to one builder
// is posed by one shared map of pose values, so expression and joint controls move all
// meshes of a view together; the pose definitions of all added meshes are offered as one
// list for the pose panel.
//
// Nothing is computed while meshes are added: the new outputs are dirty and are computed
// when a renderer or editor first reads them. GUI thread only.
#ifndef VY_3D_DISPLAY_HPP
#define VY_3D_DISPLAY_HPP

#include "dataflow/VyDataflow.hpp"
#include "gui/VyGuiApi.hpp"
#include "mesh/Vy3dMeshPose.hpp"
#include "view3d/VyRendMesh.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vy {

using ImgNodes = std::vector<NPT<ImgRgba8>>;

struct GuiPosedMeshes
{
    std::vector<RendMesh> rendMeshes;   // in order of addition; never removed
    OPT<std::vector<PoseDef>> poseDefs; // of all added meshes: sorted by name, one per name
    IPT<std::map<String8, float>> pose; // current pose values by name; not persisted here

    GuiPosedMeshes();

    // Appends one RendMesh. 'verts' is the mesh's vertex list in allVerts form (vertices,
    // target-morph positions, joint centres); the map lists hold one node per surface in
    // surface order. An empty material or detail list is filled with one shared input
    // holding an empty image (one input per list). Lists of different lengths are an
    // internal error and add nothing. Note the order: material maps before detail maps.
    void addMesh(NPT<Mesh> const & mesh, NPT<std::vector<Vec3F>> const & verts, ImgNodes albedoMaps,
                 ImgNodes materialMaps = {}, ImgNodes detailMaps = {});

    // A mesh without maps: one input holding an empty image is the albedo map of all its
    // surfaces.
    void addMeshNoMaps(NPT<Mesh> const & mesh, NPT<std::vector<Vec3F>> const & verts, uint64_t surfaceCount);

    // The pose panel (VyPoseCtrls.hpp) in a dynamic pane, rebuilt whenever the pose
    // definitions change; a rebuild keeps the values of controls that still exist.
    GuiPtr makePoseCtrls(bool editBoxes) const;
};

// The union of the meshes' pose controls: sorted by name, one per name (the first of the
// meshes' controls of that name, meshes in list order).
std::vector<PoseDef> mergePoseDefs(std::vector<Mesh const *> const & meshes);

}

#endif
