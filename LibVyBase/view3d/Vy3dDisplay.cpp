/*
 * Wires meshes, vertices and image maps into dataflow nodes that a renderer can read. Each added
 * mesh gets a chain from mesh, vertices and the shared pose map to posed vertices and on to
 * normals, so changing one pose value affects every mesh. The same call registers the mesh as a
 * source of the merged pose definitions.
 */
#include "view3d/Vy3dDisplay.hpp"

#include <algorithm>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The link of poseDefs: every source holds a Mesh.
void linkPoseDefs(DfgNodePtrs const & sources, std::any & value)
{
    std::vector<Mesh const *> meshes;
    meshes.reserve(sources.size());
    for (DfgNodePtr const & src : sources)
        meshes.push_back(&detail::dfgSourceValue<Mesh>(src));
    value = mergePoseDefs(meshes);
}

ImgNodes sharedEmptyMaps(size_t count)
{
    // All entries refer to this single node, however many surfaces there are.
    IPT<ImgRgba8> const empty = makeIPT(ImgRgba8());
    return ImgNodes(count, empty);
}

}
}

std::vector<PoseDef> mergePoseDefs(std::vector<Mesh const *> const & meshes)
{
    std::vector<PoseDef> all;
    for (Mesh const * mesh : meshes) {
        std::vector<PoseDef> const defs = cPoseDefs(*mesh);
        all.insert(all.end(), defs.begin(), defs.end());
    }
    // The sort must be stable: equal names stay in mesh order, and unique keeps the first of each
    // run. Jaw and smile from mesh A plus jaw from mesh B become A's jaw and A's smile.
    std::stable_sort(all.begin(), all.end(), [](PoseDef const & a, PoseDef const & b) { return a.name < b.name; });
    auto const last =
        std::unique(all.begin(), all.end(), [](PoseDef const & a, PoseDef const & b) { return a.name == b.name; });
    all.erase(last, all.end());
    return all;
}

GuiPosedMeshes::GuiPosedMeshes()
    : poseDefs(detail::makeLinkedOutput({}, VY_LOCAL::linkPoseDefs)), pose(makeIPT(std::map<String8, float>()))
{}

void GuiPosedMeshes::addMesh(NPT<Mesh> const & mesh, NPT<std::vector<Vec3F>> const & verts, ImgNodes albedoMaps,
                             ImgNodes materialMaps, ImgNodes detailMaps)
{
    // Sized from the albedo list, so an omitted list passes the count checks below.
    if (materialMaps.empty())
        materialMaps = VY_LOCAL::sharedEmptyMaps(albedoMaps.size());
    if (detailMaps.empty())
        detailMaps = VY_LOCAL::sharedEmptyMaps(albedoMaps.size());
    // Both checks come before addSource; a mismatch found later would leave pose definitions for a
    // mesh that has no render mesh.
    VY_ASSERT_M(detailMaps.size() == albedoMaps.size(), "addMesh: detail and albedo map counts differ");
    VY_ASSERT_M(albedoMaps.size() == materialMaps.size(), "addMesh: albedo and material map counts differ");
    poseDefs.node->addSource(mesh.node);
    RendMesh rm;
    rm.mesh = mesh;
    OPT<std::vector<Vec3F>> const posed = link3<std::vector<Vec3F>, Mesh, std::vector<Vec3F>, PoseVals>(
        mesh, verts, pose,
        [](Mesh const & m, std::vector<Vec3F> const & vs, PoseVals const & pv) { return m.poseShape(vs, pv); });
    rm.posedVerts = posed;
    // Built on the posed vertices, not on verts, so that the normals follow the expression and
    // joints.
    rm.normals = link2<MeshNormals, Mesh, std::vector<Vec3F>>(
        mesh, posed, [](Mesh const & m, std::vector<Vec3F> const & vs) { return cVertNormals(m.surfaces, vs); });
    for (size_t ii = 0; ii < albedoMaps.size(); ++ii) {
        RendSurf rs;
        rs.albedoMap = albedoMaps[ii];
        // Linked to the map's node rather than evaluated here, so the flag follows a later change
        // of the picture.
        rs.albedoHasTransparency = link1<ImgRgba8, bool>(albedoMaps[ii], albedoHasTransparency);
        rs.detailMap = detailMaps[ii];
        rs.materialMap = materialMaps[ii];
        rm.surfs.push_back(rs);
    }
    rendMeshes.push_back(rm);
}

void GuiPosedMeshes::addMeshNoMaps(NPT<Mesh> const & mesh, NPT<std::vector<Vec3F>> const & verts, uint64_t surfaceCount)
{
    addMesh(mesh, verts, VY_LOCAL::sharedEmptyMaps(surfaceCount));
}

}
