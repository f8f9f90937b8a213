// A whole photo fit of three renderings of a known face: a front view and the left and
// right profiles, each with its own points (11 front, 9 per profile) placed where the
// known face's features project. The fit must find the points again in every view, most
// of the shape, and each view's camera.
#include "Vy3PhotofitTestUtil.hpp"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <numbers>

using namespace Vy;

namespace {
namespace VY_LOCAL {

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// A camera's pan, tilt and roll errors in degrees.
std::array<double, 3> angleErrors(CamExtParams const & got, CamExtParams const & want)
{
    return {degrees(got.pan.get() - want.pan.get()), degrees(got.tilt.get() - want.tilt.get()),
            degrees(got.roll.get() - want.roll.get())};
}

// The RMS vertex distance of a fitted shape from the true vertices, in eye distances.
double shapeError(Vy3PfSam const & sam, VmoSynthModelC & fitted, std::vector<Vec3F> const & trueVerts, float eyes)
{
    std::vector<Vec3F> verts, normals;
    sam.synthShape(fitted.coord.part(0), fitted.coord.part(1), verts, normals);
    return rmsDistance(verts, trueVerts) / eyes;
}

// What the landmark stage alone reached, for comparison with the whole fit: the image
// stages start from it, and its camera errors are largely what they keep.
void printLandmarkStage(Photofit & fit, VmoSynthModelC const & truth, std::vector<Vec3F> const & trueVerts, float eyes)
{
    std::cout << "\nlandmark stage: shape RMS " << shapeError(fit.sam, fit.landmarkFit, trueVerts, eyes)
              << " eye distances; camera pan, tilt, roll (deg)";
    for (size_t i = 0; i < fit.landmarkFit.extrinsics.size(); ++i) {
        std::array<double, 3> const e = angleErrors(fit.landmarkFit.extrinsics[i], truth.extrinsics[i]);
        std::cout << (i == 0 ? " " : "; ") << e[0] << ", " << e[1] << ", " << e[2];
    }
}

// Pixels per length unit at the face's depth, in pixels of the photo as given: the
// camera's scale, which the crop and the field of view share with the distance.
double photoScale(CamIntParams const & in, CamExtParams const & ext, float cropSide)
{
    return double(cropSide) / (std::exp(in.lnFov.get()) * ext.transZ.get());
}

// One fit of the three renderings and its limits (1.3 to 1.5 times what it reaches).
struct ThreeViewCase
{
    bool withPixels;                 // false: points only, the image stages see no pixels
    int32_t quality;                 // see Photofit::fitPhotos
    double maxShape;                 // RMS vertex distance in eye distances
    double maxShapeOfMean;           // the same relative to the mean face's
    std::array<double, 3> maxPixels; // landmark RMS per view, pixels of 512
    double maxDegrees;               // pan, tilt and roll errors of every view
    double maxScaleError;            // relative, of every view's scale
};

// Renders the known face in the three views, fits the renderings (or their points alone)
// and checks shape, landmarks and cameras against the case's limits.
void fitThreeKnownViews(ThreeViewCase const & c)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    Vy3PfSam const & sam = fit->sam;
    // A first set-up with the guide points gives each view's mesh landmarks and start.
    char const * const viewNames[3] = {"front", "left", "right"};
    int32_t const viewKinds[3] = {bootViewFront11, bootViewProfileL9, bootViewProfileR9};
    std::vector<PhotofitInput> guides;
    for (char const * name : viewNames)
        guides.push_back(photoInput(nullptr, 512, 512, guidePoints(name, 512.0f)));
    ASSERT_TRUE(fit->setupPhotos(3, guides.data()));
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(fit->photos[i].boot.viewKind, viewKinds[i]) << viewNames[i];

    VmoSynthModelC truth = randomKnownFace(sam, fit->photos, 47);
    // Poses near each view's start: the profiles turned a little off the side, tilted
    // and rolled, off centre and at other distances.
    double const d = double(fitDistance);
    double const side = std::numbers::pi / 2.0;
    setPose(truth.extrinsics[0], -0.08, 0.05, -0.02, -0.6, 0.4, d * 0.97);
    setPose(truth.extrinsics[1], side - 0.10, -0.05, 0.03, 0.7, -0.3, d * 1.04);
    setPose(truth.extrinsics[2], -side + 0.07, 0.04, -0.04, -0.5, 0.6, d * 1.08);
    Rgba8 const backgrounds[3] = {Rgba8(120, 130, 140, 255), Rgba8(140, 125, 110, 255), Rgba8(110, 140, 120, 255)};
    std::vector<KnownView> views;
    for (size_t i = 0; i < 3; ++i)
        views.push_back(renderKnownView(truth, i, backgrounds[i]));
    std::vector<PhotofitInput> inputs;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(views[i].points.size(), i == 0 ? 11u : 9u) << viewNames[i];
        inputs.push_back(photoInput(c.withPixels ? &views[i].photo : nullptr, 512, 512, views[i].points));
    }
    std::vector<Vec3F> trueVerts, normals;
    sam.synthShape(truth.coord.part(0), truth.coord.part(1), trueVerts, normals);
    float const eyes = eyeDistance(sam, fit->photos[0], trueVerts);

    ASSERT_TRUE(fit->setupPhotos(3, inputs.data()));
    // The unlabelled points of every view come back as the features they were made from.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fit->photos[i].boot.viewKind, viewKinds[i]) << viewNames[i];
        for (auto const & [k, p] : views[i].features) {
            EXPECT_TRUE(fit->photos[i].boot.present[k]) << viewNames[i] << " " << bootPointName(k);
            EXPECT_EQ(fit->photos[i].boot.points[k], Vec2I(int(std::lround(p[0])), int(std::lround(p[1]))))
                << viewNames[i] << " " << bootPointName(k);
        }
    }
    ASSERT_EQ(fit->fitPhotos(fitDistance, {}, 0, c.quality), photofitOk);
    ASSERT_TRUE(fit->synth.coord.allFinite());

    VY_LOCAL::printLandmarkStage(*fit, truth, trueVerts, eyes);
    double const fitted = VY_LOCAL::shapeError(sam, fit->synth, trueVerts, eyes);
    double const mean = rmsDistance(sam.mesh.verts, trueVerts) / eyes;
    std::cout << "\nthree views: shape RMS " << fitted << " eye distances (mean face " << mean
              << "); shape prior weights " << fit->shapePriorWeights[0] << ", " << fit->shapePriorWeights[1] << "\n";
    // Renders the model draws fully, or points alone: the plain prior once the first stage,
    // which always takes its cap, has fitted colour and light.
    EXPECT_EQ(fit->shapePriorWeights, (std::array<double, 3>{synthImageShapePriorCaps[0], 1.0, 0.0}));
    EXPECT_LT(fitted, c.maxShape);
    EXPECT_LT(fitted, c.maxShapeOfMean * mean);

    String8 const dir = testScratchDir("LibVy3PhotoFit");
    for (size_t i = 0; i < 3; ++i) {
        double const landmarkPx = featureRms(fittedFeatures(*fit, i), views[i].features);
        CamExtParams const & want = truth.extrinsics[i];
        CamExtParams const & got = fit->synth.extrinsics[i];
        std::array<double, 3> const angleErrors = VY_LOCAL::angleErrors(got, want);
        double const scale =
            photoScale(fit->synth.intrinsics, got, fit->cropXforms[i][0]) / photoScale(truth.intrinsics, want, 512.0f);
        std::cout << viewNames[i] << ": landmark RMS " << landmarkPx << " px of 512; camera pan " << angleErrors[0]
                  << " deg, tilt " << angleErrors[1] << " deg, roll " << angleErrors[2] << " deg, scale " << scale
                  << "\n";
        EXPECT_LT(landmarkPx, c.maxPixels[i]) << viewNames[i];
        for (double e : angleErrors)
            EXPECT_LT(std::abs(e), c.maxDegrees) << viewNames[i];
        EXPECT_NEAR(scale, 1.0, c.maxScaleError) << viewNames[i];
        if (c.withPixels)
            saveImage(fitBesidePhoto(*fit, i), dir + "three_views_" + viewNames[i] + ".png");
    }
}

}
}

// The renderings themselves, at quality 2: the image stages refine the shape the points
// give. Reached (bounds about 1.3 times): shape 0.0194 eye distances (0.33 of the mean
// face's 0.0582; 0.0293 and 0.50 with the shape held at the stages' caps); landmarks 2.46,
// 0.84 and 0.92 px; angles within 2.07 degrees, the left view's pan (the front view's tilt
// 1.69); scales within 1.27 %. The landmark stage alone leaves 0.0325 eye distances, the
// front view's tilt 3.41 and the left view's pan 2.50 degrees off. Quality 0, the
// program's, reaches 0.0122 eye distances and angles within 0.93 degrees. (Rendered
// without the camera response the fit models, the same views reached 0.0232, 2.70
// degrees and scales within 1.03 %, and 0.0188 and 1.86 degrees at quality 0.)
TEST(Vy3PhotofitFit, RecoversAKnownFaceFromThreeViews)
{
    VY_LOCAL::fitThreeKnownViews({true, 2, 0.025, 0.43, {3.2, 1.1, 1.2}, 2.7, 0.015});
}

// The points of the three renderings alone, at quality 2 (a fraction of the cost):
// reached shape 0.0334 eye distances (0.57 of the mean face's; 0.0431 with the shape held
// at the stages' caps); landmarks 2.98, 1.79 and 1.78 px. Angles within 3.25 degrees: the
// front view's tilt, which its points alone fix only loosely (4.68 with the shape held at
// the caps). Scales within 1.97 %, the front view's (1.62 % with the shape held at the
// caps).
TEST(Vy3PhotofitFit, RecoversAKnownFaceFromThreeViewsPoints)
{
    VY_LOCAL::fitThreeKnownViews({false, 2, 0.045, 0.8, {4.5, 2.7, 2.7}, 4.5, 0.02});
}
