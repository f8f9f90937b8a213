/*
 * Checks halveRows, which averages 2 x 2 source blocks into one pixel, against a plain per-channel
 * formula. Each supported variant gets the same inputs and must match byte for byte. Separate
 * tests cover the largest sums and the arguments that must raise an internal error.
 */
#include "image/VyImageHalve.hpp"

#include "VyImageTestUtil.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Variants for which halveIsaSupported is false are left out, so they go untested on such a
// machine without a failure.
std::vector<HalveIsa> supportedIsas()
{
    std::vector<HalveIsa> ret;
    for (HalveIsa isa : {HalveIsa::base, HalveIsa::avx2, HalveIsa::avx512})
        if (halveIsaSupported(isa))
            ret.push_back(isa);
    return ret;
}

}
}

// Every variant against the formula, over widths around each vector length (4, 8 and 16
// output pixels), sources with a spare odd column and row, each rounding bias, and only
// the rows asked for: the rows around them keep their marker bytes, so nothing is
// written past a row's end either.
TEST(VyImageHalve, EveryVariantGivesTheBlockMeans)
{
    // With no supported variant the loops below would run zero times and the test would pass
    // unchecked.
    ASSERT_TRUE(halveIsaSupported(HalveIsa::base));
    Rgba8 const marker(7, 77, 177, 17);
    for (HalveIsa isa : VY_LOCAL::supportedIsas()) {
        for (unsigned w : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 31u, 32u, 33u, 47u, 67u}) {
            for (unsigned spare : {0u, 1u}) {
                ImgRgba8 const src = randomImg(2 * w + spare, 10 + spare, w * 2 + spare);
                for (unsigned bias = 0; bias <= 3; ++bias) {
                    ImgRgba8 dst(w, 5, marker);
                    // The end row is exclusive: output rows 1 to 3 are written, from source rows 2
                    // to 7.
                    halveRows(src, dst, 1, 4, bias, isa);
                    for (unsigned y = 0; y < 5; ++y)
                        for (unsigned x = 0; x < w; ++x) {
                            Rgba8 expected = marker;
                            if (y >= 1 && y < 4)
                                for (size_t c = 0; c < 4; ++c)
                                    expected.m_c[c] = static_cast<unsigned char>(
                                        (src.xy(2 * x, 2 * y).m_c[c] + src.xy(2 * x + 1, 2 * y).m_c[c] +
                                         src.xy(2 * x, 2 * y + 1).m_c[c] + src.xy(2 * x + 1, 2 * y + 1).m_c[c] +
                                         bias) >>
                                        2);
                            ASSERT_EQ(dst.xy(x, y), expected) << "variant " << int(isa) << " width " << w << " spare "
                                                              << spare << " bias " << bias << " at " << x << "," << y;
                        }
                }
            }
        }
    }
}

// The largest sum is 4 * 255 + 3 = 1023, and 1023 >> 2 = 255. Width 35 is two 16-pixel vectors and
// 3 pixels over.
TEST(VyImageHalve, FullBytesStayWithinAByte)
{
    ImgRgba8 const white = constImg(70, 4, Rgba8(255));
    for (HalveIsa isa : VY_LOCAL::supportedIsas()) {
        ImgRgba8 dst(35, 2, Rgba8{});
        halveRows(white, dst, 0, 2, 3, isa);
        EXPECT_EQ(dst, constImg(35, 2, Rgba8(255))) << int(isa);
    }
}

TEST(VyImageHalve, RefusesBadArguments)
{
    ImgRgba8 const src = randomImg(8, 8, 1);
    ImgRgba8 dst(4, 4, Rgba8{});
    // A bias of 4 could give 1024 >> 2 = 256, past a byte.
    expectInternalError([&] { halveRows(src, dst, 0, 4, 4); }, "bias beyond 3");
    ImgRgba8 wide(5, 4, Rgba8{});
    // Five output pixels need 10 source columns, and there are 8.
    expectInternalError([&] { halveRows(src, wide, 0, 4, 1); }, "source too small");
    // End row 5 needs 10 source rows, and there are 8.
    expectInternalError([&] { halveRows(src, dst, 0, 5, 1); }, "source too small");
}
