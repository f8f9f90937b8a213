// The texture reconstruction: the inverse imaging response, the triangle grids, the
// worker split, the per-texel work on a hand-made scene and the profile masks.
#include "photofit/VmoTexRecon.hpp"
#include "Vy3FitTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "face/VyBootPoints.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "model/VanTriGrids.hpp"
#include "photofit/VmoSynthModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Two unit squares seen by an orthographic camera along -z (clip x = x, y = y, depth
// -z): the front one at z = 0, the back one at z = -1 right behind it. The front square
// takes the left half of texture space, the back one the right half, each with its
// texture v (from the top) running down the square.
VanSurface frontAndBack()
{
    VanSurface m;
    for (float z : {0.0f, -1.0f})
        for (Vec2F p : {Vec2F(-0.5f, -0.5f), Vec2F(0.5f, -0.5f), Vec2F(0.5f, 0.5f), Vec2F(-0.5f, 0.5f)})
            m.verts.push_back(Vec3F(p[0], p[1], z));
    m.tris = {Vec3UI(0, 1, 2), Vec3UI(0, 2, 3), Vec3UI(4, 5, 6), Vec3UI(4, 6, 7)};
    for (size_t i = 0; i < m.verts.size(); ++i) {
        float const u0 = i < 4 ? 0.0f : 0.5f;
        m.uvs.push_back(Vec2F(u0 + (m.verts[i][0] + 0.5f) * 0.5f, 0.5f - m.verts[i][1]));
    }
    m.uvTris = m.tris;
    return m;
}

Mat44F orthoClip()
{
    Mat44F m = Mat44F::identity();
    m.rc(2, 2) = -1.0f;
    return m;
}

template<class T>
vimImg<T> filledTex(int32_t w, int32_t h, T v)
{
    vimImg<T> img;
    img.resize(w, h, v);
    return img;
}

// Linear imaging: black 0, gain 1, gamma 1.
ImageParams linearImaging()
{
    ImageParams p;
    p.blackLevel.set(0.0);
    p.lnGain.set(0.0);
    p.lnGammaPost.set(0.0);
    return p;
}

struct Scene
{
    VanSurface mesh = frontAndBack();
    std::vector<Vec3F> projected;
    TriGrid texGrid, clipGrid;
    vimImg<Rgba8> crop = filledTex(64, 64, Rgba8(100, 150, 200, 255));
    vimImg<Vec4F> shading = filledTex(16, 16, Vec4F(128, 128, 128, 255));
    vimImg<Vec4F> weight = filledTex(16, 16, Vec4F(255, 255, 255, 255));
    mutable vimImg<Vec4F> clipWeight; // made from the crop by view()
    vimImg<Vec4F> skinWeight = filledTex(16, 16, Vec4F(1, 1, 1, 1));
    TexReconFeatureZones zones;
    ImageParams imaging = linearImaging();

    Scene()
    {
        projected = projectForPick(orthoClip(), mesh.verts);
        texGrid = buildTexGrid(mesh);
        clipGrid = buildClipGrid(mesh, projected);
    }

    TexReconView view() const
    {
        TexReconView v;
        v.mesh = &mesh;
        v.verts = &mesh.verts;
        v.texGrid = &texGrid;
        v.clipGrid = &clipGrid;
        v.projected = &projected;
        v.clip = orthoClip();
        v.crop = &crop;
        v.shading = &shading;
        v.weight = &weight;
        clipWeight = nearClipWeightMap(crop);
        v.clipWeight = &clipWeight;
        v.skinWeight = &skinWeight;
        v.zones = &zones;
        v.imaging = &imaging;
        return v;
    }

    vimImg<Rgba8> run(int32_t side = 32) const
    {
        vimImg<Rgba8> tex = filledTex(side, side, Rgba8(0, 0, 0, 0));
        reconstructTexelRows(view(), 0, size_t(side), tex);
        return tex;
    }
};

// Texel (j, i) of a 32 x 32 texture on the front square, well inside it.
constexpr size_t frontJ = 8, frontI = 16;
// The same place of the back square.
constexpr size_t backJ = 24, backI = 16;

}
}

TEST(VmoTexRecon, InverseImagingUndoesTheResponse)
{
    ImageParams const prior; // black 0, gain 1, gamma exp(-0.37)
    float const a = 200.0f;
    Vec4F const out = inverseImaging(prior, Vec4F(a / 2, a / 2, a / 2, a));
    float const expected = a * std::pow(0.5f, float(std::exp(0.37)));
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(out[c], expected, 1e-3f);
        EXPECT_NEAR(out[c] / a, 0.366f, 1e-3f);
    }
    EXPECT_EQ(out[3], a);

    // Alpha 0 or not a number: the pixel comes back unchanged.
    EXPECT_EQ(inverseImaging(prior, Vec4F(3, 4, 5, 0)), Vec4F(3, 4, 5, 0));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Vec4F const n = inverseImaging(prior, Vec4F(3, 4, 5, nan));
    EXPECT_EQ(n[0], 3.0f);
    EXPECT_TRUE(std::isnan(n[3]));

    // Any response: observed = a clamp(gain (c / a)^gamma - black, 0, 1) is undone.
    ImageParams p;
    p.blackLevel.set(0.008);
    p.lnGain.set(0.1);
    p.lnGammaPost.set(-0.3);
    double const gain = std::exp(0.1), gamma = std::exp(-0.3);
    for (float c : {20.0f, 90.0f, 150.0f}) {
        float const observed = float(a * std::clamp(gain * std::pow(c / a, gamma) - 0.008, 0.0, 1.0));
        EXPECT_NEAR(inverseImaging(p, Vec4F(observed, observed, observed, a))[0], c, 0.01f) << c;
    }
    // A black level beyond 1 deviation of its prior (0.01) is undone only up to it: a real
    // photo's fit sets it up to 0.072 to darken what the model cannot draw, and the skin's
    // colour is that of a response with 0.01.
    for (double const black : {0.072, -0.05}) {
        ImageParams q = p;
        q.blackLevel.set(black);
        double const limit = black > 0.0 ? 0.01 : -0.01;
        for (float c : {20.0f, 90.0f, 150.0f}) {
            float const observed = float(a * std::clamp(gain * std::pow(c / a, gamma) - limit, 0.0, 1.0));
            EXPECT_NEAR(inverseImaging(q, Vec4F(observed, observed, observed, a))[0], c, 0.01f) << black << " " << c;
        }
    }
    // Colours beyond the alpha are limited to it.
    EXPECT_NEAR(inverseImaging(p, Vec4F(a * 3, 0, 0, a))[0], a, 1e-3f);
}

TEST(VmoTexRecon, WorkersAndTheirRows)
{
    // A platform reporting no hardware threads gets one worker, never none.
    EXPECT_EQ(texReconWorkerCount(0, 0), 1u);
    EXPECT_EQ(texReconWorkerCount(0, 12), 12u);
    EXPECT_EQ(texReconWorkerCount(3, 0), 3u);
    EXPECT_EQ(texReconWorkerCount(3, 12), 3u);

    std::vector<RowBand> const eight = texReconRowBands(1000, 8);
    ASSERT_EQ(eight.size(), 8u);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(eight[k], (RowBand{125 * k, 125 * (k + 1)}));
    EXPECT_EQ(texReconRowBands(1000, 3), (std::vector<RowBand>{{0, 334}, {334, 668}, {668, 1000}}));
    // More workers than rows: ceil(5 / 4) = 2 rows each, the last worker gets none.
    EXPECT_EQ(texReconRowBands(5, 4), (std::vector<RowBand>{{0, 2}, {2, 4}, {4, 5}, {5, 5}}));
    EXPECT_EQ(texReconRowBands(7, 0), (std::vector<RowBand>{{0, 7}}));
}

TEST(VmoTexRecon, GridsListEveryTriangleOfTheirCells)
{
    VanSurface m;
    m.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0)};
    m.tris = {Vec3UI(0, 1, 2)};
    m.uvs = {Vec2F(0.25f, 0.75f), Vec2F(0.3f, 0.75f), Vec2F(0.25f, 0.9f)};
    m.uvTris = m.tris;
    TriGrid const tex = buildTexGrid(m);
    ASSERT_EQ(tex.size(), 4096u);
    size_t listed = 0;
    for (uint32_t cy = 0; cy < 64; ++cy)
        for (uint32_t cx = 0; cx < 64; ++cx) {
            bool const inBox = cx >= 16 && cx <= 19 && cy >= 48 && cy <= 57; // trunc(64 u), trunc(64 v)
            EXPECT_EQ(tex[cx + 64 * cy].size(), inBox ? 1u : 0u) << cx << "," << cy;
            listed += tex[cx + 64 * cy].size();
        }
    EXPECT_EQ(listed, 4u * 10u);

    // Clip grid: x = 1 lands in column 63, x = -1.5 in column 0, a corner that is not a
    // number in the border cell; the box spans between.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    TriGrid const clip = buildClipGrid(m, {Vec3F(1.0f, 0.0f, 0), Vec3F(-1.5f, 0.0f, 0), Vec3F(nan, -0.01f, 0)});
    EXPECT_EQ(clip[0 + 64 * 31].size(), 1u);
    EXPECT_EQ(clip[63 + 64 * 32].size(), 1u);
    EXPECT_EQ(clip[10 + 64 * 31].size(), 1u);
    EXPECT_EQ(clip[10 + 64 * 30].size(), 0u);
    EXPECT_EQ(clip[10 + 64 * 33].size(), 0u);
    expectInternalError([&] { buildClipGrid(m, {Vec3F(), Vec3F()}); }, "VanTriGrids");

    // The lookups through a built grid agree with a lookup on the unprojected mesh.
    VY_LOCAL::Scene const s;
    for (Vec2F p : {Vec2F(0.1f, 0.2f), Vec2F(-0.4f, 0.45f), Vec2F(0.7f, 0.0f)}) {
        uint32_t a = 99, b = 99;
        bool const hitA = pickTriangleClipProjected(s.mesh, s.projected, s.clipGrid, p, a);
        bool const hitB = pickTriangleClip(s.mesh, s.mesh.verts, s.clipGrid, VY_LOCAL::orthoClip(), p, b);
        EXPECT_EQ(hitA, hitB);
        EXPECT_EQ(a, b);
        EXPECT_EQ(hitA, std::abs(p[0]) <= 0.5f && std::abs(p[1]) <= 0.5f);
        if (hitA) {
            EXPECT_LT(a, 2u) << "the front square hides the back one";
        }
    }
}

TEST(VmoTexRecon, TexelsSeenKeepTheLinearisedColourAndHiddenOnesStayZero)
{
    VY_LOCAL::Scene s;
    // A left-to-right ramp in red, so the texel must come from its own place of the photo.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            s.crop.xy(size_t(x), size_t(y)) = Rgba8(static_cast<unsigned char>(2 * x + 40), 150, 200, 255);
    vimImg<Rgba8> const tex = s.run();

    // Shading factor 1 everywhere and weight 1, linear imaging: the texel is the photo
    // sample at the texel's image point.
    for (size_t j : {size_t(2), VY_LOCAL::frontJ, size_t(13)}) {
        float const x = 2.0f * (float(j) + 0.5f) / 32.0f - 0.5f, y = 0.5f - (float(VY_LOCAL::frontI) + 0.5f) / 32.0f;
        Vec4F const P = vimSampleBilinear(s.crop, x, y);
        EXPECT_EQ(tex.xy(j, VY_LOCAL::frontI), Rgba8(static_cast<unsigned char>(P[0] + 0.5f), 150, 200, 255)) << j;
    }
    // The back square's texels project onto the front square: hidden, left zero.
    size_t frontSeen = 0;
    for (size_t i = 0; i < 32; ++i)
        for (size_t j = 0; j < 32; ++j) {
            if (j >= 16)
                EXPECT_EQ(tex.xy(j, i), Rgba8(0, 0, 0, 0)) << j << "," << i;
            else
                frontSeen += tex.xy(j, i)[3] == 255 ? 1 : 0;
        }
    EXPECT_EQ(frontSeen, 16u * 32u);

    // Without the front square, the back one is seen.
    s.mesh.tris.resize(2);
    s.mesh.tris = {Vec3UI(4, 5, 6), Vec3UI(4, 6, 7)};
    s.mesh.uvTris = s.mesh.tris;
    s.texGrid = buildTexGrid(s.mesh);
    s.clipGrid = buildClipGrid(s.mesh, s.projected);
    vimImg<Rgba8> const back = s.run();
    EXPECT_EQ(back.xy(VY_LOCAL::backJ, VY_LOCAL::backI)[3], 255);
    EXPECT_EQ(back.xy(VY_LOCAL::frontJ, VY_LOCAL::frontI), Rgba8(0, 0, 0, 0));
}

TEST(VmoTexRecon, SaturationWeightShadingAndOpacityRules)
{
    struct Case
    {
        char const * what;
        Rgba8 photo;
        Vec4F shading;
        float weightRed;
        Rgba8 expected;
    };
    Case const cases[] = {
        // Grey-level shading and full weight: the colour as it is.
        {"plain", Rgba8(100, 150, 200, 255), Vec4F(128, 128, 128, 255), 255, Rgba8(100, 150, 200, 255)},
        // One saturated channel: everything a tenth.
        {"white", Rgba8(255, 255, 255, 255), Vec4F(128, 128, 128, 255), 255, Rgba8(26, 26, 26, 26)},
        {"red clipped", Rgba8(255, 100, 50, 255), Vec4F(128, 128, 128, 255), 255, Rgba8(26, 10, 5, 26)},
        // Half the weight: colour and alpha halved.
        {"half weight", Rgba8(100, 150, 200, 255), Vec4F(128, 128, 128, 255), 127.5f, Rgba8(50, 75, 100, 128)},
        // Shading (64, 128, 256): Y = 0.5; colour Y S / s, alpha Y S.a.
        {"shaded", Rgba8(40, 150, 200, 255), Vec4F(64, 128, 256, 255), 255, Rgba8(40, 75, 50, 128)},
        // Twice the grey level: Y = 2, colour 2 x 100 / 2, alpha 510 scaled back to 255.
        {"bright", Rgba8(100, 100, 100, 255), Vec4F(256, 256, 256, 255), 255, Rgba8(50, 50, 50, 255)},
        // No shading: nothing known.
        {"dark", Rgba8(100, 150, 200, 255), Vec4F(0, 128, 128, 255), 255, Rgba8(0, 0, 0, 0)},
        // A photo not quite opaque there: nothing known.
        {"translucent", Rgba8(100, 150, 200, 253), Vec4F(128, 128, 128, 255), 255, Rgba8(0, 0, 0, 0)},
        {"opaque enough", Rgba8(100, 150, 200, 254), Vec4F(128, 128, 128, 255), 255, Rgba8(100, 150, 200, 254)},
    };
    for (Case const & c : cases) {
        VY_LOCAL::Scene s;
        s.crop = VY_LOCAL::filledTex(64, 64, c.photo);
        s.shading = VY_LOCAL::filledTex(16, 16, c.shading);
        s.weight = VY_LOCAL::filledTex(16, 16, Vec4F(c.weightRed, 0, 0, 255));
        EXPECT_EQ(s.run().xy(VY_LOCAL::frontJ, VY_LOCAL::frontI), c.expected) << c.what;
    }

    // The confidence by the brightest channel: full up to 245, a tenth when clipped, and
    // smoothly between.
    for (auto const & [level, alpha] : {std::pair{200, 255}, {245, 255}, {250, 140}, {255, 26}}) {
        VY_LOCAL::Scene s;
        s.crop = VY_LOCAL::filledTex(64, 64, Rgba8(90, 60, static_cast<unsigned char>(level), 255));
        EXPECT_EQ(s.run().xy(VY_LOCAL::frontJ, VY_LOCAL::frontI)[3], alpha) << "brightest channel " << level;
    }
}

TEST(VmoTexRecon, ClipWeightFallsOffGraduallyAroundAClippedPatch)
{
    // A photo whose right half is clipped white: the map's weight is full far to the left, a
    // tenth far to the right, and falls over several of its pixels: no step between two
    // neighbours is more than about a third of the whole drop of 0.9 (a step at the edge
    // would be all of it).
    vimImg<Rgba8> crop = VY_LOCAL::filledTex(512, 512, Rgba8(200, 150, 120, 255));
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 256; x < 512; ++x)
            crop.xy(size_t(x), size_t(y)) = Rgba8(255, 255, 255, 255);
    vimImg<Vec4F> const map = nearClipWeightMap(crop);
    ASSERT_EQ(map.width, int32_t(texReconClipMapSide));
    int32_t const row = map.height / 2;
    EXPECT_FLOAT_EQ(map.xy(0, size_t(row))[0], 1.0f);
    EXPECT_NEAR(map.xy(size_t(map.width - 1), size_t(row))[0], 0.1f, 1e-6f);
    float largestStep = 0.0f;
    for (int32_t x = 0; x + 1 < map.width; ++x)
        largestStep =
            std::max(largestStep, std::abs(map.xy(size_t(x + 1), size_t(row))[0] - map.xy(size_t(x), size_t(row))[0]));
    EXPECT_LT(largestStep, 0.4f);
    // The photo's sampling: the same value at the same place of a photo of another size.
    EXPECT_EQ(nearClipWeightMap(VY_LOCAL::filledTex(40, 30, Rgba8(255, 0, 0, 255))).width, 40);
}

TEST(VmoTexRecon, SkinWeightFallsOffGraduallyOverHairAndIgnoresTheBackground)
{
    // The fit's render draws skin over the photo's left three quarters, all seen squarely;
    // the photo shows that skin on the left half, dark hair on the next quarter, and a blue
    // background on the right quarter, where the render has no face.
    Rgba8 const skin(200, 150, 120, 255), hair(60, 42, 28, 255), blue(30, 80, 210, 255);
    vimImg<Rgba8> crop = VY_LOCAL::filledTex(512, 512, skin);
    vimImg<Vec4F> render = VY_LOCAL::filledTex(512, 512, Vec4F(200, 150, 120, 255));
    vimImg<Vec4F> const square = VY_LOCAL::filledTex(512, 512, Vec4F(255, 255, 255, 255));
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 256; x < 512; ++x) {
            crop.xy(size_t(x), size_t(y)) = x < 384 ? hair : blue;
            if (x >= 384)
                render.xy(size_t(x), size_t(y)) = Vec4F(0, 0, 0, 0);
        }
    ImageParams const linear = VY_LOCAL::linearImaging();
    vimImg<Vec4F> const map = skinWeightMap(crop, render, square, linear);
    ASSERT_EQ(map.width, int32_t(texReconClipMapSide));
    size_t const row = size_t(map.height / 2), w = size_t(map.width);
    // Full on the skin, a twentieth on the hair, falling over several pixels of the map.
    EXPECT_FLOAT_EQ(map.xy(0, row)[0], 1.0f);
    EXPECT_NEAR(map.xy(w * 5 / 8, row)[0], 0.05f, 1e-3f);
    float largestStep = 0.0f;
    for (size_t x = 0; x + 1 < w * 5 / 8; ++x)
        largestStep = std::max(largestStep, std::abs(map.xy(x + 1, row)[0] - map.xy(x, row)[0]));
    EXPECT_LT(largestStep, 0.4f);
    // The fall lies over the skin beside the hair, within the smoothing's reach and the
    // covering's (4 pixels of the map): the hair's first pixel has the hair's weight (with the
    // smoothing reaching over the edge it kept about a third).
    EXPECT_NEAR(map.xy(w / 2, row)[0], 0.05f, 1e-3f);
    EXPECT_FLOAT_EQ(map.xy(w / 2 - 5, row)[0], 1.0f);
    // The same map with its per-pixel work shared among the workers.
    EXPECT_TRUE(skinWeightMap(crop, render, square, linear, true).pixels == map.pixels);
    // The background beyond the face's outline weighs nothing either way: where the render
    // has no face the weight is 1, and the hair's rim next to it keeps the hair's weight.
    EXPECT_FLOAT_EQ(map.xy(w - 1, row)[0], 1.0f);
    EXPECT_NEAR(map.xy(w * 3 / 4 - 1, row)[0], 0.05f, 1e-3f);

    // Nothing seen squarely: the skin is not known and every pixel counts in full.
    vimImg<Vec4F> const oblique = VY_LOCAL::filledTex(512, 512, Vec4F(100, 100, 100, 255));
    vimImg<Vec4F> const unknown = skinWeightMap(crop, render, oblique, linear);
    EXPECT_TRUE(
        std::all_of(unknown.pixels.begin(), unknown.pixels.end(), [](Vec4F const & p) { return p[0] == 1.0f; }));
}

TEST(VmoTexRecon, SkinWeightTakesHighlightsButNotShading)
{
    // Skin the fit's render explains everywhere, seen squarely, with three square patches:
    // white light added to the skin (a highlight), the skin brighter in its own hue
    // (shading the fitted light leaves), and the skin greyer but no brighter (stubble).
    Rgba8 const skin(160, 120, 96, 255);
    vimImg<Rgba8> crop = VY_LOCAL::filledTex(512, 512, skin);
    vimImg<Vec4F> const render = VY_LOCAL::filledTex(512, 512, Vec4F(160, 120, 96, 255));
    vimImg<Vec4F> const square = VY_LOCAL::filledTex(512, 512, Vec4F(255, 255, 255, 255));
    struct Patch
    {
        int32_t x0;
        Rgba8 colour;
        float weight; // at the patch's centre
    };
    Patch const patches[] = {
        {32, Rgba8(200, 160, 136, 255), 0.05f}, // + 40 white: a highlight
        {192, Rgba8(200, 150, 120, 255), 1.0f}, // x 1.25: brighter skin
        {352, Rgba8(140, 112, 96, 255), 1.0f},  // toward grey, darker
    };
    for (Patch const & p : patches)
        for (int32_t y = 192; y < 320; ++y)
            for (int32_t x = p.x0; x < p.x0 + 128; ++x)
                crop.xy(size_t(x), size_t(y)) = p.colour;
    vimImg<Vec4F> const map = skinWeightMap(crop, render, square, VY_LOCAL::linearImaging());
    // The map has a quarter of the photo's side.
    for (Patch const & p : patches)
        EXPECT_NEAR(map.xy(size_t(p.x0 + 64) / 4, 64)[0], p.weight, 1e-3f) << "patch at " << p.x0;
    EXPECT_FLOAT_EQ(map.xy(64, 8)[0], 1.0f);
}

TEST(VmoTexRecon, SkinWeightReadsHighlightsPastTheClipping)
{
    // A face lit from the right, more brightly than the photo holds: the fit's render rises
    // from 0.9 to 3 times the skin's colour across it, the photo with it up to 255, so that
    // from under a third of the way across its red is near clipping and bleached. On the
    // dimmer left, white light added to the skin: a highlight, however much of the rest is
    // clipped (the median over all the skin, clipped or not, took it to 0.24).
    Vec4F const skin(160, 120, 96, 255);
    vimImg<Rgba8> crop = VY_LOCAL::filledTex(512, 512, Rgba8(0, 0, 0, 255));
    vimImg<Vec4F> render = VY_LOCAL::filledTex(512, 512, skin);
    vimImg<Vec4F> const square = VY_LOCAL::filledTex(512, 512, Vec4F(255, 255, 255, 255));
    auto const byte = [](float v) { return static_cast<unsigned char>(std::min(v + 0.5f, 255.0f)); };
    for (int32_t x = 0; x < 512; ++x) {
        float const lit = 0.9f + 2.1f * float(x) / 511.0f;
        bool const highlight = x >= 32 && x < 96;
        for (int32_t y = 0; y < 512; ++y) {
            float const white = highlight && y >= 192 && y < 320 ? 40.0f : 0.0f;
            Vec4F & r = render.xy(size_t(x), size_t(y));
            Rgba8 & p = crop.xy(size_t(x), size_t(y));
            for (size_t c = 0; c < 3; ++c) {
                r[c] = skin[c] * lit;
                p.m_c[c] = byte(r[c] + white);
            }
        }
    }
    vimImg<Vec4F> const map = skinWeightMap(crop, render, square, VY_LOCAL::linearImaging());
    // The map has a quarter of the photo's side.
    EXPECT_NEAR(map.xy(16, 64)[0], 0.05f, 1e-3f) << "the highlight";
    EXPECT_FLOAT_EQ(map.xy(16, 8)[0], 1.0f) << "the skin beside it";
}

TEST(VmoTexRecon, RowsSplitAmongThreadsGiveTheSameTexture)
{
    VY_LOCAL::Scene s;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            s.crop.xy(size_t(x), size_t(y)) =
                Rgba8(static_cast<unsigned char>(3 * x), static_cast<unsigned char>(2 * y + 50), 90, 255);
    vimImg<Rgba8> const one = s.run(64);
    for (uint32_t n : {2u, 3u, 8u, 70u}) {
        vimImg<Rgba8> tex = VY_LOCAL::filledTex(64, 64, Rgba8(0, 0, 0, 0));
        TexReconView const view = s.view();
        runRowBands(
            texReconRowBands(64, n), [&](size_t b, size_t e) { reconstructTexelRows(view, b, e, tex); }, true);
        EXPECT_EQ(tex, one) << n << " workers";
    }
}

TEST(VmoTexRecon, ProgressMarksEveryHundredRows)
{
    VY_LOCAL::Scene const s;
    LogCapture log;
    vimImg<Rgba8> tex = VY_LOCAL::filledTex(8, 250, Rgba8(0, 0, 0, 0));
    reconstructTexelRows(s.view(), 0, 250, tex);
    EXPECT_EQ(log.str(), "..."); // rows 0, 100 and 200
    expectInternalError([&] { reconstructTexelRows(s.view(), 0, 251, tex); }, "VmoTexReconTexel");
}

TEST(VmoTexRecon, ProfileTexturesAreMaskedBySide)
{
    // A mask open on its left half (falling to 0 on the right), so its mirror is open on
    // the right.
    int32_t const side = 8;
    vimImg<unsigned char> mask = VY_LOCAL::filledTex<unsigned char>(side, side, 0);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            mask.xy(size_t(x), size_t(y)) = static_cast<unsigned char>(x < 4 ? 255 : (x == 4 ? 128 : 0));
    vimImg<Rgba8> const texture = VY_LOCAL::filledTex(side, side, Rgba8(200, 100, 50, 255));
    // (c m + 127) / 255 with m = 128.
    Rgba8 const half((200 * 128 + 127) / 255, (100 * 128 + 127) / 255, (50 * 128 + 127) / 255, (255 * 128 + 127) / 255);

    struct Case
    {
        int32_t kind;
        char const * what;
        bool masked;
        bool mirrored;
    };
    Case const cases[] = {
        {bootViewFront11, "frontal 11", false, false},       {bootViewFront5, "frontal 5", false, false},
        {bootViewProfileR9, "profile 9 right", true, false}, {bootViewProfileL9, "profile 9 left", true, true},
        {bootViewProfileR6, "profile 6 right", true, false}, {bootViewProfileL6, "profile 6 left", true, true},
    };
    for (Case const & c : cases) {
        vimImg<Rgba8> t = texture;
        maskProfileTexture(c.kind, mask, t);
        for (int32_t x = 0; x < side; ++x) {
            int32_t const mx = c.mirrored ? side - 1 - x : x;
            Rgba8 const expected = !c.masked ? texture.xy(0, 0)
                                   : mx < 4  ? texture.xy(0, 0)
                                   : mx == 4 ? half
                                             : Rgba8(0, 0, 0, 0);
            EXPECT_EQ(t.xy(size_t(x), 3), expected) << c.what << " x " << x;
        }
    }
    vimImg<Rgba8> small = VY_LOCAL::filledTex(4, 4, Rgba8(1, 1, 1, 1));
    expectInternalError([&] { maskProfileTexture(bootViewProfileR9, mask, small); }, "VmoTexReconTexel");
}

namespace {
namespace VY_LOCAL {

// A 256 x 256 texture of a model colour of grey 150 under a broad light (0.7 on the left
// to 1.3 on the right), with a fine pattern (alternate columns 0.85 and 1.15) and a dark
// brow (a third of the skin's colour) inside a feature zone across the middle; alpha 200.
struct ShadedTexture
{
    vimImg<Vec4F> albedo = filledTex(64, 64, Vec4F(150.0f, 150.0f, 150.0f, 255.0f));
    vimImg<Rgba8> texture;
    TexReconFeatureZones zones;

    static float light(float u) { return 0.7f + 0.6f * u; }
    static float pattern(int32_t j) { return j % 2 == 0 ? 0.85f : 1.15f; }

    ShadedTexture()
    {
        zones.capsules.push_back({Vec2F(0.35f, 0.5f), Vec2F(0.65f, 0.5f), 0.04f});
        zones.falloff = 0.03f;
        zones.eyeDistance = 0.3f;
        texture = filledTex(256, 256, Rgba8(0, 0, 0, 0));
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t j = 0; j < 256; ++j) {
                float const u = (float(j) + 0.5f) / 256.0f, v = (float(i) + 0.5f) / 256.0f;
                float const brow = std::abs(v - 0.5f) < 0.03f && u > 0.35f && u < 0.65f ? 1.0f / 3.0f : 1.0f;
                float const c = 150.0f * light(u) * pattern(j) * brow * (200.0f / 255.0f);
                unsigned char const b = static_cast<unsigned char>(c + 0.5f);
                texture.xy(size_t(j), size_t(i)) = Rgba8(b, b, b, 200);
            }
    }

    // The straight colour of texel (j, i).
    float colour(vimImg<Rgba8> const & t, int32_t j, int32_t i) const
    {
        return float(t.xy(size_t(j), size_t(i))[0]) * 255.0f / 200.0f;
    }
};

}
}

TEST(VmoTexRecon, BroadShadingIsTakenOutAndFineDetailKept)
{
    VY_LOCAL::ShadedTexture const s;
    TexReconBroadShading const field =
        texReconBroadShading(s.texture, s.albedo, s.zones, texReconBroadShadingScale * s.zones.eyeDistance);
    vimImg<Rgba8> flat = s.texture;
    flattenBroadShadingRows(field, 0, 256, flat);

    // Mean colour of a pair of columns (one of each pattern value) over the rows away from the
    // brow, and the pattern's contrast there.
    auto pairMean = [&](vimImg<Rgba8> const & t, int32_t j) {
        float sum = 0.0f;
        for (int32_t i = 20; i < 100; ++i)
            sum += s.colour(t, j, i) + s.colour(t, j + 1, i);
        return sum / 160.0f;
    };
    auto contrast = [&](vimImg<Rgba8> const & t, int32_t j) { return s.colour(t, j + 1, 60) / s.colour(t, j, 60); };
    float const left = pairMean(flat, 70), right = pairMean(flat, 184);
    std::cout << "\nleft/right " << pairMean(s.texture, 70) / pairMean(s.texture, 184) << " before, " << left / right
              << " after\n";
    // The light's 1.7x from one side to the other is gone.
    EXPECT_NEAR(left / right, 1.0f, 0.05f);
    // The skin's overall tone stays: the mean of the side columns is the mean of the light.
    EXPECT_NEAR(0.5f * (left + right), 150.0f * 0.5f * (s.light(71.0f / 256.0f) + s.light(185.0f / 256.0f)),
                150.0f * 0.05f);
    // The fine pattern keeps its contrast on both sides (1.15 / 0.85).
    for (int32_t j : {70, 128, 184})
        EXPECT_NEAR(contrast(flat, j), 1.15f / 0.85f, 0.03f) << j;
    // The brow keeps its depth against the skin beside it, and does not darken that skin: the
    // skin above the brow's middle is as bright as the skin above its end.
    float const browMiddle = s.colour(flat, 128, 128) + s.colour(flat, 129, 128);
    float const skinAbove = s.colour(flat, 128, 100) + s.colour(flat, 129, 100);
    EXPECT_NEAR(browMiddle / skinAbove, 1.0f / 3.0f, 0.03f);
    float const skinBeside = s.colour(flat, 60, 100) + s.colour(flat, 61, 100);
    EXPECT_NEAR(skinAbove / skinBeside, 1.0f, 0.05f);

    // Seen on one side only (the left half), or the other side only at a slant (a fifth of the
    // weight): no mirror image to compare with, so nothing changes beyond the low-pass's reach
    // (three widths) of the middle.
    for (int32_t slant : {0, 40}) {
        vimImg<Rgba8> half = s.texture;
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t j = 128; j < 256; ++j) {
                Rgba8 & t = half.xy(size_t(j), size_t(i));
                for (size_t c = 0; c < 3; ++c)
                    t.m_c[c] = static_cast<unsigned char>(int(t[c]) * slant / 200);
                t.m_c[3] = static_cast<unsigned char>(slant);
            }
        vimImg<Rgba8> halfFlat = half;
        flattenBroadShadingRows(texReconBroadShading(half, s.albedo, s.zones, 0.06f), 0, 256, halfFlat);
        size_t changed = 0;
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t j = 0; j < 128 - 3 * 16; ++j)
                changed += halfFlat.xy(size_t(j), size_t(i)) == half.xy(size_t(j), size_t(i)) ? 0 : 1;
        EXPECT_EQ(changed, 0u) << slant;
    }

    // No skin seen, or no width: nothing changes.
    vimImg<Rgba8> const empty = VY_LOCAL::filledTex(64, 64, Rgba8(0, 0, 0, 0));
    EXPECT_TRUE(texReconBroadShading(empty, s.albedo, s.zones, 0.1f).factor.empty());
    vimImg<Rgba8> same = s.texture;
    flattenBroadShadingRows(texReconBroadShading(s.texture, s.albedo, s.zones, 0.0f), 0, 256, same);
    EXPECT_EQ(same, s.texture);
}

TEST(VmoTexRecon, ClippedTexelsAreFilledFromTheirMirrorImageOrTheSkinsTone)
{
    // Skin of 0.8 times the model colour (grey 150) on the left, of 0.7 on the right with a
    // fine pattern (alternate columns 1.1 and 0.9), alpha 200; a clipped patch (white at a
    // tenth of the weight: 20 of the 196 it would have had) on the left cheek, or on both; a
    // feature zone across the left patch's top rows and on beyond it, whose texels the skin
    // weight takes as not skin (half their weight, as a brow's), clipped or not.
    struct Case
    {
        char const * what;
        bool both;
    };
    vimImg<Vec4F> const albedo = VY_LOCAL::filledTex(32, 32, Vec4F(150.0f, 150.0f, 150.0f, 255.0f));
    TexReconFeatureZones zones;
    zones.capsules.push_back({Vec2F(0.05f, 0.6f), Vec2F(0.45f, 0.6f), 0.02f});
    zones.falloff = 0.01f;
    auto zoneAt = [&](int32_t j, int32_t i) {
        return zones.inside(Vec2F((float(j) + 0.5f) / 64.0f, (float(i) + 0.5f) / 64.0f));
    };
    auto skin = [](int32_t j) { return j < 32 ? 0.8f : (j % 2 == 0 ? 0.77f : 0.63f); };
    auto inPatch = [](int32_t j, int32_t i, bool both) { return i >= 36 && i < 52 && (j < 18 || (both && j >= 46)); };
    for (Case const & c : {Case{"mirror image unclipped", false}, Case{"both cheeks clipped", true}}) {
        vimImg<Rgba8> texture = VY_LOCAL::filledTex(64, 64, Rgba8(0, 0, 0, 0));
        vimImg<unsigned char> kept, skinKept;
        kept.resize(64, 64, 0);
        skinKept.resize(64, 64, 255);
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j) {
                bool const clipped = inPatch(j, i, c.both);
                unsigned char const b = static_cast<unsigned char>(150.0f * skin(j) * 200.0f / 255.0f + 0.5f);
                texture.xy(size_t(j), size_t(i)) = clipped ? Rgba8(20, 20, 20, 20) : Rgba8(b, b, b, 200);
                kept.xy(size_t(j), size_t(i)) = clipped ? 26 : 255;
                skinKept.xy(size_t(j), size_t(i)) = zoneAt(j, i) >= 1.0f ? 128 : 255;
            }
        TexReconClipFill const fill = texReconClipFill(texture, kept, albedo, zones, &skinKept);
        EXPECT_GT(fill.skinRatio[0], 0.7f) << c.what;
        EXPECT_LT(fill.skinRatio[0], 0.8f) << c.what;
        vimImg<Rgba8> filled = texture;
        fillClippedTexelRows(fill, 0, 64, filled);
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j) {
                Rgba8 const t = filled.xy(size_t(j), size_t(i)), before = texture.xy(size_t(j), size_t(i));
                float const zone = zoneAt(j, i);
                if (!inPatch(j, i, c.both)) {
                    // Unclipped texels keep what the photo shows, in the feature zone even
                    // where the skin weight took some of their weight.
                    EXPECT_EQ(t, before) << c.what << " " << j << "," << i;
                    continue;
                }
                if ((zone > 0.0f && zone < 1.0f) || (zone == 0.0f && (i < 42 || i > 46)) || j < 2 || j > 15)
                    continue;
                // Well inside the patch, and inside the feature zone alike: the weight the texel
                // would have had unclipped, of the mirror image's tone without its pattern
                // (0.7 x 150), or the skin's tone where the mirror image is clipped too.
                float const expected = c.both ? 150.0f * fill.skinRatio[0] : 150.0f * std::sqrt(0.77f * 0.63f);
                EXPECT_NEAR(float(t[3]), 20.0f * 255.0f / 26.0f, 1.0f) << c.what << " " << j << "," << i;
                EXPECT_NEAR(float(t[0]) * 255.0f / float(t[3]), expected, 2.5f) << c.what << " " << j << "," << i;
            }
    }
}

TEST(VmoTexRecon, AClippedCheekTakesTheToneOfItsShadedOtherCheek)
{
    // A side light: the left cheek (rows 8..55) clipped, a tenth of its weight kept; the rest of
    // the left half unclipped in the model colour (grey 150), alpha 200; the right half 0.6
    // times the model colour in shade (alpha 60), seen whole or half clipped (alternate columns).
    // Seen whole, the shaded cheek's tone fills the clipped one however little light it has;
    // half clipped, its unclipped columns tell no tone of the skin, and the skin's tone fills.
    struct Case
    {
        char const * what;
        bool otherHalfClipped;
    };
    vimImg<Vec4F> const albedo = VY_LOCAL::filledTex(32, 32, Vec4F(150.0f, 150.0f, 150.0f, 255.0f));
    TexReconFeatureZones const zones;
    for (Case const & c : {Case{"other cheek seen whole", false}, Case{"other cheek half clipped", true}}) {
        vimImg<Rgba8> texture = VY_LOCAL::filledTex(64, 64, Rgba8(0, 0, 0, 0));
        vimImg<unsigned char> kept;
        kept.resize(64, 64, 255);
        for (int32_t i = 0; i < 64; ++i)
            for (int32_t j = 0; j < 64; ++j) {
                bool const clipped = j < 32 ? i >= 8 && i < 56 : c.otherHalfClipped && j % 2 == 0;
                Rgba8 const seen = j < 32 ? Rgba8(118, 118, 118, 200) : Rgba8(21, 21, 21, 60);
                texture.xy(size_t(j), size_t(i)) = clipped ? Rgba8(20, 20, 20, 20) : seen;
                kept.xy(size_t(j), size_t(i)) = clipped ? 26 : 255;
            }
        TexReconClipFill const fill = texReconClipFill(texture, kept, albedo, zones);
        vimImg<Rgba8> filled = texture;
        fillClippedTexelRows(fill, 0, 64, filled);
        float const expected = c.otherHalfClipped ? 150.0f * fill.skinRatio[0] : 90.0f;
        for (int32_t i = 20; i < 44; ++i)
            for (int32_t j = 2; j < 20; ++j) {
                Rgba8 const t = filled.xy(size_t(j), size_t(i));
                EXPECT_NEAR(float(t[0]) * 255.0f / float(t[3]), expected, 2.5f) << c.what << " " << j << "," << i;
            }
    }
}

TEST(VmoTexRecon, WeightStepsAreSoftenedOverTheSurfaceAndSlowChangesKept)
{
    // 256 x 256 texels, the surface everywhere left of column 224; seen texels of colour
    // 200, 150, 100 at the weight the case gives, premultiplied.
    int32_t const side = 256, surfaceEnd = 224;
    float const sigma = 0.05f; // 12.8 texels
    struct Case
    {
        char const * what;
        std::function<int(int32_t, int32_t)> weight; // 0..255 of texel (j, i) on the surface
        bool zone = false;                           // a feature zone along column 100, rows 100 to 156
    };
    Case const cases[] = {
        {"hidden from column 100", [](int32_t j, int32_t) { return j < 100 ? 255 : 0; }},
        {"seen up to where the surface ends", [](int32_t, int32_t) { return 255; }},
        {"a slow ramp", [](int32_t j, int32_t) { return std::clamp(255 - (j - 40) * 255 / 200, 0, 255); }},
        {"a hidden speck of 5 x 5",
         [](int32_t j, int32_t i) { return std::abs(j - 100) <= 2 && std::abs(i - 128) <= 2 ? 0 : 255; }},
        {"a hidden fold inside a feature zone",
         [](int32_t j, int32_t i) { return std::abs(j - 100) <= 2 && i >= 100 && i <= 156 ? 0 : 255; }, true},
    };
    for (Case const & c : cases) {
        vimImg<Rgba8> texture = VY_LOCAL::filledTex(side, side, Rgba8(0, 0, 0, 0));
        vimImg<unsigned char> surface = VY_LOCAL::filledTex(side, side, static_cast<unsigned char>(0));
        for (int32_t i = 0; i < side; ++i)
            for (int32_t j = 0; j < surfaceEnd; ++j) {
                surface.xy(size_t(j), size_t(i)) = 255;
                float const a = float(c.weight(j, i)) / 255.0f;
                texture.xy(size_t(j), size_t(i)) =
                    Rgba8(static_cast<unsigned char>(200.0f * a + 0.5f), static_cast<unsigned char>(150.0f * a + 0.5f),
                          static_cast<unsigned char>(100.0f * a + 0.5f), static_cast<unsigned char>(255.0f * a + 0.5f));
            }
        TexReconFeatureZones zones;
        if (c.zone) {
            zones.capsules.push_back(
                {Vec2F(100.5f / 256.0f, 100.5f / 256.0f), Vec2F(100.5f / 256.0f, 156.5f / 256.0f), 5.0f / 256.0f});
            zones.falloff = 5.0f / 256.0f;
        }
        vimImg<Rgba8> soft = texture;
        featherTexelRows(texReconFeather(texture, surface, zones, sigma), 0, size_t(side), soft);

        int largestStep = 0, largestDrop = 0;
        for (int32_t i = 0; i < side; ++i)
            for (int32_t j = 0; j < side; ++j) {
                Rgba8 const t = soft.xy(size_t(j), size_t(i)), before = texture.xy(size_t(j), size_t(i));
                ASSERT_LE(t[3], before[3]) << c.what << " " << j << "," << i;
                largestDrop = std::max(largestDrop, int(before[3]) - int(t[3]));
                if (j + 1 < surfaceEnd)
                    largestStep =
                        std::max(largestStep, std::abs(int(soft.xy(size_t(j + 1), size_t(i))[3]) - int(t[3])));
                // The colour stays what the photo showed.
                if (t[3] >= 32) {
                    EXPECT_NEAR(float(t[0]) / float(t[3]), 0.784f, 0.03f) << c.what << " " << j << "," << i;
                }
            }
        std::cout << c.what << ": largest step " << largestStep << ", largest drop " << largestDrop << "\n";
        if (c.what == cases[0].what) {
            // The step of 255 becomes a ramp: none at the step itself, full weight about three
            // widths before it.
            EXPECT_LE(largestStep, 20) << c.what;
            EXPECT_LE(soft.xy(99, 128)[3], 20) << c.what;
            EXPECT_EQ(soft.xy(60, 128)[3], 255) << c.what;
        } else if (c.what == cases[1].what) {
            // Where the surface itself ends nothing is hidden: nothing changes.
            EXPECT_EQ(soft, texture) << c.what;
        } else if (c.what == cases[2].what) {
            // A ramp of a level and a quarter per texel is left as it is away from its ends.
            for (int32_t j = 100; j < 180; ++j)
                EXPECT_NEAR(soft.xy(size_t(j), 128)[3], texture.xy(size_t(j), 128)[3], 1) << c.what << " " << j;
        } else if (c.what == cases[3].what) {
            // A small hidden speck (a nostril's depth) takes little from the skin around it.
            EXPECT_GE(soft.xy(95, 128)[3], 225) << c.what;
            EXPECT_GE(soft.xy(100, 135)[3], 225) << c.what;
        } else {
            // The zone keeps its weights, and its hidden fold takes nothing from the skin around.
            EXPECT_EQ(soft, texture) << c.what;
        }
    }
    // No width: nothing changes.
    EXPECT_TRUE(texReconFeather(VY_LOCAL::filledTex(8, 8, Rgba8(9, 9, 9, 255)),
                                VY_LOCAL::filledTex(8, 8, static_cast<unsigned char>(255)), TexReconFeatureZones(),
                                0.0f)
                    .weights.empty());
}

}
