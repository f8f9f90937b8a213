/*
 * Checks triangle weights, planes, line crossings and point containment against values worked out
 * by hand. Results from whole-number input are compared exactly, fractional ones through
 * expectNearGeom. Degenerate triangles must give an empty or zero result.
 */
#include "math/VyGeometry.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

void expectNearGeom(Vec3D const & got, Vec3D const & expected)
{
    // A NaN also fails here, because it is never less than the limit.
    EXPECT_LT((got - expected).len(), 1e-12) << got << " vs " << expected;
}

}
}

TEST(VyGeometry, Barycentric2D)
{
    Vec2D const v0(0, 0), v1(4, 0), v2(0, 2);
    VY_LOCAL::expectNearGeom(*barycentric2D(v1, v0, v1, v2), Vec3D(0, 1, 0));
    // The centroid, ((0 + 4 + 0) / 3, (0 + 0 + 2) / 3), weighs all corners equally.
    VY_LOCAL::expectNearGeom(*barycentric2D(Vec2D(4.0 / 3, 2.0 / 3), v0, v1, v2), Vec3D(1.0 / 3, 1.0 / 3, 1.0 / 3));
    // The same weights whatever the winding.
    VY_LOCAL::expectNearGeom(*barycentric2D(Vec2D(1, 1), v0, v2, v1), Vec3D(0.25, 0.5, 0.25));
    // A point outside still gets weights, here -2.75, 1.25 and 2.5; only the negative one tells.
    std::optional<Vec3D> const outside = barycentric2D(Vec2D(5, 5), v0, v1, v2);
    ASSERT_TRUE(outside);
    EXPECT_LT(std::min({(*outside)[0], (*outside)[1], (*outside)[2]}), 0.0);
    // Corners on one line span no area, so there is no answer.
    EXPECT_FALSE(barycentric2D(Vec2D(1, 1), Vec2D(0, 0), Vec2D(1, 1), Vec2D(2, 2)));
}

TEST(VyGeometry, PlaneFromTri)
{
    EXPECT_EQ(planeFromTri(Vec3D(0, 0, 0), Vec3D(1, 0, 0), Vec3D(0, 1, 0)), Vec4D(0, 0, 1, 0));
    // The normal has unit length although the edges' cross product is (0, 0, -9), and the last
    // entry solves -1 * 2 + d = 0.
    EXPECT_EQ(planeFromTri(Vec3D(0, 0, 2), Vec3D(0, 3, 2), Vec3D(3, 0, 2)), Vec4D(0, 0, -1, 2));
    Vec3D const p(1, 2, 3);
    EXPECT_EQ(planeFromTri(p, p, p), Vec4D(0, 0, 0, 0));
}

TEST(VyGeometry, IntersectRayTri)
{
    Vec3D const v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    Vec3D const up(0, 0, 1);
    // The line is followed both ways: the crossing lies behind P.
    VY_LOCAL::expectNearGeom(*intersectRayTri(Vec3D(0.25, 0.25, 5), up, v0, v1, v2), Vec3D(0.25, 0.25, 0));
    // The direction's length does not matter.
    VY_LOCAL::expectNearGeom(*intersectRayTri(Vec3D(0.25, 0.25, -5), up * 3.0, v0, v1, v2), Vec3D(0.25, 0.25, 0));
    // Edges V0V1 and V0V2 are inside, V1V2 is not.
    EXPECT_TRUE(intersectRayTri(Vec3D(0.5, 0, 1), up, v0, v1, v2));
    EXPECT_TRUE(intersectRayTri(Vec3D(0, 0.5, 1), up, v0, v1, v2));
    EXPECT_FALSE(intersectRayTri(Vec3D(0.5, 0.5, 1), up, v0, v1, v2));
    EXPECT_FALSE(intersectRayTri(Vec3D(2, 2, 1), up, v0, v1, v2));
    // A line parallel to the plane never crosses it.
    EXPECT_FALSE(intersectRayTri(Vec3D(0.25, 0.25, 1), Vec3D(1, 0, 0), v0, v1, v2));
    EXPECT_FALSE(intersectRayTri(Vec3D(0.25, 0.25, 1), up, v0, v0, v2));
}

TEST(VyGeometry, PointInTriangle)
{
    struct Case
    {
        Vec2D p, a, b, c;
        int expected;
    };
    // 1 means inside a counter-clockwise triangle, -1 inside a clockwise one, 0 outside or
    // degenerate. Unlike intersectRayTri, the edge between the last two corners counts as inside.
    Case const cases[] = {
        {{0.2, 0.2}, {0, 0}, {1, 0}, {0, 1}, 1}, {{0.2, 0.2}, {0, 0}, {0, 1}, {1, 0}, -1},
        {{0.5, 0.5}, {0, 0}, {1, 0}, {0, 1}, 1},                                      // on an edge
        {{2, 2}, {0, 0}, {1, 0}, {0, 1}, 0},     {{0, 0}, {0, 0}, {0, 0}, {0, 1}, 0}, // two equal corners
    };
    for (Case const & c : cases)
        EXPECT_EQ(pointInTriangle(c.p, c.a, c.b, c.c), c.expected) << c.p;
}
