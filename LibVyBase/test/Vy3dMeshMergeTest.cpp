/*
 * Checks joining several meshes into one and deleting vertices from a mesh, two operations that
 * both have to renumber whatever refers to a vertex. Merging shifts each mesh's vertex and UV
 * indices by the counts of the meshes before it, and combines morphs of the same name. Removal
 * turns the list of vertices into a renumbering and drops facets, morph entries and marks that
 * lose their vertex, while the UV list stays whole. Neither result carries joints. The small list
 * helpers behind such renumbering are tested on their own in between.
 */
#include "mesh/Vy3dMeshMerge.hpp"

#include "VyMeshTestUtil.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace Vy;
using VyTest::internalError;
using VyTest::thrownMessage;
using VyTest::triSurf;

namespace {
namespace VY_LOCAL {

// The pointers refer into the caller's vector, so they last only as long as it does. A braced
// temporary passed here lives until the end of the full expression, long enough for the
// mergeMeshes call around it.
std::vector<Mesh const *> ptrs(std::vector<Mesh> const & meshes)
{
    std::vector<Mesh const *> ret;
    for (Mesh const & m : meshes)
        ret.push_back(&m);
    return ret;
}

// Vertex i sits at (i, 0, 0), so a test can tell which vertices survived.
Mesh named(char const * name, size_t numVerts)
{
    Mesh m;
    m.name = name;
    for (size_t i = 0; i < numVerts; ++i)
        m.verts.emplace_back(float(i), 0.0f, 0.0f);
    return m;
}

std::vector<Vec3F> offsetsAt(size_t n, std::vector<std::pair<size_t, Vec3F>> const & nonZero)
{
    std::vector<Vec3F> ret(n);
    for (auto const & [i, v] : nonZero)
        ret[i] = v;
    return ret;
}

TEST(Vy3dMeshMerge, namesJoinNonEmpty)
{
    std::vector<Mesh> const meshes{named("head", 1), named("", 1), named("eyes", 1)};
    // An empty name adds no separator: "head", "" and "eyes" give "head+eyes".
    EXPECT_EQ(mergeMeshes(ptrs(meshes)).name, String8("head+eyes"));
    EXPECT_EQ(mergeMeshes(ptrs({named("solo", 2)})).name, String8("solo"));
    EXPECT_EQ(mergeMeshes({}), Mesh());
}

TEST(Vy3dMeshMerge, morphsMergeByName)
{
    Mesh a = named("a", 3), b = named("b", 2);
    Vec3F const up(0, 1, 0), out(0, 0, 1);
    a.deltaMorphs = {{"smile", offsetsAt(3, {{1, up}})}};
    // The list order here is smile, then blink, but the merged list is sorted by name. Mesh a has
    // no blink, so its three vertices get zero offsets there.
    b.deltaMorphs = {{"smile", offsetsAt(2, {{0, out}})}, {"blink", offsetsAt(2, {{1, up}})}};
    b.targetMorphs = {{"jaw", {{1, Vec3F(9, 9, 9)}}}};
    a.markedVerts = {{2, "a2"}};
    b.markedVerts = {{0, "b0"}};
    Mesh const m = mergeMeshes(ptrs({a, b}));
    ASSERT_EQ(m.verts.size(), 5u);
    ASSERT_EQ(m.deltaMorphs.size(), 2u);
    EXPECT_EQ(m.deltaMorphs[0], (DeltaMorph{"blink", offsetsAt(5, {{4, up}})}));
    // b's vertices start at 3, so its smile offset at vertex 0 lands at 3 beside a's at 1.
    EXPECT_EQ(m.deltaMorphs[1], (DeltaMorph{"smile", offsetsAt(5, {{1, up}, {3, out}})}));
    // Only the index shifts, 1 to 4; the target position is kept.
    EXPECT_EQ(m.targetMorphs, (std::vector<TargetMorph>{{"jaw", {{4, Vec3F(9, 9, 9)}}}}));
    EXPECT_EQ(m.markedVerts, (std::vector<MarkedVert>{{2, "a2"}, {3, "b0"}}));
    EXPECT_NO_THROW(m.validate());
}

TEST(Vy3dMeshMerge, surfacesShiftIndices)
{
    Mesh a = named("a", 4), b = named("b", 4);
    a.uvs.resize(3);
    b.uvs.resize(3);
    // The quad has no UV indices while the triangle has them, so the merge must treat each facet
    // kind separately.
    Surf s("s", {{Vec3UI(0, 1, 2)}, {Vec3UI(0, 1, 2)}}, {{Vec4UI(0, 1, 2, 3)}, {}}, {{1, Vec3F(1, 0, 0), "p"}}, {});
    s.material.albedoMap = std::make_shared<ImgRgba8>();
    a.surfaces = {s};
    b.surfaces = {s};
    b.joints = {{"j", 0, Vec3F(), {}}};
    b.jointDofs = {{"d", 0, Vec3F(0, 0, 1), Vec2F()}};
    Mesh const m = mergeMeshes(ptrs({a, b}));
    ASSERT_EQ(m.surfaces.size(), 2u);
    // Vertex indices move by 4 and UV indices by 3; the different counts expose a mix-up of the
    // two offsets.
    EXPECT_EQ(m.surfaces[1].tris.vertInds, std::vector<Vec3UI>{Vec3UI(4, 5, 6)});
    EXPECT_EQ(m.surfaces[1].tris.uvInds, std::vector<Vec3UI>{Vec3UI(3, 4, 5)});
    EXPECT_EQ(m.surfaces[1].quads.vertInds, std::vector<Vec4UI>{Vec4UI(4, 5, 6, 7)});
    EXPECT_TRUE(m.surfaces[1].quads.uvInds.empty());
    // Surface points number facets within their own surface, so they do not shift.
    EXPECT_EQ(m.surfaces[1].surfPoints, s.surfPoints);
    // Comparing the shared pointers shows that the image is shared, not duplicated.
    EXPECT_EQ(m.surfaces[1].material.albedoMap, s.material.albedoMap);
    EXPECT_EQ(m.surfaces[0], s);
    EXPECT_TRUE(m.joints.empty());
    EXPECT_TRUE(m.jointDofs.empty());
    EXPECT_EQ(m.uvs.size(), 6u);
}

TEST(Vy3dMeshMerge, listHelpers)
{
    // The result has one entry more than the input: the start of each part, then the total, 5.
    EXPECT_EQ(cumulativeOffsets({3, 0, 2}), (std::vector<uint64_t>{0, 3, 3, 5}));
    EXPECT_EQ(cumulativeOffsets({}), std::vector<uint64_t>{0});
    EXPECT_EQ(offsetIndices({{1, Vec3F(1, 1, 1)}}, 4), (std::vector<IdxVec3F>{{5, Vec3F(1, 1, 1)}}));
    // Kept entries are numbered consecutively, so the third becomes 1; the dropped one is marked
    // with removedIndex.
    EXPECT_EQ(maskToIndexMap({true, false, true}), (std::vector<uint32_t>{0, removedIndex, 1}));
    EXPECT_EQ(selectByMask(std::vector<Vec3UI>{Vec3UI(1, 1, 1), Vec3UI(2, 2, 2)}, {false, true}),
              std::vector<Vec3UI>{Vec3UI(2, 2, 2)});
    EXPECT_EQ(thrownMessage([] { selectByMask(std::vector<Vec3UI>(2), {true}); }), internalError);
}

TEST(Vy3dMeshMerge, removeVertsRenumbersEverything)
{
    Mesh m = named("m", 4);
    m.uvs.resize(5);
    m.surfaces = {Surf("s", {{Vec3UI(0, 2, 3), Vec3UI(0, 1, 2)}, {Vec3UI(4, 4, 4), Vec3UI(3, 3, 3)}}, {}, {}, {})};
    std::vector<Vec3F> const d{Vec3F(0, 0, 1), Vec3F(0, 0, 2), Vec3F(0, 0, 3), Vec3F(0, 0, 4)};
    m.deltaMorphs = {{"d", d}};
    m.targetMorphs = {{"gone", {{1, Vec3F()}}}, {"kept", {{1, Vec3F()}, {3, Vec3F(7, 7, 7)}}}};
    m.markedVerts = {{1, "x"}, {2, "y"}};
    m.joints = {{"j", 0, Vec3F(), {}}};
    // Vertex 1 is listed twice but removed once. The others map 0 to 0, 2 to 1 and 3 to 2, so
    // triangle (0, 2, 3) becomes (0, 1, 2), and the triangle using vertex 1 goes together with its
    // UV entry.
    Mesh const r = removeVerts(m, {1, 1});
    EXPECT_EQ(r.name, String8("m"));
    EXPECT_EQ(r.verts, (std::vector<Vec3F>{m.verts[0], m.verts[2], m.verts[3]}));
    EXPECT_EQ(r.uvs.size(), 5u);
    EXPECT_EQ(r.surfaces[0].tris, (TriFacets{{Vec3UI(0, 1, 2)}, {Vec3UI(4, 4, 4)}}));
    EXPECT_EQ(r.deltaMorphs, (std::vector<DeltaMorph>{{"d", {d[0], d[2], d[3]}}}));
    // "gone" moved only the removed vertex, so the whole morph disappears; "kept" retains its
    // entry for vertex 3, now 2.
    EXPECT_EQ(r.targetMorphs, (std::vector<TargetMorph>{{"kept", {{2, Vec3F(7, 7, 7)}}}}));
    EXPECT_EQ(r.markedVerts, (std::vector<MarkedVert>{{1, "y"}}));
    EXPECT_TRUE(r.joints.empty());
    EXPECT_NO_THROW(r.validate());
    // With four vertices, index 4 is the first one out of range.
    EXPECT_EQ(thrownMessage([&] { removeVerts(m, {4}); }), internalError);
}

TEST(Vy3dMeshMerge, removingAQuadVertexDropsItsPoints)
{
    // Point numbers count the triangles first, then two halves per quad, so 2 and 3 both lie on
    // the single quad. The points are interleaved to show that the remaining ones keep their
    // order.
    Surf s("s", {{Vec3UI(0, 1, 2), Vec3UI(1, 2, 3)}, {}}, {{Vec4UI(4, 5, 6, 7)}, {}},
           {{0, Vec3F(), "t0"}, {2, Vec3F(), "q0"}, {1, Vec3F(), "t1"}, {3, Vec3F(), "q1"}}, {});
    Mesh m = named("m", 8);
    m.surfaces = {s};
    Surf const r = removeVerts(m, {6}).surfaces[0];
    EXPECT_TRUE(r.quads.vertInds.empty());
    EXPECT_EQ(r.surfPoints, (std::vector<SurfPoint>{{0, Vec3F(), "t0"}, {1, Vec3F(), "t1"}}));
}

TEST(Vy3dMeshMerge, removingEveryVertex)
{
    Mesh m = named("m", 3);
    m.uvs.resize(2);
    m.surfaces = {triSurf({Vec3UI(0, 1, 2)})};
    m.deltaMorphs = {{"d", std::vector<Vec3F>(3)}};
    m.targetMorphs = {{"t", {{0, Vec3F()}}}};
    m.markedVerts = {{0, "a"}};
    // Morphs and marks vanish with the last vertex, but the surface stays as an empty entry and
    // the UVs are untouched.
    Mesh const r = removeVerts(m, {0, 1, 2});
    EXPECT_TRUE(r.verts.empty());
    EXPECT_TRUE(r.deltaMorphs.empty());
    EXPECT_TRUE(r.targetMorphs.empty());
    EXPECT_TRUE(r.markedVerts.empty());
    ASSERT_EQ(r.surfaces.size(), 1u);
    EXPECT_FALSE(r.surfaces[0].hasFacets());
    EXPECT_EQ(r.uvs.size(), 2u);
}

}
}
