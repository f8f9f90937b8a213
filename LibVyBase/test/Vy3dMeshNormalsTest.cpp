/*
 * Checks the facet and vertex normals that cVertNormals derives from surfaces and positions. Facet
 * normals follow the winding order, and vertex normals blend those of the adjoining facets by
 * corner angle, with a quad contributing through its two triangles. Where nothing usable
 * contributes, a vertex falls back to +z. Facet results are mostly compared exactly, blended ones
 * within a tolerance.
 */
#include "mesh/Vy3dMeshNormals.hpp"

#include "VyMeshTestUtil.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;
using VyTest::triSurf;

namespace {
namespace VY_LOCAL {

void expectNearNormal(Vec3F const & actual, Vec3F const & expected)
{
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-6f) << "component " << k;
}

Surf quadSurf(Vec4UI quad)
{
    Surf s;
    s.quads.vertInds.push_back(quad);
    return s;
}

TEST(Vy3dMeshNormals, triangleFacingUp)
{
    std::vector<Vec3F> const verts{Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0), Vec3F(5, 5, 5)};
    MeshNormals const n = cVertNormals({triSurf({Vec3UI(0, 1, 2)})}, verts);
    ASSERT_EQ(n.surfs.size(), 1u);
    EXPECT_EQ(n.surfs[0].tris, std::vector<Vec3F>{Vec3F(0, 0, 1)});
    for (uint32_t v = 0; v < 3; ++v)
        expectNearNormal(n.vertNormals[v], Vec3F(0, 0, 1));
    EXPECT_EQ(n.vertNormals[3], Vec3F(0, 0, 1)); // used by no facet
}

TEST(Vy3dMeshNormals, newellNormalOfQuad)
{
    std::vector<Vec3F> const verts{Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(1, 1, 0), Vec3F(0, 1, 0)};
    EXPECT_EQ(cVertNormals({quadSurf(Vec4UI(0, 1, 2, 3))}, verts).surfs[0].quads, std::vector<Vec3F>{Vec3F(0, 0, 1)});
    MeshNormals const reversed = cVertNormals({quadSurf(Vec4UI(3, 2, 1, 0))}, verts);
    EXPECT_EQ(reversed.surfs[0].quads, std::vector<Vec3F>{Vec3F(0, 0, -1)});
    expectNearNormal(reversed.vertNormals[1], Vec3F(0, 0, -1)); // through the quad's two triangles
    // A non-planar quad: Newell's normal is the mean plane's, here tilted evenly about x and y.
    std::vector<Vec3F> const bent{Vec3F(0, 0, 0), Vec3F(1, 0, 1), Vec3F(1, 1, 0), Vec3F(0, 1, 1)};
    // For a quad, Newell's sum equals the cross product of the diagonals: (1, 1, 0) x (-1, 1, 0) =
    // (0, 0, 2), which normalises to +z.
    Vec3F const n = cVertNormals({quadSurf(Vec4UI(0, 1, 2, 3))}, bent).surfs[0].quads[0];
    expectNearNormal(n, Vec3F(0, 0, 1));
}

TEST(Vy3dMeshNormals, vertexNormalIsAngleWeighted)
{
    // Vertex 0 is a 90 degree corner of a triangle facing +z and a 45 degree corner of one
    // facing +x.
    std::vector<Vec3F> const verts{Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0), Vec3F(0, 1, 1)};
    MeshNormals const n = cVertNormals({triSurf({Vec3UI(0, 1, 2), Vec3UI(0, 2, 3)})}, verts);
    expectNearNormal(n.surfs[0].tris[1], Vec3F(1, 0, 0));
    // Weights of 90 degrees on +z and 45 on +x give (1, 0, 2) before scaling by its length, the
    // root of 5. Both triangles have area 0.5, so weighting by area would give equal x and z
    // instead.
    expectNearNormal(n.vertNormals[0], Vec3F(1, 0, 2) / std::sqrt(5.0f));
}

TEST(Vy3dMeshNormals, degenerateFacets)
{
    // The first four vertices lie on one line, so the quad and the second triangle have no area;
    // the first triangle repeats a vertex.
    std::vector<Vec3F> const verts{Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(2, 0, 0), Vec3F(3, 0, 0), Vec3F(0, 1, 0)};
    Surf s = triSurf({Vec3UI(0, 0, 4), Vec3UI(0, 1, 2)});
    s.quads.vertInds.emplace_back(0, 1, 2, 3);
    MeshNormals const n = cVertNormals({s}, verts);
    EXPECT_EQ(n.surfs[0].tris, (std::vector<Vec3F>{Vec3F(0, 0, 1), Vec3F(0, 0, 1)}));
    // Degenerate quads report a zero normal where degenerate triangles report +z, so code reading
    // quad normals cannot assume unit length.
    EXPECT_EQ(n.surfs[0].quads, std::vector<Vec3F>{Vec3F(0, 0, 0)});
    for (Vec3F const & vn : n.vertNormals)
        EXPECT_EQ(vn, Vec3F(0, 0, 1));
}

TEST(Vy3dMeshNormals, noSurfacesAndBadIndices)
{
    MeshNormals const n = cVertNormals({}, std::vector<Vec3F>(3, Vec3F(1, 2, 3)));
    EXPECT_TRUE(n.surfs.empty());
    // The vertex list still sets the result's size when there are no surfaces.
    EXPECT_EQ(n.vertNormals, std::vector<Vec3F>(3, Vec3F(0, 0, 1)));
    // Index 3 is one past three vertices. Triangles and quads are tested separately, so each
    // kind's range check is covered.
    EXPECT_EQ(VyTest::thrownMessage([] { cVertNormals({triSurf({Vec3UI(0, 1, 3)})}, std::vector<Vec3F>(3)); }),
              VyTest::internalError);
    EXPECT_EQ(VyTest::thrownMessage([] { cVertNormals({quadSurf(Vec4UI(0, 1, 2, 3))}, std::vector<Vec3F>(3)); }),
              VyTest::internalError);
}

}
}
