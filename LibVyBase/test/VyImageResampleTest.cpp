#include "image/VyImageResample.hpp"

#include "VyImageTestUtil.hpp"
#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace Vy;

// ---- Modulation ----

TEST(VyImageResample, ModulationGoldenValues)
{
    struct Case
    {
        unsigned char map, image;
        float strength;
        unsigned char expected;
    };
    Case const cases[] = {
        {64, 77, 1.0f, 77},                             // 64 keeps the image value
        {96, 100, 1.0f, 150},                           // ((32 * 256) / 256 + 64) * 100 >> 6
        {128, 100, 1.0f, 200},                          // 128 doubles at full strength
        {200, 200, 1.0f, 255},                          // 625 is held at 255
        {10, 200, 2.0f, 0},                             // f = -108 + 64 < 0
        {0, 200, 1.0f, 0},       {128, 100, 0.5f, 150}, // k = 128
        {250, 100, 0.001f, 100},                        // k = 0 keeps the image value
        {250, 100, 0.0f, 100},
    };
    for (Case const & c : cases) {
        ImgRgba8 const img = constImg(4, 4, Rgba8(c.image, c.image, c.image, 9));
        ImgRgba8 const sameSizeMap = constImg(4, 4, Rgba8(c.map, c.map, c.map, 0));
        ImgRgba8 const widerMap = constImg(8, 8, Rgba8(c.map, c.map, c.map, 0));
        ImgRgba8 const narrowerMap = constImg(2, 2, Rgba8(c.map, c.map, c.map, 0));
        for (ImgRgba8 const * map : {&sameSizeMap, &widerMap, &narrowerMap}) {
            ImgRgba8 const out = imgModulate(img, *map, c.strength, false);
            ASSERT_EQ(out.dims(), (map == &widerMap ? map->dims() : img.dims()));
            for (Rgba8 const & px : out.m_data)
                ASSERT_EQ(px, Rgba8(c.expected, c.expected, c.expected, 255))
                    << int(c.map) << " " << int(c.image) << " " << c.strength << " map " << map->dims();
        }
    }
}

TEST(VyImageResample, ModulationWorksPerChannel)
{
    ImgRgba8 const img = constImg(2, 2, Rgba8(100, 100, 100, 0));
    ImgRgba8 const map = constImg(2, 2, Rgba8(64, 96, 0, 17));
    EXPECT_EQ(imgModulate(img, map, 1.0f).m_data[0], Rgba8(100, 150, 0, 255));
}

TEST(VyImageResample, ModulationSizesAndAspectCheck)
{
    ImgRgba8 const img = constImg(512, 512, Rgba8(1, 2, 3, 4));
    EXPECT_EQ(imgModulate(img, constImg(1024, 1024, Rgba8(64, 64, 64, 64)), 1.0f).dims(), Vec2UI(1024, 1024));
    EXPECT_EQ(imgModulate(img, constImg(256, 256, Rgba8(64, 64, 64, 64)), 1.0f).dims(), Vec2UI(512, 512));
    VyException const exc = caught([&] { imgModulate(img, constImg(1024, 512, Rgba8()), 1.0f); });
    ASSERT_EQ(exc.contexts.size(), 1u);
    EXPECT_EQ(exc.contexts[0].msg, "Aspect ratio mismatch between imgIn and modulation maps");
    EXPECT_EQ(exc.contexts[0].data, "[512,512] !~ [1024,512]");
}

TEST(VyImageResample, ModulationOfEmptyImages)
{
    ImgRgba8 const img = randomImg(5, 3, 1);
    EXPECT_EQ(imgModulate(img, ImgRgba8{}, 1.0f), img); // alpha included
    EXPECT_TRUE(imgModulate(ImgRgba8{}, constImg(4, 4, Rgba8(9, 9, 9, 9)), 1.0f).empty());
    EXPECT_TRUE(imgModulate(ImgRgba8{}, ImgRgba8{}, 1.0f).empty());
}

TEST(VyImageResample, ModulationRowsOnThreadsMatchOneThread)
{
    ImgRgba8 const img = randomImg(160, 120, 7);
    for (Vec2UI mapDims : {Vec2UI(80, 60), Vec2UI(160, 120), Vec2UI(320, 240), Vec2UI(4, 3)}) {
        ImgRgba8 const map = randomImg(mapDims[0], mapDims[1], 11);
        ImgRgba8 const single = imgModulate(img, map, 0.8f, false);
        ImgRgba8 const multi = imgModulate(img, map, 0.8f, true);
        EXPECT_TRUE(single == multi) << mapDims;
    }
}

TEST(VyImageResample, FillRowsMtCoversEveryRowOnce)
{
    for (unsigned height : {1u, 2u, 7u, 1000u}) {
        for (bool multithread : {false, true}) {
            std::vector<std::atomic<int>> visits(height);
            ImgRgba8 const out = imgFillRowsMt(
                Vec2UI(3, height),
                [&](ImgRgba8 & img, size_t begin, size_t end) {
                    for (size_t y = begin; y < end; ++y) {
                        ++visits[y];
                        for (size_t x = 0; x < img.width(); ++x)
                            img.xy(x, y) = Rgba8(uint8_t(y), uint8_t(x), 0, 255);
                    }
                },
                multithread);
            for (unsigned y = 0; y < height; ++y) {
                ASSERT_EQ(visits[y].load(), 1) << height << " " << y;
                ASSERT_EQ(out.xy(2, y), Rgba8(uint8_t(y), 2, 0, 255));
            }
        }
    }
}

TEST(VyImageResample, FillRowsMtRaisesAKernelFailureAfterJoining)
{
    auto failing = [](ImgRgba8 &, size_t, size_t) { throw VyException("band failed"); };
    VyException const exc = caught([&] { imgFillRowsMt(Vec2UI(2, 64), failing, true); });
    EXPECT_EQ(exc.contexts.at(0).msg, "band failed");
}

// ---- Resizing ----

TEST(VyImageResample, ResizeAveragesBlocks)
{
    std::vector<Rgba8> pixels(16);
    for (size_t i = 0; i < 16; ++i) {
        auto const v = static_cast<unsigned char>(i);
        pixels[i] = Rgba8(v, static_cast<unsigned char>(2 * i), 255, static_cast<unsigned char>(i % 2));
    }
    ImgRgba8 const src(4, 4, pixels);
    ImgRgba8 dst(2, 2, Rgba8{});
    imgResize(src, dst);
    // Block (0,0) holds 0, 1, 4, 5: mean 2.5 rounds to 3; green 5 exactly; alpha 0.5 rounds to 1.
    EXPECT_EQ(dst.xy(0, 0), Rgba8(3, 5, 255, 1));
    EXPECT_EQ(dst.xy(1, 0), Rgba8(5, 9, 255, 1));
    EXPECT_EQ(dst.xy(0, 1), Rgba8(11, 21, 255, 1));
    EXPECT_EQ(dst.xy(1, 1), Rgba8(13, 25, 255, 1));

    ImgRgba8 same(4, 4, Rgba8{});
    imgResize(src, same);
    EXPECT_EQ(same, src);

    ImgRgba8 empty;
    expectInternalError([&] { imgResize(empty, dst); }, "VyImage");
    expectInternalError([&] { imgResize(src, empty); }, "VyImage");
}

TEST(VyImageResample, ResizeOfConstantImagesKeepsTheColour)
{
    ImgRgba8 const src = constImg(37, 23, Rgba8(200, 13, 77, 255));
    for (Vec2UI dims : {Vec2UI(10, 7), Vec2UI(36, 22), Vec2UI(80, 50), Vec2UI(1, 1)}) {
        ImgRgba8 dst(dims[0], dims[1], Rgba8{});
        imgResize(src, dst);
        for (Rgba8 const & px : dst.m_data)
            ASSERT_EQ(px, Rgba8(200, 13, 77, 255)) << dims;
    }
}

namespace {
namespace VY_LOCAL {

// The area resize written plainly, one channel at a time: over the footprint's rows, and
// within a row its columns, the sum of (x weight * value) * y weight; times the inverse
// footprint area, plus 0.5, held to [0, 255] and truncated. The fast paths of imgResize
// (whole blocks in integers, the rest four channels at once) must give these bytes.
ImgRgba8 plainResize(ImgRgba8 const & src, Vec2UI dims)
{
    float const sx = 1.0f / (float(dims[0]) / float(src.width()));
    float const sy = 1.0f / (float(dims[1]) / float(src.height()));
    float const norm = 1.0f / (sy * sx);
    auto weights = [](unsigned i, unsigned srcN, float step) {
        std::vector<std::pair<unsigned, float>> ret;
        float const f0 = float(i) * step, f1 = f0 + step;
        unsigned const i0 = std::min(static_cast<unsigned>(f0), srcN - 1);
        unsigned const i1 = std::min(std::max(i0, static_cast<unsigned>(std::min(f1, float(srcN)))), srcN - 1);
        for (unsigned s = i0; s <= i1; ++s) {
            float w = s == i0 ? 1.0f - (f0 - float(i0)) : 1.0f;
            if (s == i1)
                w -= float(i1 + 1) - f1;
            if (w == 0.0f && s == i1 && s > i0)
                break;
            ret.emplace_back(s, w);
        }
        return ret;
    };
    ImgRgba8 out(dims[0], dims[1], Rgba8{});
    for (unsigned y = 0; y < dims[1]; ++y)
        for (unsigned x = 0; x < dims[0]; ++x)
            for (size_t ch = 0; ch < 4; ++ch) {
                float acc = 0.0f;
                for (auto const & [row, wy] : weights(y, src.height(), sy))
                    for (auto const & [col, wx] : weights(x, src.width(), sx))
                        acc += wx * float(src.xy(col, row).m_c[ch]) * wy;
                float const v = acc * norm + 0.5f;
                out.xy(x, y).m_c[ch] = !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : static_cast<unsigned char>(int(v));
            }
    return out;
}

}
}

TEST(VyImageResample, ResizeOnThreadsGivesThePlainArithmetic)
{
    // Whole blocks (4 x 4, 2 x 2, 1 x 2 and 4 x 2 with rows not a multiple of the four
    // pixels done at once, 2 x 3), cut blocks, enlarging, one axis only, exact halves of
    // odd and even widths around the vector lengths, and images large enough to be
    // shared among threads.
    struct Case
    {
        Vec2UI src, dst;
    };
    for (Case const & c :
         {Case{{64, 48}, {16, 12}}, Case{{64, 48}, {32, 16}}, Case{{64, 48}, {23, 17}}, Case{{37, 29}, {80, 61}},
          Case{{40, 30}, {40, 7}}, Case{{600, 400}, {216, 144}}, Case{{600, 400}, {150, 100}}, Case{{9, 9}, {1, 1}},
          Case{{602, 400}, {301, 200}}, Case{{66, 8}, {66, 4}}, Case{{36, 8}, {9, 4}}, Case{{64, 48}, {32, 24}},
          Case{{2, 2}, {1, 1}}, Case{{34, 6}, {17, 3}}, Case{{94, 10}, {47, 5}}, Case{{1030, 258}, {515, 129}}}) {
        ImgRgba8 const src = randomImg(c.src[0], c.src[1], c.src[0] + c.dst[0]);
        ImgRgba8 const expected = VY_LOCAL::plainResize(src, c.dst);
        for (bool multithread : {false, true}) {
            ImgRgba8 dst(c.dst[0], c.dst[1], Rgba8{});
            imgResize(src, dst, multithread);
            ASSERT_TRUE(dst == expected) << c.src << " to " << c.dst << (multithread ? " on threads" : "");
        }
    }
}

TEST(VyImageResample, Shrink2OnThreadsGivesTheRoundedMeans)
{
    for (Vec2UI dims :
         {Vec2UI(600, 401), Vec2UI(17, 9), Vec2UI(2, 2), Vec2UI(1, 5), Vec2UI(67, 6), Vec2UI(1031, 130)}) {
        ImgRgba8 const src = randomImg(dims[0], dims[1], dims[0]);
        ImgRgba8 expected(dims[0] / 2, dims[1] / 2, Rgba8{});
        for (unsigned y = 0; y < expected.height(); ++y)
            for (unsigned x = 0; x < expected.width(); ++x)
                for (size_t c = 0; c < 4; ++c)
                    expected.xy(x, y).m_c[c] = static_cast<unsigned char>(
                        (src.xy(2 * x, 2 * y).m_c[c] + src.xy(2 * x + 1, 2 * y).m_c[c] +
                         src.xy(2 * x, 2 * y + 1).m_c[c] + src.xy(2 * x + 1, 2 * y + 1).m_c[c] + 1) /
                        4);
        for (bool multithread : {false, true}) {
            ImgRgba8 dst;
            imgShrink2(src, dst, multithread);
            ASSERT_TRUE(dst == expected) << dims << (multithread ? " on threads" : "");
            imgShrink2(src, dst, multithread); // into storage of the right size
            ASSERT_TRUE(dst == expected) << dims;
        }
    }
}

TEST(VyImageResample, Shrink2RoundsTheSumPlusOne)
{
    ImgRgba8 const a(
        2, 2, std::vector<Rgba8>{Rgba8(0, 1, 1, 255), Rgba8(0, 1, 1, 255), Rgba8(0, 1, 1, 255), Rgba8(1, 0, 2, 255)});
    EXPECT_EQ(imgShrink2(a).m_data, std::vector<Rgba8>{Rgba8(0, 1, 1, 255)});
    EXPECT_EQ(imgShrink2(randomImg(5, 3, 2)).dims(), Vec2UI(2, 1));
    expectInternalError([] { imgShrink2(ImgRgba8{}); }, "VyImage");
}

TEST(VyImageResample, ResampleImgAlignsPixelCentres)
{
    ImgRgba8 const one = constImg(1, 1, Rgba8(9, 8, 7, 6));
    EXPECT_EQ(resampleImg(one, Vec2UI(3, 3)), constImg(3, 3, Rgba8(9, 8, 7, 6)));
    // Doubling a 2 x 1 ramp: centres at 0.25 and 0.75 of the way give -0.25 -> 0 and 0.25.
    ImgRgba8 const ramp(2, 1, std::vector<Rgba8>{Rgba8(0, 0, 0, 255), Rgba8(100, 100, 100, 255)});
    ImgRgba8 const wide = resampleImg(ramp, Vec2UI(4, 1));
    EXPECT_EQ(wide.xy(0, 0).r(), 0);
    EXPECT_EQ(wide.xy(1, 0).r(), 25);
    EXPECT_EQ(wide.xy(2, 0).r(), 75);
    EXPECT_EQ(wide.xy(3, 0).r(), 100);
    expectInternalError([&] { resampleImg(one, Vec2UI(0, 3)); }, "VyImage");
}

TEST(VyImageResample, ResampleRegionHalvesWhileTooManySourcePixels)
{
    // A 4 x 4 ramp, red = 10 x + 40 y, green 7, blue 0, alpha 255.
    std::vector<Rgba8> ramp;
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            ramp.push_back(Rgba8(static_cast<unsigned char>(10 * x + 40 * y), 7, 0, 255));
    ImgRgba8 const src(4, 4, ramp);
    auto reds = [](ImgRgba8 const & img) {
        std::vector<int> ret;
        for (Rgba8 const & px : img.m_data)
            ret.push_back(px.r());
        return ret;
    };
    // Side 4 over 2 pixels: 2 source pixels per output pixel, so halved once and sampled
    // one to one. Each value is a 2 x 2 block's (sum + 1) >> 2: (0 + 10 + 40 + 50 + 1) >> 2
    // = 25, (20 + 30 + 60 + 70 + 1) >> 2 = 45, (80 + 90 + 120 + 130 + 1) >> 2 = 105,
    // (100 + 110 + 140 + 150 + 1) >> 2 = 125.
    ImgRgba8 const halved = imgResampleRegion(src, Vec2F(0, 0), 4.0f, 2);
    EXPECT_EQ(reds(halved), (std::vector<int>{25, 45, 105, 125}));
    EXPECT_EQ(halved.xy(1, 1), Rgba8(125, 7, 0, 255));
    // Side 2.5 over 2 pixels: 1.25 source pixels per output pixel, below 1.3333, so no
    // halving. Samples at x = 0.5, 1.75 and y = 1, 2.25; bilinear weights reproduce the
    // ramp, truncated: 5 + 40 = 45, 17.5 + 40 = 57.5, 5 + 90 = 95, 17.5 + 90 = 107.5.
    ImgRgba8 const direct = imgResampleRegion(src, Vec2F(0.5f, 1.0f), 2.5f, 2);
    EXPECT_EQ(reds(direct), (std::vector<int>{45, 57, 95, 107}));
    EXPECT_EQ(direct.xy(1, 0), Rgba8(57, 7, 0, 255));
    // Halving repeats: 64 / 16 = 4 source pixels per output pixel is halved twice.
    ImgRgba8 const noise = randomImg(64, 64, 3);
    EXPECT_EQ(imgResampleRegion(noise, Vec2F(0, 0), 64.0f, 16), imgShrink2(imgShrink2(noise)));
}

// A region of a larger image: only the pixels under it are halved, and the result is
// the one of halving the whole image and sampling it (the cut lies on the halvings' grid):
// regions inside, across each edge, larger than the image, and without halving.
TEST(VyImageResample, ResampleRegionOfPartEqualsWhole)
{
    auto whole = [](ImgRgba8 src, Vec2F pos, float size, unsigned n) {
        while ((1.0f / float(n)) * size > 1.3333f && src.width() >= 2 && src.height() >= 2) {
            src = imgShrink2(src);
            pos *= 0.5f;
            size *= 0.5f;
        }
        double const scale = (1.0f / float(n)) * size;
        return imgSampleRegion(src, Vec2UI(n, n), AxisAffine(Vec2D(scale, scale), Vec2D(pos[0], pos[1])));
    };
    ImgRgba8 const src = randomImg(403, 517, 5);
    struct Case
    {
        Vec2F pos;
        float size;
        unsigned n;
    };
    Case const cases[] = {
        {{101.3f, 77.9f}, 203.7f, 16}, {{-40.5f, 300.25f}, 160.0f, 32},  {{350.0f, -20.0f}, 90.0f, 8},
        {{390.7f, 500.1f}, 64.0f, 4},  {{-100.0f, -100.0f}, 900.0f, 24}, {{10.0f, 11.0f}, 12.0f, 12},
        {{0.0f, 0.0f}, 403.0f, 3},     {{200.5f, 250.5f}, 2.0f, 1},
    };
    for (Case const & c : cases) {
        ImgRgba8 const part = imgResampleRegion(src, c.pos, c.size, c.n);
        ImgRgba8 const ref = whole(src, c.pos, c.size, c.n);
        ASSERT_EQ(part.dims(), ref.dims());
        int worst = 0;
        for (size_t i = 0; i < part.m_data.size(); ++i)
            for (size_t ch = 0; ch < 4; ++ch)
                worst = std::max(worst, std::abs(int(part.m_data[i].m_c[ch]) - int(ref.m_data[i].m_c[ch])));
        EXPECT_LE(worst, 1) << "region at " << c.pos[0] << ", " << c.pos[1] << " side " << c.size;
    }
}

// Halvings made beforehand: the region is cut from them, with exactly the result of
// halving the source's pixels, and the source's pixels are not halved again (halvings of
// another image of the same size give that image's result). Too few levels are ignored.
TEST(VyImageResample, ResampleRegionFromHalvingsMadeBefore)
{
    auto halvingsOf = [](ImgRgba8 const & img) {
        std::vector<ImgRgba8> levels{imgShrink2(img)};
        while (std::min(levels.back().width(), levels.back().height()) > 1)
            levels.push_back(imgShrink2(levels.back()));
        return levels;
    };
    ImgRgba8 const src = randomImg(403, 517, 5), other = randomImg(403, 517, 6);
    std::vector<ImgRgba8> const own = halvingsOf(src), others = halvingsOf(other);
    struct Case
    {
        Vec2F pos;
        float size;
        unsigned n;
        bool halves;
    };
    Case const cases[] = {
        {{101.3f, 77.9f}, 203.7f, 16, true}, {{-40.5f, 300.25f}, 160.0f, 32, true},
        {{390.7f, 500.1f}, 64.0f, 4, true},  {{-100.0f, -100.0f}, 900.0f, 24, true},
        {{0.0f, 0.0f}, 403.0f, 3, true},     {{10.0f, 11.0f}, 12.0f, 12, false},
    };
    for (Case const & c : cases) {
        ImgRgba8 const plain = imgResampleRegion(src, c.pos, c.size, c.n);
        EXPECT_EQ(imgResampleRegion(src, c.pos, c.size, c.n, &own), plain) << c.pos[0] << ", " << c.pos[1];
        ImgRgba8 const fromOther = imgResampleRegion(src, c.pos, c.size, c.n, &others);
        EXPECT_EQ(fromOther, c.halves ? imgResampleRegion(other, c.pos, c.size, c.n) : plain)
            << c.pos[0] << ", " << c.pos[1];
    }
    std::vector<ImgRgba8> const oneLevel{others[0]};
    EXPECT_EQ(imgResampleRegion(src, Vec2F(0, 0), 403.0f, 3, &oneLevel),
              imgResampleRegion(src, Vec2F(0, 0), 403.0f, 3));
}

TEST(VyImageResample, ResampleRegionChecksItsArguments)
{
    ImgRgba8 const src = constImg(1024, 1024, Rgba8(1, 1, 1, 1));
    expectInternalError([&] { imgResampleRegion(src, Vec2F(-100, 10), 50.0f, 4); }, "VyImage");
    expectInternalError([&] { imgResampleRegion(src, Vec2F(1024, 0), 50.0f, 4); }, "VyImage");
    expectInternalError([&] { imgResampleRegion(src, Vec2F(0, 0), 0.0f, 4); }, "VyImage");
    expectInternalError([&] { imgResampleRegion(src, Vec2F(0, 0), 8.0f, 0); }, "VyImage");
    expectInternalError([&] { imgResampleRegion(ImgRgba8{}, Vec2F(0, 0), 8.0f, 4); }, "VyImage");
    // Halving stops at a tiny image instead of sampling nothing.
    EXPECT_EQ(imgResampleRegion(constImg(1, 1, Rgba8(5, 5, 5, 5)), Vec2F(0, 0), 100.0f, 1).dims(), Vec2UI(1, 1));
}

TEST(VyImageResample, SampleRegionFadesOutsideTheImage)
{
    ImgRgba8 const src = constImg(4, 4, Rgba8(200, 100, 50, 255));
    ImgRgba8 const out = imgSampleRegion(src, Vec2UI(3, 1), AxisAffine(Vec2D(1, 1), Vec2D(-1.5, 1)));
    EXPECT_EQ(out.xy(0, 0), Rgba8());                  // x = -1.5: nothing inside
    EXPECT_EQ(out.xy(1, 0), Rgba8(100, 50, 25, 127));  // x = -0.5: half of pixel 0
    EXPECT_EQ(out.xy(2, 0), Rgba8(200, 100, 50, 255)); // x = 0.5: between pixels 0 and 1
}

TEST(VyImageResample, SampleRegionInterpolatesBilinearly)
{
    // Pixel centres at whole coordinates. Hand-worked for red at (0.25, 0.5), between
    // the four pixels 0 | 100 over 200 | 40: 0.5 (0.75 0 + 0.25 100) + 0.5 (0.75 200 +
    // 0.25 40) = 92.5, truncated to 92; at (1, 0.75): 0.25 100 + 0.75 40 = 55.
    ImgRgba8 const src(
        2, 2,
        std::vector<Rgba8>{Rgba8(0, 0, 0, 255), Rgba8(100, 10, 0, 255), Rgba8(200, 20, 0, 255), Rgba8(40, 4, 0, 255)});
    ImgRgba8 const a = imgSampleRegion(src, Vec2UI(1, 1), AxisAffine(Vec2D(1, 1), Vec2D(0.25, 0.5)));
    EXPECT_EQ(a.xy(0, 0), Rgba8(92, 9, 0, 255));
    // A second pixel one step of 0.75 along x lands at (1, 0.75).
    ImgRgba8 const b = imgSampleRegion(src, Vec2UI(2, 1), AxisAffine(Vec2D(0.75, 1), Vec2D(0.25, 0.75)));
    EXPECT_EQ(b.xy(1, 0), Rgba8(55, 5, 0, 255));
}

TEST(VyImageResample, BlendByMask)
{
    ImgRgba8 const a = constImg(256, 256, Rgba8(10, 20, 30, 0));
    ImgRgba8 const b = constImg(512, 512, Rgba8(110, 120, 130, 7));
    ImgRgba8 const blended = imgBlendByMask(a, b, ImgUC(64, 64, (unsigned char)(51)));
    EXPECT_EQ(blended.dims(), Vec2UI(512, 512));
    for (Rgba8 const & px : blended.m_data)
        ASSERT_EQ(px, Rgba8(30, 40, 50, 255)); // m = 0.2: 10 * 0.8 + 110 * 0.2
    EXPECT_EQ(imgBlendByMask(a, b, ImgUC(2, 2, (unsigned char)(255))).m_data[0], Rgba8(110, 120, 130, 255));
    EXPECT_EQ(imgBlendByMask(a, b, ImgUC(2, 2, (unsigned char)(0))).m_data[0], Rgba8(10, 20, 30, 255));
    EXPECT_EQ(imgBlendByMask(ImgRgba8{}, b, ImgUC{}), b);
    EXPECT_EQ(imgBlendByMask(a, ImgRgba8{}, ImgUC(2, 2, (unsigned char)(9))), a);
    EXPECT_EQ(imgBlendByMask(a, b, ImgUC{}), a);
}
