// Real photos fitted the way the application fits them: dlib places the front points
// (through the photo wizard's locator), the wizard's request turns them into pixel points,
// and the photo fit runs with the application's arguments. Each fit must end with code 0
// and project the fitted face's landmarks near dlib's points. The fitted face is rendered
// beside its photo (plain model colour, and with the reconstructed detail) into the
// test's scratch folder, with the detail texture, for looking at.
//
// A fit takes minutes under the sanitizers: each photo runs as a ctest test of its own
// (the top CMakeLists.txt), natively one photo, in the Windows build all of them.
#include "VyFaceLocalizationTestPhotos.hpp"

#include "../../LibVy3PhotoFit/test/Vy3PhotofitTestUtil.hpp"
#include "VyFitMeasures.hpp"
#include "app/VyAppPhotoFit.hpp"
#include "app/VyAppPhotoPoints.hpp"
#include "app/VyAppPhotofitEngine.hpp"

#include "fit/Vy3FitBasis.hpp"
#include "fit/Vy3FitFuncObs.hpp"
#include "fit/Vy3FitFuncObsBpt.hpp"
#include "fit/Vy3Fitter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// The locator the program registers.
FaceLocator programLocator()
{
    return [](FaceView view, ImgRgba8 const & image) {
        FaceLocalization const found = localizeFaceResult(int(view), image);
        return LocatedFace{found.points, found.from == LocalizedFrom::defaultsNoFace};
    };
}

// The model's colour times the detail texture (64 is neutral), at the colour map's size.
vimImg<Vec4F> detailedAlbedo(vimImg<Vec4F> albedo, ImgRgba8 const & detail)
{
    unsigned const k = detail.width() / unsigned(albedo.width);
    EXPECT_GT(k, 0u);
    if (k == 0)
        return albedo;
    for (int32_t y = 0; y < albedo.height; ++y)
        for (int32_t x = 0; x < albedo.width; ++x) {
            Vec4F & a = albedo.pixels[size_t(y) * size_t(albedo.width) + size_t(x)];
            for (size_t c = 0; c < 3; ++c) {
                float sum = 0.0f;
                for (unsigned j = 0; j < k; ++j)
                    for (unsigned i = 0; i < k; ++i)
                        sum += photofitDetailFactor(detail.xy(unsigned(x) * k + i, unsigned(y) * k + j)[c]);
                a[c] *= sum / float(k * k);
            }
        }
    return albedo;
}

// The prepared 512 x 512 photo, the fitted face in the model's colour over it, and the
// fitted face with the detail texture, side by side.
ImgRgba8 fitPicture(Photofit const & fit, ImgRgba8 const & detail, std::vector<Vec3F> const & verts,
                    std::vector<Vec3F> const & normals)
{
    VmoSynthModelC const & s = fit.synth;
    vimImg<Vec4F> const plain = plainAlbedo(fit.sam, s.coord.part(2));
    Mat44F const mv = photoModelView(s.extrinsics[0]);
    Mat44F const pr = photoProjection(s.intrinsics, s.extrinsics[0]);
    vimImg<Vec4F> render;
    renderFitFull(0, fit.sam.mesh, verts, normals, plain, mv, pr, s.lightings[0].lighting(), render);
    ImgRgba8 const plainFace = composite(render, Rgba8(40, 40, 40, 255));
    renderFitFull(0, fit.sam.mesh, verts, normals, detailedAlbedo(plain, detail), mv, pr, s.lightings[0].lighting(),
                  render);
    ImgRgba8 const detailFace = composite(render, Rgba8(40, 40, 40, 255));
    vimImg<Rgba8> const & photo = fit.photos[0].photo;
    ImgRgba8 out(3 * 512, 512, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < 512; ++y)
        for (unsigned x = 0; x < 512; ++x) {
            out.xy(x, y) = photo.xy(x, y);
            out.xy(x, y).a() = 255;
            out.xy(512 + x, y) = plainFace.xy(x, y);
            out.xy(1024 + x, y) = detailFace.xy(x, y);
        }
    return out;
}

// What a fit must reach: the landmarks against dlib's points, RMS and largest distance
// over dlib's pupil distance; the largest shape coefficient in SD. The full fit may end no
// farther from dlib's 51 inner points (brows, eyes, nose, mouth) than its landmark stage
// alone.
struct FitBounds
{
    double rms = 0.0, worst = 0.0, maxCoefficient = 0.0, maxColourCoefficient = 0.0;
};

// The model's spread of the nose protrusion (nose tip in front of the outer eye corners
// over their distance): mean 0.495, SD 0.049 over random faces; a fitted nose must stay
// within 2 SD of the mean.
constexpr double noseLow = 0.397, noseHigh = 0.594;

// Fits the photo as the application does and checks the landmarks against dlib's points:
// their RMS distance, and the largest, in photo pixels, both relative to the distance
// between dlib's pupils (the photos' faces differ in size); the fitted shape against the
// model: no shape coefficient beyond maxCoefficient standard deviations, no colour
// coefficient beyond maxColourCoefficient, the nose within the model's range; and the
// fit's inner points against dlib's 68-point shape, next to its landmark stage's.
void fitLikeTheApplication(std::string const & name, ImgRgba8 const & img, FitBounds const & bounds)
{
    double const rmsBound = bounds.rms, worstBound = bounds.worst, maxCoefficient = bounds.maxCoefficient;
    double const maxColourCoefficient = bounds.maxColourCoefficient;
    // The wizard's front points come from the face localisation, as in the program.
    std::vector<Vec2F> const points = locatePhotoPoints(FaceView::front, img, programLocator()).points;
    std::vector<DetectedLandmark> const dlibPoints = detectLandmarks(img);
    ASSERT_EQ(dlibPoints.size(), 11u);
    ASSERT_EQ(points.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_FLOAT_EQ(points[i][0], dlibPoints[i].x);
        EXPECT_FLOAT_EQ(points[i][1], dlibPoints[i].y);
    }
    PhotofitRequest const request =
        photofitRequest({PhotoValues{FaceView::front, std::make_shared<ImgRgba8 const>(img), points}}, false);
    ASSERT_FALSE(request.stop.has_value());
    std::vector<PhotofitInput> const inputs = photofitInputs(request.photos);
    ASSERT_EQ(inputs.size(), 1u);

    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    ASSERT_TRUE(fit->setupPhotos(1, inputs.data()));
    ASSERT_EQ(fit->fitPhotos(appPhotofitCameraDistance, {}, 0, 0), photofitOk);
    Face3 const face = fit->makeResult(true, true, false, 0);
    EXPECT_TRUE(face.coord.allFinite());

    // The fitted face's features, projected with the fitted camera into the 512-pixel
    // crop and mapped back to photo pixels, against the points the fit was given for the
    // same features: dlib's points in whole pixels, as the wizard hands them over.
    VmoSynthModelC const & s = fit->synth;
    std::vector<Vec3F> verts, normals;
    fit->sam.synthShape(s.coord.part(0), s.coord.part(1), verts, normals);
    Mat44F const clip = photoProjection(s.intrinsics, s.extrinsics[0]) * photoModelView(s.extrinsics[0]);
    SynthPhoto const & photo = fit->photos[0];
    std::vector<std::pair<size_t, Vec2F>> const fitted = projectedFeatures(fit->sam, photo, verts, clip, 512.0f);
    ASSERT_EQ(fitted.size(), 11u);
    std::array<float, 4> const xf = fit->cropXforms[0];
    float const w = float(img.width()), h = float(img.height());
    auto const dlibPixel = [&](size_t i) { return Vec2F(dlibPoints[i].x * w - 0.5f, dlibPoints[i].y * h - 0.5f); };
    Vec2F const eyes = dlibPixel(1) - dlibPixel(0);
    double const eyeDist = std::hypot(double(eyes[0]), double(eyes[1]));
    double sq = 0.0, worst = 0.0;
    for (auto const & [k, p] : fitted) {
        Vec2F const photoPx(xf[0] * (p[0] + 0.5f) / 512.0f + xf[1] - 0.5f,
                            xf[2] * (p[1] + 0.5f) / 512.0f + xf[3] - 0.5f);
        Vec2F const given(float(photo.boot.points[k][0]), float(photo.boot.points[k][1]));
        Vec2F const d = photoPx - given;
        double const dist = std::hypot(double(d[0]), double(d[1]));
        sq += dist * dist;
        worst = std::max(worst, dist);
    }
    double const rms = std::sqrt(sq / 11.0);
    std::cout << name << ": landmarks from dlib's points RMS " << rms << " px, largest " << worst
              << " px; pupil distance " << eyeDist << " px (RMS " << rms / eyeDist << ", largest " << worst / eyeDist
              << " of it)\n";
    EXPECT_LT(rms / eyeDist, rmsBound);
    EXPECT_LT(worst / eyeDist, worstBound);

    // The largest coefficient, in standard deviations, of the coordinate parts from..to.
    auto const largestOf = [&s](size_t from, size_t to) {
        double largest = 0.0;
        for (size_t k = from; k < to; ++k)
            for (float c : s.coord.part(k))
                largest = std::max(largest, std::abs(double(c)));
        return largest;
    };
    // The shape: the pixels must not push it far beyond the model's range (they drove
    // coefficients to 5-8 SD, with inflated noses and folds).
    double const largest = largestOf(0, 2);
    std::cout << name << ": largest shape coefficient " << largest << " SD\n";
    EXPECT_LE(largest, maxCoefficient);
    // The colour likewise: the pixels drove it to 3.5 SD on the astronaut and 6.5 on Grace
    // Hopper, and the shape followed (brows raised, jaw lowered over the neck).
    double const largestColour = largestOf(2, 4);
    std::cout << name << ": largest colour coefficient " << largestColour << " SD\n";
    EXPECT_LE(largestColour, maxColourCoefficient);

    // The image stages must not take the face away from the inner points its landmark
    // stage met, nor reshape the nose out of the model's range (they raised the brows,
    // lowered the jaw over the neck and flattened or inflated the nose, fitting with shape
    // the shading a light at the camera could not give).
    std::vector<uint32_t> const vtx68 = fitSourceVtx68((repoDir() + ".cache/datasrc/sources.json").c_str());
    ASSERT_EQ(vtx68.size(), 68u);
    FaceShape68 const detected = detectShape68(img);
    ASSERT_TRUE(detected.found);
    double const full51 = fitError68(fitProjected68(*fit, s, vtx68), detected, fit68Inner, 68);
    double const landmark51 = fitError68(fitProjected68(*fit, fit->landmarkFit, vtx68), detected, fit68Inner, 68);
    double const nose = fitNoseProtrusion(verts, vtx68);
    std::cout << name << ": inner points' error " << full51 << " (landmark stage " << landmark51 << "), nose " << nose
              << "\n";
    EXPECT_LE(full51, landmark51);
    EXPECT_GE(nose, noseLow);
    EXPECT_LE(nose, noseHigh);

    ImgRgba8 const detail = decodeJfif(face.detail);
    String8 const dir = testScratchDir("LibVy3Full");
    saveImage(fitPicture(*fit, detail, verts, normals), dir + "fit.png");
    saveImage(detail, dir + "detail.png");
}

}
}

// Bounds: the landmarks' RMS and largest distance from dlib's points as fractions of the
// pupil distance, the largest shape and colour coefficients (SD), each about 1.5 times
// what the fit reaches now in the optimised Windows build (natively under the sanitizers
// in brackets): astronaut 0.086 and 0.194, shape 2.55, colour 2.93 (0.076, 0.169, 2.54,
// 3.00; 3.8 and 8.5 px of a 44 px pupil distance); Grace Hopper 0.066 and 0.133, 1.70,
// 3.01 (5.8 and 11.7 px of 88 px); the middle face of the group photo 0.059 and 0.113,
// 2.22, 2.91 (0.059, 0.112, 2.22, 2.85); the example photo (a render of the mean face)
// 0.070 and 0.164, 0.89, 1.33. No real face may end beyond 3.5 SD in shape, nor beyond
// 3.3 in colour; the image stages' caps are 3 SD with a steep penalty beyond (without them
// the astronaut's shape went to 8.3 SD, Grace Hopper's colour to 6.5).
TEST(FaceLocalizationFit, Astronaut)
{
    VY_LOCAL::fitLikeTheApplication("astronaut.png", loadTestPhoto(testPhoto("astronaut.png")), {0.13, 0.29, 3.5, 3.3});
}
TEST(FaceLocalizationFit, GraceHopper)
{
    VY_LOCAL::fitLikeTheApplication("grace_hopper.jpg", loadTestPhoto(testPhoto("grace_hopper.jpg")),
                                    {0.1, 0.2, 2.55, 3.3});
}
TEST(FaceLocalizationFit, ExampleFrontPhoto)
{
    VY_LOCAL::fitLikeTheApplication("good_front.jpg", loadTestPhoto(testPhoto("good_front.jpg")),
                                    {0.105, 0.245, 1.3, 2.0});
}
// The middle face of the tracking package's group photo: hooded brows close to the eyes,
// lit softly from the front.
TEST(FaceLocalizationFit, GroupPhotoFace)
{
    std::vector<ImgRgba8> const faces = groupPhotoFaces(loadTestPhoto(groupPhoto()));
    ASSERT_EQ(faces.size(), 3u);
    VY_LOCAL::fitLikeTheApplication("faces.jpg #2", faces[1], {0.09, 0.17, 3.3, 3.3});
}

namespace {
namespace VY_LOCAL {

// The photo turned by 'degrees' clockwise on the screen about its centre, on a canvas
// that holds all of it (black outside), sampled bilinearly.
ImgRgba8 turnedPhoto(ImgRgba8 const & img, double degrees)
{
    double const a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    double const w = img.width(), h = img.height();
    unsigned const W = unsigned(std::ceil(std::abs(w * c) + std::abs(h * s)));
    unsigned const H = unsigned(std::ceil(std::abs(w * s) + std::abs(h * c)));
    ImgRgba8 out(W, H, Rgba8(0, 0, 0, 255));
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            // The source point of this pixel centre: the inverse turn about the centres.
            double const dx = x + 0.5 - W / 2.0, dy = y + 0.5 - H / 2.0;
            double const sx = c * dx + s * dy + w / 2.0 - 0.5, sy = -s * dx + c * dy + h / 2.0 - 0.5;
            if (sx < 0.0 || sy < 0.0 || sx > w - 1.0 || sy > h - 1.0)
                continue;
            unsigned const x0 = std::min(unsigned(sx), img.width() - 2), y0 = std::min(unsigned(sy), img.height() - 2);
            double const fx = sx - x0, fy = sy - y0;
            for (size_t k = 0; k < 3; ++k) {
                double const v = (1 - fx) * (1 - fy) * img.xy(x0, y0)[k] + fx * (1 - fy) * img.xy(x0 + 1, y0)[k] +
                                 (1 - fx) * fy * img.xy(x0, y0 + 1)[k] + fx * fy * img.xy(x0 + 1, y0 + 1)[k];
                out.xy(x, y)[k] = uint8_t(std::lround(v));
            }
        }
    return out;
}

// The landmark stage of the program's fit on a photo: localisation and the wizard's
// request as the program makes them, the set-up, then the landmark fit as fitPhotos runs
// it. The fitted model and the stage's merit.
struct LandmarkStage
{
    double merit = 0.0;
    std::vector<Vec3F> verts; // the fitted shape, model units
    double roll = 0.0;        // the fitted camera roll, radians
};
LandmarkStage landmarkStage(Photofit & fit, ImgRgba8 const & img)
{
    LocatedFace const located = locatePhotoPoints(FaceView::front, img, programLocator());
    EXPECT_FALSE(located.noFaceFound);
    PhotofitRequest const request =
        photofitRequest({PhotoValues{FaceView::front, std::make_shared<ImgRgba8 const>(img), located.points}}, false);
    EXPECT_FALSE(request.stop.has_value());
    std::vector<PhotofitInput> const inputs = photofitInputs(request.photos);
    EXPECT_TRUE(fit.setupPhotos(1, inputs.data()));
    VmoSynthModelC start;
    start.setup(fit.sam, fit.photos, appPhotofitCameraDistance);
    Vy3FitFuncObs<Vy3FitFuncObsBpt<VmoSynthModelC>> f(start, {}, photofitThreads(0));
    Vy3FitBasis basis(f);
    FitOptions opts;
    opts.meritTol = 0.1;
    opts.maxIters = std::numeric_limits<uint32_t>::max();
    LandmarkStage out;
    out.merit = fitNewton(basis, opts, MatV<double>()).merit;
    VmoSynthModelC const fitted = f.currentModel();
    std::vector<Vec3F> normals;
    fit.sam.synthShape(fitted.coord.part(0), fitted.coord.part(1), out.verts, normals);
    out.roll = fitted.extrinsics[0].roll.value;
    return out;
}

}
}

// A head tilted in the picture meets its points like the upright one: the astronaut's
// photo turned by 25 degrees and by 35 degrees either way (her head is already rolled by
// 3 degrees clockwise, so clockwise turns are the larger ones). Its landmark stage stays
// under the limit above which the program refuses the points, and fits nearly the same
// shape, the camera rolled by the turn and the same way. (Turned clockwise by 35 degrees,
// the predictor's first shape is rolled by 6 to 17 degrees only.)
TEST(FaceLocalizationFit, TiltedHeadsMeetTheirPointsLikeUprightOnes)
{
    ImgRgba8 const img = loadTestPhoto(testPhoto("astronaut.png"));
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    VY_LOCAL::LandmarkStage const upright = VY_LOCAL::landmarkStage(*fit, img);
    std::cout << "upright: landmark merit " << upright.merit << ", roll " << upright.roll << "\n";
    EXPECT_LT(upright.merit, photofitMaxLandmarkMerit);
    for (double turn : {25.0, 35.0, -35.0}) {
        SCOPED_TRACE(testing::Message() << "turned " << turn << " degrees");
        VY_LOCAL::LandmarkStage const tilted = VY_LOCAL::landmarkStage(*fit, VY_LOCAL::turnedPhoto(img, turn));
        double const shapeRms = rmsDistance(tilted.verts, upright.verts);
        double const rollDegrees = (tilted.roll - upright.roll) * 180.0 / std::numbers::pi;
        std::cout << "turned " << turn << ": landmark merit " << tilted.merit << ", shape RMS from upright " << shapeRms
                  << ", camera roll turned by " << rollDegrees << " degrees\n";
        // Reached: shape 0.045-0.133 model units from the upright fit, the roll within 0.58
        // degrees of the turn, 1.14-1.19 times the upright merit (a roll prior centred on
        // upright doubled it and kept the roll 1.5 degrees short).
        EXPECT_LT(tilted.merit, photofitMaxLandmarkMerit);
        EXPECT_LT(shapeRms, 0.2);
        EXPECT_NEAR(rollDegrees, turn, 0.9);
        EXPECT_LT(tilted.merit, 1.5 * upright.merit);
    }
}

// A head turned to the side by up to 30 degrees, or up or down by up to 20, is not
// refused on the points the program finds on it: renders of model faces so turned, their
// points placed by the face localisation as in the program, meet them in the landmark
// stage well under the limit above which the program refuses the points. (Turned to the
// side, the merit is two to four times that of a face looking up or down: the localiser's
// nare points take in the nose tip, which moves sideways with the turn. Reached: 22-30 to
// the side, 5.7-12 up or down, against the limit of 67.)
TEST(FaceLocalizationFit, TurnedHeadsAreNotRefused)
{
    std::unique_ptr<Photofit> const fit = loadedPhotofit();
    PhotofitInput const guide = photoInput(nullptr, 512, 512, guideFrontPoints(512.0f));
    ASSERT_TRUE(fit->setupPhotos(1, &guide));
    double const degree = std::numbers::pi / 180.0;
    for (uint32_t seed : {31u, 47u})
        for (auto [yaw, pitch] : {std::pair{30.0, 0.0}, {-30.0, 0.0}, {0.0, 20.0}, {0.0, -20.0}, {25.0, -20.0}}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", turned " << yaw << " and " << pitch << " degrees");
            VmoSynthModelC truth = randomKnownFace(fit->sam, fit->photos, seed);
            setPose(truth.extrinsics[0], yaw * degree, pitch * degree, 0.0, 0.0, 0.0, double(fitDistance));
            KnownView const view = renderKnownView(truth, 0, Rgba8(110, 120, 130, 255));
            VY_LOCAL::LandmarkStage const stage = VY_LOCAL::landmarkStage(*fit, view.photo);
            std::cout << "seed " << seed << " turned " << yaw << " and " << pitch << " degrees: landmark merit "
                      << stage.merit << "\n";
            EXPECT_LT(stage.merit, 0.6 * photofitMaxLandmarkMerit);
        }
}
