/*
 * Checks the dot product of lists, integer base-2 logarithms and the smallest and largest value of
 * a list, with mismatched or empty lists failing an internal check.
 */
#include "math/VyMath.hpp"
#include "VyTestSupport.hpp"
#include "math/VyBounds.hpp"

#include <gtest/gtest.h>

using namespace Vy;

TEST(VyMath, DotOfLists)
{
    EXPECT_EQ(dot(std::vector<double>{1, 2, 3}, std::vector<double>{4, -5, 6}), 12.0);
    // Float lists accumulate in double: 1e8 + 1 - 1e8 survives.
    EXPECT_EQ(dot(std::vector<float>{1e8f, 1.0f, 1e8f}, std::vector<float>{1.0f, 1.0f, -1.0f}), 1.0);
    EXPECT_INTERNAL_CHECK_IN(dot(std::vector<double>{1}, std::vector<double>{}), "VyMath.cpp");
}

TEST(VyMath, IntegerLogarithms)
{
    struct Case
    {
        uint32_t x;
        int floor;
        int ceil;
        unsigned lz;
    };
    // The floor equals 31 minus the leading zeros: 5 is binary 101, with 29 leading zeros, giving
    // 2, and its ceiling is 3. Zero has no logarithm and is defined as -1 and 0.
    Case const cases[] = {
        {0, -1, 0, 32},           {1, 0, 0, 31}, {2, 1, 1, 30}, {4, 2, 2, 29}, {5, 2, 3, 29}, {0x80000000u, 31, 31, 0},
        {0xFFFFFFFFu, 31, 32, 0},
    };
    for (Case const & c : cases) {
        EXPECT_EQ(log2Floor(c.x), c.floor) << c.x;
        EXPECT_EQ(log2Ceil(c.x), c.ceil) << c.x;
        EXPECT_EQ(numLeadingZeros(c.x), c.lz) << c.x;
    }
}

TEST(VyMath, ListBounds)
{
    // The result is one row, minimum first.
    EXPECT_EQ(listBounds(std::vector<double>{3, -1, 4, 1}), (Mat<double, 1, 2>(-1, 4)));
    EXPECT_EQ(listBounds(std::vector<double>{2}), (Mat<double, 1, 2>(2, 2)));
    EXPECT_INTERNAL_CHECK_IN(listBounds(std::vector<double>{}), "VyBounds.hpp");
}
