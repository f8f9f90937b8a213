#include "math/VyRandom.hpp"
#include "core/VyGlobals.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

TEST(VyRandom, NormalsHaveRequestedMoments)
{
    // A fixed seed: the draws, and so the outcome, do not depend on the tests run before.
    globalRandomEngine().seed(20240611);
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
    // The C++ standard publishes the 10000th draw of std::mt19937_64 from its default
    // seed 5489: 9981545732273789042, an even number.
    globalRandomEngine().seed(5489);
    globalRandomEngine().discard(9999);
    EXPECT_FALSE(randBool());
    // One bool is one draw: the 10001st draw follows.
    std::mt19937_64 reference(5489);
    reference.discard(10000);
    EXPECT_TRUE(reference == globalRandomEngine());
    // Over many draws both values come, about equally often.
    int trues = 0;
    for (int i = 0; i < 1000; ++i)
        trues += randBool();
    EXPECT_GT(trues, 400);
    EXPECT_LT(trues, 600);
}
