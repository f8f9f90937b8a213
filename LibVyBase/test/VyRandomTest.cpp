#include "math/VyRandom.hpp"
#include "VyTestSupport.hpp"
#include "core/VyGlobals.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

TEST(VyRandom, NormalsHaveRequestedMoments)
{
    withSeededEngine(20240611, [] {
        size_t const n = 20000;
        std::vector<double> const xs = randNormals(n, 5.0, 2.0);
        ASSERT_EQ(xs.size(), n);
        double sum = 0.0, sumSq = 0.0;
        size_t withinOneDev = 0;
        for (double x : xs) {
            ASSERT_TRUE(std::isfinite(x));
            sum += x;
            sumSq += x * x;
            withinOneDev += std::abs(x - 5.0) < 2.0;
        }
        double const mean = sum / n;
        double const var = sumSq / n - mean * mean;
        // Standard errors: 2/sqrt(n) ~ 0.014 for the mean, ~0.04 for the variance of 4;
        // the bounds are 5 of them.
        EXPECT_NEAR(mean, 5.0, 0.07);
        EXPECT_NEAR(var, 4.0, 0.2);
        // A normal distribution has 68.27% within one deviation of the mean (standard
        // error of the fraction 0.0033; the bound is 5 of them).
        EXPECT_NEAR(double(withinOneDev) / n, 0.6827, 0.017);
    });
}

TEST(VyRandom, ZeroCountDrawsNothing)
{
    std::mt19937_64 const before = globalRandomEngine();
    EXPECT_TRUE(randNormals(0, 1.0, 1.0).empty());
    EXPECT_TRUE(before == globalRandomEngine());
}

TEST(VyRandom, BoolIsLowestBitOfOneDraw)
{
    withSeededEngine(5489, [] {
        // The C++ standard publishes the 10000th draw of std::mt19937_64 from its default
        // seed 5489: 9981545732273789042, an even number.
        globalRandomEngine().discard(9999);
        EXPECT_FALSE(randBool());
        // One bool is one draw: the 10001st draw follows.
        std::mt19937_64 reference(5489);
        reference.discard(10000);
        EXPECT_TRUE(reference == globalRandomEngine());
    });
}

TEST(VyRandom, BoolsAreTrueHalfTheTimeAndIndependent)
{
    withSeededEngine(77, [] {
        // n fair bools: the count of trues has standard deviation sqrt(n / 4) = 250; the
        // bounds are 5 of them (a fraction within 0.5 +- 0.005). Successive draws agree
        // half the time as well when they are independent.
        int const n = 250000;
        int trues = 0, agreeing = 0;
        bool previous = randBool();
        for (int i = 0; i < n; ++i) {
            bool const b = randBool();
            trues += b;
            agreeing += b == previous;
            previous = b;
        }
        EXPECT_NEAR(trues, n / 2, 1250);
        EXPECT_NEAR(agreeing, n / 2, 1250);
    });
}
