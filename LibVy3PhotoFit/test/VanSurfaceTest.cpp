// The fit mesh: loading a TRI file into the display pose, its point queries, the triangle
// lookups through the cell grid and the 2D geometry beneath them.
#include "model/VanSurface.hpp"
#include "Vy3PfTestFiles.hpp"
#include "VyTestSupport.hpp"
#include "face/Vy3Sam.hpp"
#include "model/VanSurfTopology.hpp"
#include "model/VutGeom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// A square split along the edge between vertices 1 and 2, with vertex 3 raised to z = 5. The
// points cover a weighted interior position, one corner in each triangle, and a label used twice.
TestTri twoTriangles()
{
    TestTri m;
    m.verts = {Vec3F(0, 0, 0), Vec3F(10, 0, 0), Vec3F(0, 10, 0), Vec3F(10, 10, 5)};
    m.tris = {Vec3UI(0, 1, 2), Vec3UI(1, 3, 2)};
    m.points = {{0, Vec3F(0.5f, 0.25f, 0.25f), "NOSE_TIP"}, {1, Vec3F(0, 1, 0), "CHIN"}, {0, Vec3F(1, 0, 0), "CHIN"}};
    m.uvs = {Vec2F(0, 0), Vec2F(1, 0), Vec2F(0, 1), Vec2F(1, 1)};
    m.uvTris = {Vec3UI(0, 1, 2), Vec3UI(1, 3, 2)};
    return m;
}

// Tests that pass the same name overwrite each other's file, so each one writes its own copy
// before loading.
String8 writeTri(TestTri const & m, char const * name)
{
    String8 const path = testScratchDir("LibVy3PhotoFit") + name;
    saveBytes(triBytes(m), path);
    return path;
}

// Works out the expected position from modelXform: scaled rotation first, then translation. The
// matrix is multiplied in the transform's own precision and cast to float last.
Vec3F displayPose(Vec3F p)
{
    Similarity const xf = modelXform();
    Mat33F const lin = (xf.rot.asMatrix() * xf.scale).cast<float>();
    return lin * p + xf.trans.cast<float>();
}

// A grid whose every cell lists all the mesh's triangles.
TriGrid fullGrid(size_t numTris)
{
    // The 4096 cells are 64 x 64. With every triangle in each of them, a pick depends only on the
    // geometry and not on the choice of cell.
    std::vector<uint32_t> all;
    for (uint32_t t = 0; t < numTris; ++t)
        all.push_back(t);
    return TriGrid(4096, all);
}

// Compares per component, so a tolerance of 0 asks for equal values.
void expectNear(Vec3F a, Vec3F b, float tol)
{
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tol) << "component " << k;
}

}
}

TEST(VanSurface, LoadsMeshInDisplayPoseWithFlippedCoordinatesAndPoints)
{
    TestTri const src = VY_LOCAL::twoTriangles();
    VanSurface mesh;
    ASSERT_TRUE(mesh.load(VY_LOCAL::writeTri(src, "m.tri")));
    ASSERT_EQ(mesh.verts.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        VY_LOCAL::expectNear(mesh.verts[i], VY_LOCAL::displayPose(src.verts[i]), 1e-4f);
    // Loading changes positions and texture coordinates but must leave the triangle indices and
    // their order alone.
    EXPECT_EQ(mesh.tris, src.tris);
    EXPECT_EQ(mesh.uvTris, src.uvTris);
    ASSERT_EQ(mesh.uvs.size(), 4u);
    EXPECT_EQ(mesh.uvs[2], Vec2F(0, 0)); // file v 1 becomes 0 (from the top)
    EXPECT_EQ(mesh.uvs[0], Vec2F(0, 1));
    // The stale entry shows that pointLabels replaces the list instead of appending to it. Labels
    // come back in file order with the duplicate kept.
    std::vector<String8> labels{"stale"};
    mesh.pointLabels(labels);
    EXPECT_EQ(labels, (std::vector<String8>{"NOSE_TIP", "CHIN", "CHIN"}));
    // Point 0: 0.5 v0 + 0.25 v1 + 0.25 v2 of the given list.
    std::vector<Vec3F> const V = {Vec3F(0, 0, 0), Vec3F(4, 0, 0), Vec3F(0, 8, 0), Vec3F(1, 1, 1)};
    VY_LOCAL::expectNear(mesh.surfacePointPos(0, V), Vec3F(1, 2, 0), 1e-6f);
    // Point 1 puts all its weight on the second corner of triangle 1, which is vertex 3. The
    // result comes from the list passed in, not from the mesh's own vertices.
    VY_LOCAL::expectNear(mesh.surfacePointPos(1, V), Vec3F(1, 1, 1), 1e-6f);
    // The second corner of texture triangle 1 is coordinate 3, stored in the file as (1, 1) and
    // flipped to (1, 0).
    Tri2F const uvc = mesh.uvTriCorners(1);
    EXPECT_EQ(uvc[1], Vec2F(1, 0));
    // The mesh has three points and two triangles, so index 3 here and index 2 below are each the
    // first one out of range.
    expectInternalError([&] { mesh.surfacePointPos(3, V); }, "VanSurface");
    expectInternalError([&] { mesh.triPointPos(V, 2, Vec3F(1, 0, 0)); }, "VanSurface");
}

TEST(VanSurface, PerVertexCoordinatesShareTheTriangles)
{
    TestTri src = VY_LOCAL::twoTriangles();
    // Coordinates without texture triangles count as one per vertex, so the loader is expected to
    // reuse the mesh triangles for them.
    src.uvTris.clear();
    VanSurface mesh;
    ASSERT_TRUE(mesh.load(VY_LOCAL::writeTri(src, "pv.tri")));
    EXPECT_EQ(mesh.uvTris, mesh.tris);
    EXPECT_EQ(mesh.uvs[1], Vec2F(1, 1));
    // Loads into the same mesh again, so coordinates left over from the previous file would show
    // up as lists that are not empty.
    src.uvs.clear();
    ASSERT_TRUE(mesh.load(VY_LOCAL::writeTri(src, "none.tri")));
    EXPECT_TRUE(mesh.uvs.empty());
    EXPECT_TRUE(mesh.uvTris.empty());
}

TEST(VanSurface, RefusesUnusableFilesAndKeepsTheOldMesh)
{
    VanSurface mesh;
    ASSERT_TRUE(mesh.load(VY_LOCAL::writeTri(VY_LOCAL::twoTriangles(), "good.tri")));
    // A full copy to compare with: a refused load must leave every compared member as it was, not
    // just return false.
    VanSurface const before = mesh;
    struct Case
    {
        char const * name;
        std::function<void(TestTri &)> spoil;
        char const * reason;
    };
    // Triangle 2 is one past the last of the two. The empty mesh has an empty reason, which is
    // found in any string, so that case checks the refusal alone.
    std::vector<Case> const cases = {
        {"pointTri", [](TestTri & m) { m.points[1].tri = 2; }, "surface point"},
        {"pointWeight", [](TestTri & m) { m.points[0].weights[1] = std::numeric_limits<float>::quiet_NaN(); },
         "Mesh holds a number that is not finite"},
        {"noVerts", [](TestTri & m) { m = TestTri(); }, ""},
    };
    for (Case const & c : cases) {
        // Each case spoils a fresh mesh, so the faults do not add up.
        TestTri m = VY_LOCAL::twoTriangles();
        c.spoil(m);
        String8 why;
        EXPECT_FALSE(mesh.load(VY_LOCAL::writeTri(m, c.name), &why)) << c.name;
        EXPECT_NE(why.m_str.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_TRUE(mesh == before) << c.name;
    }
    String8 const dir = testScratchDir("LibVy3PhotoFit");
    // These two loads pass no reason string, which also exercises the call without one.
    EXPECT_FALSE(mesh.load(dir + "missing.tri"));
    // Cutting the file to its first 90 bytes leaves a beginning that is valid but data that ends
    // too soon.
    saveBytes(triBytes(VY_LOCAL::twoTriangles()).substr(0, 90), dir + "cut.tri");
    EXPECT_FALSE(mesh.load(dir + "cut.tri"));
    EXPECT_TRUE(mesh == before);
}

TEST(VanSurface, MissingLandmarkLabelIsNamed)
{
    VanSurface mesh;
    ASSERT_TRUE(mesh.load(VY_LOCAL::writeTri(VY_LOCAL::twoTriangles(), "m.tri")));
    // Must pass without throwing: the order differs from the file's, and a label carried by two
    // points still counts as present.
    mesh.requireLabels({"CHIN", "NOSE_TIP"}, "m.tri");
    VyException const exc = caught([&] { mesh.requireLabels({"CHIN", "SELLION"}, "m.tri"); });
    EXPECT_EQ(exc.contexts.at(0).msg, "The fit mesh has no landmark named");
    EXPECT_TRUE(mentions(exc, "SELLION"));
    EXPECT_TRUE(mentions(exc, "m.tri"));
}

TEST(VutGeom, PointInTriangleTable)
{
    // The same triangle in both windings, since the test must not depend on orientation. Its long
    // side is x + y = 4, so (2, 2) lies exactly on it and counts as inside even at tolerance 0,
    // while (2.01, 2) does not.
    Tri2F const tri{Vec2F(0, 0), Vec2F(4, 0), Vec2F(0, 4)};
    Tri2F const cw{Vec2F(0, 0), Vec2F(0, 4), Vec2F(4, 0)};
    // At y = 2 this sliver reaches only to x = 0.025. The point (0.1, 2) is about 0.075 away and
    // passes a tolerance of 0.1; (0.3, 2) does not.
    Tri2F const line{Vec2F(0, 0), Vec2F(0.05f, 0), Vec2F(0, 4)}; // edge AB short
    // Smaller than the tolerance in both directions: (1.05, 1) is 0.04 from the nearest corner and
    // passes, (1.2, 1) is 0.19 away and fails.
    Tri2F const dot{Vec2F(1, 1), Vec2F(1.01f, 1), Vec2F(1, 1.01f)};
    struct Case
    {
        Tri2F t;
        Vec2F p;
        float tol;
        bool inside;
    };
    std::vector<Case> const cases = {
        {tri, Vec2F(1, 1), 0, true},         {cw, Vec2F(1, 1), 0, true},         {tri, Vec2F(2, 2), 0, true},
        {tri, Vec2F(2.01f, 2), 0, false},    {tri, Vec2F(-0.1f, 1), 0, false},   {line, Vec2F(0.1f, 2), 0.1f, true},
        {line, Vec2F(0.3f, 2), 0.1f, false}, {dot, Vec2F(1.05f, 1), 0.1f, true}, {dot, Vec2F(1.2f, 1), 0.1f, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(pointInTriangle(cases[i].p, cases[i].t, cases[i].tol), cases[i].inside) << "case " << i;
}

TEST(VutGeom, BarycentricWeights)
{
    Tri2F const tri{Vec2F(0, 0), Vec2F(4, 0), Vec2F(0, 4)};
    // On this triangle the second and third weights are x / 4 and y / 4, here 0.25 and 0.5; the
    // first is what remains up to 1.
    VY_LOCAL::expectNear(barycentric2(Vec2F(1, 2), tri), Vec3F(0.25f, 0.25f, 0.5f), 1e-6f);
    VY_LOCAL::expectNear(barycentric2(Vec2F(4, 0), tri), Vec3F(0, 1, 0), 1e-6f);
    // Zero area: measured along the longest edge.
    Tri2F const flat{Vec2F(0, 0), Vec2F(4, 0), Vec2F(2, 0)};
    // The point lies a quarter of the way from the first corner to the second, giving 0.75 and
    // 0.25. The third corner is not an end of the longest edge and gets 0.
    VY_LOCAL::expectNear(barycentric2(Vec2F(1, 0), flat), Vec3F(0.75f, 0.25f, 0), 1e-6f);
    // Here the longest edge joins the second and third corners. The first gets no weight although
    // it coincides with the point.
    Tri2F const flatBC{Vec2F(1, 0), Vec2F(0, 0), Vec2F(4, 0)};
    VY_LOCAL::expectNear(barycentric2(Vec2F(1, 0), flatBC), Vec3F(0, 0.75f, 0.25f), 1e-6f);
    Tri2F const same{Vec2F(3, 3), Vec2F(3, 3), Vec2F(3, 3)};
    // Without any edge to measure along, the whole weight goes to the first corner, wherever the
    // point is.
    EXPECT_EQ(barycentric2(Vec2F(7, 1), same), Vec3F(1, 0, 0));
}

TEST(VutGeom, NearestOnPolylineAndMatrixProduct)
{
    // A polyline of one vertex has no segment; the vertex itself is the answer, at 9 + 16 = 25.
    PolylineNearest n = nearestOnPolyline(Vec2F(3, 4), {Vec2F(0, 0)});
    EXPECT_EQ(n.point, Vec2F(0, 0));
    EXPECT_EQ(n.sqrDist, 25.0f);
    // The repeated first vertex makes a segment of zero length, which must not spoil the search.
    n = nearestOnPolyline(Vec2F(1, 1), {Vec2F(0, 0), Vec2F(0, 0), Vec2F(2, 0), Vec2F(2, 2)});
    EXPECT_EQ(n.point, Vec2F(1, 0)); // equally near (2, 1) later on: the first wins
    EXPECT_EQ(n.sqrDist, 1.0f);
    // Past the end of the segment the result stays at the end vertex and does not follow the line
    // on to x = 5.
    n = nearestOnPolyline(Vec2F(5, -1), {Vec2F(0, 0), Vec2F(2, 0)});
    EXPECT_EQ(n.point, Vec2F(2, 0));
    expectInternalError([] { nearestOnPolyline(Vec2F(0, 0), {}); }, "VutGeom");

    Mat44F a, b;
    for (size_t i = 0; i < 16; ++i) {
        // Neither matrix is symmetric, so swapped factors or swapped rows and columns would show
        // in the products.
        a[i] = float(i) * 0.5f - 3.0f;
        b[i] = float((i * 7) % 5) - 1.5f;
    }
    Mat44F const p = mul4x4(a, b);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            double s = 0;
            // The reference sum runs in double and is rounded to float once, at the comparison.
            for (size_t k = 0; k < 4; ++k)
                s += double(a.rc(i, k)) * b.rc(k, j);
            EXPECT_FLOAT_EQ(p.rc(i, j), float(s));
        }
    EXPECT_EQ(mul4x4(Mat44F::identity(), b), b);
}

TEST(VanSurfTopology, GridCellsClampAtTheBorders)
{
    // The argument is already in cell units. Clip 1 gives 64 and is held at 63, clip -1.5 gives
    // -16 and is held at 0.
    EXPECT_EQ(triGridCell((1.0f + 1.0f) * 32.0f), 63u);
    EXPECT_EQ(triGridCell((-1.5f + 1.0f) * 32.0f), 0u);
    EXPECT_EQ(triGridCell(0.25f * 64.0f), 16u);
    EXPECT_EQ(triGridCell(std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(VanSurfTopology, ClipPickTakesTheNearestAndTheEarlierOnTies)
{
    // Two triangles meeting along x = 0 in clip space (identity projection), each with
    // corners of its own: the point (0, 0.1) lies on both.
    VanSurface mesh;
    // The pick takes its vertices as a separate list, so the mesh needs only triangles here.
    mesh.tris = {Vec3UI(0, 1, 2), Vec3UI(3, 4, 5)};
    std::vector<Vec3F> V = {Vec3F(0, -1, 0.5f), Vec3F(-1, 0, 0.5f), Vec3F(0, 1, 0.5f),
                            Vec3F(0, -1, 0.4f), Vec3F(0, 1, 0.4f),  Vec3F(1, 0, 0.4f)};
    TriGrid const grid = VY_LOCAL::fullGrid(2);
    Mat44F const M = Mat44F::identity();
    // No triangle has index 99, so the check below can only pass if the pick writes its result.
    uint32_t tri = 99;
    ASSERT_TRUE(pickTriangleClip(mesh, V, grid, M, Vec2F(0.0f, 0.1f), tri));
    EXPECT_EQ(tri, 1u); // the nearer
    // Lifts the shared edge of the second triangle to the depth of the first; its third corner
    // stays at 0.4.
    V[3][2] = V[4][2] = 0.5f;
    ASSERT_TRUE(pickTriangleClip(mesh, V, grid, M, Vec2F(0.0f, 0.1f), tri));
    EXPECT_EQ(tri, 0u); // equal depth: the earlier
    // Away from the shared edge only the right-hand triangle contains the point. At (0.9, 0.9)
    // neither does, as both end at |x| + |y| = 1.
    ASSERT_TRUE(pickTriangleClip(mesh, V, grid, M, Vec2F(0.5f, 0.1f), tri));
    EXPECT_EQ(tri, 1u);
    EXPECT_FALSE(pickTriangleClip(mesh, V, grid, M, Vec2F(0.9f, 0.9f), tri));
    TriGrid empty(4096);
    EXPECT_FALSE(pickTriangleClip(mesh, V, empty, M, Vec2F(0.0f, 0.1f), tri));
    // Only the cell under the point is searched: (0.25, 0.25) in clip space is cell (40, 40).
    empty[40 + 64 * 40] = {1};
    ASSERT_TRUE(pickTriangleClip(mesh, V, empty, M, Vec2F(0.25f, 0.25f), tri));
    EXPECT_EQ(tri, 1u);
}

TEST(VanSurfTopology, SliverTrianglesEdgeOnNeverStopTheLookup)
{
    // Weights just past 1.01 are limited to it; weights that are not numbers give the
    // centroid.
    VY_LOCAL::expectNear(clampLookupWeights(Vec3F(-0.0105f, 1.0105f, 0.0f)), Vec3F(-0.0105f, 1.01f, 0), 0);
    VY_LOCAL::expectNear(clampLookupWeights(Vec3F(std::numeric_limits<float>::infinity(), 0, 0)),
                         Vec3F(1.0f / 3, 1.0f / 3, 1.0f / 3), 0);
    // A triangle seen almost exactly edge-on: its projected area is a rounding error.
    VanSurface mesh;
    mesh.tris = {Vec3UI(0, 1, 2)};
    // The three corners are almost in line: twice the projected area is only about 1e-7, so
    // dividing by it magnifies any rounding in the weights.
    std::vector<Vec3F> const V = {Vec3F(-0.5f, 0.0f, 0.3f), Vec3F(0.5f, 1e-7f, 0.3f), Vec3F(0.49999f, 0.0f, 0.3f)};
    TriGrid const grid = VY_LOCAL::fullGrid(1);
    Mat44F const M = Mat44F::identity();
    // The points run along the sliver and up to its corners. Hit or miss is left open, since
    // rounding may decide it; the lookup just must not throw.
    for (float x : {-0.4f, 0.0f, 0.3f, 0.49999f, 0.5f}) {
        uint32_t tri = 9;
        EXPECT_NO_THROW(pickTriangleClip(mesh, V, grid, M, Vec2F(x, 0.0f), tri)) << x;
    }
}

TEST(VanSurfTopology, UvPickFindsTheTriangleAndItsPoint)
{
    VanSurface mesh;
    ASSERT_TRUE(mesh.load(VY_LOCAL::writeTri(VY_LOCAL::twoTriangles(), "m.tri")));
    // Positions are interpolated from this list, not from the loaded vertices, which keeps the
    // expected numbers simple.
    std::vector<Vec3F> const V = {Vec3F(0, 0, 0), Vec3F(8, 0, 0), Vec3F(0, 8, 0), Vec3F(8, 8, 8)};
    TriGrid grid(4096);
    grid[16 + 64 * 16] = {1, 0}; // (0.25, 0.75), v from the bottom, looks in cell (16, 16)
    uint32_t tri = 9;
    Vec3F pos;
    // The lookup point (0.25, 0.25) from the top lies on the diagonal that both texture
    // triangles share: the first listed wins. Either way it is 0.25 v1 + 0.75 v2.
    ASSERT_TRUE(pickTriangleUv(mesh, V, grid, Vec2F(0.25f, 0.75f), tri, pos));
    EXPECT_EQ(tri, 1u);
    VY_LOCAL::expectNear(pos, Vec3F(2, 6, 0), 1e-5f);
    // With only triangle 0 listed, the same point is found there at the same position, so the
    // first answer came from the list's order.
    grid[16 + 64 * 16] = {0};
    ASSERT_TRUE(pickTriangleUv(mesh, V, grid, Vec2F(0.25f, 0.75f), tri, pos));
    EXPECT_EQ(tri, 0u);
    VY_LOCAL::expectNear(pos, Vec3F(2, 6, 0), 1e-5f);
    ASSERT_TRUE(pickTriangleUv(mesh, V, grid, Vec2F(0.2f, 0.75f), tri, pos) == false); // cell (12, 16) is empty
}

}
