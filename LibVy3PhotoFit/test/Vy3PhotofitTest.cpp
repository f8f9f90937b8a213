// Whole photo fits on the generated model: a rendering of a known face and camera, the
// example front photo of the data folder, and cancelling.
#include "Vy3PhotofitTestUtil.hpp"
#include "photofit/Vy3PhotoSetup.hpp"

#include "gui/VyGuiProgress.hpp"
#include "image/VyImageIoStb.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace Vy;

// A rendering of the model with known shape coefficients and camera, with the projected
// landmarks as its 11 points: the fit must find the points again and most of the shape.
TEST(Vy3PhotofitFit, RecoversAKnownRenderedFace)
{
    auto [fit, truth] = knownFaceFit(31);
    Vy3PfSam const & sam = fit->sam;
    setPose(truth.extrinsics[0], 0.12, -0.06, 0.03, 0.8, -0.5, double(fitDistance) * 1.05);
    std::vector<Vec3F> trueVerts, normals;
    sam.synthShape(truth.coord.part(0), truth.coord.part(1), trueVerts, normals);
    KnownView const view = renderKnownView(truth, 0, Rgba8(120, 130, 140, 255));
    ASSERT_EQ(view.features.size(), 11u);

    PhotofitInput const in = photoInput(&view.photo, 512, 512, view.points);
    ASSERT_TRUE(fit->setupPhotos(1, &in));
    // Quality 0, as the program fits, on the worker of a progress dialog without a window,
    // which notes the tick count and the stage text as a dialog would show them.
    GuiProgressStages stages;
    for (PhotofitStage const & stage : photofitStages(0))
        stages.push_back(GuiProgressStage{stage.text, stage.ticks});
    std::vector<uint64_t> counts{0};
    std::vector<String8> texts{guiProgressStageText(stages, 0)};
    int32_t code = -1;
    bool const ran =
        guiProgressHeadless([&](GuiProgressTick const & tick) { code = fit->fitPhotos(fitDistance, tick, 0, 0); }, 0,
                            [&](uint64_t ticks) {
                                counts.push_back(ticks);
                                if (guiProgressStageText(stages, ticks) != texts.back())
                                    texts.push_back(guiProgressStageText(stages, ticks));
                            });
    ASSERT_TRUE(ran);
    ASSERT_EQ(code, photofitOk);
    // Every stage named in order; the bar full at the end, reached in many small steps
    // (a step is what one progress note moves the bar by).
    std::vector<String8> stageTexts;
    for (GuiProgressStage const & stage : stages)
        stageTexts.push_back(stage.text);
    EXPECT_EQ(texts, stageTexts);
    uint32_t const steps = guiProgressSteps(stages);
    EXPECT_EQ(counts.back(), steps);
    uint64_t largest = 0;
    for (size_t i = 1; i < counts.size(); ++i)
        largest = std::max(largest, counts[i] - counts[i - 1]);
    std::cout << "progress: " << steps << " steps in " << counts.size() - 1 << " notes, largest step " << largest
              << "\n";
    EXPECT_GE(steps, 60u);
    EXPECT_GE(counts.size(), 40u);
    EXPECT_LE(largest * 8, steps);
    Face3 const face = fit->makeResult(true, true, false, 0);
    EXPECT_EQ(face.coord.part(0), fit->synth.coord.part(0));

    // Landmarks: the fitted face's projected features against the given points.
    double const landmarkPx = featureRms(fittedFeatures(*fit, 0), view.features);
    std::vector<Vec3F> fitVerts;
    sam.synthShape(fit->synth.coord.part(0), fit->synth.coord.part(1), fitVerts, normals);
    // Shape: RMS vertex distance relative to the eye distance, against the mean face's.
    float const eyes = eyeDistance(sam, fit->photos[0], trueVerts);
    double const fitted = rmsDistance(fitVerts, trueVerts) / eyes;
    double const mean = rmsDistance(sam.mesh.verts, trueVerts) / eyes;
    // What the points alone reached: the image stages start from it.
    std::vector<Vec3F> landmarkVerts;
    sam.synthShape(fit->landmarkFit.coord.part(0), fit->landmarkFit.coord.part(1), landmarkVerts, normals);
    double const landmarkStage = rmsDistance(landmarkVerts, trueVerts) / eyes;
    std::cout << "known face: landmark RMS " << landmarkPx << " px of 512, shape RMS " << fitted
              << " eye distances (landmark stage " << landmarkStage << ", mean face " << mean
              << "); shape prior weights " << fit->shapePriorWeights[0] << ", " << fit->shapePriorWeights[1] << ", "
              << fit->shapePriorWeights[2] << "\n";
    // One photo tells the face's depth by its shading alone: every stage holds the shape
    // at its cap, the pixels' evidence notwithstanding.
    EXPECT_EQ(fit->shapePriorWeights, synthImageShapePriorCaps);
    // Reached: landmarks 2.00 px; shape 0.0213 eye distances, 0.61 of the mean face's 0.0350
    // and 0.64 of the landmark stage's 0.0334. (Rendered without the camera response, the
    // fit moved the light and bent the depth: 0.0286, 0.815 of the mean face's.)
    EXPECT_LT(landmarkPx, 2.8);
    EXPECT_LT(fitted, 0.8 * mean);
    EXPECT_LT(fitted, 0.028);
    EXPECT_LT(fitted, 0.8 * landmarkStage);
}

// The example front photo with the guide's points: the fit succeeds, gives all its planned ticks, and
// gives a detail texture that decodes as a square power-of-two JPEG.
TEST(Vy3PhotofitFit, FitsTheExampleFrontPhoto)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    ImgRgba8 const photo = loadImage(photofitDataDir() + "gui/good_front.jpg");
    float const side = float(photo.width());
    PhotofitInput const in = photoInput(&photo, photo.width(), photo.height(), guideFrontPoints(side));
    ASSERT_TRUE(fit->setupPhotos(1, &in));
    int ticks = 0, polls = 0;
    PhotofitProgress const progress = [&](bool tick) {
        (tick ? ticks : polls)++;
        return false;
    };
    ASSERT_EQ(fit->fitPhotos(fitDistance, progress, 0, 0), photofitOk);
    uint32_t planned = 0;
    for (PhotofitStage const & stage : photofitStages(0))
        planned += stage.ticks;
    EXPECT_EQ(ticks, int(planned));
    EXPECT_GT(polls, 0);
    Face3 const face = fit->makeResult(true, true, false, 0);
    // The texture crops go once the textures are made, before the residual.
    EXPECT_TRUE(fit->crops.empty());
    EXPECT_TRUE(face.coord.hasStdDims());
    EXPECT_TRUE(face.coord.allFinite());
    std::optional<ImgHeader> const head = imageHeader(face.detail);
    ASSERT_TRUE(head.has_value());
    EXPECT_TRUE(head->jpeg);
    EXPECT_EQ(head->width, head->height);
    EXPECT_EQ(head->width & (head->width - 1), 0u);
    ImgRgba8 const detail = decodeJfif(face.detail);
    EXPECT_EQ(detail.width(), head->width);
    String8 const dir = testScratchDir("LibVy3PhotoFit");
    saveImage(fitBesidePhoto(*fit, 0), dir + "good_front_fit.png");
    saveImage(detail, dir + "good_front_detail.png");
}

namespace {
namespace VY_LOCAL {

// The cheeks below the eyes on the 256 x 256 colour map: columns, then rows (half open).
struct MapPatch
{
    size_t x0, x1, y0, y1;
};
constexpr MapPatch cheekPatches[] = {{84, 100, 106, 122}, {156, 172, 106, 122}};

// The mean of a 256 x 256 albedo over a patch, times the detail texture (64: unchanged;
// any power-of-two multiple of the map's size) when one is given, as the view draws it.
Vec3F patchMean(vimImg<Vec4F> const & albedo, ImgRgba8 const * detail, MapPatch const & p)
{
    size_t const k = detail == nullptr ? 1 : detail->width() / size_t(albedo.width);
    Vec3F sum(0.0f, 0.0f, 0.0f);
    for (size_t y = p.y0 * k; y < p.y1 * k; ++y)
        for (size_t x = p.x0 * k; x < p.x1 * k; ++x)
            for (size_t c = 0; c < 3; ++c)
                sum[c] +=
                    albedo.xy(x / k, y / k)[c] * (detail == nullptr ? 1.0f : photofitDetailFactor(detail->xy(x, y)[c]));
    return sum * (1.0f / float((p.x1 - p.x0) * (p.y1 - p.y0) * k * k));
}

}
}

// A face under a light of half the default level, as a camera with the imaging response
// at its prior's means takes it: a dark skin (melanin +3 SD) lit from the side and above,
// and a skin of the mean tone lit as by the default light. The view lights the face anew, so
// the colour it draws (the model colour the result keeps, without the fit's detail bases,
// times the detail texture) should be the true face's on the cheeks. One photo cannot tell
// a dark skin from a dim light, so the fit takes part of the dimness for the skin's own or
// the skin's darkness for the light's; what remains must stay within the bounds below.
TEST(Vy3PhotofitFit, ASkinUnderADimLight)
{
    struct Case
    {
        char const * name;
        float melanin;
        double lightX, lightY; // the light's position across and up (camera units)
        double bound;          // levels, largest cheek channel difference
    };
    // Reached: the dark skin drawn 13.8 levels paler than the true face's, the mean skin
    // 10.3 (20.4 and 15.3 when the texture undid the fitted black level up to 3 of its
    // prior's deviations).
    for (Case const & c : {Case{"dark skin lit from the side", 3.0f, 20.0, 15.0, 19.0},
                           Case{"mean skin lit from the front", 0.0f, 0.0, 0.0, 14.5}}) {
        auto [fit, truth] = knownFaceFit(5);
        Vy3PfSam const & sam = fit->sam;
        truth.coord.part(2)[0] = c.melanin;
        setPose(truth.extrinsics[0], 0.1, 0.03, 0.0, 0.0, 0.0, double(fitDistance));
        LightingParams & light = truth.lightings[0];
        light.ambientR.set(0.5 * 0.5);
        light.slots[0].brightness.set(1.3 * 0.5);
        light.slots[0].posX.set(c.lightX);
        light.slots[0].posY.set(c.lightY);
        KnownView const view = renderKnownView(truth, 0, Rgba8(110, 120, 130, 255));
        ASSERT_EQ(view.features.size(), 11u) << c.name;

        PhotofitInput const in = photoInput(&view.photo, 512, 512, view.points);
        ASSERT_TRUE(fit->setupPhotos(1, &in)) << c.name;
        ASSERT_EQ(fit->fitPhotos(fitDistance, {}, 0, 0), photofitOk) << c.name;
        Face3 const face = fit->makeResult(true, true, false, 0);
        ImgRgba8 const detail = decodeJfif(face.detail);
        vimImg<Vec4F> const drawn = plainAlbedo(sam, face.coord.part(2));
        vimImg<Vec4F> const trueAlbedo = plainAlbedo(sam, truth.coord.part(2));
        double largest = 0.0;
        for (VY_LOCAL::MapPatch const & p : VY_LOCAL::cheekPatches) {
            Vec3F const got = VY_LOCAL::patchMean(drawn, &detail, p),
                        want = VY_LOCAL::patchMean(trueAlbedo, nullptr, p);
            std::cout << c.name << ", cheek: drawn " << got[0] << "," << got[1] << "," << got[2] << ", true " << want[0]
                      << "," << want[1] << "," << want[2] << "\n";
            for (size_t k = 0; k < 3; ++k)
                largest = std::max(largest, double(std::abs(got[k] - want[k])));
        }
        std::cout << c.name << " under a dim light: largest cheek channel difference " << largest << "\n";
        EXPECT_LT(largest, c.bound) << c.name;
    }
}

// A cancel from the progress callback ends the fit within one evaluation, in the
// landmark stage and in the image stages (there at a tick given while the first pass of
// axis evaluations runs).
TEST(Vy3PhotofitFit, CancelEndsTheFitWithinOneEvaluation)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    ImgRgba8 const photo = loadImage(photofitDataDir() + "gui/good_front.jpg");
    PhotofitInput const in = photoInput(&photo, photo.width(), photo.height(), guideFrontPoints(float(photo.width())));
    ASSERT_TRUE(fit->setupPhotos(1, &in));
    for (int cancelAfterTicks : {0, 1, int(photofitLandmarkTicks) + 2}) {
        int ticks = 0, pollsAfterCancel = 0;
        bool cancelled = false;
        PhotofitProgress const progress = [&](bool tick) {
            if (tick)
                ++ticks;
            if (cancelled)
                ++pollsAfterCancel;
            cancelled = cancelled || ticks >= cancelAfterTicks;
            return cancelled;
        };
        try {
            fit->fitPhotos(fitDistance, progress, 2, 0);
            ADD_FAILURE() << "not cancelled";
        }
        catch (VyExceptionUserCancel const &) {
        }
        EXPECT_LE(pollsAfterCancel, 1) << cancelAfterTicks;
        EXPECT_EQ(ticks, cancelAfterTicks);
    }
}
