/*
 * Checks the image type from its pixel count through coordinate mapping and interpolation to its
 * stored and text forms. Two edge rules are kept apart: bilinear corners clamp the index and keep
 * the full weight, while linear weights drop pixels outside, so a sample fades. The fractions used
 * are exact in binary, which lets floats be compared with plain equality.
 */
#include "image/VyImage.hpp"

#include "VyImageTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "io/VyReflect.hpp"
#include "io/VySerial.hpp"

#include <gtest/gtest.h>


using namespace Vy;

// ---- Type and coordinates ----

TEST(VyImage, ConstructionChecksThePixelCount)
{
    expectInternalError([] { ImgRgba8(Vec2UI(3, 2), std::vector<Rgba8>(5)); }, "VyImage");
    expectInternalError([] { ImgUC(3, 2, std::vector<unsigned char>(7)); }, "VyImage");
    std::vector<unsigned char> pixels{0, 1, 2, 3, 4, 5};
    ImgUC const img(Vec2UI(3, 2), pixels);
    EXPECT_EQ(img.xy(2, 1), 5);
    EXPECT_EQ(img.dims(), Vec2UI(3, 2));
    EXPECT_TRUE(ImgRgba8().empty());
}

TEST(VyImage, PixelToUnitMapsPixelCentres)
{
    // A centre lies half a pixel in: (0 + 0.5) / 4 = 0.125 and (3 + 0.5) / 4 = 0.875.
    AxisAffine const aff = pixelToUnit(Vec2UI(4, 2));
    EXPECT_EQ(aff * Vec2D(0, 0), Vec2D(0.125, 0.25));
    EXPECT_EQ(aff * Vec2D(3, 1), Vec2D(0.875, 0.75));
    expectInternalError([] { pixelToUnit(Vec2UI(0, 2)); }, "VyImage");
}

TEST(VyImage, MapBoxToBoxChecksExtentsAndMirrors)
{
    // Here x runs backwards as 10 - 5 x, so a negative scale is allowed, while a zero extent or a
    // zero scale is refused.
    AxisAffine const mirror = mapBoxToBox(Vec2D(0, 0), Vec2D(2, 1), Vec2D(10, 1), Vec2D(0, 2));
    EXPECT_EQ(mirror * Vec2D(0, 0), Vec2D(10, 1));
    EXPECT_EQ(mirror * Vec2D(2, 1), Vec2D(0, 2));
    expectInternalError([] { mapBoxToBox(Vec2D(1, 0), Vec2D(1, 1), Vec2D(0, 0), Vec2D(1, 1)); }, "VyImage");
    expectInternalError([] { AxisAffine(Vec2D(1, 0), Vec2D(0, 0)); }, "VyImage");
}

TEST(VyImage, BilinearCornersClampIndicesNotWeights)
{
    // The unit origin is at (-0.5, -0.5) in pixels, so all four corners clamp to (0, 0), each with
    // weight 0.5 * 0.5.
    auto const atOrigin = bilinearCornersUnit(Vec2UI(4, 4), Vec2D(0, 0));
    for (CornerWeight const & cw : atOrigin) {
        EXPECT_EQ(cw.pixel, Vec2UI(0, 0));
        EXPECT_EQ(cw.weight, 0.25f);
    }
    auto const atEdge = bilinearCorners(Vec2UI(4, 4), Vec2D(3.25, 1.0));
    Vec2UI const pixels[4] = {{3u, 1u}, {3u, 1u}, {3u, 2u}, {3u, 2u}};
    float const weights[4] = {0.75f, 0.25f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(atEdge[i].pixel, pixels[i]) << i;
        EXPECT_EQ(atEdge[i].weight, weights[i]) << i;
    }
}

TEST(VyImage, LinearWeightsFadeOutsideTheImage)
{
    struct Case
    {
        float x;
        int lo;
        float wLo, wHi;
    };
    // At -0.5 the lower neighbour would be pixel -1: its weight is 0 and the other keeps 0.5, so
    // the sum falls short of 1.
    for (Case const & c : {Case{-0.5f, -1, 0.0f, 0.5f}, Case{3.5f, 3, 0.5f, 0.0f}, Case{1.25f, 1, 0.75f, 0.25f}}) {
        LinearWeights const w = linearWeights(c.x, 4);
        EXPECT_EQ(w.lo, c.lo) << c.x;
        EXPECT_EQ(w.wLo, c.wLo) << c.x;
        EXPECT_EQ(w.wHi, c.wHi) << c.x;
    }
    // 1e30 and NaN have no int value, so converting them before a range check would be undefined.
    for (float far : {4.0f, -2.5f, 1e30f, -1e30f, std::nanf("")}) {
        LinearWeights const w = linearWeights(far, 4);
        EXPECT_EQ(w.wLo, 0.0f) << far;
        EXPECT_EQ(w.wHi, 0.0f) << far;
    }
    expectInternalError([] { linearWeights(0.5f, 0); }, "VyImage");
}

TEST(VyImage, SampleBilinearInterpolatesAtUnitPoints)
{
    ImgUC const grey(2, 1, std::vector<unsigned char>{10, 30});
    EXPECT_EQ(sampleBilinear(grey, Vec2F(0.5f, 0.5f)), 20.0f);
    EXPECT_EQ(sampleBilinear(grey, Vec2F(0.0f, 0.5f)), 10.0f);
    ImgRgba8 const colour(2, 1, std::vector<Rgba8>{Rgba8(0, 10, 20, 255), Rgba8(100, 30, 40, 255)});
    EXPECT_EQ(sampleBilinear(colour, Vec2F(0.5f, 0.5f)), RgbaF(50.0f, 20.0f, 30.0f, 255.0f));
}

// ---- Serialisation, signature and reflection ----

TEST(VyImage, ImgRgba8IsARecord)
{
    EXPECT_EQ(typeSig<ImgRgba8>(), 0x5b6af1cacfb11431ULL);

    ImgRgba8 const img = randomImg(3, 2, 5);
    Bytes bytes;
    serialize(img, bytes);
    // Width and height take 4 bytes each, the pixel count 8 and every pixel 4, so 40 in all;
    // numbers start with their lowest byte.
    ASSERT_EQ(bytes.size(), 4u + 4u + 8u + 6u * 4u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(bytes[16], img.m_data[0].r());
    EXPECT_EQ(fromMessage<ImgRgba8>(toMessage(img)), img);

    ImgRgba8 const one = constImg(1, 1, Rgba8(255, 0, 0, 255));
    String8 const text = rflToText(toRfl(one));
    EXPECT_NE(text.m_str.find("m_c: [ 255 0 0 255 ]"), std::string::npos) << text;
    ImgRgba8 back;
    fromRfl(textToRfl(text), back);
    EXPECT_EQ(back, one);
}

TEST(VyImage, StoredImageWithWrongPixelCountIsRefused)
{
    ImgRgba8 bad;
    // Setting the fields directly bypasses the constructor's count check, so the message claims 3
    // x 3 pixels but holds 2, and reading it must fail.
    bad.m_dims = Vec2UI(3, 3);
    bad.m_data.resize(2);
    Bytes const msg = toMessage(bad);
    VyException const exc = caught([&] { fromMessage<ImgRgba8>(msg); });
    EXPECT_EQ(exc.contexts.at(0).msg, "deserialize count mismatch");
}
