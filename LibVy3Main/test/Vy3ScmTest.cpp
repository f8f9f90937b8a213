// Colour model loading and colour synthesis.
#include "face/Vy3Scm.hpp"

#include "VyFaceTestUtil.hpp"
#include "core/VyRowBands.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The reference for the tone lookup: clamp, scale to 0..1, raise to 2.6 / gamma, scale back and
// round to nearest. At gamma 2.2 the level 128 gives about 112.9 and so 113. A NaN passes through
// std::clamp and has no valid byte conversion, so callers must replace it beforehand.
uint8_t directTone(float v, float gamma)
{
    float const e = 2.6f / gamma;
    return uint8_t(std::trunc(std::pow(std::clamp(v, 0.0f, 255.0f) * 0.003921569f, e) * 255.0f + 0.5f));
}

ImgRgba8 gradientImage(unsigned w, unsigned h)
{
    ImgRgba8 img(w, h, Rgba8());
    // The divisors are kept at 1 or more so that an image one pixel wide or high does not divide
    // by zero. Alpha runs from 200 to 249, which lets a test notice a lost or toned alpha.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            img.xy(x, y) = Rgba8(uint8_t(x * 255 / std::max(1u, w - 1)), uint8_t(y * 255 / std::max(1u, h - 1)),
                                 uint8_t((x * 7 + y * 13) % 256), uint8_t(200 + (x + y) % 50));
    return img;
}

std::vector<ScmMode> testModes(unsigned w, unsigned h, size_t n)
{
    std::vector<ScmMode> modes(n);
    // Scales differ per mode (0.25, 0.375, 0.5 and so on), so a coefficient paired with the wrong
    // mode changes the sum. The stored values cover -127 to 127; pixel 1, channel 2 of mode 0
    // gives 59 - 127 = -68.
    for (size_t k = 0; k < n; ++k) {
        modes[k].scale = 0.25f + 0.125f * float(k);
        modes[k].image = Img<Vec3SC>(w, h, Vec3SC());
        for (size_t i = 0; i < modes[k].image.m_data.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                modes[k].image.m_data[i][c] = int8_t(int(i * 37 + c * 11 + k * 5) % 255 - 127);
    }
    return modes;
}

}
}

TEST(ScmColorMap, toneTableWithoutModes)
{
    // An empty base gives an empty map, not an error.
    EXPECT_TRUE(scmColorMap(ImgRgba8(), Img<Vec3F>(), 2.2f).empty());
    uint8_t const in[] = {0, 1, 64, 128, 200, 255};
    uint8_t const want[] = {0, 0, 50, 113, 191, 255};
    ImgRgba8 base(6, 1, Rgba8());
    // The alpha differs from the colour levels and must pass by the tone table unchanged. Level 1
    // becomes 0 because the curve gives about 0.37, which rounds down.
    for (size_t i = 0; i < 6; ++i)
        base.xy(i, 0) = Rgba8(in[i], in[i], in[i], uint8_t(i * 40));
    ImgRgba8 const out = scmColorMap(base, Img<Vec3F>(), 2.2f);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(out.xy(i, 0), Rgba8(want[i], want[i], want[i], uint8_t(i * 40))) << i;
    }
}

TEST(ScmColorMap, modeSumIsClampedAndSampledBilinearly)
{
    ImgRgba8 const base(2, 2, Rgba8(100, 100, 100, 255));
    // With a single texel the bilinear sample is the same everywhere. Red is 100 - 300, clamped to
    // 0; green is 100 + 300, clamped to 255; blue shows the tone curve alone.
    Img<Vec3F> sum(1, 1, Vec3F(-300.0f, 300.0f, 0.0f));
    ImgRgba8 const out = scmColorMap(base, sum, 2.2f);
    EXPECT_EQ(out.xy(1, 1), Rgba8(0, 255, VY_LOCAL::directTone(100.0f, 2.2f), 255));
    // A sum that is not a number counts as a black value instead of reaching a byte.
    sum.xy(0, 0) = Vec3F(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    EXPECT_EQ(scmColorMap(base, sum, 2.2f).xy(0, 0).r(), 0);
    // Sums under bases of other and equal sizes (exact texel centres or not): each output
    // equals the direct formula at the bilinear sample.
    for (auto [side, sumSide] : {std::pair{8u, 4u}, std::pair{8u, 8u}, std::pair{6u, 6u}, std::pair{5u, 7u}}) {
        ImgRgba8 const big = VY_LOCAL::gradientImage(side, side);
        Img<Vec3F> grid(sumSide, sumSide, Vec3F());
        // The ranges are wide enough to push some channels below 0 and others above 255, so
        // clamping is covered along with the sampling.
        for (size_t i = 0; i < grid.m_data.size(); ++i)
            grid.m_data[i] = Vec3F(float(i) * 3.3f - 20.0f, 7.5f - float(i), float(i % 3) * 40.0f);
        ImgRgba8 const got = scmColorMap(big, grid, 2.2f, false);
        AxisAffine const toUnit = pixelToUnit(big.dims());
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                // The output pixel goes to unit coordinates by the base's size and from there to
                // texels by the grid's size, which is what allows the two sizes to differ.
                auto const corners = bilinearCornersUnit(grid.dims(), toUnit * Vec2D(x, y));
                for (size_t c = 0; c < 3; ++c) {
                    // The corners are added in float in the order they are returned, because the
                    // result is compared for equality and not within a tolerance.
                    float s = 0.0f;
                    for (CornerWeight const & cw : corners)
                        s += cw.weight * grid.xy(cw.pixel[0], cw.pixel[1])[c];
                    EXPECT_EQ(got.xy(x, y).m_c[c], VY_LOCAL::directTone(float(big.xy(x, y).m_c[c]) + s, 2.2f))
                        << side << "/" << sumSide << " " << x << "," << y;
                }
                EXPECT_EQ(got.xy(x, y).a(), big.xy(x, y).a());
            }
    }
}

TEST(ScmColorMap, toneLookupEqualsThePowerFormula)
{
    // Every float near each level's threshold and a dense sweep of [0, 255] give the value
    // of the direct formula, for the usual gamma and another.
    for (float gamma : {2.2f, 1.7f}) {
        // Over a black base the sum alone is the value toned, so viaMap sends one chosen float
        // through the whole of scmColorMap.
        ImgRgba8 const base(1, 1, Rgba8(0, 0, 0, 255));
        auto viaMap = [&](float v) {
            Img<Vec3F> const sum(1, 1, Vec3F(v, v, v));
            return scmColorMap(base, sum, gamma, false).xy(0, 0).r();
        };
        for (float v = 0.0f; v <= 255.0f; v += 0.0137f)
            ASSERT_EQ(viaMap(v), VY_LOCAL::directTone(v, gamma)) << v;
        for (int level = 1; level < 256; ++level) {
            // This inverts the tone curve at the point where rounding moves to the next level. For
            // level 1 at gamma 2.2 it is about 1.3: smaller values give 0, larger ones give 1.
            float const guess = 255.0f * std::pow((float(level) - 0.5f) / 255.0f, gamma / 2.6f);
            // Neighbouring positive floats have consecutive bit patterns, so adding d to the
            // pattern visits the 64 floats on either side of the guess one by one. The guess
            // itself carries rounding error, hence the margin.
            uint32_t const bits = std::bit_cast<uint32_t>(std::clamp(guess, 0.0f, 255.0f));
            for (int d = -64; d <= 64; ++d) {
                float const v = std::bit_cast<float>(uint32_t(int64_t(bits) + d));
                if (v >= 0.0f && v <= 255.0f) {
                    ASSERT_EQ(viaMap(v), VY_LOCAL::directTone(v, gamma)) << v;
                }
            }
        }
    }
}

TEST(ScmColorMap, wideRowsEqualTheFormulaAndReuseTheOutput)
{
    // Rows of 4n + 3 pixels (four at a time, then one by one; the sum sampled between
    // texels) and of 64 (the sum's own texels), with sums near every level's threshold,
    // beyond the range and not numbers: each channel is the direct formula at the bilinear
    // sample, the alpha the base's; a kept output of the right size is written in place.
    float const nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    float const specials[] = {nan, inf, -inf, -0.0f, 300.0f, -300.0f, 3e38f};
    for (float gamma : {2.2f, 1.7f})
        for (unsigned w : {67u, 64u}) {
            unsigned const h = 61;
            ImgRgba8 const base = VY_LOCAL::gradientImage(w, h);
            Img<Vec3F> sum(w, h, Vec3F());
            for (size_t i = 0; i < sum.m_data.size(); ++i)
                for (size_t c = 0; c < 3; ++c) {
                    // A running channel number: it selects the level to aim at, the offset of up
                    // to four floats around its threshold, and which channels get a special value.
                    size_t const k = i * 3 + c;
                    // When k is a multiple of 256 the base of this power is negative and the
                    // result is not a number, which adds more NaN sums to those from the list.
                    float const target = 255.0f * std::pow((float(k % 256) - 0.5f) / 255.0f, gamma / 2.6f);
                    uint32_t const bits = std::bit_cast<uint32_t>(std::clamp(target, 0.0f, 255.0f));
                    float const at = std::bit_cast<float>(uint32_t(int64_t(bits) + int(k % 9) - 4));
                    // The base level is subtracted so that base plus sum lands near the threshold.
                    // Since 23 and 7 share no factor, every entry of specials gets its turn.
                    sum.m_data[i][c] = k % 23 == 0 ? specials[k % 7] : at - float(base.m_data[i].m_c[c]);
                }
            // The output starts empty, so this first call has to give it its size; the calls
            // further down find it already fitting.
            ImgRgba8 out;
            scmColorMap(base, sum, gamma, out, true);
            ASSERT_EQ(out.dims(), base.dims());
            AxisAffine const toUnit = pixelToUnit(base.dims());
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    auto const corners = bilinearCornersUnit(sum.dims(), toUnit * Vec2D(x, y));
                    for (size_t c = 0; c < 3; ++c) {
                        float s = 0.0f;
                        for (CornerWeight const & cw : corners)
                            s += cw.weight * sum.xy(cw.pixel[0], cw.pixel[1])[c];
                        float v = float(base.xy(x, y).m_c[c]) + s;
                        // Any comparison with NaN is false, so NaN becomes 0 here. It can arise
                        // without a NaN texel too: an infinite texel times a zero corner weight,
                        // or infinities of opposite sign in one sample.
                        v = v > 0.0f ? v : 0.0f; // not a number: 0
                        ASSERT_EQ(out.xy(x, y).m_c[c], VY_LOCAL::directTone(v, gamma))
                            << w << " " << x << "," << y << " " << c;
                    }
                    ASSERT_EQ(out.xy(x, y).a(), base.xy(x, y).a());
                }
            Rgba8 const * storage = out.m_data.data();
            ImgRgba8 const returned = scmColorMap(base, sum, gamma, false);
            // Overwrites the kept output with the picture without modes, so that the next call
            // cannot pass merely by leaving the earlier result in place.
            scmColorMap(base, Img<Vec3F>(), gamma, out, false);
            scmColorMap(base, sum, gamma, out, false);
            EXPECT_EQ(out.m_data.data(), storage);
            EXPECT_EQ(out, returned);
        }
}

TEST(ScmMac, sumsModesAndChecksCounts)
{
    std::vector<ScmMode> const modes = VY_LOCAL::testModes(3, 2, 3);
    // Three modes against two coefficients; the data text gives the modes first.
    Failure const f = failureOf([&] { scmMac(modes, {1.0f, 2.0f}); });
    EXPECT_EQ(f.msg, String8("scmMac modes.size() != coeffs.size()"));
    EXPECT_EQ(f.data, String8("3,2"));
    // No modes at all is accepted whatever the number of coefficients. The empty sum is what
    // scmColorMap takes as a base without modes.
    EXPECT_TRUE(scmMac({}, std::vector<float>(50, 1.0f)).empty());
    std::vector<float> const coeffs = {0.5f, -1.25f, 2.0f};
    Img<Vec3F> const sum = scmMac(modes, coeffs);
    for (size_t i = 0; i < 6; ++i)
        for (size_t c = 0; c < 3; ++c) {
            // Coefficient times scale comes first, then the stored value, mode after mode. Another
            // grouping could round differently and fail the exact comparison.
            float want = 0.0f;
            for (size_t k = 0; k < 3; ++k)
                want += coeffs[k] * modes[k].scale * float(modes[k].image.m_data[i][c]);
            EXPECT_EQ(sum.m_data[i][c], want);
        }
    std::vector<ScmMode> mixed = modes;
    // A 2 x 3 image has six pixels just like the 3 x 2 ones, so only a check of both dimensions,
    // not of the pixel count, can find this.
    mixed[2].image = Img<Vec3SC>(2, 3, Vec3SC());
    EXPECT_EQ(failureOf([&] { scmMac(mixed, coeffs); }).msg, String8("Internal program error"));
}

TEST(ScmColorMap, threadsDoNotChangeTheResult)
{
    // Both 97 and 61 are prime, so the rows cannot be shared out evenly between several bands.
    ImgRgba8 const base = VY_LOCAL::gradientImage(97, 61);
    std::vector<ScmMode> const modes = VY_LOCAL::testModes(32, 20, 5);
    std::vector<float> const coeffs = {1.0f, -0.5f, 2.0f, 0.25f, -3.0f};
    Img<Vec3F> const sum1 = scmMac(modes, coeffs, false), sumN = scmMac(modes, coeffs, true);
    EXPECT_EQ(sum1, sumN);
    EXPECT_EQ(scmColorMap(base, sum1, 2.2f, false), scmColorMap(base, sum1, 2.2f, true));
}

TEST(RowBands, splitsOfTheColourMapAndTheDetailWarp)
{
    // Proportional borders are k * rows / bands rounded down: 10 / 4 = 2, 20 / 4 = 5, 30 / 4 = 7.
    // Remainder first gives the two left-over rows to the first two bands.
    EXPECT_EQ(rowBandsProportional(10, 4), std::vector<RowBand>({{0, 2}, {2, 5}, {5, 7}, {7, 10}}));
    EXPECT_EQ(rowBandsRemainderFirst(10, 4), std::vector<RowBand>({{0, 3}, {3, 6}, {6, 8}, {8, 10}}));
    EXPECT_EQ(rowBandsProportional(3, 3), std::vector<RowBand>({{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(rowBandsRemainderFirst(7, 1), std::vector<RowBand>({{0, 7}}));
    // Callers can use the thread count as a band count without testing for zero, even for no rows.
    EXPECT_EQ(numRowBandThreads(1), 1u);
    EXPECT_EQ(numRowBandThreads(0), 1u);
    EXPECT_GE(numRowBandThreads(100000), 1u);
    // Every row written exactly once, by threads, and an exception of one band comes back.
    std::vector<int> hits(1000, 0);
    runRowBands(
        rowBandsProportional(1000, 7),
        [&](size_t b, size_t e) {
            for (size_t y = b; y < e; ++y)
                ++hits[y];
        },
        true);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 1000);
    Failure const f = failureOf([] {
        runRowBands(
            rowBandsProportional(10, 5),
            [](size_t b, size_t) {
                // Ten rows in five bands start at 0, 2, 4, 6 and 8, so exactly one band throws.
                // The exception has to reach the calling thread, where failureOf catches it.
                if (b == 6)
                    throw VyException("band failed");
            },
            true);
    });
    EXPECT_EQ(f.msg, String8("band failed"));
}

TEST(RowBands, keptWorkersServeNestedAndConcurrentCallers)
{
    // A band that runs bands of its own (done on its own thread), and two callers at once.
    auto sumRows = [](size_t rows) {
        std::vector<int> hits(rows, 0);
        runRowBands(
            rowBandsProportional(rows, 8),
            [&](size_t b, size_t e) {
                for (size_t y = b; y < e; ++y) {
                    // This buffer belongs to one row of the outer band. The nested call must have
                    // finished all its bands before it returns, or the sum taken after it would
                    // miss entries and the buffer could be gone while still in use.
                    std::vector<int> inner(16, 0);
                    runRowBands(
                        rowBandsProportional(16, 4),
                        [&](size_t ib, size_t ie) {
                            for (size_t x = ib; x < ie; ++x)
                                inner[x] = 1;
                        },
                        true);
                    hits[y] = std::accumulate(inner.begin(), inner.end(), 0);
                }
            },
            true);
        return std::accumulate(hits.begin(), hits.end(), 0);
    };
    // Only the second thread writes this, and it is read after the join, so it needs no lock.
    int other = 0;
    std::thread second([&] {
        for (int round = 0; round < 20; ++round)
            other += sumRows(300);
    });
    int mine = 0;
    for (int round = 0; round < 20; ++round)
        mine += sumRows(500);
    second.join();
    // Each row contributes its 16 inner entries: 20 rounds of 500 rows make 160000, and 96000 for
    // the other caller.
    EXPECT_EQ(mine, 20 * 500 * 16);
    EXPECT_EQ(other, 20 * 300 * 16);
}

TEST(DetailMap, toneTable)
{
    // Level 64 is the fixed point for each gamma tried here. At gamma 2.2 darker levels are raised
    // (16 to 26) and brighter ones lowered (200 to 136), so contrast shrinks around it.
    std::array<uint8_t, 256> const t = detailToneTable(2.2f);
    size_t const at[] = {0, 1, 16, 32, 64, 128, 200, 255};
    uint8_t const want[] = {0, 4, 26, 41, 64, 101, 136, 159};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(t[at[i]], want[i]) << at[i];
    for (float gamma : {1.0f, 1.8f, 2.2f, 3.0f})
        EXPECT_EQ(detailToneTable(gamma)[64], 64);
}

TEST(DetailMap, warpSizesAndSources)
{
    Img<Vec2F> const ident = [] {
        Img<Vec2F> v(256, 256, Vec2F());
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x)
                v.xy(x, y) = Vec2F((x + 0.5f) / 256.0f, 1.0f - (y + 0.5f) / 256.0f);
        // The v coordinate points up while image rows run down, hence the 1 - ...; row 0 holds v
        // of about 0.998. The half pixel puts each position on a texel centre.
        return v;
    }();
    struct Case
    {
        unsigned side, out;
    };
    // For this 256 x 256 map, a detail side of 512 doubles the output and 128 does not shrink it.
    // At 4096 the output stays at 2048, eight times the map.
    for (Case c : {Case{512, 512}, Case{128, 256}, Case{4096, 2048}, Case{256, 256}}) {
        ImgRgba8 out;
        warpDetailByVim(ident, ImgRgba8(c.side, c.side, Rgba8(1, 2, 3, 4)), out, true);
        EXPECT_EQ(out.dims(), Vec2UI(c.out, c.out)) << c.side;
    }
    // The identity warp at factor 1 copies the detail image.
    ImgRgba8 const detail = VY_LOCAL::gradientImage(256, 256);
    ImgRgba8 out;
    warpDetailByVim(ident, detail, out, true);
    EXPECT_EQ(out, detail);
    ImgRgba8 outSingle;
    warpDetailByVim(ident, detail, outSingle, false);
    EXPECT_EQ(outSingle, out);
    // Corners (-1, -1) everywhere: neutral 64; all (0, 0): the bottom-left texel; all (1, 1): top-right.
    ImgRgba8 const small = VY_LOCAL::gradientImage(4, 4);
    auto fill = [](Vec2F v) { return Img<Vec2F>(3, 2, v); };
    // The output still holds the 256 x 256 result, so these calls also show that earlier contents
    // are replaced.
    warpDetailByVim(fill(Vec2F(-1.0f, -1.0f)), small, out, false);
    for (Rgba8 const & px : out.m_data)
        EXPECT_EQ(px, Rgba8(64, 64, 64, 255));
    warpDetailByVim(fill(Vec2F(0.0f, 0.0f)), small, out, false);
    for (Rgba8 const & px : out.m_data)
        EXPECT_EQ(px, small.xy(0, 3));
    // Position (1, 1) is the far edge, not a texel centre, and has to end on the last texel of the
    // top row.
    warpDetailByVim(fill(Vec2F(1.0f, 1.0f)), small, out, false);
    for (Rgba8 const & px : out.m_data)
        EXPECT_EQ(px, small.xy(3, 0));
    // Huge finite positions clamp to the edge instead of indexing outside.
    warpDetailByVim(fill(Vec2F(3e38f, -3e38f)), small, out, false);
    for (Rgba8 const & px : out.m_data)
        EXPECT_EQ(px, small.xy(3, 3));
}

TEST(DetailMap, xformDetail)
{
    Scm3 model;
    model.vim = Img<Vec2F>(2, 2, Vec2F(0.5f, 0.5f));
    EXPECT_TRUE(model.xformDetail({}).empty());
    EXPECT_TRUE(Scm3().xformDetail({1, 2, 3}).empty());
    {
        // Bytes that are no JPEG are reported once in the log and give an empty map; they do not
        // raise, unlike a readable image of the wrong size.
        LogCapture log;
        EXPECT_TRUE(model.xformDetail({1, 2, 3, 4}).empty());
        EXPECT_EQ(log.count("WARNING: JFIF error."), 1u);
    }
    // This image is square, and the next one has powers of two for its sides; neither property
    // alone is enough to be accepted.
    Failure const f = failureOf([&] { model.xformDetail(encodeJpeg(ImgRgba8(1000, 1000, Rgba8(9)), 90)); });
    EXPECT_EQ(f.msg, String8("Detail texture has unexpected dimensions"));
    EXPECT_EQ(failureOf([&] { model.xformDetail(encodeJpeg(ImgRgba8(64, 32, Rgba8(9)), 90)); }).msg,
              String8("Detail texture has unexpected dimensions"));
    // A neutral detail image stays neutral through the tone table.
    ImgRgba8 const map = model.xformDetail(encodeJpeg(ImgRgba8(256, 256, Rgba8(64, 64, 64, 255)), 100));
    // The output has the size of the map, not that of the detail image: a 256-pixel detail means
    // factor 1 here as well.
    ASSERT_EQ(map.dims(), Vec2UI(2, 2));
    for (Rgba8 const & px : map.m_data)
        EXPECT_EQ(px.r(), 64);
}

TEST(ColourOps, scaleRgbAndGainUnderMask)
{
    ImgRgba8 const one(1, 1, Rgba8(200, 100, 100, 7));
    // Red is 400 and is held at 255, blue is halved to 50. The alpha of 7 is not carried over: the
    // result is opaque.
    EXPECT_EQ(scaleRgb(one, Vec3D(2.0, 1.0, 0.5)).xy(0, 0), Rgba8(255, 100, 50, 255));
    double const nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(scaleRgb(one, Vec3D(nan, inf, -1.0)).xy(0, 0), Rgba8(0, 255, 0, 255));
    // Zero times infinity is NaN, so black must stay black even under an infinite gain.
    EXPECT_EQ(scaleRgb(ImgRgba8(1, 1, Rgba8(0)), Vec3D(inf, inf, inf)).xy(0, 0), Rgba8(0, 0, 0, 255));

    ImgRgba8 const a = VY_LOCAL::gradientImage(16, 16);
    ImgRgba8 half = a;
    for (Rgba8 & px : half.m_data)
        for (size_t c = 0; c < 3; ++c)
            px.m_c[c] = uint8_t(px.m_c[c] / 2);
    // Halving drops the remainder of odd levels, which makes the gain slightly smaller than 0.5;
    // the tolerance allows for it. The mask is half as wide and high as the images, so it need not
    // have their size.
    Vec3D const g = colorGainUnderMask(a, half, ImgUC(8, 8, 255));
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(g[c], 0.5, 0.02);
    // Nothing under the mask, or A black there: gain 1, never a quotient by zero.
    EXPECT_EQ(colorGainUnderMask(a, half, ImgUC(8, 8, 0)), Vec3D(1.0, 1.0, 1.0));
    EXPECT_EQ(colorGainUnderMask(ImgRgba8(4, 4, Rgba8(0, 0, 0, 255)), half, ImgUC(4, 4, 255)), Vec3D(1.0, 1.0, 1.0));
    EXPECT_EQ(failureOf([&] { colorGainUnderMask(a, ImgRgba8(), ImgUC(2, 2, 1)); }).msg,
              String8("Internal program error"));
}

TEST(Scm3Load, findsImageModesAndWarpMap)
{
    String8 const dir = faceScratchDir();
    String8 const base = dir + "ko";
    // No image: nothing else is read, even with EGT and VIM beside it.
    saveEgt(EgtModes{Vec2UI(4, 4), VY_LOCAL::testModes(4, 4, 2), {}}, base + ".egt");
    saveVim(Img<Vec2F>(4, 4, Vec2F(0.5f, 0.5f)), base + ".vim");
    Scm3 const none = loadScm3(base);
    EXPECT_TRUE(none.base.empty() && none.modes.empty() && none.vim.empty());
    EXPECT_EQ(none.gamma, 2.2f);
    // PNG before JPEG.
    saveImage(ImgRgba8(8, 8, Rgba8(10, 20, 30, 255)), base + ".jpg");
    saveImage(ImgRgba8(8, 8, Rgba8(1, 2, 3, 255)), base + ".png");
    Scm3 const m = loadScm3(base);
    EXPECT_EQ(m.base.xy(0, 0), Rgba8(1, 2, 3, 255));
    EXPECT_EQ(m.modes.size(), 2u);
    EXPECT_EQ(m.vim.dims(), Vec2UI(4, 4));
    // Asymmetric modes are read and dropped; S = 0 makes no aspect test.
    saveEgt(EgtModes{Vec2UI(4, 4), VY_LOCAL::testModes(4, 4, 2), VY_LOCAL::testModes(4, 4, 3)}, base + ".egt");
    EXPECT_EQ(loadScm3(base).modes.size(), 2u);
    saveEgt(EgtModes{Vec2UI(4, 2), {}, VY_LOCAL::testModes(4, 2, 1)}, base + ".egt");
    EXPECT_TRUE(loadScm3(base).modes.empty());
    // Aspect mismatches.
    saveEgt(EgtModes{Vec2UI(4, 2), VY_LOCAL::testModes(4, 2, 1), {}}, base + ".egt");
    Failure const f = failureOf([&] { loadScm3(base); });
    EXPECT_EQ(f.msg, String8("Aspect ratio of base image and EGT does not match"));
    EXPECT_EQ(f.data, base);
    // A larger size with the same 1:1 ratio is accepted. It also repairs the EGT, so the failure
    // that follows can only come from the VIM.
    saveEgt(EgtModes{Vec2UI(16, 16), VY_LOCAL::testModes(16, 16, 1), {}}, base + ".egt");
    EXPECT_EQ(loadScm3(base).modes.size(), 1u);
    saveVim(Img<Vec2F>(4, 8, Vec2F(0.5f, 0.5f)), base + ".vim");
    EXPECT_EQ(failureOf([&] { loadScm3(base); }).msg, String8("Aspect ratio of base and VIM images do not match"));
}

TEST(ApplyScm, colourMapModulatedByDetail)
{
    Scm3 model;
    model.base = VY_LOCAL::gradientImage(8, 8);
    model.modes = VY_LOCAL::testModes(4, 4, 50);
    Sam3Coord coord;
    for (size_t i = 0; i < 50; ++i)
        coord.crd[2][i] = 0.02f * float(i) - 0.5f;
    // The expected picture is put together from the two steps applyScm combines, with the
    // coefficients of part 2 only.
    ImgRgba8 const plain = scmColorMap(model.base, scmMac(model.modes, coord.crd[2]), model.gamma);
    EXPECT_EQ(applyScm(model, coord, ImgRgba8(), 1.0f), plain);
    // Level 64 stands for a factor of 1, so this detail image must leave every colour level as it
    // was.
    ImgRgba8 const neutral(8, 8, Rgba8(64, 64, 64, 255));
    ImgRgba8 const modulated = applyScm(model, coord, neutral, 1.0f);
    for (size_t i = 0; i < plain.m_data.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(modulated.m_data[i].m_c[c], plain.m_data[i].m_c[c]);
    coord.crd[2].pop_back();
    EXPECT_EQ(failureOf([&] { applyScm(model, coord, ImgRgba8(), 1.0f); }).msg,
              String8("scmMac modes.size() != coeffs.size()"));
}
