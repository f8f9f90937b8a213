/*
 * Checks affine maps applied to vertex lists, and the per-axis map that carries one 2D box onto
 * another.
 */
#include "math/VyAffine.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

using namespace Vy;

TEST(VyAffine, ApplyToVertexLists)
{
    Affine3F aff;
    aff.linear = Mat33F(0, -1, 0, 1, 0, 0, 0, 0, 2);
    aff.trans = Vec3F(1, 1, 1);
    std::vector<Vec3F> const pts = {Vec3F(1, 0, 0), Vec3F(0, 2, 3)};
    // For (0, 2, 3) the linear part gives (-2, 0, 6), and the translation, added afterwards, (-1,
    // 1, 7).
    EXPECT_EQ(applyAffine3F(aff, pts), (std::vector<Vec3F>{Vec3F(1, 2, 1), Vec3F(-1, 1, 7)}));
    std::vector<Vec3F> inPlace = pts;
    applyMat33(aff.linear, inPlace);
    EXPECT_EQ(inPlace, (std::vector<Vec3F>{Vec3F(0, 1, 0), Vec3F(-2, 0, 6)}));
    EXPECT_TRUE(applyAffine3F(aff, {}).empty());
}

TEST(VyAffine, FromBounds2F)
{
    AffineEw2F const def;
    EXPECT_EQ(def * Vec2F(3, -4), Vec2F(3, -4));
    // Each row is one axis as lower and upper bound. Axis 0 takes [0, 2] to [10, 20], scale 10 / 2
    // = 5; axis 1 runs backwards, [1, 3] to [3, -1], scale -2.
    Mat<float, 2, 2> const domain(0, 2, 1, 3), range(10, 20, 3, -1);
    AffineEw2F const aff = affineFromBounds2F(domain, range);
    EXPECT_EQ(aff.axes[0].scale, 5.0f);
    EXPECT_EQ(aff.axes[0].trans, 10.0f);
    EXPECT_EQ(aff * Vec2F(0, 1), Vec2F(10, 3));
    EXPECT_EQ(aff * Vec2F(2, 3), Vec2F(20, -1));
    EXPECT_INTERNAL_CHECK_IN(affineFromBounds2F(Mat<float, 2, 2>(0, 2, 1, 1), range), "VyAffine.cpp");
    EXPECT_INTERNAL_CHECK_IN(affineFromBounds2F(domain, Mat<float, 2, 2>(5, 5, 0, 1)), "VyAffine.cpp");
}
