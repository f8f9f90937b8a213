/*
 * Checks the mesh type and the free functions around it: validation, copying, morphs, transforms,
 * conversion to triangles, bounds and cropping. Expected values are worked out by hand, which
 * stays easy because lineVerts puts vertex i at (i, 0, 0), so a position tells which vertex it
 * came from. morphedMesh is the shared fixture for the tests on morphs, vertex lists and
 * transforms. Failures are compared by message text through thrownMessage, and several tests also
 * compare the mesh with an earlier copy to show that a refused call changed nothing.
 */
#include "mesh/Vy3dMesh.hpp"

#include "VyMeshTestUtil.hpp"
#include "mesh/VyTopology.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Vy;
using VyTest::internalError;
using VyTest::thrownData;
using VyTest::thrownMessage;
using VyTest::triSurf;

namespace {
namespace VY_LOCAL {

std::vector<Vec3F> lineVerts(size_t n)
{
    std::vector<Vec3F> ret;
    for (size_t i = 0; i < n; ++i)
        ret.emplace_back(float(i), 0.0f, 0.0f);
    return ret;
}

TEST(Vy3dMesh, defaultMesh)
{
    Mesh const m;
    EXPECT_NO_THROW(m.validate());
    EXPECT_TRUE(m.allVerts().empty());
    EXPECT_EQ(m.numTriEquivs(), 0u);
    EXPECT_EQ(m.numMorphs(), 0u);
}

TEST(Vy3dMesh, constructionFromVerticesDropsUvIndices)
{
    // Both facet lists carry UV indices here, but the mesh is built from positions alone. Had the
    // constructor kept them, they would point into an empty UV list and validate() would raise.
    Surf s("s", {{Vec3UI(0, 1, 2), Vec3UI(0, 2, 3)}, {Vec3UI(0, 1, 2), Vec3UI(0, 2, 3)}},
           {{Vec4UI(0, 1, 2, 3)}, {Vec4UI(0, 1, 2, 3)}}, {}, {});
    Mesh const m(lineVerts(4), s);
    ASSERT_EQ(m.surfaces.size(), 1u);
    EXPECT_TRUE(m.uvs.empty());
    EXPECT_TRUE(m.surfaces[0].tris.uvInds.empty());
    EXPECT_TRUE(m.surfaces[0].quads.uvInds.empty());
    EXPECT_EQ(m.surfaces[0].tris.vertInds, s.tris.vertInds);
    EXPECT_NO_THROW(m.validate());
}

TEST(Vy3dMesh, copySharesImagesMoveEmpties)
{
    Surf s = triSurf({Vec3UI(0, 1, 2)});
    s.material.albedoMap = std::make_shared<ImgRgba8>(1, 1, Rgba8(1));
    Mesh m(lineVerts(3), s);
    m.name = "m";
    Mesh const copy = m;
    EXPECT_EQ(copy.surfaces[0].material.albedoMap.get(), m.surfaces[0].material.albedoMap.get());
    Mesh moved = std::move(m);
    // The comparison goes through the copy taken earlier, because m no longer holds the data after
    // the move.
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(m, Mesh()); // NOLINT(bugprone-use-after-move): moving leaves the source empty
}

TEST(Vy3dMesh, validateChecksEveryIndexAndMorphSize)
{
    // Ten vertices, two triangles and one joint, so the first index out of range is 10 for a
    // vertex, 2 for a facet and 1 for a joint. The cases below use exactly these values.
    auto base = [] {
        Mesh m(lineVerts(10), triSurf({Vec3UI(0, 1, 2), Vec3UI(3, 4, 5)}));
        m.joints.push_back({"j", 0, Vec3F(), {}});
        return m;
    };
    struct Case
    {
        char const * what;
        // A plain function pointer is enough because the lambdas capture nothing; a case that
        // needs a capture would not convert.
        void (*breakIt)(Mesh &);
        std::string msg;
    };
    Case const cases[] = {
        {"valid", [](Mesh &) {}, ""},
        {"tri UV list", [](Mesh & m) { m.surfaces[0].tris.uvInds.resize(1); },
         "UV indices list has a different size than vertex indices list"},
        {"vertex index", [](Mesh & m) { m.surfaces[0].tris.vertInds[1][2] = 10; }, "vertex index exceeds vertex count"},
        {"UV index",
         [](Mesh & m) {
             // Two UV triples match the two triangles, so the size check passes and the index 3,
             // one past the three UVs, is what fails.
             m.uvs.resize(3);
             m.surfaces[0].tris.uvInds.assign(2, Vec3UI(0, 1, 3));
         },
         "UV index exceeds UV count"},
        {"surface point",
         [](Mesh & m) {
             m.surfaces[0].surfPoints.push_back({2, Vec3F(), "p"});
         },
         "surface point facet index exceeds facet count"},
        {"marked vertex",
         [](Mesh & m) {
             m.markedVerts.push_back({10, "tip"});
         },
         internalError},
        {"marked vertex in range",
         [](Mesh & m) {
             // Index 9 is the last of the ten vertices, so together with the case before it this
             // pins the limit from both sides.
             m.markedVerts.push_back({9, "tip"});
         },
         ""},
        {"delta morph size",
         [](Mesh & m) {
             m.deltaMorphs.push_back({"d", lineVerts(9)});
         },
         "delta morph size differs from vertex count"},
        {"target morph index",
         [](Mesh & m) {
             // The first entry is in range and the second is not, so checking only the head of the
             // list would miss it.
             m.targetMorphs.push_back({"t", {{3, Vec3F()}, {10, Vec3F()}}});
         },
         "target morph vertex index exceeds vertex count"},
        {"joint DOF index",
         [](Mesh & m) {
             m.jointDofs.push_back({"dof", 1, Vec3F(0, 0, 1), Vec2F()});
         },
         "joint DOF joint index exceeds joint count"},
    };
    for (Case const & c : cases) {
        Mesh m = base();
        c.breakIt(m);
        Mesh const before = m;
        // An empty expected message means that validate() must not raise.
        EXPECT_EQ(thrownMessage([&] { m.validate(); }), c.msg) << c.what;
        EXPECT_EQ(m, before) << c.what;
    }
}

// Five vertices, delta morphs "a" and "b", target morphs "b" and "c" with 2 and 3 entries, and one
// joint. The name "b" occurs in both kinds on purpose, for the lookup test, and the entries of "c"
// are not sorted by vertex index.
Mesh morphedMesh()
{
    Mesh m;
    m.verts = lineVerts(5);
    m.deltaMorphs = {{"a", std::vector<Vec3F>(5, Vec3F(0, 1, 0))}, {"b", std::vector<Vec3F>(5)}};
    m.targetMorphs = {{"b", {{1, Vec3F(1, 2, 0)}, {3, Vec3F(3, 0, 4)}}},
                      {"c",
                       {{4, Vec3F(9, 9, 9)},
                        {
                            0,
                            Vec3F(),
                        },
                        {2, Vec3F()}}}};
    m.joints.push_back({"j", 7, Vec3F(0, 0, 5), {{1, 0.5f}}});
    return m;
}

TEST(Vy3dMesh, allVertsListAndItsInverse)
{
    Mesh m = morphedMesh();
    std::vector<Vec3F> all = m.allVerts();
    // The list is 5 base vertices, then 2 + 3 target positions, then 1 joint centre: 11 in all.
    // Thus "b" starts at 5, "c" at 7, and the joint centre is at 10. Delta morphs are offsets and
    // are not part of it.
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(m.numAllVerts(), 11u);
    EXPECT_EQ(all[5], Vec3F(1, 2, 0));
    EXPECT_EQ(all[7], Vec3F(9, 9, 9));
    EXPECT_EQ(all[10], Vec3F(0, 0, 5));
    for (Vec3F & p : all)
        p += Vec3F(1, 1, 1);
    m.setAllVerts(all);
    EXPECT_EQ(m.verts[0], Vec3F(1, 1, 1));
    EXPECT_EQ(m.targetMorphs[1].targetVerts[0].vec, Vec3F(10, 10, 10));
    // Writing the list back replaces positions only; the entry still belongs to vertex 4.
    EXPECT_EQ(m.targetMorphs[1].targetVerts[0].idx, 4u);
    EXPECT_EQ(m.joints[0].centre, Vec3F(1, 1, 6));
    EXPECT_EQ(m.deltaMorphs[0].verts[0], Vec3F(0, 1, 0));
    Mesh const before = m;
    // Ten positions for eleven places. The size must be checked before anything is written, or the
    // comparison below would find a partly changed mesh.
    all.pop_back();
    EXPECT_EQ(thrownMessage([&] { m.setAllVerts(all); }), internalError);
    EXPECT_EQ(m, before);
}

TEST(Vy3dMesh, morphLookupAndApplication)
{
    Mesh const m = morphedMesh();
    // Morph indices count the delta morphs first and the target morphs after them: a = 0, b = 1,
    // then b = 2, c = 3. A name held by both kinds resolves to the delta morph.
    EXPECT_EQ(m.findMorph("b"), 1u);
    EXPECT_EQ(m.findMorph("c"), 3u);
    EXPECT_FALSE(m.findMorph("d").valid());
    EXPECT_EQ(m.findMorph("d"), Valid<size_t>::invalidValue());
    EXPECT_EQ(m.morphName(2), String8("b"));
    EXPECT_EQ(thrownMessage([&] { m.morphName(4); }), internalError);
    // Target morph at index D = 2, half weight: listed vertices move halfway.
    std::vector<Vec3F> const half = m.morphSingle(2, 0.5f);
    // Vertex 1 goes from (1,0,0) towards (1,2,0) and vertex 3 from (3,0,0) towards (3,0,4); half
    // of each way gives these positions.
    EXPECT_EQ(half[1], Vec3F(1, 1, 0));
    EXPECT_EQ(half[3], Vec3F(3, 0, 2));
    EXPECT_EQ(half[2], m.verts[2]);
    // Weights above 1 are not clamped: (4,0,0) + 2 * (0,1,0) = (4,2,0).
    EXPECT_EQ(m.morphSingle(0, 2.0f)[4], Vec3F(4, 2, 0));
    EXPECT_EQ(thrownMessage([&] { m.morphSingle(4, 1.0f); }), internalError);
    EXPECT_EQ(morphNameSet({m, m}), (std::set<String8>{"a", "b", "c"}));
}

TEST(Vy3dMesh, deltaMorphAsSparseOffsets)
{
    Mesh m;
    m.verts = {Vec3F(0, 0, 0), Vec3F(65536, 0, 0), Vec3F(1, 1, 1)};
    // The second offset, 2.001 long, is just above the threshold and is kept. The third, (1,1,1),
    // is about 1.73 long and is dropped like the first.
    m.deltaMorphs = {{"d", {Vec3F(2, 0, 0), Vec3F(0, 2.001f, 0), Vec3F(1, 1, 1)}}};
    m.targetMorphs = {{"t", {{2, Vec3F(1, 1, 1)}, {1, Vec3F(65537, 0, 0)}}}};
    // Threshold 2^-15 * 65536 = 2: an offset of exactly 2 is dropped.
    EXPECT_EQ(m.getDeltaMorph(0), (SparseMorph{"d", {{1, Vec3F(0, 2.001f, 0)}}}));
    // A target morph is turned into offsets by subtracting the base position: 65537 - 65536 = 1.
    // No threshold applies here, so the zero offset of vertex 2 stays, and so does the order of
    // the entries.
    EXPECT_EQ(m.getDeltaMorph(1), (SparseMorph{"t", {{2, Vec3F()}, {1, Vec3F(1, 0, 0)}}}));
    EXPECT_EQ(thrownMessage([&] { m.getDeltaMorph(2); }), internalError);
}

TEST(Vy3dMesh, sparseOffsets)
{
    std::vector<Vec3F> const offsets{Vec3F(), Vec3F(1, 0, 0), Vec3F()};
    EXPECT_EQ(toSparseDeltas(offsets, 0.0f), (std::vector<IdxVec3F>{{1, Vec3F(1, 0, 0)}}));
    // The threshold itself does not count as a change: an offset of length 1 is dropped at
    // threshold 1, just as zero offsets are dropped at threshold 0.
    EXPECT_TRUE(toSparseDeltas(offsets, 1.0f).empty());
    std::vector<Vec3F> verts = lineVerts(2);
    EXPECT_EQ(thrownMessage([&] { applySparseDeltas({{1, Vec3F(0, 1, 0)}, {2, Vec3F()}}, verts); }), internalError);
    EXPECT_EQ(verts[1], Vec3F(1, 1, 0)); // the entry before the bad one stays applied
}

TEST(Vy3dMesh, targetMorphApplicationReadsBaseList)
{
    TargetMorph const tm{"t", {{0, Vec3F(2, 0, 0)}, {0, Vec3F(0, 2, 0)}}};
    std::vector<Vec3F> const base(1);
    std::vector<Vec3F> out(1, Vec3F(1, 1, 1));
    applyTargetMorph(tm, base, 0.5f, out);
    // The offsets are measured from base, at the origin: (1,1,1) + 0.5 * (2,0,0) + 0.5 * (0,2,0) =
    // (2,2,1). Measuring from out instead would give (1.5, 0.5, 0.5) after the first entry alone.
    EXPECT_EQ(out[0], Vec3F(2, 2, 1)); // two entries of one vertex add up
    std::vector<Vec3F> longer(2);
    // The base and output lists must have the same length; here they hold one and two vertices.
    EXPECT_EQ(thrownMessage([&] { applyTargetMorph(tm, base, 1.0f, longer); }), internalError);
}

TEST(Vy3dMesh, transform)
{
    Mesh m = morphedMesh();
    m.jointDofs.push_back({"bend", 0, Vec3F(0, 0.6f, 0.8f), Vec2F(-1, 1)});
    Affine3F aff;
    // The map is p -> 2p + (1,0,0), so vertex 2 goes to (5,0,0) and the joint centre (0,0,5) to
    // (1,0,10).
    aff.linear = Mat33F::identity() * 2.0f;
    aff.trans = Vec3F(1, 0, 0);
    m.transform(aff);
    EXPECT_EQ(m.verts[2], Vec3F(5, 0, 0));
    EXPECT_EQ(m.deltaMorphs[0].verts[0], Vec3F(0, 2, 0)); // offsets: no translation
    EXPECT_EQ(m.targetMorphs[0].targetVerts[0].vec, Vec3F(3, 4, 0));
    EXPECT_EQ(m.joints[0].centre, Vec3F(1, 0, 10));
    // The axis is a direction: it takes no translation and is brought back to unit length. Plain
    // scaling would leave it 2 long.
    EXPECT_NEAR(m.jointDofs[0].axis.len(), 1.0f, 1e-6f);
    EXPECT_NEAR(m.jointDofs[0].axis[2], 0.8f, 1e-6f);
    Affine3F flat;
    // This matrix flattens space onto the x axis and has no inverse; transform refuses it.
    flat.linear = Mat33F(1, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(thrownMessage([&] { m.transform(flat); }), internalError);
}

TEST(Vy3dMesh, labelledPositions)
{
    Mesh m(lineVerts(4), triSurf({Vec3UI(0, 1, 2)}));
    Surf second = triSurf({Vec3UI(1, 2, 3)});
    second.surfPoints = {{0, Vec3F(0, 0.5f, 0.5f), "mid"}};
    m.surfaces[0].surfPoints = {{0, Vec3F(1, 0, 0), "first"}};
    m.surfaces.push_back(second);
    m.surfaces.push_back(second);
    // Two surfaces now carry the label "mid" at different places, so the result shows which one is
    // taken.
    m.surfaces.back().surfPoints[0].weights = Vec3F(1, 0, 0);
    // Positions come in the order of the names asked for, and the first surface with a label wins.
    // "mid" is on triangle (1,2,3) with weights (0, 0.5, 0.5): 0.5 * 2 + 0.5 * 3 = 2.5. The later
    // "mid" would give (1,0,0).
    EXPECT_EQ(m.surfPointPositions({"mid", "first"}), (std::vector<Vec3F>{Vec3F(2.5f, 0, 0), Vec3F(0, 0, 0)}));
    EXPECT_EQ(thrownMessage([&] { m.surfPointPositions({"first", "nose"}); }), "Surface point not found");
    EXPECT_EQ(thrownData([&] { m.surfPointPositions({"first", "nose"}); }), "nose");
    m.markedVerts = {{3, "tip"}, {1, ""}};
    // List order is kept, and a vertex with an empty label is returned too.
    EXPECT_EQ(m.markedVertPositions(), (std::vector<LabelledVert>{{"tip", Vec3F(3, 0, 0)}, {"", Vec3F(1, 0, 0)}}));
}

TEST(Vy3dMesh, facetsAsTriangles)
{
    Surf s;
    s.tris = {{Vec3UI(0, 1, 2), Vec3UI(1, 2, 3), Vec3UI(2, 3, 4)}, {}};
    s.quads = {{Vec4UI(0, 1, 2, 3), Vec4UI(1, 2, 3, 4)}, {}};
    Mesh m(lineVerts(5), s);
    // A quad counts as two triangles: 3 + 2 * 2 = 7, while numPolys counts it once.
    EXPECT_EQ(m.numTriEquivs(), 7u);
    EXPECT_EQ(m.numPolys(), 5u);
    EXPECT_EQ(m.numTris(), 3u);
    EXPECT_EQ(m.numQuads(), 2u);
    EXPECT_EQ(numTriEquivsAll({m, m}), 14u);
    TriSurf const ts = m.asTriSurf();
    EXPECT_EQ(ts.tris.size(), 7u);
    // Triangles come before the split quads, so the last entry is the second half of quad
    // (1,2,3,4). A quad (a,b,c,d) thus ends with (c,d,a), which keeps its winding.
    EXPECT_EQ(ts.tris[6], Vec3UI(3, 4, 1));
    EXPECT_EQ(ts.verts, m.verts);

    // One tri with UV indices and one quad without: three triangles, no UV indices.
    Surf mixed("", {{Vec3UI(0, 1, 2)}, {Vec3UI(0, 1, 2)}}, {{Vec4UI(0, 1, 2, 3)}, {}}, {}, {});
    Mesh m2;
    m2.surfaces = {mixed};
    TriFacets const all = m2.allTris();
    EXPECT_EQ(all.vertInds.size(), 3u);
    // UV indices must cover all triangles or none, so one facet list without them empties the
    // merged list.
    EXPECT_TRUE(all.uvInds.empty());
    m2.surfaces[0].quads.uvInds = {Vec4UI(0, 1, 2, 3)};
    EXPECT_EQ(m2.allTris().uvInds.size(), 3u);
    EXPECT_TRUE(Mesh().allTris().vertInds.empty());
}

TEST(Vy3dMesh, boundsOfMeshes)
{
    Mesh a, b, empty;
    a.verts = {Vec3F(0, -1, 2), Vec3F(1, 1, 1)};
    b.verts = {Vec3F(-3, 0, 0)};
    // Each row holds the minimum and maximum of one axis: x from -3 to 1, y from -1 to 1, z from 0
    // to 2. The mesh without vertices adds nothing.
    EXPECT_EQ(boundsOfMeshes({a, empty, b}), (Mat<float, 3, 2>(-3, 1, -1, 1, 0, 2)));
    EXPECT_EQ(thrownMessage([] { boundsOfMeshes({}); }), internalError);
}

TEST(Vy3dMesh, cropToBounds)
{
    Mat<float, 3, 2> const box(0, 1, 0, 1, 0, 1);
    std::vector<Vec3F> const verts{Vec3F(0, 0, 0), Vec3F(0.5f, 0, 0), Vec3F(0, 0.5f, 0), Vec3F(0.5f, 0.5f, 0),
                                   Vec3F(1, 0.5f, 0.5f)};
    VyTest::LogCapture log;
    TriSurf const cropped =
        cropToBounds({verts, {Vec3UI(0, 1, 2), Vec3UI(0, 1, 2), Vec3UI(2, 3, 4), Vec3UI(1, 3, 2)}}, box);
    EXPECT_EQ(cropped.verts, (std::vector<Vec3F>{verts[0], verts[1], verts[2], verts[3]}));
    // The repeated triangle remains twice in the result, although the topology built on the way
    // logs a duplicate.
    EXPECT_EQ(cropped.tris, (std::vector<Vec3UI>{Vec3UI(0, 1, 2), Vec3UI(0, 1, 2), Vec3UI(1, 3, 2)}));
    EXPECT_EQ(log.text(), "\nWARNING Ignored 1 duplicate tris");
    EXPECT_EQ(thrownMessage([&] {
                  cropToBounds({verts, {Vec3UI(0, 1, 5)}}, box);
              }),
              "SurfTopo called with vertex count smaller than max index reference");
    EXPECT_EQ(thrownMessage([&] {
                  cropToBounds({{}, {Vec3UI(0, 1, 2)}}, box);
              }),
              "SurfTopo called with vertex count smaller than max index reference");
    std::vector<Vec3F> withNan = verts;
    // A NaN coordinate puts its vertex outside the box. Triangle (0,1,2) goes, and (0,2,3) becomes
    // (0,1,2) because the remaining vertices are renumbered without a gap.
    withNan[1][0] = std::nanf("");
    EXPECT_EQ(cropToBounds({withNan, {Vec3UI(0, 1, 2), Vec3UI(0, 2, 3)}}, box).tris,
              std::vector<Vec3UI>{Vec3UI(0, 1, 2)});
}

TEST(Vy3dMesh, icosahedronIsClosedAndOutward)
{
    TriSurf const ico = icosahedron();
    ASSERT_EQ(ico.verts.size(), 12u);
    ASSERT_EQ(ico.tris.size(), 20u);
    for (Vec3F const & v : ico.verts)
        EXPECT_NEAR(v.len(), 1.0f, 1e-6f);
    for (Vec3UI const & t : ico.tris) {
        Vec3F const n = cross(ico.verts[t[1]] - ico.verts[t[0]], ico.verts[t[2]] - ico.verts[t[0]]);
        // The sum of the corners points from the origin through the middle of the triangle, so a
        // positive product means counter-clockwise winding seen from outside.
        EXPECT_GT(dot(n, ico.verts[t[0]] + ico.verts[t[1]] + ico.verts[t[2]]), 0.0f);
    }
    EXPECT_EQ(SurfTopo(12, ico.tris).edgeStats(), SurfTopo::EdgeStats{});
}

}
}
