// The confidence of reconstructed texels (clipped, hidden, covered, highlights), the skin
// tone of a texture, and the detail texture as the program's view shows it.
#include "photofit/VmoTexTrust.hpp"
#include "Vy3FitTestUtil.hpp"
#include "face/Vy3Scm.hpp"
#include "photofit/VmoTexRecon.hpp"
#include "photofit/Vy3Photofit.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

vimImg<Rgba8> filled(int32_t w, int32_t h, Rgba8 v)
{
    vimImg<Rgba8> img;
    img.resize(w, h, v);
    return img;
}

// A colour at confidence a (0..255), premultiplied as the reconstruction stores it.
Rgba8 premultiplied(Vec3F c, float a)
{
    return Rgba8((unsigned char)(c[0] * a / 255.0f + 0.5f), (unsigned char)(c[1] * a / 255.0f + 0.5f),
                 (unsigned char)(c[2] * a / 255.0f + 0.5f), (unsigned char)(a + 0.5f));
}

Vec3F colourOf(Rgba8 const & t) { return Vec3F(float(t[0]), float(t[1]), float(t[2])) * (255.0f / float(t[3])); }

// The largest change of alpha between neighbouring texels of a row.
int largestStep(vimImg<Rgba8> const & t, size_t row)
{
    int step = 0;
    for (size_t x = 1; x < size_t(t.width); ++x)
        step = std::max(step, std::abs(int(t.xy(x, row)[3]) - int(t.xy(x - 1, row)[3])));
    return step;
}

}
}

TEST(VmoTexTrust, ClippedPhotoSamplesLoseTheirConfidenceSmoothly)
{
    EXPECT_EQ(clipTrust(100.0f), 1.0f);
    EXPECT_EQ(clipTrust(230.0f), 1.0f);
    EXPECT_EQ(clipTrust(254.0f), 0.0f);
    EXPECT_EQ(clipTrust(255.0f), 0.0f);
    // No level of the photo takes away much more confidence than its neighbour does.
    for (int v = 200; v < 255; ++v) {
        EXPECT_LE(clipTrust(float(v + 1)), clipTrust(float(v))) << v;
        EXPECT_LT(clipTrust(float(v)) - clipTrust(float(v + 1)), 0.1f) << v;
    }
}

TEST(VmoTexTrust, AConfidenceThatDropsFallsOverTwiceTheRadiusAndNeverRises)
{
    // Left half seen in full, right half unknown (hidden): a cliff of 255.
    int32_t const side = 32, radius = 3;
    vimImg<Rgba8> t = VY_LOCAL::filled(side, side, Rgba8(0, 0, 0, 0));
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side / 2; ++x)
            t.xy(size_t(x), size_t(y)) = Rgba8(200, 120, 90, 255);
    vimImg<Rgba8> const before = t;
    smoothConfidence(t, radius);
    EXPECT_LE(VY_LOCAL::largestStep(t, 10), 255 / (2 * radius + 1) + 1);
    for (size_t i = 0; i < t.pixels.size(); ++i) {
        EXPECT_LE(t.pixels[i][3], before.pixels[i][3]);
        if (t.pixels[i][3] > 20) {
            // The colour keeps its ratio to the confidence.
            Vec3F const c = VY_LOCAL::colourOf(t.pixels[i]);
            EXPECT_NEAR(c[0], 200.0f, 12.0f);
            EXPECT_NEAR(c[2], 90.0f, 12.0f);
        }
    }
    // Far from the edge the texture is as it was.
    EXPECT_EQ(t.xy(2, 10), before.xy(2, 10));
    EXPECT_EQ(t.xy(30, 10), before.xy(30, 10));
}

TEST(VmoTexTrust, TheSideSeenBetterFillsTheOtherWhereTheyDiffer)
{
    Vec3F const skin(190, 120, 95), hair(60, 40, 25), otherSkin(180, 118, 92);
    int32_t const side = 8;
    struct Case
    {
        char const * what;
        Rgba8 own, mirror;
        Vec3F expected;      // the colour the texel ends with
        float expectedAlpha; // and its confidence
    };
    Case const cases[] = {
        // Hair over the cheek turned away, the other cheek seen well: the cheek's colour.
        {"hair on the far cheek", VY_LOCAL::premultiplied(hair, 120), VY_LOCAL::premultiplied(skin, 250), skin, 250},
        // Both sides seen alike and alike in colour: the texel keeps its own colour.
        {"frontal", VY_LOCAL::premultiplied(otherSkin, 250), VY_LOCAL::premultiplied(skin, 255), otherSkin, 255},
        // Unknown (hidden): the mirror's colour and confidence.
        {"hidden", Rgba8(0, 0, 0, 0), VY_LOCAL::premultiplied(skin, 200), skin, 200},
        // The mirror unknown: nothing to fill from.
        {"nothing opposite", VY_LOCAL::premultiplied(hair, 120), Rgba8(0, 0, 0, 0), hair, 120},
    };
    for (Case const & c : cases) {
        vimImg<Rgba8> t = VY_LOCAL::filled(side, 1, Rgba8(0, 0, 0, 0));
        t.xy(1, 0) = c.own;
        t.xy(size_t(side) - 2, 0) = c.mirror;
        fillFromMirror(t);
        Rgba8 const out = t.xy(1, 0);
        EXPECT_NEAR(float(out[3]), c.expectedAlpha, 3.0f) << c.what;
        Vec3F const colour = VY_LOCAL::colourOf(out);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(colour[k], c.expected[k], 6.0f) << c.what << " channel " << k;
    }
}

TEST(VmoTexTrust, SkinToneIsTheMedianRatioOverTheSkinAndWhatIsNotSkinLosesConfidence)
{
    // Model colour: skin everywhere but one column of a dark brow.
    vimImg<Rgba8> model = VY_LOCAL::filled(16, 16, Rgba8(200, 130, 100, 255));
    for (size_t y = 0; y < 16; ++y)
        model.xy(3, y) = Rgba8(60, 40, 30, 255);
    // The photo's skin is darker, (0.6, 0.65, 0.62) of the model, with a highlight patch
    // (twice as bright) and a strand of hair; the texture is four times the model's size.
    Vec3F const tone(0.6f, 0.65f, 0.62f);
    vimImg<Rgba8> texture = VY_LOCAL::filled(64, 64, Rgba8(0, 0, 0, 0));
    for (size_t y = 0; y < 64; ++y)
        for (size_t x = 0; x < 64; ++x) {
            Rgba8 const m = model.xy(x / 4, y / 4);
            Vec3F c(float(m[0]) * tone[0], float(m[1]) * tone[1], float(m[2]) * tone[2]);
            if (x >= 40 && x < 48 && y >= 40 && y < 48)
                c *= 2.0f;
            if (y == 20)
                c = Vec3F(30, 20, 15);
            if (x / 4 == 3)
                c *= 2.0f;
            texture.xy(x, y) = VY_LOCAL::premultiplied(c, 255);
        }
    Vec3F const found = textureSkinTone(texture, model);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(found[k], tone[k], 0.01f) << k;

    dimUnlikeSkin(texture, model, found);
    EXPECT_EQ(texture.xy(44, 44)[3], 0) << "the highlight";
    EXPECT_EQ(texture.xy(30, 20)[3], 0) << "the strand of hair";
    EXPECT_EQ(texture.xy(10, 10)[3], 255) << "the skin";
    EXPECT_EQ(texture.xy(13, 10)[3], 255) << "the brow, brighter than its model but not skin";

    // Too few texels known: no tone.
    vimImg<Rgba8> const unknown = VY_LOCAL::filled(64, 64, Rgba8(0, 0, 0, 0));
    EXPECT_EQ(textureSkinTone(unknown, model), Vec3F(1.0f, 1.0f, 1.0f));
}

TEST(VmoTexTrust, TheViewShowsThePhotoColourAndTheSkinToneWhereThePhotoIsUnknown)
{
    // The program shows a colour map value v as 255 (v / 255)^(2.6 / 2.2) and multiplies it
    // by its detail tone table; the fit's model colour of v is response(v) = 255 (v /
    // 255)^1.4696. A photo whose linear colour is 'photo' must show as the colour map value
    // whose response it is.
    float const gamma = 2.2f, response = 1.4696143214411443f;
    std::array<uint8_t, 256> const table = detailToneTable(gamma);
    auto const shown = [&](float v, uint8_t detail) {
        return 255.0f * std::pow(v / 255.0f, 2.6f / gamma) * float(table[detail]) / 64.0f;
    };
    auto const linear = [&](float v) { return 255.0f * std::pow(v / 255.0f, response); };
    auto const display = [&](float lin) { return 255.0f * std::pow(lin / 255.0f, 2.6f / gamma / response); };

    Vec3F const v(200.0f, 150.0f, 120.0f); // colour map values of a skin texel
    vimImg<Rgba8> colour = VY_LOCAL::filled(1, 1, Rgba8(0, 0, 0, 255));
    for (size_t k = 0; k < 3; ++k)
        colour.xy(0, 0)[k] = (unsigned char)(linear(v[k]) + 0.5f);
    // Texel 0: a photo darker than the model, (0.55, 0.6, 0.5) of it, known in full.
    // Texel 1: unknown; the face's skin tone is (0.55, 0.6, 0.5).
    Vec3F const ratio(0.55f, 0.6f, 0.5f);
    vimImg<Vec4F> residual;
    residual.resize(2, 2, Vec4F(0.0f, 0.0f, 0.0f, 0.0f));
    for (size_t k = 0; k < 3; ++k)
        residual.xy(0, 0)[k] = float(colour.xy(0, 0)[k]) * (ratio[k] - 1.0f);
    residual.xy(0, 0)[3] = 255.0f;
    vimImg<Rgba8> const d = detailFromResidual(VY_LOCAL::filled(1, 1, colour.xy(0, 0)), residual, ratio);
    ASSERT_EQ(d.width, 2);
    for (size_t x : {size_t(0), size_t(1)})
        for (size_t k = 0; k < 3; ++k) {
            float const photo = display(float(colour.xy(0, 0)[k]) * ratio[k]);
            EXPECT_NEAR(shown(v[k], d.xy(x, 0)[k]), photo, 2.5f) << "texel " << x << " channel " << k;
        }
}

}
