/*
 * Checks arithmetic on whole lists: element-wise operators, in-place updates, index searches, sums
 * of squares and mean points. Lists of different lengths, and empty input where no answer exists,
 * must fail an internal check raised in the source file.
 */
#include "math/VyListArith.hpp"
#include "VyTestSupport.hpp"
#include "math/VyMatrixC.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vy;

using Doubles = std::vector<double>;

TEST(VyListArith, ElementWiseArithmetic)
{
    Doubles const a = {1, -2, 3}, b = {0.5, 4, -1};
    // The parentheses keep the preprocessor from splitting the braced list at its commas into
    // extra macro arguments.
    EXPECT_EQ(a + b, (Doubles{1.5, 2, 2}));
    EXPECT_EQ(a - b, (Doubles{0.5, -6, 4}));
    EXPECT_EQ(a * 2.0, (Doubles{2, -4, 6}));
    EXPECT_EQ(absValues(a), (Doubles{1, 2, 3}));
    EXPECT_EQ(squares(a), (Doubles{1, 4, 9}));
    Doubles acc = a;
    acc += b;
    EXPECT_EQ(acc, a + b);
    EXPECT_EQ((std::vector<Vec3F>{Vec3F(1, 2, 3)} - std::vector<Vec3F>{Vec3F(1, 1, 1)}),
              (std::vector<Vec3F>{Vec3F(0, 1, 2)}));
}

TEST(VyListArith, InPlaceAndVectorLists)
{
    std::vector<float> f = {1, -2};
    mulInPlace(f, 3.0f);
    EXPECT_EQ(f, (std::vector<float>{3, -6}));
    std::vector<Vec3F> acc = {Vec3F(1, 1, 1), Vec3F(0, 0, 0)};
    // Adds twice each vector to the accumulator: 1 + 2 * (1, 2, 3) gives (3, 5, 7).
    addScaled({Vec3F(1, 2, 3), Vec3F(-1, 0, 1)}, 2.0f, acc);
    EXPECT_EQ(acc, (std::vector<Vec3F>{Vec3F(3, 5, 7), Vec3F(-2, 0, 2)}));
    EXPECT_EQ(offsetVec3I({Vec3UI(0, 1, 2)}, Vec3UI(10, 10, 10)), (std::vector<Vec3UI>{Vec3UI(10, 11, 12)}));
}

TEST(VyListArith, LengthMismatchesFail)
{
    Doubles const two = {1, 2}, three = {1, 2, 3};
    EXPECT_INTERNAL_CHECK_IN(two + three, "VyListArith.cpp");
    EXPECT_INTERNAL_CHECK_IN(two - three, "VyListArith.cpp");
    EXPECT_INTERNAL_CHECK_IN(std::vector<Vec3F>(1) - std::vector<Vec3F>(2), "VyListArith.cpp");
    Doubles acc = two;
    EXPECT_INTERNAL_CHECK_IN(acc += three, "VyListArith.cpp");
    std::vector<Vec3F> accV(2);
    EXPECT_INTERNAL_CHECK_IN(addScaled(std::vector<Vec3F>(3), 1.0f, accV), "VyListArith.cpp");
}

TEST(VyListArith, ArgmaxAndSortInds)
{
    // On a tie the first index wins: 7 stands at 1 and 2, and 1 is returned.
    EXPECT_EQ(argmax({3, 7, 7, 1}), 1u);
    EXPECT_EQ(argmax({-4}), 0u);
    EXPECT_INTERNAL_CHECK_IN(argmax({}), "VyListArith.cpp");
    // The result lists source indices in ascending order of value: -1 is at 1, 2 at 2, 3 at 0 and
    // 10 at 3.
    EXPECT_EQ(sortInds({3, -1, 2, 10}), (std::vector<size_t>{1, 2, 0, 3}));
    EXPECT_TRUE(sortInds({}).empty());
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // NaN breaks the strict ordering that std::sort requires of a plain less-than. Every index
    // must still come back, and below the smallest real number comes first.
    EXPECT_EQ(sortInds({nan, 2, nan, 1}).size(), 4u);
    EXPECT_EQ(sortInds({nan, 2, 1})[0], 2u);
}

TEST(VyListArith, SumSqrAndMeanPoint)
{
    EXPECT_EQ(sumSqr(Doubles{1, -2, 3}), 14.0);
    EXPECT_EQ(sumSqr(std::vector<float>{0.5f, 2.0f}), 4.25);
    // An empty sum is simply zero, whereas the mean of no points has no value and is an error.
    EXPECT_EQ(sumSqr(Doubles{}), 0.0);
    EXPECT_EQ(sumSqr(std::vector<float>{}), 0.0);
    EXPECT_EQ(meanPoint({Vec3D(0, 0, 0), Vec3D(2, 4, -6)}), Vec3D(1, 2, -3));
    EXPECT_INTERNAL_CHECK_IN(meanPoint({}), "VyListArith.cpp");
}
