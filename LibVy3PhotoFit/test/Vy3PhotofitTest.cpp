// Whole photo fits on the generated model: a rendering of a known face and camera, the
// example front photo of the data folder, and cancelling.
#include "Vy3PhotofitTestUtil.hpp"
#include "photofit/Vy3PhotoSetup.hpp"

#include "image/VyImageIoStb.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace Vy;

// A rendering of the model with known shape coefficients and camera, with the projected
// landmarks as its 11 points: the fit must find the points again and most of the shape.
TEST(Vy3PhotofitFit, RecoversAKnownRenderedFace)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    Vy3PfSam const & sam = fit->sam;
    // A first set-up with the guide points gives the view's mesh landmarks and a start.
    PhotofitInput const guide = photoInput(nullptr, 512, 512, guideFrontPoints(512.0f));
    ASSERT_TRUE(fit->setupPhotos(1, &guide));
    VmoSynthModelC truth = randomKnownFace(sam, fit->photos, 31);
    setPose(truth.extrinsics[0], 0.12, -0.06, 0.03, 0.8, -0.5, double(fitDistance) * 1.05);
    std::vector<Vec3F> trueVerts, normals;
    sam.synthShape(truth.coord.part(0), truth.coord.part(1), trueVerts, normals);
    KnownView const view = renderKnownView(truth, 0, Rgba8(120, 130, 140, 255));
    ASSERT_EQ(view.features.size(), 11u);

    PhotofitInput const in = photoInput(&view.photo, 512, 512, view.points);
    ASSERT_TRUE(fit->setupPhotos(1, &in));
    // Quality 0, as the program fits (quality 2 stops at 0.72 of the mean face's shape
    // error, quality 0 reaches 0.48).
    ASSERT_EQ(fit->fitPhotos(fitDistance, {}, 0, 0), photofitOk);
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
    std::cout << "known face: landmark RMS " << landmarkPx << " px of 512, shape RMS " << fitted
              << " eye distances (mean face " << mean << ")\n";
    EXPECT_LT(landmarkPx, 5.0);
    EXPECT_LT(fitted, 0.6 * mean);
    EXPECT_LT(fitted, 0.025);
}

// The example front photo with the guide's points: the fit succeeds, ticks six times, and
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
    EXPECT_EQ(ticks, 6);
    EXPECT_GT(polls, 0);
    Face3 const face = fit->makeResult(true, true, false, 0);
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

// A cancel from the progress callback ends the fit within one evaluation, in the
// landmark stage and in the image stages.
TEST(Vy3PhotofitFit, CancelEndsTheFitWithinOneEvaluation)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    ImgRgba8 const photo = loadImage(photofitDataDir() + "gui/good_front.jpg");
    PhotofitInput const in = photoInput(&photo, photo.width(), photo.height(), guideFrontPoints(float(photo.width())));
    ASSERT_TRUE(fit->setupPhotos(1, &in));
    for (int cancelAfterTicks : {0, 1}) {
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
