/*
 * Builds SurfTopo objects from small triangle lists whose edges, boundaries and neighbours can be
 * worked out by hand, then compares the queries with those results. A vertex count of 0 lets the
 * constructor derive the count from the largest index, while any other count must cover that
 * index. Later tests combine the topology with marked vertices of a mesh to bound a flood fill,
 * and with normals to follow sharp edges. The edge walk also writes to a visited list owned by the
 * caller, which carries over from one call to the next.
 */
#include "mesh/VyTopology.hpp"

#include "VyMeshTestUtil.hpp"
#include "mesh/Vy3dMesh.hpp"
#include "mesh/Vy3dMeshNormals.hpp"

#include <gtest/gtest.h>

using namespace Vy;
using VyTest::LogCapture;

namespace {
namespace VY_LOCAL {

TEST(VyTopology, singleTriangle)
{
    SurfTopo const topo(0, {Vec3UI(0, 1, 2)});
    ASSERT_EQ(topo.edges.size(), 3u);
    // Edges are stored with the lower vertex first and here come out sorted by vertex pair, so the
    // indices expected below follow from (0,1), (0,2), (1,2).
    EXPECT_EQ(topo.edges[0].vertInds, Vec2UI(0, 1));
    EXPECT_EQ(topo.edges[1].vertInds, Vec2UI(0, 2));
    EXPECT_EQ(topo.edges[2].vertInds, Vec2UI(1, 2));
    EXPECT_EQ(topo.tris[0].edgeInds, Vec3UI(0, 2, 1)); // slot 2 (corner 2 to 0) is edge 1 (0,2)
    EXPECT_EQ(topo.edgeStats(), (SurfTopo::EdgeStats{3, 0, 0}));
    std::vector<SurfTopo::Boundary> const loops = topo.boundaries();
    // Each boundary entry pairs an edge index with the vertex reached along it: {2, 2} is edge 2,
    // (1,2), walked from 1 to 2.
    ASSERT_EQ(loops.size(), 1u);
    // Runs 0 -> 1 -> 2 -> 0 in the triangle's winding.
    EXPECT_EQ(loops[0], (SurfTopo::Boundary{{0, 1}, {2, 2}, {1, 0}}));
    EXPECT_EQ(topo.boundaryContaining(0), loops[0]);
    EXPECT_EQ(topo.boundaryContaining(2).front(), (SurfTopo::BoundEdge{1, 0})); // starts at its first boundary edge
    EXPECT_EQ(std::vector<uint32_t>(topo.verts[1].edgeInds.begin(), topo.verts[1].edgeInds.end()),
              (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(std::vector<uint32_t>(topo.verts[2].triInds.begin(), topo.verts[2].triInds.end()),
              std::vector<uint32_t>{0});
}

TEST(VyTopology, copiesShareTheirIndexLists)
{
    SurfTopo copy(0, {});
    {
        SurfTopo const original(0, {Vec3UI(0, 1, 2), Vec3UI(2, 1, 3)});
        // The original is destroyed at the end of this block, so the reads below pass only if the
        // copy keeps the index lists alive.
        copy = original;
    }
    ASSERT_EQ(copy.edges.size(), 5u);
    EXPECT_EQ(copy.edges[2].vertInds, Vec2UI(1, 2));
    EXPECT_EQ(std::vector<uint32_t>(copy.edges[2].triInds.begin(), copy.edges[2].triInds.end()),
              (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(copy.verts[3].edgeInds.size(), 2u);
    EXPECT_EQ(copy.edgeStats(), (SurfTopo::EdgeStats{4, 0, 0}));
}

TEST(VyTopology, emptyListHasOneUnusedVertex)
{
    SurfTopo const topo(0, {});
    EXPECT_EQ(topo.verts.size(), 1u);
    EXPECT_TRUE(topo.edges.empty());
    // With no triangles the largest index counts as 0, which still makes one vertex. Index 0 is
    // therefore valid in the boundary query, which returns an empty loop.
    EXPECT_EQ(topo.numUnusedVerts(), 1u);
    EXPECT_TRUE(topo.boundaryContaining(0).empty());
}

TEST(VyTopology, duplicateAndNullTrianglesAreDroppedWithWarnings)
{
    LogCapture log;
    // (0,0,1) is null because it repeats a vertex. (2,1,0) and (1,2,0) both duplicate (0,1,2),
    // since neither winding nor starting corner matters, and the first one given is kept.
    SurfTopo const topo(0, {Vec3UI(0, 0, 1), Vec3UI(0, 1, 2), Vec3UI(2, 1, 0), Vec3UI(1, 2, 0), Vec3UI(3, 2, 1)});
    ASSERT_EQ(topo.tris.size(), 2u);
    EXPECT_EQ(topo.tris[0].vertInds, Vec3UI(0, 1, 2));
    EXPECT_EQ(topo.tris[1].vertInds, Vec3UI(3, 2, 1));
    EXPECT_EQ(log.text(), "\nWARNING Ignored 2 duplicate tris\nWARNING Ignored 1 null tris.");
}

TEST(VyTopology, vertexCountBelowLargestIndexFails)
{
    EXPECT_EQ(VyTest::thrownMessage([] { SurfTopo(3, {Vec3UI(0, 1, 3)}); }),
              "SurfTopo called with vertex count smaller than max index reference");
    // Indices 0 to 4 exist and the triangle uses 0, 1 and 3, leaving 2 and 4 unused.
    EXPECT_EQ(SurfTopo(5, {Vec3UI(0, 1, 3)}).numUnusedVerts(), 2u);
}

TEST(VyTopology, edgeStatistics)
{
    struct Case
    {
        std::vector<Vec3UI> tris;
        SurfTopo::EdgeStats stats;
    };
    // The numbers count edges with one triangle, edges with more than two, and edges whose two
    // triangles run the same way. In the second case both triangles go from 1 to 2. In the third,
    // edge (0,1) has three triangles and the other six edges have one each.
    Case const cases[] = {
        {{Vec3UI(0, 1, 2), Vec3UI(2, 1, 3)}, {4, 0, 0}},                  // consistent winding
        {{Vec3UI(0, 1, 2), Vec3UI(1, 2, 3)}, {4, 0, 1}},                  // shared edge reversed
        {{Vec3UI(0, 1, 2), Vec3UI(1, 0, 3), Vec3UI(0, 1, 4)}, {6, 1, 0}}, // three on one edge
    };
    for (Case const & c : cases)
        EXPECT_EQ(SurfTopo(0, c.tris).edgeStats(), c.stats);
}

TEST(VyTopology, closedTetrahedronHasNoBoundary)
{
    // Each of the six edges is used by two triangles in opposite directions, so all three counts
    // are zero.
    SurfTopo const topo(0, {Vec3UI(0, 2, 1), Vec3UI(0, 1, 3), Vec3UI(1, 2, 3), Vec3UI(0, 3, 2)});
    EXPECT_EQ(topo.edgeStats(), (SurfTopo::EdgeStats{0, 0, 0}));
    EXPECT_TRUE(topo.boundaries().empty());
}

TEST(VyTopology, gridBoundaryIsOneLoopAroundTheRim)
{
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
    VyTest::appendGrid(4, Vec3F(), verts, tris);
    SurfTopo const topo(static_cast<uint32_t>(verts.size()), tris);
    std::vector<SurfTopo::Boundary> const loops = topo.boundaries();
    ASSERT_EQ(loops.size(), 1u);
    // Four cells along each side give 5 x 5 vertices and 4 x 4 = 16 rim edges.
    EXPECT_EQ(loops[0].size(), 16u);
    EXPECT_EQ(topo.boundaryContaining(12), std::vector<SurfTopo::BoundEdge>{}); // an inner vertex
}

TEST(VyTopology, floodFillStopsAtMarkedRing)
{
    // 4 x 4 grid: vertex 12 (2,2) is ringed by its eight neighbours.
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
    VyTest::appendGrid(4, Vec3F(), verts, tris);
    Mesh mesh(verts, VyTest::triSurf(tris));
    for (uint32_t v : {6u, 7u, 8u, 11u, 13u, 16u, 17u, 18u})
        mesh.markedVerts.push_back({v, ""});
    SurfTopo const topo(0, tris);
    // The fill includes the marked vertices it reaches but does not go past them.
    EXPECT_EQ(topo.floodVerts(mesh, 12), (std::set<uint32_t>{6, 7, 8, 11, 12, 13, 16, 17, 18}));
    // From a marked start it spreads only along marked vertices, so the enclosed vertex 12 stays
    // out.
    EXPECT_EQ(topo.floodVerts(mesh, 7), (std::set<uint32_t>{6, 7, 8, 11, 13, 16, 17, 18})); // marked start
    EXPECT_EQ(topo.floodVerts(mesh, 0).size(), verts.size() - 1); // everything outside, not the centre
}

TEST(VyTopology, sharpEdgesOnlyBeyondSixtyDegrees)
{
    // Two triangles on the edge (0,1): coplanar with vertex 3 at (0.5,-1,0), folded 90 degrees
    // with it at (0.5,0,1).
    for (bool folded : {false, true}) {
        std::vector<Vec3F> const verts{Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0.5f, 1, 0),
                                       folded ? Vec3F(0.5f, 0, 1) : Vec3F(0.5f, -1, 0)};
        std::vector<Vec3UI> const tris{Vec3UI(0, 1, 2), Vec3UI(1, 0, 3)};
        MeshNormals const normals = cVertNormals({VyTest::triSurf(tris)}, verts);
        SurfTopo const topo(4, tris);
        // One flag per vertex; walkEdges sets them as it enters vertices.
        std::vector<bool> visited(4, false);
        std::set<uint32_t> const chain = topo.walkEdges(normals, visited, 0);
        // Vertices 2 and 3 are absent even when folded: their edges to vertex 0 have a single
        // triangle, and such edges do not count as sharp.
        EXPECT_EQ(chain, (folded ? std::set<uint32_t>{0, 1} : std::set<uint32_t>{}));
        // The start is marked even when no sharp edge leaves it, whereas vertex 1 is marked only
        // if the walk gets there.
        EXPECT_TRUE(visited[0]);
        EXPECT_EQ(visited[1], folded);
        std::vector<bool> again = visited;
        EXPECT_TRUE(topo.walkEdges(normals, again, 0).empty()); // an entered vertex is not entered again
    }
}

// A floor and a wall meeting at a right angle along a long crease: one sharp chain through
// every crease vertex, long enough to overflow a recursive walk.
TEST(VyTopology, longSharpChainIsWalkedWithoutRecursion)
{
    uint32_t const n = 60000; // crease length in vertices
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
    // The floor is the plane z = 0 for y <= 0, the wall the plane y = 0 for z >= 0.
    for (uint32_t i = 0; i < n; ++i) {
        verts.emplace_back(float(i), -1.0f, 0.0f); // floor row: 3i
        verts.emplace_back(float(i), 0.0f, 0.0f);  // crease:    3i + 1
        verts.emplace_back(float(i), 0.0f, 1.0f);  // wall row:  3i + 2
    }
    // Each step joins column i to column i + 1, so the last column starts none. For i = 1 the
    // vertices are f0 = 3, c0 = 4, w0 = 5, f1 = 6, c1 = 7, w1 = 8.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        uint32_t const f0 = 3 * i, c0 = f0 + 1, w0 = f0 + 2, f1 = f0 + 3, c1 = f0 + 4, w1 = f0 + 5;
        tris.emplace_back(f0, f1, c1);
        // The floor runs the crease from c1 to c0 and the wall from c0 to c1, which keeps the
        // winding consistent. The normals are then +z and -y, 90 degrees apart.
        tris.emplace_back(c1, c0, f0);
        tris.emplace_back(c0, c1, w1);
        tris.emplace_back(w1, w0, c0);
    }
    MeshNormals const normals = cVertNormals({VyTest::triSurf(tris)}, verts);
    SurfTopo const topo(static_cast<uint32_t>(verts.size()), tris);
    std::vector<bool> visited(verts.size(), false);
    std::set<uint32_t> const chain = topo.walkEdges(normals, visited, 1);
    // Exactly n vertices means that the walk covered the crease and did not stray along the flat
    // diagonals or the outer rows.
    EXPECT_EQ(chain.size(), n);
    EXPECT_TRUE(chain.count(3 * (n - 1) + 1));
    EXPECT_FALSE(visited[0]);
}

TEST(VyTopology, queryIndexChecks)
{
    SurfTopo const topo(0, {Vec3UI(0, 1, 2)});
    EXPECT_EQ(VyTest::thrownMessage([&] { SurfTopo::edgeVertInds(topo.tris[0], 3); }), VyTest::internalError);
    // Vertex 2 is a valid index but not an end of edge 0, which is (0,1).
    EXPECT_EQ(VyTest::thrownMessage([&] { SurfTopo::otherVert(topo.edges[0], 2); }), VyTest::internalError);
    EXPECT_EQ(VyTest::thrownMessage([&] { topo.boundaryContaining(3); }), VyTest::internalError);
    // The pair follows the triangle's winding, so slot 2 gives (2,0) although the stored edge is
    // (0,2).
    EXPECT_EQ(SurfTopo::edgeVertInds(topo.tris[0], 2), Vec2UI(2, 0));
}

}
}
