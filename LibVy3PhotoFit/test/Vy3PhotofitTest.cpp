// Whole photo fits on the generated model: a rendering of a known face and camera, the
// example front photo of the data folder, and cancelling.
#include "Vy3PhotofitTestUtil.hpp"
#include "photofit/Vy3PhotoSetup.hpp"

#include "image/VyImageIoStb.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

using namespace Vy;

namespace {

double rmsDistance(std::vector<Vec3F> const & a, std::vector<Vec3F> const & b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        Vec3F const d = a[i] - b[i];
        sum += double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
    }
    return std::sqrt(sum / double(a.size()));
}

float eyeDistance(Vy3PfSam const & sam, SynthPhoto const & photo, std::vector<Vec3F> const & verts)
{
    auto const centre = [&](size_t k) {
        EXPECT_FALSE(photo.meshLandmarks[k].empty());
        return sam.mesh.surfacePointPos(photo.meshLandmarks[k].at(0), verts);
    };
    Vec3F const d = centre(BootFeature::EYE_LEFT_CENTRE) - centre(BootFeature::EYE_RIGHT_CENTRE);
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The fitted face of photo 0 rendered over its 512 x 512 prepared photo, beside it.
ImgRgba8 sideBySide(Photofit const & fit)
{
    VmoSynthModelC const & s = fit.synth;
    std::vector<Vec3F> verts, normals;
    fit.sam.synthShape(s.coord.part(0), s.coord.part(1), verts, normals);
    vimImg<Vec4F> render;
    renderFitFull(0, fit.sam.mesh, verts, normals, plainAlbedo(fit.sam, s.coord.part(2)),
                  photoModelView(s.extrinsics[0]), photoProjection(s.intrinsics, s.extrinsics[0]),
                  s.lightings[0].lighting(), render);
    ImgRgba8 const face = composite(render, Rgba8(40, 40, 40, 255));
    vimImg<Rgba8> const & photo = fit.photos[0].photo;
    ImgRgba8 out(1024, 512, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < 512; ++y)
        for (unsigned x = 0; x < 512; ++x) {
            out.xy(x, y) = photo.xy(x, y);
            out.xy(x, y).a() = 255;
            out.xy(512 + x, y) = face.xy(x, y);
        }
    return out;
}

}

// A rendering of the model with known shape coefficients and camera, with the projected
// landmarks as its 11 points: the fit must find the points again and most of the shape.
TEST(Vy3PhotofitFit, RecoversAKnownRenderedFace)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    Vy3PfSam const & sam = fit->sam;
    // A first set-up with the guide points gives the view's mesh landmarks and a start.
    PhotofitInput const guide = photoInput(nullptr, 512, 512, guideFrontPoints(512.0f));
    ASSERT_TRUE(fit->setupPhotos(1, &guide));
    VmoSynthModelC truth;
    truth.setup(sam, fit->photos, fitDistance);
    std::mt19937 rng(31);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (float & c : truth.coord.part(0))
        c = 0.7f * normal(rng);
    for (size_t i = 0; i < 10; ++i)
        truth.coord.part(1)[i] = 0.5f * normal(rng);
    truth.extrinsics[0].pan.set(0.12);
    truth.extrinsics[0].tilt.set(-0.06);
    truth.extrinsics[0].roll.set(0.03);
    truth.extrinsics[0].transX.set(0.8);
    truth.extrinsics[0].transY.set(-0.5);
    truth.extrinsics[0].transZ.set(double(fitDistance) * 1.05);

    std::vector<Vec3F> trueVerts, normals;
    sam.synthShape(truth.coord.part(0), truth.coord.part(1), trueVerts, normals);
    Mat44F const mv = photoModelView(truth.extrinsics[0]);
    Mat44F const pr = photoProjection(truth.intrinsics, truth.extrinsics[0]);
    vimImg<Vec4F> render;
    renderFitFull(0, sam.mesh, trueVerts, normals, plainAlbedo(sam, truth.coord.part(2)), mv, pr,
                  truth.lightings[0].lighting(), render);
    ImgRgba8 const photo = composite(render, Rgba8(120, 130, 140, 255));
    std::vector<std::pair<size_t, Vec2F>> const truePts =
        projectedFeatures(sam, fit->photos[0], trueVerts, pr * mv, 512.0f);
    ASSERT_EQ(truePts.size(), 11u);
    std::vector<Vec2I> pts;
    for (auto const & [k, p] : truePts)
        pts.emplace_back(int(std::lround(p[0])), int(std::lround(p[1])));

    PhotofitInput const in = photoInput(&photo, 512, 512, pts);
    ASSERT_TRUE(fit->setupPhotos(1, &in));
    // Quality 0, as the program fits (quality 2 stops at 0.72 of the mean face's shape
    // error, quality 0 reaches 0.48).
    ASSERT_EQ(fit->fitPhotos(fitDistance, {}, 0, 0), photofitOk);
    Face3 const face = fit->makeResult(true, true, false, 0);
    EXPECT_EQ(face.coord.part(0), fit->synth.coord.part(0));

    // Landmarks: the fitted face's projected features against the given points.
    VmoSynthModelC const & s = fit->synth;
    std::vector<Vec3F> fitVerts;
    sam.synthShape(s.coord.part(0), s.coord.part(1), fitVerts, normals);
    Mat44F const clip = photoProjection(s.intrinsics, s.extrinsics[0]) * photoModelView(s.extrinsics[0]);
    std::vector<std::pair<size_t, Vec2F>> fitPts = projectedFeatures(sam, fit->photos[0], fitVerts, clip, 512.0f);
    ASSERT_EQ(fitPts.size(), truePts.size());
    // The fit's camera sees the 512-pixel crop of the photo: back to photo pixels.
    std::array<float, 4> const xf = fit->cropXforms[0];
    for (auto & [k, p] : fitPts)
        p = Vec2F(xf[0] * (p[0] + 0.5f) / 512.0f + xf[1] - 0.5f, xf[2] * (p[1] + 0.5f) / 512.0f + xf[3] - 0.5f);
    double sq = 0.0;
    for (size_t i = 0; i < fitPts.size(); ++i) {
        EXPECT_EQ(fitPts[i].first, truePts[i].first);
        Vec2F const d = fitPts[i].second - truePts[i].second;
        sq += double(d[0]) * d[0] + double(d[1]) * d[1];
    }
    double const landmarkPx = std::sqrt(sq / double(fitPts.size()));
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
    saveImage(sideBySide(*fit), dir + "good_front_fit.png");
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
