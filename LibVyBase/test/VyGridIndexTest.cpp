#include "math/VyGridIndex.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

Vec2F const absent(GridTriangles::absentCoord, GridTriangles::absentCoord);

std::vector<Vec2F> const unitTriVerts = {{0, 0}, {1, 0}, {0, 1}};
std::vector<Vec3UI> const unitTri = {{0, 1, 2}};

}
}

TEST(VyGridIndex, PlainConstructorSpreadsOneEntryPerCell)
{
    // 200 entries over 20 x 10: s = 1, so 20 x 10 cells mapping [5, 25) x [-3, 7).
    GridIndex<int> const grid(5, -3, 20, 10, 200);
    EXPECT_EQ(grid.dims, Vec2UI(20, 10));
    EXPECT_EQ(grid.cells.size(), 200u);
    EXPECT_EQ(grid.clientToGrid * Vec2F(5, -3), Vec2F(0, 0));
    EXPECT_EQ(grid.clientToGrid * Vec2F(25, 7), Vec2F(20, 10));
    // A long thin rectangle still gets at least one cell across.
    GridIndex<int> const thin(0, 0, 100, 0.01f, 4);
    EXPECT_EQ(thin.dims, Vec2UI(200, 1));
    EXPECT_EQ(thin.cellAt(Vec2F(99.9f, 0.005f)), &thin.cell(199, 0));
    EXPECT_EQ(thin.cellAt(Vec2F(100, 0.005f)), nullptr);
}

TEST(VyGridIndex, PlainConstructorChecks)
{
    EXPECT_INTERNAL_CHECK_IN(GridIndex<int>(0, 0, 1, 1, 0), "VyGridIndex.hpp");
    EXPECT_INTERNAL_CHECK_IN(GridIndex<int>(0, 0, 0, 1, 10), "VyGridIndex.hpp");
    EXPECT_INTERNAL_CHECK_IN(GridIndex<int>(0, 0, -1, 1, 10), "VyGridIndex.hpp");
}

TEST(VyGridIndex, SingleTriangleWorkedValues)
{
    GridTriangles const grid = gridIndexBuild(VY_LOCAL::unitTriVerts, VY_LOCAL::unitTri, 1.0f);
    // Three present vertices over a unit square: s = sqrt(3), 2 x 2 cells.
    EXPECT_EQ(grid.dims, Vec2UI(2, 2));
    for (size_t c = 0; c < grid.numCells(); ++c)
        EXPECT_EQ(grid.cellList(c), std::vector<uint32_t>{0});
    std::vector<float> const ones(3, 1.0f);
    std::optional<GridTriHit> const hit = gridIndexQuery(grid, Vec2F(0.25f, 0.25f), ones);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (GridTriHit{0, Vec3UI(0, 1, 2), Vec3F(0.5f, 0.25f, 0.25f)}));
    EXPECT_FALSE(gridIndexQuery(grid, Vec2F(0.9f, 0.9f), ones));
    // Points on the maximum bound lie in cell dims and are outside; so are points below.
    EXPECT_FALSE(gridIndexQuery(grid, Vec2F(1.0f, 0.0f), ones));
    EXPECT_FALSE(gridIndexQuery(grid, Vec2F(-0.01f, 0.1f), ones));
    EXPECT_FALSE(gridIndexQuery(grid, Vec2F(std::nanf(""), 0.1f), ones));
    EXPECT_FALSE(gridIndexQuery(grid, Vec2F(1e30f, 0.1f), ones));
    // The corner itself is inside the closed triangle.
    ASSERT_TRUE(gridIndexQuery(grid, Vec2F(0, 0), ones));
    EXPECT_EQ(gridIndexQuery(grid, Vec2F(0, 0), ones)->weights, Vec3F(1, 0, 0));
}

TEST(VyGridIndex, FrontMostTriangleWins)
{
    // Two copies of one triangle (as different vertices) overlapping everywhere.
    std::vector<Vec2F> const verts = {{0, 0}, {4, 0}, {0, 4}, {0, 0}, {4, 0}, {0, 4}};
    std::vector<Vec3UI> const tris = {{0, 1, 2}, {3, 4, 5}};
    GridTriangles const grid = gridIndexBuild(verts, tris, 1.0f);
    Vec2F const p(1, 1);
    struct Case
    {
        float first, second;
        uint32_t expected;
    };
    Case const cases[] = {
        {0.5f, 0.25f, 0}, // nearer first
        {0.25f, 0.5f, 1}, // nearer second
        {0.5f, 0.5f, 0},  // equal: listed first
    };
    for (Case const & c : cases) {
        std::vector<float> const values = {c.first, c.first, c.first, c.second, c.second, c.second};
        std::optional<GridTriHit> const hit = gridIndexQuery(grid, p, values);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->triIdx, c.expected);
        EXPECT_EQ(hit->vertInds, tris[c.expected]);
    }
    // No positive value: nothing is in front.
    EXPECT_FALSE(gridIndexQuery(grid, p, std::vector<float>(6, 0.0f)));
    EXPECT_FALSE(gridIndexQuery(grid, p, std::vector<float>(6, -1.0f)));
}

TEST(VyGridIndex, AbsentVerticesAreLeftOut)
{
    // Triangle 1 uses the absent vertex 3; the bounds stay those of the unit triangle.
    std::vector<Vec2F> const verts = {{0, 0}, {1, 0}, {0, 1}, VY_LOCAL::absent};
    std::vector<Vec3UI> const tris = {{0, 1, 2}, {0, 1, 3}};
    GridTriangles const grid = gridIndexBuild(verts, tris, 1.0f);
    EXPECT_EQ(grid.dims, Vec2UI(2, 2));
    EXPECT_EQ(grid.clientToGrid * Vec2F(1, 1), Vec2F(2, 2));
    for (size_t c = 0; c < grid.numCells(); ++c)
        EXPECT_EQ(grid.cellList(c), std::vector<uint32_t>{0});
    std::vector<float> const values(4, 1.0f);
    EXPECT_EQ(gridIndexQuery(grid, Vec2F(0.1f, 0.1f), values)->triIdx, 0u);
    EXPECT_FALSE(gridIndexQuery(grid, Vec2F(0.6f, 0.6f), values));
}

TEST(VyGridIndex, DegenerateTrianglesAreNeverHit)
{
    std::vector<Vec2F> const verts = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0}};
    std::vector<Vec3UI> const tris = {{0, 3, 1}, {0, 1, 2}};
    GridTriangles const grid = gridIndexBuild(verts, tris, 1.0f);
    std::vector<float> const values = {1.0f, 1.0f, 1.0f, 9.0f};
    // On the collinear triangle's line, only the proper triangle answers.
    EXPECT_EQ(gridIndexQuery(grid, Vec2F(0.5f, 0), values)->triIdx, 1u);
}

TEST(VyGridIndex, BuildChecks)
{
    EXPECT_INTERNAL_CHECK_IN(gridIndexBuild(VY_LOCAL::unitTriVerts, {}, 1.0f), "VyGridIndex.cpp");
    // All vertices share one x: no area.
    EXPECT_INTERNAL_CHECK_IN(gridIndexBuild({{2, 0}, {2, 1}, {2, 5}}, VY_LOCAL::unitTri, 1.0f), "VyGridIndex.cpp");
    // Only absent vertices: no bounds at all.
    EXPECT_INTERNAL_CHECK_IN(
        gridIndexBuild({VY_LOCAL::absent, VY_LOCAL::absent, VY_LOCAL::absent}, VY_LOCAL::unitTri, 1.0f),
        "VyGridIndex.cpp");
    EXPECT_INTERNAL_CHECK_IN(gridIndexBuild(VY_LOCAL::unitTriVerts, {{0, 1, 3}}, 1.0f), "VyGridIndex.cpp");
    GridTriangles const grid = gridIndexBuild(VY_LOCAL::unitTriVerts, VY_LOCAL::unitTri, 1.0f);
    EXPECT_INTERNAL_CHECK_IN(gridIndexQuery(grid, Vec2F(0.1f, 0.1f), {1.0f}), "VyGridIndex.cpp");
}

// Every cell a triangle's box touches lists it, and a query returns exactly what a search
// over all triangles for the front-most containing one returns.
TEST(VyGridIndex, QueriesMatchSearchOverAllTriangles)
{
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<float> coord(-5.0f, 5.0f), step(-0.6f, 0.6f), value(0.1f, 2.0f);
    std::vector<Vec2F> verts;
    std::vector<Vec3UI> tris;
    for (uint32_t t = 0; t < 400; ++t) {
        Vec2F const c(coord(rng), coord(rng));
        for (int k = 0; k < 3; ++k)
            verts.push_back(c + Vec2F(step(rng), step(rng)));
        tris.push_back(Vec3UI(3 * t, 3 * t + 1, 3 * t + 2));
    }
    std::vector<float> values(verts.size());
    for (float & v : values)
        v = value(rng);
    GridTriangles const grid = gridIndexBuild(verts, tris, 1.0f);
    for (size_t c = 0; c < grid.numCells(); ++c) {
        auto const [first, last] = grid.cell(c);
        EXPECT_TRUE(std::is_sorted(first, last));
    }
    GridTriangles const single = [&] {
        // The same triangles in one cell: the query then tries every triangle.
        GridTriangles g = grid;
        g.dims = Vec2UI(1, 1);
        g.clientToGrid.axes[0] = AffineEw1F{1.0f / 20.0f, 0.5f};
        g.clientToGrid.axes[1] = AffineEw1F{1.0f / 20.0f, 0.5f};
        g.cellStarts = {0, uint32_t(tris.size())};
        g.cellTris.resize(tris.size());
        for (uint32_t t = 0; t < tris.size(); ++t)
            g.cellTris[t] = t;
        return g;
    }();
    std::uniform_real_distribution<float> query(-5.5f, 5.5f);
    size_t hits = 0;
    for (int q = 0; q < 5000; ++q) {
        Vec2F const p(query(rng), query(rng));
        std::optional<GridTriHit> const got = gridIndexQuery(grid, p, values), want = gridIndexQuery(single, p, values);
        ASSERT_EQ(got.has_value(), want.has_value()) << p;
        if (got) {
            EXPECT_EQ(*got, *want);
            ++hits;
        }
    }
    EXPECT_GT(hits, 1000u);
}
