/*
 * Checks the lazy data-flow graph that GuiPosedMeshes builds for display. Adding a mesh links its
 * source nodes to computed ones: posed vertices, normals, a transparency flag and the combined
 * list of pose definitions. A computed node is marked dirty when a source is opened for writing
 * and is brought up to date when it is read with cref(). The tests therefore look at the dirty
 * flag before reading, since reading clears it, and compare node pointers where sharing matters.
 */
#include "view3d/Vy3dDisplay.hpp"
#include "VyMeshTestUtil.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Reads the flag without evaluating the node. The node must be a DfgOutput; for another kind the
// cast gives null.
bool isDirty(DfgNodePtr const & node) { return std::dynamic_pointer_cast<DfgOutput>(node)->dirty; }

// A unit square of two triangles with one delta morph that lifts vertex 2 by 1 in z.
Mesh squareMesh(String8 const & morph)
{
    Mesh m;
    m.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(1, 1, 0), Vec3F(0, 1, 0)};
    m.surfaces = {VyTest::triSurf({Vec3UI(0, 1, 2), Vec3UI(2, 3, 0)})};
    // One delta for each vertex, in vertex order; only index 2 is not zero.
    m.deltaMorphs = {{morph, {Vec3F(0, 0, 0), Vec3F(0, 0, 0), Vec3F(0, 0, 1), Vec3F(0, 0, 0)}}};
    return m;
}

// The first pixel is opaque and the second has the given alpha, so a check that looked at the
// first pixel alone would be caught.
ImgRgba8 alphaImage(unsigned char alpha) { return ImgRgba8(2, 1, {Rgba8(1, 2, 3, 255), Rgba8(1, 2, 3, alpha)}); }

}
}

TEST(Vy3dDisplay, FreshBuilderHasNoMeshesAndNoDefinitions)
{
    GuiPosedMeshes const pm;
    EXPECT_TRUE(pm.rendMeshes.empty());
    EXPECT_TRUE(pm.poseDefs.cref().empty());
    EXPECT_TRUE(pm.pose.cref().empty());
}

TEST(Vy3dDisplay, AddMeshPosesAndComputesNormalsLazily)
{
    GuiPosedMeshes pm;
    IPT<Mesh> const mesh = makeIPT(VY_LOCAL::squareMesh("Smile"));
    IPT<std::vector<Vec3F>> const verts = makeIPT(mesh.cref().verts);
    pm.addMeshNoMaps(mesh, verts, 1);
    ASSERT_EQ(pm.rendMeshes.size(), 1u);
    RendMesh const & rm = pm.rendMeshes[0];
    // Nothing has read the nodes yet, so adding the mesh must not have computed them.
    EXPECT_TRUE(VY_LOCAL::isDirty(rm.posedVerts.node));
    EXPECT_TRUE(VY_LOCAL::isDirty(rm.normals.node));
    // No pose is set yet, so the posed vertices equal the source ones.
    EXPECT_EQ(rm.posedVerts.cref(), verts.cref());
    // Both triangles lie in z = 0 and run counter-clockwise seen from +z, so the normal is exactly
    // +z.
    EXPECT_EQ(rm.normals.cref().vertNormals[0], Vec3F(0, 0, 1));
    pm.pose.set({{"Smile", 0.5f}});
    EXPECT_TRUE(VY_LOCAL::isDirty(rm.posedVerts.node));
    // The morph's delta of 1 in z at weight 0.5 lifts vertex 2 to 0.5.
    EXPECT_EQ(rm.posedVerts.cref()[2], Vec3F(1, 1, 0.5f));
    ASSERT_EQ(rm.surfs.size(), 1u);
    EXPECT_TRUE(rm.surfs[0].albedoMap.cref().empty());
    EXPECT_FALSE(rm.surfs[0].albedoHasTransparency.cref());
    // The cache slot must exist from the start, though empty, because copies of the mesh share it
    // through the pointer.
    EXPECT_TRUE(rm.gpuCache && rm.gpuCache->empty());
    EXPECT_TRUE(rm.surfs[0].gpuCache && rm.surfs[0].gpuCache->empty());
}

TEST(Vy3dDisplay, EmptyOptionalListsShareOneInputEach)
{
    GuiPosedMeshes pm;
    Mesh m = VY_LOCAL::squareMesh("A");
    m.surfaces.push_back(m.surfaces[0]);
    m.surfaces.push_back(m.surfaces[0]);
    IPT<Mesh> const mesh = makeIPT(m);
    ImgNodes const albedos = {makeIPT(ImgRgba8()), makeIPT(ImgRgba8()), makeIPT(ImgRgba8())};
    pm.addMesh(mesh, makeIPT(m.verts), albedos);
    std::vector<RendSurf> const & surfs = pm.rendMeshes[0].surfs;
    ASSERT_EQ(surfs.size(), 3u);
    for (RendSurf const & rs : surfs) {
        EXPECT_EQ(rs.materialMap.node, surfs[0].materialMap.node);
        EXPECT_EQ(rs.detailMap.node, surfs[0].detailMap.node);
        EXPECT_TRUE(rs.detailMap.cref().empty());
    }
    // The two kinds must not share a node, or setting one map would change the other as well.
    EXPECT_NE(surfs[0].materialMap.node, surfs[0].detailMap.node);
    EXPECT_NE(surfs[0].albedoMap.node, surfs[1].albedoMap.node);
    // Each surface gets its own cache slot.
    EXPECT_NE(surfs[0].gpuCache, surfs[1].gpuCache);
}

TEST(Vy3dDisplay, MapOrderAndLengthChecks)
{
    GuiPosedMeshes pm;
    IPT<Mesh> const mesh = makeIPT(VY_LOCAL::squareMesh("A"));
    IPT<ImgRgba8> const albedo = makeIPT(VY_LOCAL::alphaImage(255)), material = makeIPT(VY_LOCAL::alphaImage(200)),
                        detail = makeIPT(VY_LOCAL::alphaImage(64));
    pm.addMesh(mesh, makeIPT(mesh.cref().verts), {albedo}, {material}, {detail});
    RendSurf const & rs = pm.rendMeshes[0].surfs[0];
    // Compares nodes, not pixels: the surface must use the caller's own inputs, so later changes
    // to them reach it.
    EXPECT_EQ(rs.albedoMap.node, albedo.node);
    EXPECT_EQ(rs.materialMap.node, material.node);
    EXPECT_EQ(rs.detailMap.node, detail.node);
    // Lists of different lengths add nothing.
    EXPECT_INTERNAL_CHECK_IN(pm.addMesh(mesh, makeIPT(mesh.cref().verts), {albedo}, {material}, {detail, detail}),
                             "Vy3dDisplay.cpp");
    EXPECT_INTERNAL_CHECK_IN(pm.addMesh(mesh, makeIPT(mesh.cref().verts), {albedo}, {material, material}, {detail}),
                             "Vy3dDisplay.cpp");
    // The count shows that the refused calls added no mesh, not even one without its surfaces.
    EXPECT_EQ(pm.rendMeshes.size(), 1u);
    // A mesh without surfaces and empty lists gives no surfaces.
    pm.addMesh(makeIPT(Mesh()), makeIPT(std::vector<Vec3F>()), {});
    EXPECT_TRUE(pm.rendMeshes[1].surfs.empty());
}

TEST(Vy3dDisplay, TransparencyThresholdIs254)
{
    // Alpha 254 still counts as opaque and 253 is the first transparent value.
    for (auto [alpha, expected] : {std::pair{255, false}, {254, false}, {253, true}, {0, true}}) {
        GuiPosedMeshes pm;
        IPT<Mesh> const mesh = makeIPT(VY_LOCAL::squareMesh("A"));
        IPT<ImgRgba8> const albedo = makeIPT(VY_LOCAL::alphaImage((unsigned char)alpha));
        pm.addMesh(mesh, makeIPT(mesh.cref().verts), {albedo});
        EXPECT_EQ(pm.rendMeshes[0].surfs[0].albedoHasTransparency.cref(), expected) << alpha;
    }
}

TEST(Vy3dDisplay, DirtinessFollowsSources)
{
    GuiPosedMeshes pm;
    IPT<Mesh> const m1 = makeIPT(VY_LOCAL::squareMesh("Smile")), m2 = makeIPT(VY_LOCAL::squareMesh("Blink"));
    IPT<std::vector<Vec3F>> const v1 = makeIPT(m1.cref().verts), v2 = makeIPT(m2.cref().verts);
    pm.addMeshNoMaps(m1, v1, 1);
    // This read also brings poseDefs up to date; without it the dirty check after the second mesh
    // would prove nothing.
    EXPECT_EQ(pm.poseDefs.cref().size(), 1u);
    pm.addMeshNoMaps(m2, v2, 1);
    EXPECT_TRUE(VY_LOCAL::isDirty(pm.poseDefs.node));
    std::vector<PoseDef> const defs = pm.poseDefs.cref();
    ASSERT_EQ(defs.size(), 2u);
    // The definitions come out by name and not in the order added: Blink belongs to the second
    // mesh.
    EXPECT_EQ(defs[0].name, String8("Blink"));
    EXPECT_EQ(defs[1].name, String8("Smile"));
    // Reads everything once to clear the flags, so that those seen below come from the next
    // change.
    for (RendMesh const & rm : pm.rendMeshes) {
        rm.posedVerts.cref();
        rm.normals.cref();
    }
    // The shared pose marks every mesh; one mesh's vertices mark only that mesh.
    pm.pose.ref();
    for (RendMesh const & rm : pm.rendMeshes) {
        EXPECT_TRUE(VY_LOCAL::isDirty(rm.posedVerts.node));
        EXPECT_TRUE(VY_LOCAL::isDirty(rm.normals.node));
        // Normals depend on the posed vertices, so this one read brings both up to date; the
        // checks on the first mesh below rely on that.
        rm.normals.cref();
    }
    v2.ref();
    EXPECT_FALSE(VY_LOCAL::isDirty(pm.rendMeshes[0].posedVerts.node));
    EXPECT_FALSE(VY_LOCAL::isDirty(pm.rendMeshes[0].normals.node));
    EXPECT_TRUE(VY_LOCAL::isDirty(pm.rendMeshes[1].posedVerts.node));
    EXPECT_TRUE(VY_LOCAL::isDirty(pm.rendMeshes[1].normals.node));
    // A duplicate name across meshes appears once.
    pm.addMeshNoMaps(makeIPT(VY_LOCAL::squareMesh("Smile")), v1, 1);
    EXPECT_EQ(pm.poseDefs.cref().size(), 2u);
}

TEST(Vy3dDisplay, CopiesShareNodesAndCaches)
{
    GuiPosedMeshes pm;
    IPT<Mesh> const mesh = makeIPT(VY_LOCAL::squareMesh("A"));
    pm.addMeshNoMaps(mesh, makeIPT(mesh.cref().verts), 1);
    // Copying a RendMesh copies its pointers, so the value stored through the copy shows up in the
    // original, and a graph node is not evaluated once per copy.
    std::vector<RendMesh> const copy = pm.rendMeshes;
    *copy[0].gpuCache = Any(42);
    EXPECT_EQ(pm.rendMeshes[0].gpuCache->ref<int>(), 42);
    EXPECT_EQ(copy[0].posedVerts.node, pm.rendMeshes[0].posedVerts.node);
}
