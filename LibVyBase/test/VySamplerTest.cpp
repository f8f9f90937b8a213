#include "view3d/VySampler.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

using namespace Vy;

TEST(VySampler, ConstantFunctionCostsCornersPlusCentres)
{
    size_t calls = 0;
    RgbaF const c(0.25f, 0.5f, 0.75f, 1.0f);
    ImgRgbaF const img = sampleImage(
        Vec2UI(7, 5),
        [&](Vec2F) {
            ++calls;
            return c;
        },
        1.0f, 3);
    ASSERT_EQ(img.dims(), Vec2UI(7, 5));
    for (RgbaF const & px : img.m_data)
        EXPECT_EQ(px, c);
    EXPECT_EQ(calls, size_t(8 * 6 + 7 * 5));
}

TEST(VySampler, ArgumentChecks)
{
    SampleFn const fn = [](Vec2F) { return RgbaF(0.0f); };
    EXPECT_INTERNAL_CHECK_IN(sampleImage(Vec2UI(0, 5), fn, 1.0f, 3), "VySampler.cpp");
    EXPECT_INTERNAL_CHECK_IN(sampleImage(Vec2UI(4, 4), SampleFn(), 1.0f, 3), "VySampler.cpp");
    EXPECT_INTERNAL_CHECK_IN(sampleImage(Vec2UI(4, 4), fn, 1.0f, 0), "VySampler.cpp");
    EXPECT_INTERNAL_CHECK_IN(sampleImage(Vec2UI(4, 4), fn, 1.0f, 17), "VySampler.cpp");
    EXPECT_NO_THROW(sampleImage(Vec2UI(1, 1), fn, 1.0f, 16));
}

// A vertical edge at x = 2.3: 1 on its left, 0 on its right.
TEST(VySampler, EdgeSubdividesOnlyItsPixelAndAtMostMaxDepthTimes)
{
    float const edge = 2.3f;
    std::map<std::pair<float, float>, int> seen;
    auto const fn = [&](Vec2F p) {
        ++seen[{p[0], p[1]}];
        return p[0] < edge ? RgbaF(1.0f) : RgbaF(0.0f);
    };
    ImgRgbaF const img = sampleImage(Vec2UI(5, 3), fn, 1.0f, 3);
    // Cells three levels down are 1/8 wide, their centres on sixteenths: nothing finer is
    // ever sampled, and that depth is reached at the edge.
    bool deepest = false;
    for (auto const & entry : seen) {
        float const x16 = entry.first.first * 16.0f, y16 = entry.first.second * 16.0f;
        EXPECT_EQ(x16, std::floor(x16));
        EXPECT_EQ(y16, std::floor(y16));
        deepest = deepest || int(x16) % 2 == 1;
    }
    EXPECT_TRUE(deepest);
    for (unsigned y = 0; y < 3; ++y) {
        EXPECT_EQ(img.xy(0, y), RgbaF(1.0f));
        EXPECT_EQ(img.xy(1, y), RgbaF(1.0f));
        EXPECT_EQ(img.xy(3, y), RgbaF(0.0f));
        EXPECT_EQ(img.xy(4, y), RgbaF(0.0f));
        // The covered fraction 0.3 seen at a resolution of 1/8: between 0.2 and 0.4.
        EXPECT_GT(img.xy(2, y)[0], 0.2f);
        EXPECT_LT(img.xy(2, y)[0], 0.4f);
    }
    // Pixels away from the edge are not subdivided: no sample inside them but their centres.
    for (auto const & entry : seen) {
        float const x = entry.first.first, y = entry.first.second;
        if (x < 2.0f || x > 3.0f) {
            EXPECT_TRUE(x == std::floor(x) || (x - std::floor(x) == 0.5f && y - std::floor(y) == 0.5f))
                << x << "," << y;
        }
    }
}

TEST(VySampler, NeighbourReusesRightMidpointAsLeftMidpoint)
{
    // Pixel 0 of a 2 x 1 image differs at its top-right corner, so it subdivides and
    // samples its right midpoint (1, 0.5); pixel 1 differs too and must not sample it again.
    int midCalls = 0;
    auto const fn = [&](Vec2F p) {
        if (p[0] == 1.0f && p[1] == 0.5f)
            ++midCalls;
        return (p[0] == 1.0f && p[1] == 0.0f) ? RgbaF(1.0f) : RgbaF(0.0f);
    };
    sampleImage(Vec2UI(2, 1), fn, 1.0f, 2);
    EXPECT_EQ(midCalls, 1);
}

TEST(VySampler, NonFiniteColoursEnd)
{
    // Infinite and not-a-number colours must not subdivide without end.
    auto const fn = [](Vec2F p) {
        return p[0] < 1.5f ? RgbaF(std::numeric_limits<float>::infinity()) : RgbaF(std::nanf(""));
    };
    ImgRgbaF const img = sampleImage(Vec2UI(3, 2), fn, 1.0f, 3);
    EXPECT_EQ(img.dims(), Vec2UI(3, 2));
}
