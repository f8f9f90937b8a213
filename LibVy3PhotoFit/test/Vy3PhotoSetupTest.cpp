// The photo fit's model loading, photo set-up and result arithmetic, without a fit.
#include "photofit/Vy3PhotoSetup.hpp"
#include "Vy3PfTestFiles.hpp"
#include "Vy3PhotofitTestUtil.hpp"

#include "face/Vy3Scm.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>

using namespace Vy;

namespace {
namespace VY_LOCAL {

void setEnv(char const * name, char const * value)
{
#ifdef _WIN32
    _putenv_s(name, value == nullptr ? "" : value);
#else
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
#endif
}

// A photo of w x h pixels with a colour ramp.
ImgRgba8 rampPhoto(unsigned w, unsigned h)
{
    ImgRgba8 img(w, h, Rgba8(0));
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            img.xy(x, y) = Rgba8((unsigned char)(x % 200 + 20), (unsigned char)(y % 200 + 20), 90, 255);
    return img;
}

}
}

TEST(Vy3PhotoSetup, KeyingTable)
{
    struct Case
    {
        Rgba8 in, out;
    };
    Case const cases[] = {
        {Rgba8(0, 255, 0, 77), Rgba8(0, 0, 0, 0)},    // pure green: transparent black
        {Rgba8(0, 255, 0, 255), Rgba8(0, 0, 0, 0)},   //
        {Rgba8(0, 0, 0, 128), Rgba8(0, 0, 0, 128)},   // pure black keeps its alpha
        {Rgba8(0, 0, 0, 0), Rgba8(0, 0, 0, 0)},       //
        {Rgba8(0, 255, 1, 0), Rgba8(0, 255, 1, 255)}, // nearly green: opaque
        {Rgba8(1, 0, 0, 0), Rgba8(1, 0, 0, 255)},     // nearly black: opaque
        {Rgba8(10, 20, 30, 40), Rgba8(10, 20, 30, 255)},
    };
    for (Case const & c : cases)
        EXPECT_EQ(keyPhotoPixel(c.in), c.out) << int(c.in.r()) << "," << int(c.in.g()) << "," << int(c.in.b());
}

TEST(Vy3PhotoSetup, TextureCropSideTable)
{
    std::pair<float, uint32_t> const cases[] = {{300.0f, 512}, {200.0f, 256},  {5000.0f, 4096}, {512.0f, 512},
                                                {512.9f, 512}, {513.0f, 1024}, {1.5f, 256},     {4096.0f, 4096},
                                                {3e9f, 4096},  {1e30f, 4096}};
    for (auto const & [w, k] : cases)
        EXPECT_EQ(textureCropSide(w), k) << w;
    expectInternalError([] { textureCropSide(0.5f); }, "Vy3PhotoSetup");
    expectInternalError([] { textureCropSide(std::numeric_limits<float>::quiet_NaN()); }, "Vy3PhotoSetup");
}

TEST(Vy3PhotoSetup, PreparesCropsPointsAndTransformsAndEmptiesOnZeroCount)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    // A 640 x 480 photo whose face box reaches past the top edge, keyed green left of
    // x = 230 (inside the box), and a points-only photo.
    ImgRgba8 img = VY_LOCAL::rampPhoto(640, 480);
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 230; ++x)
            img.xy(x, y) = Rgba8(0, 255, 0, 255);
    std::vector<Vec2I> pts = guideFrontPoints(300.0f);
    for (Vec2I & p : pts)
        p += Vec2I(170, -40);
    std::vector<PhotofitInput> const in = {photoInput(&img, 640, 480, pts), photoInput(nullptr, 640, 480, pts)};
    ASSERT_TRUE(fit->setupPhotos(2, in.data()));
    ASSERT_EQ(fit->photos.size(), 2u);
    ASSERT_EQ(fit->crops.size(), 2u);
    ASSERT_EQ(fit->cropXforms.size(), 2u);

    BootPoints boot;
    ASSERT_TRUE(assignBootPoints(boot, pts));
    auto const [lo, hi] = bootCropBox(boot);
    std::array<float, 4> const xf = fit->cropXforms[0];
    EXPECT_FLOAT_EQ(xf[0], hi[0] - lo[0]);
    EXPECT_FLOAT_EQ(xf[1], lo[0]);
    EXPECT_FLOAT_EQ(xf[2], hi[1] - lo[1]);
    EXPECT_FLOAT_EQ(xf[3], lo[1]);
    EXPECT_LT(lo[1], 0.0f) << "the box should reach past the top edge";
    uint32_t const k = textureCropSide(xf[0]);
    EXPECT_EQ(fit->crops[0].width, int32_t(k));
    EXPECT_EQ(fit->crops[0].height, int32_t(k));

    SynthPhoto const & p0 = fit->photos[0];
    EXPECT_EQ(p0.photo.width, 512);
    EXPECT_FALSE(p0.landmarksOnly);
    EXPECT_EQ(p0.boot.viewKind, bootViewFront11);
    ASSERT_EQ(p0.points.size(), bootFeatureCount);
    for (size_t f = 0; f < bootFeatureCount; ++f) {
        // Absent features keep their slot at (0.5, 0.5) before cropping.
        Vec2F const src = boot.present[f] ? Vec2F(float(boot.points[f][0]) + 0.5f, float(boot.points[f][1]) + 0.5f)
                                          : Vec2F(0.5f, 0.5f);
        EXPECT_NEAR(p0.points[f][0], (src[0] - lo[0]) * 512.0f / xf[0], 1e-3f) << f;
        EXPECT_NEAR(p0.points[f][1], (src[1] - lo[1]) * 512.0f / xf[2], 1e-3f) << f;
    }
    // Above the photo the crops are transparent; inside the face they are opaque photo.
    EXPECT_EQ(p0.photo.xy(256, 0).a(), 0);
    EXPECT_EQ(fit->crops[0].xy(k / 2, 0).a(), 0);
    EXPECT_EQ(p0.photo.xy(256, 300).a(), 255);
    ASSERT_LT(lo[0], 220.0f);
    EXPECT_EQ(p0.photo.xy(size_t((220.0f - lo[0]) * 512.0f / xf[0]), 300).a(), 0) << "green is keyed out";
    EXPECT_EQ(fit->crops[0].xy(k / 2, k * 3 / 5).a(), 255);

    // The points-only photo: everything transparent, flagged for the landmark terms only.
    EXPECT_TRUE(fit->photos[1].landmarksOnly);
    for (Rgba8 const & px : fit->crops[1].pixels)
        ASSERT_EQ(px.a(), 0);
    for (Rgba8 const & px : fit->photos[1].photo.pixels)
        ASSERT_EQ(px.a(), 0);

    // A zero-sized photo stops the set-up with false, the photos before it kept.
    std::vector<PhotofitInput> withEmpty = {in[0], photoInput(&img, 0, 480, pts)};
    EXPECT_FALSE(fit->setupPhotos(2, withEmpty.data()));
    EXPECT_EQ(fit->photos.size(), 1u);
    EXPECT_EQ(fit->cropXforms.size(), 1u);

    EXPECT_TRUE(fit->setupPhotos(0, nullptr));
    EXPECT_TRUE(fit->photos.empty());
    EXPECT_TRUE(fit->crops.empty());
    EXPECT_TRUE(fit->cropXforms.empty());
}

TEST(Vy3PhotoSetup, RefusesPointCountsAndFlatPointsNamingThePhoto)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    ImgRgba8 const img = VY_LOCAL::rampPhoto(200, 200);
    std::vector<Vec2I> const good = guideFrontPoints(200.0f);
    struct Case
    {
        uint64_t count;
        char const * message;
    };
    Case const cases[] = {
        {12, "Invalid number of user points (must be 11 or 9) in image"},
        {uint64_t(1) << 40, "Invalid number of user points (must be 11 or 9) in image"},
        {10, "Invalid number of user points (must be 11 or 9) in image"},
        {7, "Invalid number of user points (must be 11 or 9) in image"},
        {0, "Invalid number of user points (must be 11 or 9) in image"},
    };
    for (Case const & c : cases) {
        std::vector<PhotofitInput> in = {photoInput(&img, 200, 200, good), photoInput(&img, 200, 200, good)};
        in[1].count = c.count;
        try {
            fit->setupPhotos(2, in.data());
            ADD_FAILURE() << "count " << c.count << " accepted";
        }
        catch (VyExceptionUserError const & exc) {
            EXPECT_EQ(exc.contexts.at(0).msg, c.message);
            EXPECT_EQ(exc.contexts.at(0).data, "1") << "the second photo is named";
        }
        EXPECT_EQ(fit->photos.size(), 1u) << "the photo before the failing one stays prepared";
    }
    // All points on one row: no face box, a user error rather than an internal check.
    std::vector<Vec2I> flat = good;
    for (Vec2I & p : flat)
        p[1] = 100;
    PhotofitInput const in = photoInput(&img, 200, 200, flat);
    try {
        fit->setupPhotos(1, &in);
        ADD_FAILURE() << "flat points accepted";
    }
    catch (VyExceptionUserError const & exc) {
        EXPECT_EQ(exc.contexts.at(0).msg, "Incorrect placement of markers on face photo");
        EXPECT_EQ(exc.contexts.at(0).data, "0");
    }
}

TEST(Vy3Photofit, MissingOrDamagedModelFileStopsBeforeAnyLoadNamingIt)
{
    String8 const scratch = testScratchDir("LibVy3PhotoFit");
    String8 const dir = scratch + "photofit/";
    std::filesystem::create_directories(toFsPath(dir));
    std::array<String8, photofitModelFileCount> const src = photofitModelPaths(photofitDataDir() + "photofit/");
    std::array<String8, photofitModelFileCount> const dst = photofitModelPaths(dir);
    auto restore = [&](size_t i) { saveBytes(loadRawString(src[i]).m_str, dst[i]); };
    for (size_t i = 0; i < photofitModelFileCount; ++i)
        restore(i);

    Photofit loaded;
    ASSERT_TRUE(loaded.loadFitModel(dir));
    size_t const verts = loaded.sam.mesh.verts.size();
    ASSERT_GT(verts, 0u);
    ASSERT_FALSE(loaded.fade.empty());

    auto remove = [](String8 const & p) { std::filesystem::remove(toFsPath(p)); };
    auto cut = [](String8 const & p) { saveBytes(loadRawString(p).m_str.substr(0, 300), p); };
    // Every file removed; some damaged (the model's own reader tests cover each kind of
    // damage); the last one damaged also over a loaded model.
    struct Case
    {
        size_t file;
        bool damage;
    };
    std::vector<Case> cases;
    for (size_t i = 0; i < photofitModelFileCount; ++i)
        cases.push_back({i, false});
    for (size_t i : {0, 3, 7, 8})
        cases.push_back({i, true});
    for (Case const & c : cases) {
        size_t const i = c.file;
        if (c.damage)
            cut(dst[i]);
        else
            remove(dst[i]);
        Photofit fresh;
        VyException const exc = caught([&] { fresh.loadFitModel(dir); });
        EXPECT_TRUE(mentions(exc, dst[i])) << i << ": " << exc.englishMessage();
        // Nothing is loaded part way: neither into a fresh object nor over a loaded one.
        EXPECT_TRUE(fresh.sam.mesh.verts.empty() && fresh.sam.meanPlanes[0].empty() && fresh.fade.empty() &&
                    fresh.mask.empty())
            << i;
        if (&c == &cases.back()) {
            caught([&] { loaded.loadFitModel(dir); });
            EXPECT_EQ(loaded.sam.mesh.verts.size(), verts);
            EXPECT_FALSE(loaded.mask.empty());
        }
        restore(i);
    }
    // A missing file is named before any file is read: the damaged mesh is not reported.
    cut(dst[0]);
    remove(dst[8]);
    VyException const exc = caught([&] { Photofit().loadFitModel(dir); });
    EXPECT_EQ(exc.contexts.at(0).msg, "Unable to read file");
    EXPECT_EQ(exc.contexts.at(0).data, dst[8]);
}

TEST(Vy3Photofit, BootStepFileIsReadOnlyWhenAsked)
{
    // The file lies in the working directory, where the fit looks for it.
    uint32_t const n = 7919;
    String8 const path = String8("bootStep") + toStr(n);
    std::vector<double> const steps = {0.25, 0.5, 0.125};
    std::string bytes(steps.size() * sizeof(double), '\0');
    std::memcpy(bytes.data(), steps.data(), bytes.size());
    saveBytes(bytes, path);
    VY_LOCAL::setEnv(photofitBootStepsEnv, nullptr);
    EXPECT_FALSE(photofitBootSteps(n).has_value()) << "read without being asked";
    VY_LOCAL::setEnv(photofitBootStepsEnv, "0");
    EXPECT_FALSE(photofitBootSteps(n).has_value());
    VY_LOCAL::setEnv(photofitBootStepsEnv, "1");
    std::optional<std::vector<double>> const read = photofitBootSteps(n);
    EXPECT_FALSE(photofitBootSteps(n + 1).has_value()) << "no file, no steps";
    VY_LOCAL::setEnv(photofitBootStepsEnv, nullptr);
    std::filesystem::remove(toFsPath(path));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), n);
    EXPECT_EQ((*read)[0], 0.25);
    EXPECT_EQ((*read)[2], 0.125);
    EXPECT_EQ((*read)[3], 0.0) << "a short file leaves the rest 0";
}

TEST(Vy3Photofit, DetailTextureFromResidual)
{
    vimImg<Rgba8> colour;
    colour.resize(2, 2, Rgba8(0, 100, 250, 200));
    vimImg<Vec4F> residual;
    residual.resize(4, 4);
    // Texel (1, 1): weight 255 (o = 1), residual 20, -200 and +10 against 0, 100 and 250.
    residual.xy(1, 1) = Vec4F(20, -200, 10, 255);
    // Texel (2, 2): weight 510 halves the residual.
    residual.xy(2, 2) = Vec4F(40, 40, 40, 510);
    vimImg<Rgba8> const d = detailFromResidual(colour, residual);
    ASSERT_EQ(d.width, 4);
    // No weight: neutral 64 whatever the colour (t = max(C, 10)), alpha from the colour.
    EXPECT_EQ(d.xy(0, 0), Rgba8(64, 64, 64, 200));
    // Ratios (20 + 10) / 10 = 3, max(0, (-200 + 100) / 100) = 0 and (10 + 250) / 250 =
    // 1.04, each to the power 1.2201: 64 x 3.8207 = 244.5, 0 and 64 x 1.0490 = 67.14.
    EXPECT_EQ(d.xy(1, 1), Rgba8(245, 0, 67, 200));
    // Ratios 3, (20 + 100) / 100 = 1.2 and (20 + 250) / 250 = 1.08: 244.5, 79.94, 70.30.
    EXPECT_EQ(d.xy(2, 2), Rgba8(245, 80, 70, 200));

    // A dark model colour (a pupil, 40 25 20) under a bright photo (an eyelid, 200 150
    // 130): 5, 6 and 6.5 times the colour, beyond the detail's range. The texel keeps the
    // photo's hue, darker (each channel at 255 would show the pupil's hue: orange).
    vimImg<Rgba8> pupil;
    pupil.resize(1, 1, Rgba8(40, 25, 20, 255));
    vimImg<Vec4F> eyelid;
    eyelid.resize(1, 1);
    eyelid.xy(0, 0) = Vec4F(160, 125, 110, 255);
    Rgba8 const e = detailFromResidual(pupil, eyelid).xy(0, 0);
    // 64 x (5, 6, 6.5)^1.2201 = 456.0, 569.7, 628.1, scaled by 255 / 628.1: 185.1, 231.3, 255.
    EXPECT_EQ(e, Rgba8(185, 231, 255, 255));
    std::array<double, 3> shown{};
    for (size_t c = 0; c < 3; ++c)
        shown[c] = double(pupil.xy(0, 0)[c]) * double(photofitDetailFactor(e[c]));
    EXPECT_NEAR(shown[0] / shown[2], 200.0 / 130.0, 0.02);
    EXPECT_NEAR(shown[1] / shown[2], 150.0 / 130.0, 0.02);
    vimImg<Vec4F> odd;
    odd.resize(6, 4);
    expectInternalError([&] { detailFromResidual(colour, odd); }, "Vy3Photofit");
}

// A texel the photos see as other than the model colour (a darker, warmer skin; a lighter
// one; a grey shade) is drawn by the view, through the detail texture as the fit saves it,
// as the view draws a model colour that the fit would render as the photos' colour: the
// colour map byte value b_A whose colour through the fit's response curve is that colour.
TEST(Vy3Photofit, TheViewDrawsThePhotosColourAsItDrawsTheModelColour)
{
    constexpr int32_t side = 8;
    Rgba8 const bytes(200, 150, 120, 255); // the colour map's byte values
    Scm3 model;
    model.base = ImgRgba8(side, side, bytes);
    model.vim = Img<Vec2F>(side, side, Vec2F());
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            model.vim.xy(x, y) = Vec2F((float(x) + 0.5f) / side, 1.0f - (float(y) + 0.5f) / side);
    model.gamma = 2.2f;
    Sam3Coord coord;
    coord.crd[2].clear();
    auto const fitColour = [](double b) { return 255.0 * std::pow(b / 255.0, pfResponseExponent); };
    vimImg<Rgba8> colour;
    colour.resize(1, 1);
    for (size_t c = 0; c < 3; ++c)
        colour.xy(0, 0)[c] = (unsigned char)std::lround(fitColour(bytes[c]));
    colour.xy(0, 0)[3] = 255;

    std::array<double, 3> const photoFactors[] = {{0.55, 0.5, 0.45}, {1.3, 1.25, 1.2}, {0.8, 0.8, 0.8}};
    double largest = 0.0;
    for (std::array<double, 3> const & k : photoFactors) {
        vimImg<Vec4F> residual;
        residual.resize(side, side);
        std::array<double, 3> want{};
        for (size_t c = 0; c < 3; ++c) {
            double const photo = double(colour.xy(0, 0)[c]) * k[c];
            double const photoBytes = 255.0 * std::pow(photo / 255.0, 1.0 / pfResponseExponent);
            want[c] = 255.0 * std::pow(photoBytes / 255.0, scmColourTone / double(model.gamma));
            for (Vec4F & r : residual.pixels)
                r[c] = float(photo - double(colour.xy(0, 0)[c]));
        }
        for (Vec4F & r : residual.pixels)
            r[3] = 255.0f;
        vimImg<Rgba8> const detail = detailFromResidual(colour, residual);
        std::vector<uint8_t> const jpeg = encodeJpeg(ImgRgba8(side, side, detail.pixels), 100);
        Rgba8 const shown = applyScm(model, coord, model.xformDetail(jpeg), 1.0f).xy(3, 3);
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(double(shown[c]), want[c], 2.5) << "channel " << c << " of the photo at " << k[0] << ", "
                                                        << k[1] << ", " << k[2] << " times the model colour";
            largest = std::max(largest, std::abs(double(shown[c]) - want[c]));
        }
    }
    // Reached: 2.0 levels, what the bytes of the detail texture and of the tone curves
    // round away; with the ratio itself in the detail (its log drawn 0.82 times), 2.7-12.9.
    std::cout << "the photos' colour in the view: largest channel difference " << largest << " levels\n";
}

TEST(Vy3Photofit, ThreadCountZeroMeansAtLeastOne)
{
    EXPECT_GE(photofitThreads(0), 1u);
    EXPECT_EQ(photofitThreads(3), 3u);
}
