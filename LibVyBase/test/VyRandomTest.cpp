#include "math/VyRandom.hpp"
#include "core/VyGlobals.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

TEST(VyRandom, NormalsHaveRequestedMoments)
{
    size_t const n = 20000;
    std::vector<double> const xs = randNormals(n, 5.0, 2.0);
    ASSERT_EQ(xs.size(), n);
    double sum = 0.0, sumSq = 0.0;
    for (double x : xs) {
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
        sumSq += x * x;
    }
    double const mean = sum / n;
    double const var = sumSq / n - mean * mean;
    // Standard errors: 2/sqrt(n) ~ 0.014 for the mean, ~0.04 for the variance of 4.
    EXPECT_NEAR(mean, 5.0, 0.07);
    EXPECT_NEAR(var, 4.0, 0.2);
}

TEST(VyRandom, ZeroCountDrawsNothing)
{
    std::mt19937_64 const before = globalRandomEngine();
    EXPECT_TRUE(randNormals(0, 1.0, 1.0).empty());
    EXPECT_TRUE(before == globalRandomEngine());
}

TEST(VyRandom, BoolIsLowestBitOfOneDraw)
{
    std::mt19937_64 copy = globalRandomEngine();
    bool const expected = (copy() & 1) != 0;
    EXPECT_EQ(randBool(), expected);
    EXPECT_TRUE(copy == globalRandomEngine());
}
