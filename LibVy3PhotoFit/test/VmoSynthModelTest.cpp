// The synthesis model of the photo fit: photo records, set-up, parameter lists and their
// values, copies, the landmark and image merits, and a landmark fit of a known pose. Most
// tests use the generated appearance model of data/photofit (scripts/gen-data.sh).
#include "photofit/VmoSynthModel.hpp"
#include "Vy3FitTestUtil.hpp"
#include "core/VyGlobals.hpp"
#include "fit/Vy3FitBasis.hpp"
#include "fit/Vy3FitFuncObs.hpp"
#include "fit/Vy3FitFuncObsBpt.hpp"
#include "fit/Vy3FitFuncObsImg.hpp"
#include "fit/Vy3Fitter.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "model/VmoLandmarkTerm.hpp"
#include "render/Vy3SoftRender.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <thread>
#include <type_traits>

namespace Vy {

static_assert(LandmarkObsModel<VmoSynthModelC>);
static_assert(ImageObsModel<VmoSynthModelC>);
static_assert(std::is_same_v<SynthPhotoPoints, PhotoPoints>);
static_assert(std::is_same_v<SynthPhotoImages, PhotoImages>);

namespace {
namespace VY_LOCAL {

Vy3PfSam const & dataModel()
{
    static Vy3PfSam const sam = [] {
        String8 const d = String8(VY_TEST_SOURCE_DIR) + "/../../data/photofit/";
        Vy3PfSam s;
        s.load(d + "ko.tri", d + "ko.bmp", d + "ko.egm", d + "ko.egt", d + "koH.egt", d + "koF.egt", d + "koP.egt");
        return s;
    }();
    return sam;
}

// An opaque photo with a smooth colour pattern, so smoothing changes it little.
vimImg<Rgba8> patternPhoto(int32_t w = synthPhotoSide, int32_t h = synthPhotoSide)
{
    vimImg<Rgba8> img;
    img.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img.xy(size_t(x), size_t(y)) =
                Rgba8(uint8_t(40 + x / 4), uint8_t(60 + y / 4), uint8_t(90 + (x + y) / 8), uint8_t(255));
    return img;
}

BootPoints bootOf(int32_t viewKind, std::vector<size_t> const & present)
{
    BootPoints b;
    b.viewKind = viewKind;
    for (size_t i : present)
        b.present[i] = true;
    return b;
}

std::vector<size_t> allFeatures()
{
    std::vector<size_t> all(bootFeatureCount);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return all;
}

std::vector<Vec2F> centrePoints() { return std::vector<Vec2F>(bootFeatureCount, Vec2F(256.0f, 256.0f)); }

SynthPhoto frontPhoto(Vy3PfSam const & sam, bool landmarksOnly = false)
{
    return SynthPhoto(patternPhoto(), centrePoints(), bootOf(bootViewFront11, allFeatures()), sam, landmarksOnly);
}

// A mesh of one triangle and labelled surface points at its corners (weights pick one
// corner each), with no modes: enough for photo records and the landmark term.
Vy3PfSam pointModel(std::vector<std::pair<size_t, std::string>> const & cornerLabels)
{
    Vy3PfSam sam;
    sam.mesh.verts = {Vec3F(0, 0, 0), Vec3F(1, 0, 0), Vec3F(0, 1, 0)};
    sam.mesh.tris = {Vec3UI(0, 1, 2)};
    for (auto const & [corner, label] : cornerLabels) {
        VanSurface::SurfPoint p;
        p.tri = 0;
        p.weights = Vec3F(corner == 0 ? 1.0f : 0.0f, corner == 1 ? 1.0f : 0.0f, corner == 2 ? 1.0f : 0.0f);
        p.label = String8(label);
        sam.mesh.points.push_back(p);
    }
    return sam;
}

TEST(VmoSynthModel, DataModelLoads)
{
    Vy3PfSam const & sam = dataModel();
    ASSERT_EQ(sam.modeCount(0, 0), 50u) << "run scripts/gen-data.sh first";
    EXPECT_EQ(sam.modeCount(0, 1), 30u);
    EXPECT_FALSE(sam.mesh.points.empty());
}

TEST(VmoSynthModel, PhotoRecordPyramidsAndChecks)
{
    Vy3PfSam const sam = pointModel({{0, "NOSE_TIP"}});
    BootPoints const boot = bootOf(bootViewFront11, {BootFeature::NOSE_TIP});
    // Only 512 x 512 photos and 31 points are taken.
    expectInternalCheckIn([&] { SynthPhoto(patternPhoto(511, 512), centrePoints(), boot, sam, false); },
                          "VmoSynthModel.cpp");
    expectInternalCheckIn([&] { SynthPhoto(patternPhoto(512, 511), centrePoints(), boot, sam, false); },
                          "VmoSynthModel.cpp");
    expectInternalCheckIn([&] { SynthPhoto(patternPhoto(), std::vector<Vec2F>(30), boot, sam, false); },
                          "VmoSynthModel.cpp");

    // The left 101 columns are partly transparent.
    vimImg<Rgba8> img = patternPhoto();
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 101; ++x)
            img.xy(size_t(x), size_t(y))[3] = 128;
    SynthPhoto const ph(img, centrePoints(), boot, sam, true);
    EXPECT_TRUE(ph.landmarksOnly);
    for (size_t l = 0; l < synthPyramidLevels; ++l) {
        EXPECT_EQ(ph.pyramid[l].width, 512 >> l);
        EXPECT_EQ(ph.pyramid[l].height, 512 >> l);
        EXPECT_EQ(ph.smoothPyramid[l].width, 512 >> l);
    }
    Rgba8 const p = img.xy(300, 200);
    EXPECT_EQ(ph.pyramid[0].xy(300, 200), Vec4F(p[0], p[1], p[2], 255.0f)); // bytes as floats
    EXPECT_EQ(ph.pyramid[0].xy(100, 200), Vec4F());                         // partly transparent: cleared
    // Level 1 pixel 50 averages columns 100 (alpha 128) and 101 before clearing: cleared.
    EXPECT_EQ(ph.pyramid[1].xy(50, 100), Vec4F());
    Vec4F const avg = (ph.pyramid[0].xy(300, 200) + ph.pyramid[0].xy(301, 200) + ph.pyramid[0].xy(300, 201) +
                       ph.pyramid[0].xy(301, 201)) *
                      0.25f;
    EXPECT_EQ(ph.pyramid[1].xy(150, 100), avg);
    // The smoothed levels are unpremultiplied: opaque inside, zero where mostly cleared.
    EXPECT_EQ(ph.smoothPyramid[0].xy(300, 200)[3], 255.0f);
    EXPECT_EQ(ph.smoothPyramid[0].xy(20, 200), Vec4F());
    EXPECT_NEAR(ph.smoothPyramid[0].xy(300, 200)[0], p[0], 0.5f);
}

TEST(VmoSynthModel, PhotoLandmarksMatchTheMeshByName)
{
    // A name twice in the mesh gives both indices in mesh order; absent features none.
    Vy3PfSam const sam = pointModel({{0, "NOSE_TIP"}, {1, "CHIN"}, {2, "NOSE_TIP"}});
    SynthPhoto const ph(patternPhoto(), centrePoints(), bootOf(bootViewFront11, {BootFeature::NOSE_TIP}), sam, false);
    ASSERT_EQ(ph.meshLandmarks.size(), bootFeatureCount);
    EXPECT_EQ(ph.meshLandmarks[BootFeature::NOSE_TIP], (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(ph.meshLandmarks[BootFeature::CHIN].empty());

    // A present feature that the mesh lacks is refused with its name.
    VyException const e = expectVyException([&] {
        SynthPhoto(patternPhoto(), centrePoints(), bootOf(bootViewFront11, {BootFeature::MOUTH_LEFT}), sam, false);
    });
    ASSERT_EQ(e.contexts.size(), 1u);
    EXPECT_EQ(e.contexts[0].msg.m_str, "The fit mesh has no landmark named");
    EXPECT_EQ(e.contexts[0].data.m_str, "MOUTH_LEFT");
}

TEST(VmoSynthModel, SetupAndParameterLists)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam)};
    VmoSynthModelC m;
    ASSERT_TRUE(m.setup(sam, photos, 53.0f));
    EXPECT_EQ(m.model, &sam);
    EXPECT_EQ(m.photos, &photos);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(m.coord.part(k).size(), sam.modeCount(uint32_t(k / 2), uint32_t(k % 2))) << k;
        for (float v : m.coord.part(k))
            EXPECT_EQ(v, 0.0f);
    }
    EXPECT_TRUE(m.coord.part(3).empty()); // the colour model has no asymmetric modes
    size_t const n = sam.colourBases[0].size(), mf = sam.colourBases[1].size();
    ASSERT_GT(n, 0u);
    ASSERT_GT(mf, 0u);
    EXPECT_EQ(m.detailCoeffs.width, int32_t(n));
    EXPECT_EQ(m.detailCoeffs.height, 1);
    ASSERT_EQ(m.photoBasis, (std::vector<int32_t>{synthBasisFrontal}));
    EXPECT_EQ(m.photoDetailCoeffs[0].width, int32_t(mf));
    EXPECT_EQ(m.extrinsics[0].pan.value, 0.0);
    EXPECT_DOUBLE_EQ(m.extrinsics[0].transZ.value, 53.0);
    EXPECT_DOUBLE_EQ(m.intrinsics.lnFov.mean, std::log(12.0 / 53.0));
    EXPECT_EQ(m.lightings[0].numLights, 1u);

    // Landmark stage: ln field of view, six pose priors, 50 + 30 shape coefficients.
    EXPECT_EQ(m.numLandmarkParams(), 87u);
    PriorParamList const lm = m.landmarkParams();
    EXPECT_EQ(lm[0], &m.intrinsics.lnFov);
    EXPECT_EQ(lm[1], &m.extrinsics[0].pan);
    EXPECT_EQ(lm[6], &m.extrinsics[0].transZ);
    EXPECT_EQ(lm[7], &m.coordPriors[0][0]);
    EXPECT_EQ(lm[57], &m.coordPriors[1][0]);
    EXPECT_EQ(m.coordPriors[1][29].target, &m.coord.part(1)[29]);

    // Image stage: 3 intrinsics, then pose, lighting (5 + 4 for one light), imaging, the
    // four coordinate lists, the common and the frontal detail coefficients.
    size_t const coords = 50 + 30 + sam.modeCount(1, 0);
    EXPECT_EQ(m.numImageParams(), 3 + (6 + 9 + 3) + coords + n + mf);
    PriorParamList const im = m.imageParams();
    ASSERT_EQ(im.size(), m.numImageParams());
    EXPECT_EQ(im[0], &m.intrinsics.lnFov);
    EXPECT_EQ(im[2], &m.intrinsics.ppointY);
    EXPECT_EQ(im[3], &m.extrinsics[0].pan);
    EXPECT_EQ(im[9], &m.lightings[0].ambientR);
    EXPECT_EQ(im[14], &m.lightings[0].slots[0].posX);
    EXPECT_EQ(im[18], &m.imaging[0].blackLevel);
    EXPECT_EQ(im[20], &m.imaging[0].lnGammaPost);
    EXPECT_EQ(im[21], &m.coordPriors[0][0]);
    EXPECT_EQ(im[21 + 80], &m.coordPriors[2][0]);
    EXPECT_EQ(im[21 + coords], &m.detailPriors[0]);
    EXPECT_EQ(im[21 + coords + n], &m.photoDetailPriors[0][0]);
    EXPECT_EQ(m.photoDetailPriors[0].back().target, &m.photoDetailCoeffs[0].pixels.back());

    // Everything starts at its prior mean.
    for (double v : m.imageParamValues().data)
        EXPECT_EQ(v, 0.0);
}

// A head tilted in the photo starts the fit with the camera rolled like its points, and
// the roll prior is centred there, so that neither stage pulls the face upright: with a
// mean of 0 a 35 degree roll costs as much as the landmark term of a whole fit.
TEST(VmoSynthModel, SetupCentresTheRollPriorOnThePointsFaceFrame)
{
    Vy3PfSam const & sam = dataModel();
    // A detector's eleven points of an upright face, turned by 35 degrees clockwise on
    // the screen about (220, 130).
    std::vector<Vec2I> points;
    double const a = 35.0 * std::numbers::pi / 180.0;
    for (Vec2I const p : std::vector<Vec2I>{{203, 100},
                                            {247, 103},
                                            {179, 116},
                                            {270, 120},
                                            {209, 127},
                                            {240, 130},
                                            {201, 140},
                                            {245, 141},
                                            {185, 151},
                                            {260, 154},
                                            {221, 178}}) {
        double const x = p[0] - 220.0, y = p[1] - 130.0;
        points.emplace_back(int(std::lround(220.0 + std::cos(a) * x - std::sin(a) * y)),
                            int(std::lround(130.0 + std::sin(a) * x + std::cos(a) * y)));
    }
    BootPoints boot;
    ASSERT_TRUE(assignBootPoints(boot, points));
    double const roll = bootRoll(boot);
    EXPECT_NEAR(roll, a, 0.05);
    std::vector<SynthPhoto> const photos{SynthPhoto(patternPhoto(), centrePoints(), boot, sam, false)};
    VmoSynthModelC m;
    ASSERT_TRUE(m.setup(sam, photos, 53.0f));
    CamExtParams const & e = m.extrinsics[0];
    EXPECT_DOUBLE_EQ(e.roll.value, roll);
    EXPECT_DOUBLE_EQ(e.roll.mean, roll);
    EXPECT_DOUBLE_EQ(e.roll.invSd, CamExtParams().roll.invSd);
    EXPECT_EQ(e.roll.lnPrior(), 0.0);
}

// The image stages may hold the shape to the model more firmly than the landmark stage:
// the same coefficient costs the weight the fit set times more. Beyond the cap a steep
// penalty keeps the pixels from driving a shape coefficient to 6-9 SD and a colour one to
// 4-7 SD. Detail keeps the standard prior.
TEST(VmoSynthModel, ImageStageCoefficientPriorsAreNarrowerAndCapped)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam)};
    VmoSynthModelC m;
    m.setup(sam, photos, 53.0f);
    EXPECT_EQ(m.imageShapePriorWeight, 1.0);
    m.imageShapePriorWeight = 5.0;
    ASSERT_GT(synthImageShapeCap, 2.0);
    ASSERT_GE(synthImageColourPriorWeight, 1.0);
    ASSERT_GT(synthImageColourCap, 2.0);
    struct Case
    {
        size_t part;
        float value;
        double landmark, image; // minus the log-prior in each stage
    };
    double const w = m.imageShapePriorWeight, cap = synthImageShapeCap, k = VmoPPNormStdPFC::capWeight;
    double const wc = synthImageColourPriorWeight, capc = synthImageColourCap;
    double const beyond = cap + 1.0, beyondc = capc + 1.0;
    for (Case const & c :
         {Case{0, 2.0f, 2.0, 2.0 * w}, Case{1, -2.0f, 2.0, 2.0 * w},
          Case{0, float(beyond), beyond * beyond / 2, beyond * beyond / 2 * w + k}, Case{2, -2.0f, 2.0, 2.0 * wc},
          Case{2, float(beyondc), beyondc * beyondc / 2, beyondc * beyondc / 2 * wc + k}}) {
        m.coord.part(c.part)[0] = c.value;
        auto const cost = [&](PriorParamList const & list) {
            double sum = 0.0;
            for (VmoPriorParamC const * p : list)
                sum -= p->lnPrior();
            return sum;
        };
        if (c.part < 2) {
            EXPECT_NEAR(cost(m.landmarkParams()), c.landmark, 1e-9) << c.part << " " << c.value;
        }
        EXPECT_NEAR(cost(m.imageParams()), c.image, 1e-5) << c.part << " " << c.value;
        m.coord.part(c.part)[0] = 0.0f;
    }
    m.detailCoeffs.pixels[0] = float(beyondc);
    double detailCost = 0.0;
    for (VmoPriorParamC const * p : m.imageParams())
        detailCost -= p->lnPrior();
    EXPECT_NEAR(detailCost, beyondc * beyondc / 2, 1e-5);
    m.detailCoeffs.pixels[0] = 0.0f;
    // The fitter's standardised units follow the narrower prior, both ways.
    m.coord.part(0)[0] = 1.0f;
    EXPECT_NEAR(m.imageParams()[21]->getStd(), std::sqrt(w), 1e-6);
    m.imageParams()[21]->setStd(std::sqrt(w) * 2.0);
    EXPECT_NEAR(m.coord.part(0)[0], 2.0f, 1e-6);
    EXPECT_NEAR(m.landmarkParams()[7]->getStd(), 2.0, 1e-6);
    // Another weight, set on the model, is the one its image parameters use.
    m.imageShapePriorWeight = 2.0;
    EXPECT_NEAR(m.imageParams()[21]->getStd(), std::sqrt(2.0) * 2.0, 1e-6);
}

// The image stages' shape prior weight follows the photos' evidence: the plain prior
// while the image term's noise stays near what it is on a face the model draws fully (a
// floor that halves with each finer level), the stage's cap once the noise is well above
// it (what the model cannot draw), linear between. The first stage, whose start has no
// fitted colour or light, and every stage of a fit of one photo take the cap.
TEST(VmoSynthModel, ShapePriorWeightFollowsTheImageNoise)
{
    struct Case
    {
        double noise; // over the floor at level 3
        int32_t level;
        size_t stage, views;
        double weight;
    };
    double const drawn = synthImageNoiseDrawn, undrawn = synthImageNoiseUndrawn;
    std::array<double, 3> const & cap = synthImageShapePriorCaps;
    for (Case const & c :
         {Case{0.0, 3, 1, 3, 1.0}, Case{0.9, 3, 1, 2, 1.0}, Case{drawn, 3, 1, 3, 1.0},
          Case{0.5 * (drawn + undrawn), 3, 1, 3, 0.5 * (1.0 + cap[1])}, Case{undrawn, 3, 1, 3, cap[1]},
          Case{5.0, 3, 1, 3, cap[1]}, Case{0.5 * drawn, 2, 2, 3, 1.0}, Case{0.5 * undrawn, 2, 2, 3, cap[2]},
          Case{drawn, 2, 2, 3, cap[2]}, Case{0.0, 3, 0, 3, cap[0]}, Case{0.5, 3, 0, 3, cap[0]},
          Case{0.0, 3, 1, 1, cap[1]}, Case{0.5, 2, 2, 1, cap[2]}, Case{std::nan(""), 3, 1, 3, cap[1]}})
        EXPECT_DOUBLE_EQ(synthShapePriorWeight(c.noise * synthImageNoiseFloor, c.level, c.stage, c.views), c.weight)
            << c.noise << " floors at level " << c.level << ", stage " << c.stage << ", " << c.views << " views";
    expectInternalCheckIn([] { synthShapePriorWeight(1.0, 4, 0, 3); }, "VmoSynthModel.cpp");
    expectInternalCheckIn([] { synthShapePriorWeight(1.0, 3, 3, 3); }, "VmoSynthModel.cpp");
}

TEST(VmoSynthModel, SetupRefusesPhotoCountsAndSetsProfileViews)
{
    Vy3PfSam const & sam = dataModel();
    VmoSynthModelC m;
    std::vector<SynthPhoto> none;
    expectInternalCheckIn([&] { m.setup(sam, none, 53.0f); }, "VmoSynthModel.cpp");
    SynthPhoto const front = frontPhoto(sam);
    std::vector<SynthPhoto> const five(5, front);
    expectInternalCheckIn([&] { m.setup(sam, five, 53.0f); }, "VmoSynthModel.cpp");
    std::vector<SynthPhoto> odd{front};
    odd[0].boot.viewKind = bootViewNone;
    expectInternalCheckIn([&] { m.setup(sam, odd, 53.0f); }, "VmoSynthModel.cpp");

    // Front, profile facing left, profile facing right (6 points).
    std::vector<SynthPhoto> photos{front};
    photos.emplace_back(patternPhoto(), centrePoints(), bootOf(bootViewProfileL9, {BootFeature::NOSE_TIP}), sam, false);
    photos.emplace_back(patternPhoto(), centrePoints(), bootOf(bootViewProfileR6, {BootFeature::CHIN}), sam, false);
    VmoSynthModelC p;
    ASSERT_TRUE(p.setup(sam, photos, 50.0f));
    EXPECT_EQ(p.photoBasis, (std::vector<int32_t>{synthBasisFrontal, synthBasisProfile, synthBasisProfile}));
    EXPECT_EQ(p.photoDetailCoeffs[1].width, int32_t(sam.colourBases[2].size()));
    EXPECT_NEAR(p.extrinsics[1].pan.value, std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(p.extrinsics[2].pan.value, -std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(p.extrinsics[1].pan.mean, p.extrinsics[1].pan.value);
    EXPECT_DOUBLE_EQ(p.extrinsics[2].transZ.value, 50.0);
    EXPECT_EQ(p.numLandmarkParams(), 1u + 3 * 6 + 80);
}

TEST(VmoSynthModel, ParameterValuesRoundTripAndCopiesOwnTheirCoefficients)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam)};
    VmoSynthModelC m;
    m.setup(sam, photos, 53.0f);
    expectInternalCheckIn([&] { m.setLandmarkParamValues(MatV<double>(86, 1)); }, "VmoSynthModel.cpp");
    expectInternalCheckIn([&] { m.setImageParamValues(MatV<double>(m.numImageParams() + 1, 1)); }, "VmoSynthModel.cpp");

    std::mt19937 rng(31);
    std::normal_distribution<double> dist(0.0, 1.0);
    MatV<double> v(87, 1);
    for (double & x : v.data)
        x = dist(rng);
    m.setLandmarkParamValues(v);
    MatV<double> const back = m.landmarkParamValues();
    for (size_t i = 0; i < 87; ++i) {
        // Coefficients are stored as floats; the camera values in double.
        double const expect = i < 7 ? v.data[i] : double(float(v.data[i]));
        EXPECT_NEAR(back.data[i], expect, 1e-12) << i;
    }
    EXPECT_EQ(m.coord.part(0)[0], float(v.data[7]));

    MatV<double> w(m.numImageParams(), 1);
    for (double & x : w.data)
        x = dist(rng);
    m.setImageParamValues(w);
    MatV<double> const wb = m.imageParamValues();
    for (size_t i = 0; i < w.data.size(); ++i)
        EXPECT_NEAR(wb.data[i], w.data[i], 1e-6 * (1 + std::abs(w.data[i]))) << i;

    // A copy's priors point at its own coefficients once it has listed them.
    VmoSynthModelC copy = m;
    (void)copy.landmarkParams();
    EXPECT_EQ(copy.coordPriors[0][0].target, &copy.coord.part(0)[0]);
    EXPECT_EQ(copy.detailPriors[0].target, &copy.detailCoeffs.pixels[0]);
    MatV<double> const before = m.imageParamValues();
    copy.setImageParamValues(MatV<double>(copy.numImageParams(), 1));
    EXPECT_EQ(m.imageParamValues(), before);
    for (double x : copy.imageParamValues().data)
        EXPECT_EQ(x, 0.0);
}

TEST(VmoSynthModel, CameraMatrices)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam)};
    VmoSynthModelC m;
    m.setup(sam, photos, 53.0f);
    m.extrinsics[0].tilt.value = 0.2;
    Mat44F const mv = m.modelView(0), pr = m.projection(0), clip = m.clipTransform(0);
    EXPECT_EQ(mv, toFloat(modelViewMatrix(m.extrinsics[0].pose())));
    EXPECT_EQ(pr, toFloat(m.intrinsics.projection(m.extrinsics[0])));
    EXPECT_EQ(clip, pr * mv);
    // The model origin lies on the optical axis.
    Vec2F const o = projectToClip(clip, Vec3F(0, 0, 0));
    EXPECT_NEAR(o[0], 0.0f, 1e-6f);
    EXPECT_NEAR(o[1], 0.0f, 1e-6f);
    expectInternalCheckIn([&] { m.modelView(1); }, "VmoSynthModel.cpp");
}

TEST(VmoSynthModel, NearPlaneTooCloseIsWarnedOncePerPhotoAndFit)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam), frontPhoto(sam)};
    LogCapture log;
    auto const warnings = [&]() {
        std::string const text = log.str();
        size_t n = 0;
        for (size_t pos = text.find("Near clipping plane too close"); pos != std::string::npos;
             pos = text.find("Near clipping plane too close", pos + 1))
            ++n;
        return n;
    };
    VmoSynthModelC m;
    m.setup(sam, photos, 53.0f);
    m.projection(0);
    EXPECT_EQ(warnings(), 0u);
    // The camera of photo 1 comes too close: every evaluation of its matrices, by the
    // model and by the copies the fit's evaluations make (on their threads), gives one
    // warning between them.
    m.extrinsics[0].transZ.value = 5.0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = m]() {
            for (int k = 0; k < 250; ++k)
                copy.clipTransform(0);
        });
    for (std::thread & t : threads)
        t.join();
    for (int k = 0; k < 250; ++k)
        m.projection(0);
    EXPECT_EQ(warnings(), 1u);
    EXPECT_NE(log.str().find("(photo 1)"), std::string::npos) << log.str();
    // Photo 2 too: a cause of its own.
    m.extrinsics[1].transZ.value = 5.0;
    m.projection(1);
    m.projection(1);
    EXPECT_EQ(warnings(), 2u);
    // The next fit's model warns again.
    VmoSynthModelC next;
    next.setup(sam, photos, 53.0f);
    next.extrinsics[0].transZ.value = 5.0;
    next.projection(0);
    EXPECT_EQ(warnings(), 3u);
}

TEST(VmoSynthModel, LandmarkTermOfPointsOnAndOffTheProjection)
{
    // Landmarks at the model origin, which the set-up camera sees at the image centre.
    Vy3PfSam const sam = pointModel({{0, "NOSE_TIP"}, {0, "CHIN"}});
    std::vector<Vec2F> pts = centrePoints();
    pts[BootFeature::CHIN] = Vec2F(259.0f, 256.0f); // 3 pixels to the right
    std::vector<SynthPhoto> photos;
    photos.emplace_back(patternPhoto(), pts, bootOf(bootViewFront11, {BootFeature::NOSE_TIP}), sam, false);
    photos.emplace_back(patternPhoto(), pts, bootOf(bootViewFront11, {BootFeature::CHIN}), sam, false);
    photos.emplace_back(patternPhoto(), pts, bootOf(bootViewFront11, {}), sam, false);
    VmoSynthModelC m;
    m.setup(sam, photos, 53.0f);
    SynthPhotoPoints proj{{Vec2F(9, 9)}, {}, {}, {}, {}};
    double const E = m.landmarkError(sam.mesh.verts, proj);
    ASSERT_EQ(proj.size(), 3u);
    ASSERT_EQ(proj[0].size(), 1u);
    EXPECT_NEAR(proj[0][0][0], 0.0f, 1e-7f);
    EXPECT_NEAR(proj[0][0][1], 0.0f, 1e-7f);
    EXPECT_EQ(proj[1].size(), 1u);
    EXPECT_TRUE(proj[2].empty()); // no present landmarks: nothing, and no term
    EXPECT_NEAR(E, 0.5, 1e-9);

    // Priors at their means: the merit is the term alone.
    double out = -1.0;
    EXPECT_NEAR(m.landmarkMerit(proj, out), 0.5, 1e-9);
    EXPECT_EQ(out, E);
    // Moved off its mean by one deviation, the pan prior adds 0.5.
    m.extrinsics[1].pan.setStd(1.0);
    double const withPan = m.landmarkMerit(proj, out);
    EXPECT_NEAR(withPan - out, 0.5, 1e-12);
}

TEST(VmoSynthModel, ImageMerit)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam), frontPhoto(sam, true)};
    VmoSynthModelC m;
    m.setup(sam, photos, 53.0f);
    for (int32_t level : {2, 3}) {
        SynthPhotoPoints proj;
        SynthPhotoImages imgs;
        double mean = -1.0;
        double const variance = 2000.0;
        double const merit = m.imageMerit(level, variance, proj, imgs, mean);
        ASSERT_EQ(imgs.size(), 2u);
        int32_t const d = 512 >> level;
        // The landmarks-only photo: an all-zero image, but its landmark term counts.
        ASSERT_EQ(imgs[1].width, d);
        ASSERT_EQ(imgs[1].height, d);
        for (Vec4F const & px : imgs[1].pixels)
            ASSERT_EQ(px, Vec4F());
        ASSERT_EQ(proj.size(), 2u);
        EXPECT_EQ(proj[1].size(), bootFeatureCount);
        SynthPhotoPoints p2;
        std::vector<Vec3F> verts, normals;
        sam.synthShape(m.coord.part(0), m.coord.part(1), verts, normals);
        double const E = m.landmarkError(verts, p2);
        std::vector<Vec2F> p1;
        LandmarkPhotoInput const in{photos[0].points, std::vector<bool>(bootFeatureCount, true),
                                    photos[0].meshLandmarks, 512, 512};
        double const E0 = landmarkErrorPhoto(sam.mesh, verts, m.clipTransform(0), in, p1);
        EXPECT_GT(E0, 1.0);
        EXPECT_NEAR(E, 2.0 * E0, 1e-12 * E); // the second photo's term is in E
        // With every prior at its mean the rest is the image term of the first photo.
        ASSERT_EQ(imgs[0].width, d);
        double const D = vimSsdRgb(0.0, imgs[0], photos[0].smoothPyramid[size_t(level)]);
        EXPECT_GT(D, 0.0);
        EXPECT_NEAR(merit - E, 0.5 / variance * D, 1e-9 * merit);
        EXPECT_NEAR(mean, D / (double(d) * d), 1e-9 * mean);
        // The face covers the centre (opaque, differing from the photo); the corner is the
        // photo itself.
        EXPECT_EQ(imgs[0].xy(size_t(d / 2), size_t(d / 2))[3], 255.0f);
        EXPECT_NE(imgs[0].xy(size_t(d / 2), size_t(d / 2)), photos[0].smoothPyramid[size_t(level)].xy(d / 2, d / 2));
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(imgs[0].xy(0, 0)[c], photos[0].smoothPyramid[size_t(level)].xy(0, 0)[c], 1e-4f);
        // The noise variance scales the image term only.
        double mean2 = 0.0;
        double const merit2 = m.imageMerit(level, 2 * variance, proj, imgs, mean2);
        EXPECT_NEAR(merit2 - E, 0.25 / variance * D, 1e-9 * merit);
        EXPECT_EQ(mean2, mean);
    }
    SynthPhotoPoints proj;
    SynthPhotoImages imgs;
    double mean = 0.0;
    expectInternalCheckIn([&] { m.imageMerit(4, 2000.0, proj, imgs, mean); }, "VmoSynthMerit.cpp");
    expectInternalCheckIn([&] { m.imageMerit(-1, 2000.0, proj, imgs, mean); }, "VmoSynthMerit.cpp");
    EXPECT_TRUE(imgs.empty()); // nothing rendered
}

struct ImageMeritResult
{
    double merit = 0.0, mean = 0.0;
    SynthPhotoImages images;
};

ImageMeritResult imageMeritOf(VmoSynthModelC m, int32_t level)
{
    ImageMeritResult r;
    SynthPhotoPoints proj;
    r.merit = m.imageMerit(level, 2000.0, proj, r.images, r.mean);
    return r;
}

void expectSameMerit(ImageMeritResult const & a, ImageMeritResult const & b, char const * what)
{
    EXPECT_EQ(a.merit, b.merit) << what;
    EXPECT_EQ(a.mean, b.mean) << what;
    EXPECT_TRUE(a.images == b.images) << what;
}

// The image merit's memo: a photo whose inputs a copy of the model already evaluated takes
// that composite, and whichever input moves, every evaluation gives exactly what a model
// without the memo gives (a key that left out an input would give the old composite).
TEST(VmoSynthModel, ImageMeritMemoGivesWhatRenderingAgainGives)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam), frontPhoto(sam)};
    VmoSynthModelC base;
    base.setup(sam, photos, 53.0f);
    ImageMeritResult const first = imageMeritOf(base, 2);
    ASSERT_TRUE(base.merits);
    EXPECT_EQ(base.merits->composite.count(0), 1u);
    EXPECT_EQ(base.merits->composite.count(1), 1u);
    EXPECT_EQ(base.merits->colour.count(1), 1u);
    // The second photo's pan: the first photo's composite and the second's colour are taken.
    VmoSynthModelC panned = base;
    panned.extrinsics[1].pan.value += 0.05;
    imageMeritOf(panned, 2);
    EXPECT_EQ(base.merits->composite.count(0), 1u);
    EXPECT_EQ(base.merits->composite.count(1), 2u);
    EXPECT_EQ(base.merits->colour.count(1), 1u);

    using Move = std::function<void(VmoSynthModelC &)>;
    std::vector<std::pair<char const *, Move>> const moves = {
        {"photo 2's pan", [](VmoSynthModelC & m) { m.extrinsics[1].pan.value += 0.05; }},
        {"photo 1's distance", [](VmoSynthModelC & m) { m.extrinsics[0].transZ.value += 1.0; }},
        {"photo 1's light position", [](VmoSynthModelC & m) { m.lightings[0].slots[0].posX.value += 20.0; }},
        {"photo 2's ambient light", [](VmoSynthModelC & m) { m.lightings[1].ambientR.value += 0.05; }},
        {"photo 2's gain", [](VmoSynthModelC & m) { m.imaging[1].lnGain.value = 0.1; }},
        {"photo 1's black level", [](VmoSynthModelC & m) { m.imaging[0].blackLevel.value = 0.02; }},
        {"the field of view", [](VmoSynthModelC & m) { m.intrinsics.lnFov.value += 0.02; }},
        {"a shape coefficient", [](VmoSynthModelC & m) { m.coord.part(0)[3] = 0.5f; }},
        {"an asymmetric shape coefficient", [](VmoSynthModelC & m) { m.coord.part(1)[0] = 0.5f; }},
        {"a colour coefficient", [](VmoSynthModelC & m) { m.coord.part(2)[1] = 0.8f; }},
        {"a common detail coefficient", [](VmoSynthModelC & m) { m.detailCoeffs.pixels[0] = 0.5f; }},
        {"photo 2's detail coefficient", [](VmoSynthModelC & m) { m.photoDetailCoeffs[1].pixels[0] = 0.5f; }},
    };
    for (auto const & [what, move] : moves) {
        VmoSynthModelC moved = base;
        move(moved);
        VmoSynthModelC fresh = moved;
        fresh.forgetMerits();
        ImageMeritResult const want = imageMeritOf(fresh, 2);
        expectSameMerit(imageMeritOf(moved, 2), want, what);
        expectSameMerit(imageMeritOf(moved, 2), want, what); // now from the memo
        EXPECT_NE(want.merit, first.merit) << what;
    }
    // Another level is another composite; the first state still gives what it gave.
    VmoSynthModelC fresh = base;
    fresh.forgetMerits();
    expectSameMerit(imageMeritOf(base, 3), imageMeritOf(fresh, 3), "level 3");
    expectSameMerit(imageMeritOf(base, 2), first, "the first state again");
    // A new set-up starts an empty memo; a fit's end lets go of it.
    VmoSynthModelC next = base;
    next.setup(sam, photos, 53.0f);
    EXPECT_EQ(next.merits->composite.count(0), 0u);
    next.forgetMerits();
    EXPECT_FALSE(next.merits);
}

// Copies of one model sharing its memo, evaluated on several threads at once (each thread
// its own order of states): every evaluation gives what a model without the memo gives.
TEST(VmoSynthModel, ImageMeritMemoSharedByThreads)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> const photos{frontPhoto(sam), frontPhoto(sam)};
    VmoSynthModelC base;
    base.setup(sam, photos, 53.0f);
    std::vector<VmoSynthModelC> states(6, base);
    for (size_t k = 1; k < states.size(); ++k) {
        states[k].extrinsics[k % 2].pan.value += 0.02 * double(k);
        if (k > 3)
            states[k].coord.part(0)[k] = 0.4f;
    }
    std::vector<ImageMeritResult> want;
    for (VmoSynthModelC const & s : states) {
        VmoSynthModelC fresh = s;
        fresh.forgetMerits();
        want.push_back(imageMeritOf(fresh, 3));
    }
    constexpr size_t threads = 4;
    std::vector<std::vector<ImageMeritResult>> got(threads, std::vector<ImageMeritResult>(states.size()));
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (size_t j = 0; j < states.size(); ++j) {
                size_t const r = (j + t) % states.size();
                size_t const k = t % 2 == 0 ? r : states.size() - 1 - r;
                got[t][k] = imageMeritOf(states[k], 3);
            }
        });
    for (std::thread & w : workers)
        w.join();
    for (size_t t = 0; t < threads; ++t)
        for (size_t k = 0; k < states.size(); ++k)
            expectSameMerit(got[t][k], want[k], ("state " + std::to_string(k)).c_str());
}

// A photo made of the model's own rendering at a known pose over a pattern: the image
// term is smallest at that pose and grows when the pose or the colour moves away.
TEST(VmoSynthModel, ImageMeritIsLeastAtTheRenderedState)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> photos{frontPhoto(sam)};
    VmoSynthModelC truth;
    truth.setup(sam, photos, 53.0f);
    truth.extrinsics[0].pan.value = 0.2;
    truth.extrinsics[0].tilt.value = 0.1;
    std::vector<Vec3F> verts, normals;
    sam.synthShape(truth.coord.part(0), truth.coord.part(1), verts, normals);
    FixedPlanes const common = sam.synthBasisDelta(0, truth.detailCoeffs.pixels);
    FixedPlanes const view = sam.synthBasisDelta(1, truth.photoDetailCoeffs[0].pixels);
    vimImg<Vec4F> const albedo = sam.modelColour(sam.synthColour(truth.coord.part(2)), common, view);
    vimImg<Vec4F> R, mapped, composite;
    renderFitFast(0, sam.mesh, verts, normals, albedo, truth.modelView(0), truth.projection(0),
                  truth.lightings[0].lighting(), R);
    std::array<float, 3> const response = truth.imaging[0].response();
    vimApplyImaging(response[0], response[1], response[2], R, mapped);
    vimByteToFloat(photos[0].photo, composite);
    vimOverOpaque(composite, mapped, composite);
    vimImg<Rgba8> bytes;
    vimToBytes(composite, bytes);
    photos[0] = SynthPhoto(bytes, photos[0].points, photos[0].boot, sam, false);

    auto imageTerm = [](VmoSynthModelC m) {
        SynthPhotoPoints proj;
        SynthPhotoImages imgs;
        double mean = 0.0;
        m.imageMerit(2, 2000.0, proj, imgs, mean);
        return mean;
    };
    double const atTruth = imageTerm(truth);
    EXPECT_LT(atTruth, 0.5); // 0.034: edge pixels and byte rounding only
    for (auto const & move : std::vector<std::function<void(VmoSynthModelC &)>>{
             [](VmoSynthModelC & m) { m.extrinsics[0].pan.value += 0.05; },
             [](VmoSynthModelC & m) { m.extrinsics[0].tilt.value -= 0.05; },
             [](VmoSynthModelC & m) { m.extrinsics[0].transX.value += 0.5; },
             [](VmoSynthModelC & m) { m.coord.part(2)[0] = 1.5f; },
             [](VmoSynthModelC & m) { m.imaging[0].lnGain.value = 0.1; },
         }) {
        VmoSynthModelC moved = truth;
        move(moved);
        EXPECT_GT(imageTerm(moved), 20.0); // 54 for the pan, 117 for the tilt, several hundred for the rest
    }
}

// The model's landmarks seen by a known camera are the photo's points; a landmark fit
// from the set-up state finds the camera again.
TEST(VmoSynthModel, LandmarkFitRecoversAKnownPose)
{
    Vy3PfSam const & sam = dataModel();
    std::vector<SynthPhoto> photos{frontPhoto(sam)};
    VmoSynthModelC truth;
    truth.setup(sam, photos, 53.0f);
    CamExtParams & t = truth.extrinsics[0];
    t.pan.value = 0.25;
    t.tilt.value = -0.12;
    t.roll.value = 0.06;
    t.transX.value = 0.8;
    t.transY.value = -0.6;
    t.transZ.value = 56.0;
    // Each feature's first mesh landmark in pixels (pixel centres at integer + 0.5).
    std::vector<Vec3F> verts, normals;
    sam.synthShape(truth.coord.part(0), truth.coord.part(1), verts, normals);
    Mat44F const clip = truth.clipTransform(0);
    std::vector<Vec2F> pts(bootFeatureCount);
    for (size_t i = 0; i < bootFeatureCount; ++i) {
        Vec2F const c = projectToClip(clip, sam.mesh.surfacePointPos(photos[0].meshLandmarks[i][0], verts));
        pts[i] = Vec2F((c[0] + 1.0f) * 256.0f, (1.0f - c[1]) * 256.0f);
    }
    photos[0] = SynthPhoto(patternPhoto(), pts, photos[0].boot, sam, false);

    VmoSynthModelC start;
    start.setup(sam, photos, 53.0f);
    SynthPhotoPoints proj;
    double e0 = 0.0;
    start.landmarkMerit(proj, e0);
    double eTruth = 0.0;
    truth.landmarkMerit(proj, eTruth);
    EXPECT_LT(eTruth, 1e-3);
    ASSERT_GT(e0, 1000.0);

    Vy3FitFuncObs<Vy3FitFuncObsBpt<VmoSynthModelC>> f(start, {}, 2);
    Vy3FitBasis basis(f);
    FitOptions opts;
    opts.meritTol = 0.1;
    opts.maxIters = 40;
    LogCapture log;
    FitResult const r = fitNewton(basis, opts, MatV<double>());
    VmoSynthModelC fitted = f.currentModel();
    double e1 = 0.0;
    double const merit = fitted.landmarkMerit(proj, e1);
    EXPECT_TRUE(r.converged) << r.iterations;
    // Reached: the term falls from about 3300 to 0.004 in 3 iterations, the angles within
    // 0.004 rad, the sideways translation within 0.003. Distance and field of view trade
    // against each other (0.9 units against 0.02 in ln field of view) while the image scale
    // F x distance stays within 0.1%. The limits below leave some room.
    EXPECT_LT(e1, 0.05); // about 0.17 pixels RMS over the 31 points
    EXPECT_LT(merit, 2.0);
    CamExtParams const & g = fitted.extrinsics[0];
    EXPECT_NEAR(g.pan.value, 0.25, 0.01);
    EXPECT_NEAR(g.tilt.value, -0.12, 0.01);
    EXPECT_NEAR(g.roll.value, 0.06, 0.01);
    EXPECT_NEAR(g.transX.value, 0.8, 0.05);
    EXPECT_NEAR(g.transY.value, -0.6, 0.05);
    EXPECT_NEAR(g.transZ.value, 56.0, 2.0);
    double const scale = std::exp(fitted.intrinsics.lnFov.value) * g.transZ.value;
    double const truthScale = std::exp(truth.intrinsics.lnFov.value) * 56.0;
    EXPECT_NEAR(scale / truthScale, 1.0, 0.01);
}

}
}
}
