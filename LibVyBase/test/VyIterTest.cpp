/*
 * Checks that the rectangle and volume iterators include the lower bound, exclude the upper one
 * and move along axis 0 fastest. Boxes without extent, zero steps and a step past the end must
 * fail an internal check raised in the iterator header.
 */
#include "math/VyIter.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace Vy;

TEST(VyIter, VolumeVisitsAxisZeroFastest)
{
    std::vector<Vec3UI> seen;
    for (IterVolume it(Vec3UI(0, 0, 0), Vec3UI(2, 2, 2), Vec3UI(1, 1, 1)); it.valid; it.next())
        seen.push_back(it.current);
    std::vector<Vec3UI> const expected = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    EXPECT_EQ(seen, expected);
}

TEST(VyIter, RectWithOffsetLowerBound)
{
    std::vector<Vec2UI> seen;
    for (IterRect it(Vec2UI(3, 5), Vec2UI(5, 7)); it.valid; it.next())
        seen.push_back(it.current);
    EXPECT_EQ(seen, (std::vector<Vec2UI>{{3, 5}, {4, 5}, {3, 6}, {4, 6}}));
}

TEST(VyIter, LargerStepsStayInRange)
{
    // With step 2 the positions are 0, 2 and 4; the next would be 6, past the bound 5, so the walk
    // ends there.
    size_t count = 0;
    for (IterRect it(Vec2UI(0, 0), Vec2UI(5, 1), Vec2UI(2, 1)); it.valid; it.next()) {
        EXPECT_LT(it.current[0], 5u);
        ++count;
    }
    EXPECT_EQ(count, 3u); // 0, 2, 4
}

TEST(VyIter, InvalidBoxesAndOverrunFail)
{
    EXPECT_INTERNAL_CHECK_IN(IterVolume(Vec3UI(0, 0, 0), Vec3UI(2, 0, 2)), "VyIter.hpp");
    EXPECT_INTERNAL_CHECK_IN(IterRect(Vec2UI(0, 0), Vec2UI(2, 2), Vec2UI(1, 0)), "VyIter.hpp");
    // Given just an upper bound of (1, 1) the walk has one cell, so the first next() ends it
    // normally and a second one is an error.
    IterRect it(Vec2UI(1, 1));
    it.next();
    EXPECT_FALSE(it.valid);
    EXPECT_INTERNAL_CHECK_IN(it.next(), "VyIter.hpp");
}
