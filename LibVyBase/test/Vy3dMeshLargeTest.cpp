// A mesh of a million triangles through topology, normals and splitting: each runs in
// linear time, so the whole test stays within seconds even under the sanitizers.
#include "mesh/Vy3dMesh.hpp"
#include "mesh/Vy3dMeshNormals.hpp"
#include "mesh/Vy3dSurfaceSplit.hpp"
#include "mesh/VyTopology.hpp"

#include "VyMeshTestUtil.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

constexpr uint32_t cells = 708; // 2 x 708 x 708 = 1,002,528 triangles

// The grid is built once per suite and held in static pointers, so the tests share one copy. They
// must only read it or copy from it, because a change would leak into whichever test runs next.
class Vy3dMeshLarge : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_verts = new std::vector<Vec3F>;
        s_tris = new std::vector<Vec3UI>;
        VyTest::appendGrid(cells, Vec3F(), *s_verts, *s_tris);
    }
    static void TearDownTestSuite()
    {
        delete s_verts;
        delete s_tris;
    }
    static std::vector<Vec3F> * s_verts;
    static std::vector<Vec3UI> * s_tris;
};

std::vector<Vec3F> * Vy3dMeshLarge::s_verts = nullptr;
std::vector<Vec3UI> * Vy3dMeshLarge::s_tris = nullptr;

TEST_F(Vy3dMeshLarge, topology)
{
    ASSERT_GE(s_tris->size(), 1000000u);
    SurfTopo const topo(static_cast<uint32_t>(s_verts->size()), *s_tris);
    EXPECT_EQ(topo.tris.size(), s_tris->size());
    // Four sides of 708 edges make 2832 outline edges; the other two counters must stay zero. The
    // same 2832 edges must then come back as one closed loop.
    EXPECT_EQ(topo.edgeStats(), (SurfTopo::EdgeStats{4 * cells, 0, 0}));
    std::vector<SurfTopo::Boundary> const loops = topo.boundaries();
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 4 * cells);
    EXPECT_EQ(topo.numUnusedVerts(), 0u);
    std::vector<bool> visited(s_verts->size(), false);
    MeshNormals normals;
    normals.surfs.resize(1);
    // Facet normals are filled in by hand, all equal, so this test does not depend on
    // cVertNormals.
    normals.surfs[0].tris.assign(s_tris->size(), Vec3F(0, 0, 1));
    EXPECT_TRUE(topo.walkEdges(normals, visited, 0).empty()); // flat: nothing sharp
}

TEST_F(Vy3dMeshLarge, normals)
{
    MeshNormals const n = cVertNormals({VyTest::triSurf(*s_tris)}, *s_verts);
    ASSERT_EQ(n.vertNormals.size(), s_verts->size());
    for (size_t v = 0; v < n.vertNormals.size(); v += 997)
        ASSERT_NEAR(n.vertNormals[v][2], 1.0f, 1e-6f) << v;
    EXPECT_EQ(n.surfs[0].tris.back(), Vec3F(0, 0, 1));
}

TEST_F(Vy3dMeshLarge, splitOnePiece)
{
    Surf s = VyTest::triSurf(*s_tris);
    // The point sits on the last triangle, so it compares equal afterwards only if the single
    // piece keeps the facet order and numbering.
    s.surfPoints = {{static_cast<uint32_t>(s_tris->size() - 1), Vec3F(1, 0, 0), "last"}};
    std::vector<Surf> const pieces = s.splitConnected();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].tris, s.tris);
    EXPECT_EQ(pieces[0].surfPoints, s.surfPoints);
}

TEST_F(Vy3dMeshLarge, splitThousandPieces)
{
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
    // Forty grids per row, 30 apart: p = 41 starts at (30, 30). splitConnected receives no
    // positions, so it must find the pieces from the indices alone.
    for (uint32_t p = 0; p < 1000; ++p)
        VyTest::appendGrid(22, Vec3F(float(p % 40) * 30, float(p / 40) * 30, 0), verts, tris);
    Surf s = VyTest::triSurf(tris);
    std::vector<Surf> const pieces = s.splitConnected();
    ASSERT_EQ(pieces.size(), 1000u);
    for (Surf const & piece : pieces)
        EXPECT_EQ(piece.numTris(), 2u * 22 * 22);
    // Pieces follow input order and keep their indices into the full vertex list, so the last
    // triangle comes back unchanged.
    EXPECT_EQ(pieces[999].tris.vertInds.back(), tris.back());
}

TEST_F(Vy3dMeshLarge, splitUvTiles)
{
    // UVs follow the grid over 2 x 2 tiles; facets across a tile seam reach
    // just past the tile's edge.
    std::vector<Vec2F> uvs;
    // Position 354 maps to 0.999 and 355 to about 1.002, so a facet between them straddles the
    // seam.
    for (Vec3F const & p : *s_verts)
        uvs.emplace_back(p[0] / (cells / 2.0f) * 0.999f, p[1] / (cells / 2.0f) * 0.999f);
    Surf s = VyTest::triSurf(*s_tris);
    s.tris.uvInds = *s_tris;
    VyTest::LogCapture log;
    std::vector<Surf> const tiles = splitUvDomains(s, uvs);
    ASSERT_EQ(tiles.size(), 4u);
    size_t total = 0;
    for (Surf const & t : tiles) {
        total += t.numTris();
        // The UVs reached about 1.998 before the call, so this holds only if splitUvDomains moved
        // them in place. One grid step is about 0.003, well inside the 0.01 margin for seam
        // facets.
        for (Vec3UI const & inds : t.tris.uvInds)
            for (uint32_t i : inds.m)
                ASSERT_TRUE(uvs[i][0] > -0.01f && uvs[i][0] < 1.01f && uvs[i][1] > -0.01f && uvs[i][1] < 1.01f);
    }
    EXPECT_EQ(total, s_tris->size());
}

}
}
