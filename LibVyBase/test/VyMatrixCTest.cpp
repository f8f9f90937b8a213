/*
 * Tests the fixed-size matrix type, whose one-column and vector forms share the same storage and
 * operators: layout, arithmetic, products, bounding boxes and text output. Boxes are matrices with
 * one row per axis, holding the minimum and then the maximum. Points that are not finite must not
 * affect a box, and an empty box must leave a union unchanged.
 */
#include "math/VyMatrixC.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace Vy;

TEST(VyMatrixC, LayoutIsRowMajorWithOneMember)
{
    // The size leaves no room for padding or other members, so the values lie directly one after
    // another.
    static_assert(sizeof(Mat<double, 2, 3>) == 6 * sizeof(double));
    Mat<double, 2, 3> const m(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(m.rc(0, 2), 3.0);
    // With three columns, row 1 starts at flat index 3, which holds the fourth argument.
    EXPECT_EQ(m.rc(1, 0), 4.0);
    EXPECT_EQ(m.m[4], 5.0);
    EXPECT_EQ(Vec3F(2.5f), Vec3F(2.5f, 2.5f, 2.5f));
    EXPECT_EQ(Vec3F(), Vec3F(0, 0, 0));
}

TEST(VyMatrixC, ValueOperations)
{
    Vec3D const a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, Vec3D(5, -3, 9));
    EXPECT_EQ(a - b, Vec3D(-3, 7, -3));
    EXPECT_EQ(mulElem(a, b), Vec3D(4, -10, 18));
    EXPECT_EQ(a * 2.0, Vec3D(2, 4, 6));
    EXPECT_EQ(dot(a, b), 12.0);
    EXPECT_EQ(a.sqrLen(), 14.0);
    EXPECT_DOUBLE_EQ(Vec3D(3, 4, 0).len(), 5.0);
    EXPECT_EQ(cross(Vec3D(1, 0, 0), Vec3D(0, 1, 0)), Vec3D(0, 0, 1));
    EXPECT_NE(a, b);
}

TEST(VyMatrixC, ProductSumsOverInnerIndex)
{
    Mat<double, 2, 3> const l(1, 2, 3, 4, 5, 6);
    Mat<double, 3, 2> const r(7, 8, 9, 10, 11, 12);
    // Row times column: the first entry is 1*7 + 2*9 + 3*11 = 58.
    EXPECT_EQ(l * r, (Mat<double, 2, 2>(58, 64, 139, 154)));
    Mat33F const rot90z(0, -1, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(rot90z * Vec3F(1, 0, 0), Vec3F(0, 1, 0));
    EXPECT_EQ(l.transpose(), (Mat<double, 3, 2>(1, 4, 2, 5, 3, 6)));
    EXPECT_EQ(Mat33D::identity() * Vec3D(7, 8, 9), Vec3D(7, 8, 9));
}

TEST(VyMatrixC, PointBounds)
{
    float const big = std::numeric_limits<float>::max();
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Mat<float, 3, 2> const threePoints(-4, 2, -2, 5, -1, 3);
    // The empty box is inverted, with the largest float as minimum and its negative as maximum, so
    // any finite point or box replaces both ends.
    Mat<float, 3, 2> const empty(big, -big, big, -big, big, -big);
    std::vector<Vec3F> const pts = {Vec3F(1, -2, 3), Vec3F(-4, 5, 0), Vec3F(2, 0, -1)};
    // A point with any coordinate that is not finite is left out whole, wherever it lies.
    struct Case
    {
        Vec3F extra;
        Mat<float, 3, 2> box;
    };
    // (0, 0, 0) lies inside the box and changes nothing. (0, 9, nan) would raise the y maximum
    // from 5 to 9 if just its bad coordinate were skipped. (9, 9, 9) shows that a finite outlier
    // does count.
    for (Case const & c :
         {Case{Vec3F(0, 0, 0), threePoints}, Case{Vec3F(nan, 0, 0), threePoints}, Case{Vec3F(0, 9, nan), threePoints},
          Case{Vec3F(-inf, 0, 0), threePoints}, Case{Vec3F(0, 0, inf), threePoints},
          Case{Vec3F(9, 9, 9), Mat<float, 3, 2>(-4, 9, -2, 9, -1, 9)}}) {
        // Tries the extra point first and last, since a bad first point could spoil a box that is
        // started from it.
        for (size_t at : {size_t(0), pts.size()}) {
            std::vector<Vec3F> withExtra = pts;
            withExtra.insert(withExtra.begin() + std::ptrdiff_t(at), c.extra);
            EXPECT_EQ(pointBounds(withExtra), c.box) << c.extra << " at " << at;
        }
    }
    EXPECT_EQ(pointBounds(std::vector<Vec3F>{}), empty);
    EXPECT_EQ(pointBounds(std::vector<Vec3F>{Vec3F(nan, nan, nan)}), empty);
    // The middle point is dropped whole, so its 7 does not become the y maximum, which stays 3.
    EXPECT_EQ(pointBounds(std::vector<Vec2F>{Vec2F(1, 2), Vec2F(nan, 7), Vec2F(-1, 3)}),
              (Mat<float, 2, 2>(-1, 1, 2, 3)));
    EXPECT_EQ(boundsUnion(threePoints, empty), threePoints);
    EXPECT_EQ(boundsUnion(threePoints, Mat<float, 3, 2>(0, 7, -3, 0, 0, 0)), (Mat<float, 3, 2>(-4, 7, -3, 5, -1, 3)));
}

TEST(VyMatrixC, TextFormRestoresStream)
{
    std::ostringstream oss;
    oss.precision(3);
    oss << Vec2UI(640, 480) << " " << 1.5;
    EXPECT_EQ(oss.str(), "[640,480] 1.5");
    // The caller's precision must still be in force after a matrix has been written.
    EXPECT_EQ(oss.precision(), 3);
}
