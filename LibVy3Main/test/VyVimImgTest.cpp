/*
 * Checks the vimImg container and its per-pixel operations on images of a few pixels: resizing,
 * copying, fixed-point sums, byte conversion, masks, alpha-weighted colour and table-driven
 * imaging. Inputs are built by makeImg or onePixel, and results are compared exactly where the
 * arithmetic allows it, otherwise through expectVec4Near. Several tests feed one operation's
 * result into the next, so the order of their steps matters. Channels run from 0 to 255, and
 * colour is mostly stored already multiplied by alpha.
 */
#include "legacy/VyVimImg.hpp"
#include "VyTestSupport.hpp"
#include "legacy/VyApproxFunc.hpp"
#include "legacy/VyVimImgOps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The pixel vector replaces the one resize made, so it has to hold w * h values in row order.
template<class T>
vimImg<T> makeImg(int32_t w, int32_t h, std::vector<T> pixels)
{
    vimImg<T> img;
    img.resize(w, h);
    img.pixels = std::move(pixels);
    return img;
}

vimImg<Vec4F> onePixel(Vec4F px) { return makeImg<Vec4F>(1, 1, {px}); }

// The tolerance absorbs float rounding from dividing by 255 or by alpha and from table
// interpolation.
void expectVec4Near(Vec4F const & got, Vec4F const & want)
{
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], 1e-4f) << "channel " << c << " got " << got << " want " << want;
}

}
}

// Resizing cuts or extends the flat vector and does not move rows: 1 2 / 3 4 at width 3 reads 1 2
// 3 / 4 0 0. A fill value goes to the added pixels alone, so the earlier zeros stay beside the new
// nines.
TEST(vimImg, ResizeKeepsFlatPositions)
{
    vimImg<int32_t> img = VY_LOCAL::makeImg<int32_t>(2, 2, {1, 2, 3, 4});
    vimImg<int32_t> narrow = img;
    narrow.resize(3, 1);
    EXPECT_EQ(narrow.pixels, (std::vector<int32_t>{1, 2, 3}));
    img.resize(3, 2);
    EXPECT_EQ(img.pixels, (std::vector<int32_t>{1, 2, 3, 4, 0, 0}));
    img.resize(4, 2, 9);
    EXPECT_EQ(img.pixels, (std::vector<int32_t>{1, 2, 3, 4, 0, 0, 9, 9}));
    expectInternalError([] { vimImg<float>().resize(0, 5); }, "VyVimImg");
    expectInternalError([] { vimImg<float>().resize(5, -1, 1.0f); }, "VyVimImg");
}

// The destination takes over the size of the source, here from 1 x 1 to 2 x 1.
TEST(vimImg, CopyNeedsPixels)
{
    vimImg<Rgba8> const src = VY_LOCAL::makeImg<Rgba8>(2, 1, {Rgba8(1, 2, 3, 4), Rgba8(5, 6, 7, 8)});
    vimImg<Rgba8> dst = VY_LOCAL::makeImg<Rgba8>(1, 1, {Rgba8()});
    vimCopy(src, dst);
    EXPECT_EQ(dst, src);
    expectInternalError([&] { vimCopy(vimImg<Rgba8>(), dst); }, "VyVimImg");
}

// Two images walked together must agree in both sides, not just in width, and an empty image is
// refused rather than treated as nothing to do.
TEST(vimImg, TraversalsCheckTheirInputs)
{
    vimImg<Vec4F> const a = VY_LOCAL::makeImg<Vec4F>(4, 4, std::vector<Vec4F>(16));
    vimImg<Vec4F> const b = VY_LOCAL::makeImg<Vec4F>(4, 3, std::vector<Vec4F>(12));
    expectInternalError([&] { vimSsdRgb(0.0, a, b); }, "VyVimImgOps");
    expectInternalError([&] { vimSsdRgb(0.0, vimImg<Vec4F>(), a); }, "VyVimImgOps");
    vimImg<Vec4F> empty;
    expectInternalError([&] { vimScale(empty, 2.0f); }, "VyVimImgOps");
    vimImg<Rgba8> bytes;
    expectInternalError([&] { vimToBytes(empty, bytes); }, "VyVimImgOps");
}

// The integers carry 18 fractional bits: 1 << 18 is 1.0 and -(3 << 17) is -1.5. The second sum
// starts from the values already accumulated, so it gives 2 + 1 = 3 and -0.5 - 1.5 = -2.
TEST(vimImg, FixedPointAccumulation)
{
    vimImg<int32_t> const fixed = VY_LOCAL::makeImg<int32_t>(2, 1, {1 << 18, -(3 << 17)});
    vimImg<float> acc = VY_LOCAL::makeImg<float>(2, 1, {1.0f, 1.0f});
    vimAccumulateFixed(fixed, acc);
    EXPECT_EQ(acc.pixels, (std::vector<float>{2.0f, -0.5f}));
    vimImg<float> sum;
    vimAddFixed(acc, fixed, sum);
    EXPECT_EQ(sum.pixels, (std::vector<float>{3.0f, -2.0f}));
}

// The rule writes channel 1 and leaves the sevens in the others. 10.25 falls a quarter of the way
// from 20 to 22. Inputs above the table are held just under 255, hence 509.998 and not 510, which
// keeps the upper neighbour inside the table; NaN ends at entry 0 instead of forming an index.
TEST(vimImg, MapToChannelInterpolatesTheTable)
{
    VimChannelMap rule{1, {}};
    for (size_t i = 0; i < 256; ++i)
        rule.table[i] = float(2 * i);
    vimImg<float> const s = VY_LOCAL::makeImg<float>(4, 1, {10.25f, -5.0f, 300.0f, std::nanf("")});
    vimImg<Vec4F> d = VY_LOCAL::makeImg<Vec4F>(4, 1, std::vector<Vec4F>(4, Vec4F(7.0f)));
    vimMapToChannel(rule, s, d);
    EXPECT_EQ(d.pixels[0], Vec4F(7.0f, 20.5f, 7.0f, 7.0f));
    EXPECT_EQ(d.pixels[1][1], 0.0f);
    EXPECT_NEAR(d.pixels[2][1], 509.998f, 1e-3f);
    EXPECT_EQ(d.pixels[3][1], 0.0f);
}

TEST(vimImg, ByteConversions)
{
    vimImg<Rgba8> const bytes = VY_LOCAL::makeImg<Rgba8>(1, 1, {Rgba8(1, 2, 3, 4)});
    vimImg<float> chan;
    vimChannelToFloat(2, bytes, chan);
    EXPECT_EQ(chan.pixels, std::vector<float>{3.0f});
    vimImg<Vec4F> floats;
    vimByteToFloat(bytes, floats);
    EXPECT_EQ(floats.pixels[0], Vec4F(1, 2, 3, 4));
    vimImg<Rgba8> back;
    // Halves round up, and nothing holds large values at 255, so a caller whose values may
    // overshoot has to limit them first.
    vimToBytes(VY_LOCAL::makeImg<Vec4F>(1, 1, {Vec4F(0.49f, 0.5f, 254.6f, 256.0f)}), back);
    EXPECT_EQ(back.pixels[0], Rgba8(0, 1, 255, 0)); // 256 keeps only its low byte
}

// vimApplyMask multiplies all four channels by mask / 255: 100 * 128 / 255 rounds to 50.
// vimClampAlpha instead takes the mask as an upper limit for alpha and scales colour along: alpha
// 200 limited to 100 halves the colour, while a limit of 250 changes nothing.
TEST(vimImg, MaskOperations)
{
    vimImg<Rgba8> d = VY_LOCAL::makeImg<Rgba8>(2, 1, {Rgba8(255, 0, 100, 255), Rgba8(255, 0, 100, 255)});
    vimApplyMask(VY_LOCAL::makeImg<unsigned char>(2, 1, {128, 255}), d);
    EXPECT_EQ(d.pixels[0], Rgba8(128, 0, 50, 128));
    EXPECT_EQ(d.pixels[1], Rgba8(255, 0, 100, 255));

    vimImg<Vec4F> f = VY_LOCAL::makeImg<Vec4F>(2, 1, {Vec4F(200, 100, 50, 200), Vec4F(200, 100, 50, 200)});
    vimClampAlpha(VY_LOCAL::makeImg<unsigned char>(2, 1, {100, 250}), f);
    EXPECT_EQ(f.pixels[0], Vec4F(100, 50, 25, 100));
    EXPECT_EQ(f.pixels[1], Vec4F(200, 100, 50, 200));
}

TEST(vimImg, AlphaWeightedColourRules)
{
    vimImg<Vec4F> img = VY_LOCAL::makeImg<Vec4F>(2, 1, {Vec4F(64, 32, 0, 128), Vec4F(10, 10, 10, 127)});
    // 64 * 255 / 128 = 127.5. The pair of alphas 128 and 127 brackets the limit below which a
    // pixel is cleared instead of divided.
    vimUnpremultiply(img);
    EXPECT_EQ(img.pixels[0], Vec4F(127.5f, 63.75f, 0.0f, 255.0f));
    EXPECT_EQ(img.pixels[1], Vec4F());

    vimImg<Vec4F> partial = VY_LOCAL::makeImg<Vec4F>(2, 1, {Vec4F(1, 2, 3, 254.9f), Vec4F(1, 2, 3, 255)});
    vimClearPartial(partial);
    EXPECT_EQ(partial.pixels[0], Vec4F());
    EXPECT_EQ(partial.pixels[1], Vec4F(1, 2, 3, 255));

    vimImg<Vec4F> filled;
    // The fill shows through the missing half, and the sum is weighted by the kept alpha: (50 +
    // 255 * 0.5) * 0.5 = 88.75. With alpha 0 the pixel is copied as it is.
    vimFillPartial(VY_LOCAL::onePixel(Vec4F(50, 50, 50, 127.5f)), VY_LOCAL::onePixel(Vec4F(255, 0, 0, 255)), filled);
    VY_LOCAL::expectVec4Near(filled.pixels[0], Vec4F(88.75f, 25.0f, 25.0f, 127.5f));
    vimFillPartial(VY_LOCAL::onePixel(Vec4F(50, 50, 50, 0)), VY_LOCAL::onePixel(Vec4F(255, 0, 0, 255)), filled);
    EXPECT_EQ(filled.pixels[0], Vec4F(50, 50, 50, 0));

    vimImg<Vec4F> over;
    // The upper colour is already weighted, so it is added whole to the base scaled by the rest:
    // 50 + 100 * 0.5 = 100. With alpha 0 its leftover 50 is ignored.
    vimOverOpaque(VY_LOCAL::onePixel(Vec4F(100, 100, 100, 255)), VY_LOCAL::onePixel(Vec4F(50, 0, 0, 127.5f)), over);
    VY_LOCAL::expectVec4Near(over.pixels[0], Vec4F(100, 50, 50, 255));
    vimOverOpaque(VY_LOCAL::onePixel(Vec4F(100, 100, 100, 255)), VY_LOCAL::onePixel(Vec4F(50, 0, 0, 0)), over);
    EXPECT_EQ(over.pixels[0], Vec4F(100, 100, 100, 255));

    // The destination may be one of the sources.
    vimImg<Vec4F> self = VY_LOCAL::onePixel(Vec4F(100, 100, 100, 255));
    vimOverOpaque(self, VY_LOCAL::onePixel(Vec4F(50, 0, 0, 127.5f)), self);
    VY_LOCAL::expectVec4Near(self.pixels[0], Vec4F(100, 50, 50, 255));
}

TEST(vimImg, ReductionsAndScaling)
{
    vimImg<Vec4F> a = VY_LOCAL::makeImg<Vec4F>(2, 1, {Vec4F(1, 2, 3, 40), Vec4F(0, 0, 0, 90)});
    vimImg<Vec4F> const b = VY_LOCAL::makeImg<Vec4F>(2, 1, {Vec4F(0, 0, 0, 7), Vec4F(1, 1, 1, 7)});
    // The first argument is the starting total, so calls can be chained over several images. The
    // squares give 1 + 4 + 9 = 14 and 3; the differing alphas do not count.
    EXPECT_EQ(vimSsdRgb(0.5, a, b), 0.5 + 14.0 + 3.0);
    EXPECT_EQ(vimMaxAlpha(0.0f, a), 90.0f);
    EXPECT_EQ(vimMaxAlpha(100.0f, a), 100.0f);
    vimScale(a, 2.0f);
    EXPECT_EQ(a.pixels[1], Vec4F(0, 0, 0, 180));
    vimImg<Vec4F> c = b;
    // The sum goes into the first argument, the reverse of vimAccumulateFixed: alpha 40 was
    // doubled to 80 and gains 7.
    vimAccumulate(a, c);
    EXPECT_EQ(a.pixels[0], Vec4F(2, 4, 6, 87));
}

// Two entries or an empty range are refused. Lookups outside the range return the end values, even
// for 1e30, which would not fit an integer index. In the curve, x = 0.75 gives 0.5625 * 2 - 0.25 =
// 0.875.
TEST(vimImg, ApproxTable)
{
    expectInternalError([] { vimApproxTable(1, 0, 1, 0, 1, 2); }, "VyApproxFunc");
    expectInternalError([] { vimApproxTable(1, 0, 1, 0.5f, 0.5f, 10); }, "VyApproxFunc");
    ApproxTable const linear = vimApproxTable(1, 0, 1, 0, 1, 256);
    EXPECT_NEAR(linear.lookup(0.5f), 0.5f, 1e-6f);
    EXPECT_EQ(linear.lookup(2.0f), 1.0f);
    EXPECT_EQ(linear.lookup(-3.0f), 0.0f);
    EXPECT_EQ(linear.lookup(1e30f), 1.0f);
    ApproxTable const curve = vimApproxTable(2, 0.25f, 2, 0, 1, 5);
    // Values pow(x, 2) * 2 - 0.25 at 0, 0.25, ... limited to [0, 1].
    EXPECT_EQ(curve.values, (std::vector<float>{0.0f, 0.0f, 0.25f, 0.875f, 1.0f}));
}

// Colour is divided by alpha, passed through the curve and weighted again, so alpha itself stays.
// The pixel without alpha is copied because it cannot be divided. The black level is given on the
// 0 to 255 scale.
TEST(vimImg, ApplyImagingWorksOnUnweightedColour)
{
    vimImg<Vec4F> const s = VY_LOCAL::makeImg<Vec4F>(2, 1, {Vec4F(64, 40, 16, 128), Vec4F(9, 9, 9, 0)});
    vimImg<Vec4F> d;
    // Gamma 1, gain 1 and no black level keep the colour (to table precision).
    vimApplyImaging(1.0f, 0.0f, 1.0f, s, d);
    VY_LOCAL::expectVec4Near(d.pixels[0], Vec4F(64, 40, 16, 128));
    EXPECT_EQ(d.pixels[1], Vec4F(9, 9, 9, 0)); // no alpha: copied
    // Gain 4 on colour / alpha = 0.5, 0.3125, 0.125: held at 1, 1, then 0.5, weighted by 128.
    vimApplyImaging(1.0f, 0.0f, 4.0f, s, d);
    VY_LOCAL::expectVec4Near(d.pixels[0], Vec4F(128, 128, 64, 128));
    // A black level of 255 takes everything to 0.
    vimApplyImaging(1.0f, 255.0f, 1.0f, s, d);
    VY_LOCAL::expectVec4Near(d.pixels[0], Vec4F(0, 0, 0, 128));
    expectInternalError(
        [] {
            vimImg<Vec4F> out;
            vimApplyImaging(1, 0, 1, vimImg<Vec4F>(), out);
        },
        "VyVimImgOps");
}
