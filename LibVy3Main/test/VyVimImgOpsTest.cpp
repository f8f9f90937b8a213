/*
 * Checks against small hand-computed images how the vimImg operations enlarge, halve, smooth,
 * mirror and resample, and how the integer log2 functions round. The helpers build literal,
 * constant or seeded random inputs; a test runs an operation on them and compares the destination
 * exactly with worked values or with the source itself. The cases dwell on borders, rounding and
 * alpha weighting. Refused input is covered too: vimExpandPow2 reports a bad factor by returning
 * false, while shrinking, smoothing and resampling raise an internal error.
 */
#include "legacy/VyVimImgOps.hpp"
#include "VyTestSupport.hpp"
#include "legacy/VyIntLog2.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The vector moved in replaces the pixels that resize made, so the caller must pass exactly w * h
// values, row by row. T is spelled out at the call because it cannot be deduced from a braced
// list.
template<class T>
vimImg<T> makeOpsImg(int32_t w, int32_t h, std::vector<T> pixels)
{
    vimImg<T> img;
    img.resize(w, h);
    img.pixels = std::move(pixels);
    return img;
}

// The fill value reaches the whole image because the image starts empty; resize on an image with
// pixels fills just the added ones.
template<class T>
vimImg<T> constImg(int32_t w, int32_t h, T px)
{
    vimImg<T> img;
    img.resize(w, h, px);
    return img;
}

// Alpha is fixed at 255 so that alpha weighting leaves the colours alone. The order of the three
// draws within a pixel is up to the compiler, so compare results with this image, not with fixed
// numbers.
vimImg<Rgba8> randomRgba(int32_t w, int32_t h, uint32_t seed)
{
    std::mt19937 rng{seed};
    vimImg<Rgba8> img;
    img.resize(w, h);
    for (Rgba8 & px : img.pixels)
        px = Rgba8(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255);
    return img;
}

}
}

TEST(vimImgOps, Log2)
{
    struct Case
    {
        int a, floor, ceil;
    };
    // 5 lies between 4 and 8, so it gives 2 and 3; an exact power gives the same result both ways.
    // 1 << 30 is the largest power of two an int holds, which catches a loop that shifts past it.
    for (Case const & c : {Case{1, 0, 0}, Case{2, 1, 1}, Case{5, 2, 3}, Case{8, 3, 3}, Case{1 << 30, 30, 30}}) {
        EXPECT_EQ(log2FloorInt(c.a), c.floor) << c.a;
        EXPECT_EQ(log2CeilInt(c.a), c.ceil) << c.a;
    }
    expectInternalError([] { log2FloorInt(0); }, "VyIntLog2");
}

// Doubling puts output centres a quarter pixel either side of a source centre, so between 0 and 64
// the values are 64 / 4 = 16 and 64 * 3 / 4 = 48. The outer columns repeat 16 and 48 instead of
// reaching 0 and 64.
TEST(vimImgOps, ExpandPow2GoldenValues)
{
    vimImg<unsigned char> const src = VY_LOCAL::makeOpsImg<unsigned char>(2, 2, {0, 64, 0, 64});
    vimImg<unsigned char> dst;
    ASSERT_TRUE(vimExpandPow2(2, src, dst));
    ASSERT_EQ(dst.width, 4);
    ASSERT_EQ(dst.height, 4);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::vector<unsigned char>(&dst.xy(0, y), &dst.xy(0, y) + 4),
                  (std::vector<unsigned char>{16, 16, 48, 48}))
            << y;

    // Rows interpolate the same way as columns, and every channel alike.
    vimImg<Rgba8> const col = VY_LOCAL::makeOpsImg<Rgba8>(
        2, 2, {Rgba8(0, 0, 0, 0), Rgba8(0, 0, 0, 0), Rgba8(64, 32, 0, 255), Rgba8(64, 32, 0, 255)});
    vimImg<Rgba8> big;
    ASSERT_TRUE(vimExpandPow2(2, col, big));
    EXPECT_EQ(big.xy(3, 0), Rgba8(16, 8, 0, 64));   // 63.75 rounds to 64
    EXPECT_EQ(big.xy(0, 2), Rgba8(48, 24, 0, 191)); // 191.25 rounds to 191
}

TEST(vimImgOps, ExpandPow2Factors)
{
    vimImg<Rgba8> const src = VY_LOCAL::randomRgba(3, 2, 1);
    vimImg<Rgba8> dst = VY_LOCAL::makeOpsImg<Rgba8>(1, 1, {Rgba8(7, 7, 7, 7)});
    // A factor that is not a positive power of two must leave the destination as it was; the pixel
    // of sevens would show any early resize or write.
    for (int bad : {0, 3, -2, 6}) {
        EXPECT_FALSE(vimExpandPow2(bad, src, dst)) << bad;
        EXPECT_EQ(dst.pixels, std::vector<Rgba8>{Rgba8(7, 7, 7, 7)});
    }
    ASSERT_TRUE(vimExpandPow2(1, src, dst));
    EXPECT_EQ(dst, src);
    ASSERT_TRUE(vimExpandPow2(8, src, dst));
    EXPECT_EQ(dst.width, 24);
    EXPECT_EQ(dst.height, 16);
    // A constant image stays constant, frame included.
    vimImg<unsigned char> flat;
    ASSERT_TRUE(vimExpandPow2(4, VY_LOCAL::constImg<unsigned char>(3, 3, 77), flat));
    EXPECT_EQ(flat, VY_LOCAL::constImg<unsigned char>(12, 12, 77));
}

// The float form holds exactly the bytes of the byte form, for every factor and shape.
TEST(vimImgOps, ExpandPow2AsFloatsHoldsTheSameBytes)
{
    // Equality is exact, so the float form has to round to whole byte values as well; unrounded
    // interpolation would fail here. The shapes include single rows and columns and the plain copy
    // of factor 1.
    for (auto [w, h, factor] : {std::array<int, 3>{3, 2, 1}, {3, 2, 2}, {5, 4, 8}, {1, 3, 4}, {1, 1, 2}}) {
        vimImg<Rgba8> const src = VY_LOCAL::randomRgba(w, h, uint32_t(w * 10 + factor));
        vimImg<Rgba8> bytes;
        vimImg<Vec4F> floats;
        ASSERT_TRUE(vimExpandPow2(factor, src, bytes));
        ASSERT_TRUE(vimExpandPow2(factor, src, floats));
        vimImg<Vec4F> expected;
        vimByteToFloat(bytes, expected);
        EXPECT_EQ(floats.width, expected.width);
        EXPECT_EQ(floats.pixels, expected.pixels) << w << "x" << h << " by " << factor;
    }
}

// With one row there is no second row to blend with, so both output rows carry the same 16, 16,
// 48, 48 as in the golden test.
TEST(vimImgOps, ExpandPow2OfASinglePixelRowOrColumnRepeatsIt)
{
    vimImg<unsigned char> const row = VY_LOCAL::makeOpsImg<unsigned char>(2, 1, {0, 64});
    vimImg<unsigned char> dst;
    ASSERT_TRUE(vimExpandPow2(2, row, dst));
    ASSERT_EQ(dst.height, 2);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<unsigned char>(&dst.xy(0, y), &dst.xy(0, y) + 4),
                  (std::vector<unsigned char>{16, 16, 48, 48}));
    ASSERT_TRUE(vimExpandPow2(4, VY_LOCAL::constImg<unsigned char>(1, 1, 200), dst));
    EXPECT_EQ(dst, VY_LOCAL::constImg<unsigned char>(4, 4, 200));
}

// The 3 x 3 source halves to 1 x 1: the mean of 1, 2, 3 and 6 is 3. The nines fill the odd last
// column and row, which are dropped; counting any of them would raise the result.
TEST(vimImgOps, Shrink2)
{
    vimImg<Vec4F> const src = VY_LOCAL::makeOpsImg<Vec4F>(
        3, 3, {Vec4F(1), Vec4F(2), Vec4F(9), Vec4F(3), Vec4F(6), Vec4F(9), Vec4F(9), Vec4F(9), Vec4F(9)});
    vimImg<Vec4F> dst;
    vimShrink2(src, dst);
    ASSERT_EQ(dst.width, 1);
    EXPECT_EQ(dst.pixels, std::vector<Vec4F>{Vec4F(3.0f)});
    // A width of 1 halves to 0, a size that resize refuses; the empty source below is refused
    // under the name of the operations instead.
    expectInternalError([&] { vimShrink2(VY_LOCAL::constImg<Vec4F>(1, 4, Vec4F()), dst); }, "VyVimImg");
    expectInternalError([&] { vimShrink2(vimImg<Vec4F>(), dst); }, "VyVimImgOps");
}

// The weights 1 2 1 / 2 4 2 / 1 2 1 over 16 sum to 1, so a flat image is unchanged.
TEST(vimImgOps, Smooth)
{
    vimImg<Vec4F> const flat = VY_LOCAL::constImg<Vec4F>(5, 4, Vec4F(1.0f, 2.0f, 3.0f, 4.0f));
    vimImg<Vec4F> dst;
    vimSmooth(flat, dst);
    EXPECT_EQ(dst, flat);
    // A single bright pixel in the corner: the 3 x 3 kernel with the edge repeated.
    vimImg<Vec4F> spot = VY_LOCAL::constImg<Vec4F>(3, 2, Vec4F());
    spot.xy(0, 0) = Vec4F(16.0f);
    // Source and destination are the same image here, so pixels already overwritten must not feed
    // their neighbours. In the corner the repeated edge gives the bright pixel the weights 4 + 2 +
    // 2 + 1 = 9.
    vimSmooth(spot, spot);
    EXPECT_EQ(spot.xy(0, 0), Vec4F(9.0f)); // 3 x 3 / 16 * 16
    EXPECT_EQ(spot.xy(1, 0), Vec4F(3.0f)); // 1 x 3
    EXPECT_EQ(spot.xy(0, 1), Vec4F(3.0f)); // 3 x 1
    EXPECT_EQ(spot.xy(1, 1), Vec4F(1.0f));
    EXPECT_EQ(spot.xy(2, 1), Vec4F(0.0f));
    expectInternalError([&] { vimSmooth(VY_LOCAL::constImg<Vec4F>(1, 5, Vec4F()), dst); }, "VyVimImgOps");
}

// Each pixel becomes the sum of itself and its mirror image across the row, in place. Both sums
// need the old values: writing 1 + 3 = 4 first and then adding it to 3 would give 7. The middle
// pixel of an odd width is its own mirror and is not doubled.
TEST(vimImgOps, AddMirror)
{
    vimImg<Vec4F> img = VY_LOCAL::makeOpsImg<Vec4F>(3, 1, {Vec4F(1), Vec4F(2), Vec4F(3)});
    vimAddMirror(img);
    EXPECT_EQ(img.pixels, (std::vector<Vec4F>{Vec4F(4), Vec4F(2), Vec4F(4)}));
    vimImg<Vec4F> even = VY_LOCAL::makeOpsImg<Vec4F>(2, 1, {Vec4F(1), Vec4F(5)});
    vimAddMirror(even);
    EXPECT_EQ(even.pixels, (std::vector<Vec4F>{Vec4F(6), Vec4F(6)}));
}

// Coordinates start at the middle of the image with y pointing up, so the first pixel of this 2 x
// 2 image has its centre at (-0.5, 0.5). Outside counts as zero: at (-1, 1) that pixel weighs a
// half each way, giving 100 / 4 = 25 and alpha 255 / 4 = 63.75.
TEST(vimImgOps, SampleBilinearFadesBeyondTheEdges)
{
    vimImg<Rgba8> const img = VY_LOCAL::makeOpsImg<Rgba8>(
        2, 2, {Rgba8(100, 0, 0, 255), Rgba8(0, 100, 0, 255), Rgba8(0, 0, 100, 255), Rgba8(0, 0, 0, 255)});
    EXPECT_EQ(vimSampleBilinear(img, -1.0f, 1.0f), Vec4F(25.0f, 0.0f, 0.0f, 63.75f));
    EXPECT_EQ(vimSampleBilinear(img, -0.5f, 0.5f), Vec4F(100.0f, 0.0f, 0.0f, 255.0f));
    EXPECT_EQ(vimSampleBilinear(img, 0.0f, 0.0f), Vec4F(25.0f, 25.0f, 25.0f, 255.0f));
    EXPECT_EQ(vimSampleBilinear(img, 5.0f, 0.0f), Vec4F());
    vimImg<Vec4F> const floats = VY_LOCAL::makeOpsImg<Vec4F>(1, 1, {Vec4F(8.0f)});
    EXPECT_EQ(vimSampleBilinear(floats, 0.0f, 0.0f), Vec4F(8.0f));
}

// Here pixel centres lie on whole numbers and y runs down the rows, unlike in vimSampleBilinear.
// The region from (0.5, 1.5) to (4.5, 4.5) therefore covers columns 1 to 4 and rows 2 to 4
// exactly.
TEST(vimImgOps, ResampleRegionBoxAverages)
{
    vimImg<Rgba8> const src = VY_LOCAL::randomRgba(6, 5, 2);
    vimImg<Rgba8> dst;
    // Steps of 1 starting half a pixel before a pixel centre copy the pixels.
    vimResampleRegion(Vec2F(0.5f, 1.5f), Vec2F(4.5f, 4.5f), 4, 3, src, dst);
    ASSERT_EQ(dst.width, 4);
    ASSERT_EQ(dst.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.xy(x, y), src.xy(x + 1, y + 2)) << x << "," << y;

    // Starting on pixel centres averages horizontal neighbours.
    vimImg<Rgba8> const pair = VY_LOCAL::makeOpsImg<Rgba8>(2, 1, {Rgba8(10, 20, 30, 255), Rgba8(30, 40, 51, 255)});
    vimResampleRegion(Vec2F(0.0f, -0.5f), Vec2F(1.0f, 0.5f), 1, 1, pair, dst);
    EXPECT_EQ(dst.xy(0, 0), Rgba8(20, 30, 41, 255)); // 40.5 rounds to 41

    // Half the box outside an opaque image: alpha 128, colour unchanged.
    vimImg<Rgba8> const opaque = VY_LOCAL::constImg<Rgba8>(2, 2, Rgba8(40, 50, 60, 255));
    vimResampleRegion(Vec2F(-1.0f, -0.5f), Vec2F(0.0f, 0.5f), 1, 1, opaque, dst);
    EXPECT_EQ(dst.xy(0, 0), Rgba8(40, 50, 60, 128));
    // Wholly outside: transparent black, however far.
    vimResampleRegion(Vec2F(-1e30f, -1e30f), Vec2F(-1e29f, -1e29f), 2, 2, opaque, dst);
    EXPECT_EQ(dst, VY_LOCAL::constImg<Rgba8>(2, 2, Rgba8()));
}

// The colour is divided by the summed alpha, (200 * 255 + 0) / 255 = 200, while alpha is the plain
// mean, 127.5 rounded to 128. A plain colour mean would give a dark 100, 100.
TEST(vimImgOps, ResampleRegionWeightsColourByAlpha)
{
    vimImg<Rgba8> const src = VY_LOCAL::makeOpsImg<Rgba8>(2, 1, {Rgba8(200, 0, 0, 255), Rgba8(0, 200, 0, 0)});
    vimImg<Rgba8> dst;
    vimResampleRegion(Vec2F(-0.5f, -0.5f), Vec2F(1.5f, 0.5f), 1, 1, src, dst);
    EXPECT_EQ(dst.xy(0, 0), Rgba8(200, 0, 0, 128)); // the transparent pixel adds no colour
}

// Refused in turn: an empty source, a region without width, a region whose end lies above its
// start, and a destination with no columns or no rows.
TEST(vimImgOps, ResampleRegionChecks)
{
    vimImg<Rgba8> const src = VY_LOCAL::constImg<Rgba8>(2, 2, Rgba8());
    vimImg<Rgba8> dst;
    expectInternalError([&] { vimResampleRegion(Vec2F(0, 0), Vec2F(1, 1), 1, 1, vimImg<Rgba8>(), dst); },
                        "VyVimImgOps");
    expectInternalError([&] { vimResampleRegion(Vec2F(1, 0), Vec2F(1, 1), 1, 1, src, dst); }, "VyVimImgOps");
    expectInternalError([&] { vimResampleRegion(Vec2F(0, 2), Vec2F(1, 1), 1, 1, src, dst); }, "VyVimImgOps");
    expectInternalError([&] { vimResampleRegion(Vec2F(0, 0), Vec2F(1, 1), 0, 1, src, dst); }, "VyVimImgOps");
    expectInternalError([&] { vimResampleRegion(Vec2F(0, 0), Vec2F(1, 1), 1, 0, src, dst); }, "VyVimImgOps");
}
