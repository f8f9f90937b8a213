// Prior parameters, the named parameter sets of the synthesis model, the lighting built
// from them, and the photo camera: pose, model-view and perspective matrices and the
// projection of model points, checked against the camera arithmetic done by hand.
#include "model/VmoSynthParams.hpp"
#include "Vy3FitTestUtil.hpp"
#include "VyTestSupport.hpp"
#include "model/VutDensity.hpp"
#include "model/VutGeom.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Checks each parameter's value, mean and inverse standard deviation first, then the lighting and
// matrices computed from those values. A camera case sets parameters on a CamExtParams and a
// CamIntParams, turns them into a pose and a projection, and sends model points through clipOf and
// projectToClip. Expected numbers are worked out apart from the code under test, in double where
// rounding matters. The recentring calls move value and mean together, while a plain set moves the
// value alone, so a test that needs both must recentre first.
std::vector<std::string> names(PriorParamList const & list)
{
    std::vector<std::string> out;
    for (VmoPriorParamC const * p : list)
        out.push_back(p->name.m_str);
    return out;
}

// The projection needs the extrinsics too, because the near and far planes follow the camera
// distance. Both matrices are rounded to float before they are multiplied, so the tests see float
// precision, and the model-view matrix acts on the point first.
Mat44F clipOf(CamExtParams const & ext, CamIntParams const & in)
{
    return mul4x4(toFloat(in.projection(ext)), toFloat(modelViewMatrix(ext.pose())));
}

// The three rotations take radians and list their entries row by row for column vectors. A
// positive angle here turns y towards z; opposite camera conventions are expressed by negating the
// angle at the call.
Mat33D rotX(double a) { return Mat33D(1.0, 0.0, 0.0, 0.0, std::cos(a), -std::sin(a), 0.0, std::sin(a), std::cos(a)); }
Mat33D rotY(double a) { return Mat33D(std::cos(a), 0.0, std::sin(a), 0.0, 1.0, 0.0, -std::sin(a), 0.0, std::cos(a)); }
Mat33D rotZ(double a) { return Mat33D(std::cos(a), -std::sin(a), 0.0, std::sin(a), std::cos(a), 0.0, 0.0, 0.0, 1.0); }

}
}

TEST(VmoPriorParam, NormalPriorsInStandardUnits)
{
    CamExtParams ext;
    for (VmoPriorParamC * p : ext.params()) {
        // A fresh parameter sits on its mean, and its log prior is 0 there because the normalising
        // constant is left out.
        EXPECT_EQ(p->getStd(), 0.0) << p->name;
        EXPECT_EQ(p->lnPrior(), 0.0) << p->name;
    }
    // One standard unit above the mean: 60 + 1 x 9 = 69, with log prior -1 x 1 / 2 = -0.5.
    ext.transZ.setStd(1.0);
    EXPECT_DOUBLE_EQ(ext.transZ.get(), 69.0);
    EXPECT_DOUBLE_EQ(ext.transZ.lnPrior(), -0.5);
    ext.tilt.setStd(-2.5);
    EXPECT_NEAR(ext.tilt.getStd(), -2.5, 1e-12);

    float coeff = 0.0f;
    VmoPPNormStdPFC bound;
    bound.target = &coeff;
    bound.setStd(0.1);
    EXPECT_EQ(coeff, 0.1f);
    // The value lives in the bound float, so 0.1 comes back rounded, and the prior below is that
    // of the rounded value.
    EXPECT_EQ(bound.getStd(), double(0.1f));
    EXPECT_DOUBLE_EQ(bound.lnPrior(), -double(0.1f) * double(0.1f) / 2);
    VmoPPNormStdPFC const copy = bound; // points at the same float
    coeff = 2.0f;
    EXPECT_EQ(copy.get(), 2.0);

    VmoPPNormDC p;
    p.setup(3.0, 2.0, "P");
    expectInternalError([&] { p.setup(7.0, 0.0, "Q"); }, "VutDensity");
    EXPECT_EQ(p.value, 7.0); // the value is set before the check
    EXPECT_EQ(p.mean, 3.0);
    EXPECT_EQ(p.name, "P");
    // NaN is tried apart from zero because it compares false with everything: a check written as
    // sd <= 0 would let it through.
    expectInternalError([&] { p.setup(1.0, std::nan(""), "Q"); }, "VutDensity");
}

TEST(VmoSynthParams, SetsListTheirPriorsInOrder)
{
    CamExtParams ext;
    // The order is part of the contract: code that walks the list by index would pair values with
    // the wrong parameters if it changed.
    EXPECT_EQ(VY_LOCAL::names(ext.params()),
              (std::vector<std::string>{"CamExtPan", "CamExtTilt", "CamExtRoll", "CamExtTransX", "CamExtTransY",
                                        "CamExtTransZ"}));
    EXPECT_DOUBLE_EQ(ext.roll.invSd, 1.0 / 0.08726646259971647);
    CamIntParams in;
    EXPECT_EQ(VY_LOCAL::names(in.params()),
              (std::vector<std::string>{"CamIntLnFov", "CamIntPPointX", "CamIntPPointY"}));
    EXPECT_EQ(VY_LOCAL::names(in.lnFovParam()), (std::vector<std::string>{"CamIntLnFov"}));
    ImageParams img;
    EXPECT_EQ(VY_LOCAL::names(img.params()),
              (std::vector<std::string>{"ImageBlackLevel", "ImageLnGain", "ImageLnGammaPost"}));
    EXPECT_EQ(img.lnGammaPost.get(), -0.37);
    LightingParams light;
    // Without a light only the three ambient and two diffuse parameters are listed; setupLights
    // adds the four of slot 0 and resets its brightness from 1.5 to 1.3.
    EXPECT_EQ(light.params().size(), 5u);
    EXPECT_EQ(light.slots[0].brightness.get(), 1.5);
    light.setupLights();
    EXPECT_EQ(
        VY_LOCAL::names(light.params()),
        (std::vector<std::string>{"LightAmbientR", "LightAmbRatGR", "LightAmbRatBR", "LightDiffuseR", "LightDiffuseG",
                                  "Light0PositionX", "Light0PositionY", "Light0PositionZ", "Light0Brightness"}));
    EXPECT_EQ(light.slots[0].brightness.get(), 1.3);
    EXPECT_DOUBLE_EQ(light.slots[0].brightness.invSd, 10.0);
    // The light may move well to the side of the camera, not in depth.
    EXPECT_DOUBLE_EQ(light.slots[0].posX.invSd, 1.0 / lightPositionSd);
    EXPECT_DOUBLE_EQ(light.slots[0].posY.invSd, 1.0 / lightPositionSd);
    EXPECT_DOUBLE_EQ(light.slots[0].posZ.invSd, 0.5);
    EXPECT_GE(lightPositionSd, 53.0);
}

TEST(VmoSynthParams, RecentringForTheExpectedDistance)
{
    CamExtParams ext;
    ext.setDistance(53.0f);
    EXPECT_EQ(ext.transZ.get(), 53.0);
    EXPECT_EQ(ext.transZ.mean, 53.0);
    // The spreads scale with the distance: 0.15 x 53 = 7.95 in depth and 0.03 x 53 = 1.59
    // sideways.
    EXPECT_NEAR(1.0 / ext.transZ.invSd, 7.95, 1e-12);
    EXPECT_NEAR(1.0 / ext.transX.invSd, 1.59, 1e-12);
    EXPECT_NEAR(1.0 / ext.transY.invSd, 1.59, 1e-12);
    ext.setPan(1.5707963267948966);
    EXPECT_EQ(ext.pan.get(), 1.5707963267948966);
    // setPan moves the mean along with the value, so a photo that starts turned by a right angle
    // pays no prior penalty for it.
    EXPECT_EQ(ext.pan.getStd(), 0.0);
    EXPECT_DOUBLE_EQ(ext.pan.invSd, 1.0 / 0.5235987755982988);
    CamIntParams in;
    in.setFieldOfView(53.0f);
    EXPECT_DOUBLE_EQ(in.lnFov.get(), std::log(12.0 / 53.0));
    EXPECT_DOUBLE_EQ(in.lnFov.invSd, 10.0);
}

TEST(VmoSynthParams, LightingFromTheParameters)
{
    LightingParams p;
    SynthLighting l = p.lighting();
    EXPECT_FALSE(l.lights[0].on);
    EXPECT_EQ(l.ambient, Vec4F(0.5f, 0.5f, 0.5f, 1.0f));
    p.setupLights();
    p.diffuseR.set(0.8);
    p.diffuseG.set(0.6);
    p.slots[0].posZ.set(4.0);
    l = p.lighting();
    ASSERT_TRUE(l.lights[0].on);
    EXPECT_FALSE(l.lights[1].on);
    // Blue is what red and green leave, 1 - 0.8 - 0.6 = -0.4, clamped to 0. The three are then
    // divided by their sum 1.4, giving 4/7, 3/7 and 0, and multiplied by the brightness 1.3.
    EXPECT_NEAR(l.lights[0].colour[0], 1.3f * 0.5714286f, 1e-6f);
    EXPECT_NEAR(l.lights[0].colour[1], 1.3f * 0.4285714f, 1e-6f);
    EXPECT_NEAR(l.lights[0].colour[2], 0.0f, 1e-6f);
    EXPECT_EQ(l.lights[0].position, Vec4F(0, 0, 4, 1));
    p.ambientR.set(-0.2);
    p.ambRatGR.set(-20.0); // the ratio multiplies the unclamped red: 4
    // Red -0.2 clamps to 0, while green, -20 x -0.2 = 4, clamps to the upper limit 2.
    EXPECT_EQ(p.lighting().ambient, Vec4F(0, 2, 0, 1));
    p.ambientR.set(std::nan(""));
    // NaN has to end up as 0 in each channel that depends on it; std::clamp alone would pass it
    // through.
    EXPECT_EQ(p.lighting().ambient, Vec4F(0, 0, 0, 1));
}

TEST(VmoSynthCamera, DefaultCameraMatrices)
{
    CamExtParams const ext;
    CamIntParams const in;
    LogCapture log;
    Mat44D const P = in.projection(ext);
    EXPECT_EQ(log.str(), "");
    // near 54, far 66: -(66 + 54) / 12 and -2 x 66 x 54 / 12.
    EXPECT_DOUBLE_EQ(P.rc(2, 2), -10.0);
    EXPECT_DOUBLE_EQ(P.rc(2, 3), -594.0);
    EXPECT_DOUBLE_EQ(P.rc(0, 0), 2.0 / std::exp(-1.6));
    EXPECT_EQ(P.rc(3, 2), -1.0);
    Mat44F const M = VY_LOCAL::clipOf(ext, in);
    Vec2F const o = projectToClip(M, Vec3F(0, 0, 0));
    EXPECT_NEAR(o[0], 0.0f, 1e-6f);
    EXPECT_NEAR(o[1], 0.0f, 1e-6f);
    // (1, 0, 0) at distance 60: (2 / F) / 60.
    EXPECT_NEAR(projectToClip(M, Vec3F(1, 0, 0))[0], float(2.0 / std::exp(-1.6) / 60.0), 1e-6f);
}

TEST(VmoSynthCamera, NearPlaneTooCloseIsWarnedAndMoved)
{
    CamExtParams ext;
    // At distance 5 the near plane would lie at 5 - 6 = -1, behind the camera. It is put at a
    // tenth of the far plane instead: far 5 + 6 = 11, near 1.1.
    ext.transZ.set(5.0);
    CamIntParams const in;
    LogCapture log;
    bool moved = false;
    Mat44D const P = in.projection(ext, &moved);
    EXPECT_TRUE(moved);
    // The fit's model warns, once per photo (VmoSynthModel's test).
    EXPECT_EQ(log.str(), "");
    double const far = 11.0, near = 1.1;
    EXPECT_DOUBLE_EQ(P.rc(2, 2), -(far + near) / (far - near));
    EXPECT_DOUBLE_EQ(P.rc(2, 3), -2.0 * far * near / (far - near));
}

TEST(VmoSynthCamera, PrincipalPointShiftsTheImage)
{
    CamExtParams ext;
    ext.transX.set(1.0);
    ext.transY.set(-2.0);
    CamIntParams in;
    Vec3F const p(0.3f, -0.4f, 0.9f);
    Vec2F const before = projectToClip(VY_LOCAL::clipOf(ext, in), p);
    in.ppointX.set(0.1);
    in.ppointY.set(0.05);
    Vec2F const after = projectToClip(VY_LOCAL::clipOf(ext, in), p);
    // Clip space is 2 wide, so a shift of 0.1 of the image moves x by 0.2. Image y runs down and
    // clip y up, hence -2 x 0.05 = -0.1. The shift does not depend on the point's depth.
    EXPECT_NEAR(after[0] - before[0], 0.2f, 1e-5f);
    EXPECT_NEAR(after[1] - before[1], -0.1f, 1e-5f);
}

TEST(VmoSynthCamera, PoseRotationsMatchTheCameraAxes)
{
    CamExtParams ext;
    ext.pan.set(1.5707963267948966);
    Vec3D x = ext.pose().rot.asMatrix() * Vec3D(1, 0, 0);
    EXPECT_NEAR(x[0], 0.0, 1e-12);
    EXPECT_NEAR(x[2], 1.0, 1e-12); // towards the camera
    ext.tilt.set(0.3);
    ext.roll.set(0.2);
    // By hand: roll takes x to (0.980, -0.199, 0), tilt to (0.980, -0.190, -0.059), and the
    // quarter turn of pan to (0.059, -0.190, 0.980). Another order of the three would give other
    // numbers.
    x = ext.pose().rot.asMatrix() * Vec3D(1, 0, 0);
    EXPECT_NEAR(x[0], 0.058711, 1e-6);
    EXPECT_NEAR(x[1], -0.189796, 1e-6);
    EXPECT_NEAR(x[2], 0.980067, 1e-6);
}

// A labelled point projected through the float clip transform equals the pinhole camera
// worked by hand in double: p_cam = Ry(-pan) Rx(tilt) Rz(-roll) p + (tx, -ty, -tz), then
// clip = (-(2/F) x / z + 2 px, -(2/F) y / z - 2 py).
TEST(VmoSynthCamera, ProjectionAgreesWithTheCameraWorkedByHand)
{
    CamExtParams ext;
    CamIntParams in;
    // This must come before the set calls below, since it would overwrite the distance 55 with 53.
    ext.setDistance(53.0f);
    in.setFieldOfView(53.0f);
    // No parameter is zero, so a flipped sign or a swapped pair shows up in the result.
    double const pan = 0.4, tilt = -0.1, roll = 0.05, tx = 0.7, ty = -1.2, tz = 55.0, px = 0.03, py = -0.02;
    ext.pan.set(pan);
    ext.tilt.set(tilt);
    ext.roll.set(roll);
    ext.transX.set(tx);
    ext.transY.set(ty);
    ext.transZ.set(tz);
    in.ppointX.set(px);
    in.ppointY.set(py);
    Mat44F const M = VY_LOCAL::clipOf(ext, in);
    double const F = 12.0 / 53.0;
    for (Vec3F const p : {Vec3F(0, 0, 0), Vec3F(3.1f, -2.2f, 4.5f), Vec3F(-5, 6, -1)}) {
        Vec3D const c = VY_LOCAL::rotY(-pan) * VY_LOCAL::rotX(tilt) * VY_LOCAL::rotZ(-roll) * p.cast<double>() +
                        Vec3D(tx, -ty, -tz);
        // The camera looks along -z, so c[2] is negative in front of it. For the origin c = (0.7,
        // 1.2, -55) and 2 / F = 8.833, which gives x = 0.1124 + 0.06 = 0.1724 and y = 0.1927 +
        // 0.04 = 0.2327.
        Vec2F const hand(float(-(2 / F) * c[0] / c[2] + 2 * px), float(-(2 / F) * c[1] / c[2] - 2 * py));
        Vec2F const got = projectToClip(M, p);
        EXPECT_NEAR(got[0], hand[0], 2e-5f);
        EXPECT_NEAR(got[1], hand[1], 2e-5f);
    }
}

TEST(VmoSynthCamera, PixelAndClipCoordinates)
{
    // Pixel coordinates name pixel centres, so half a pixel is added first: (255.5 + 0.5) / 256 -
    // 1 = 0 across, and 1 - (127.5 + 0.5) / 256 = 0.5 down.
    Vec2F const c = pixelToClip(Vec2F(256.0f - 0.5f, 128.0f - 0.5f), 512, 512);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    EXPECT_EQ(pixelToClip(Vec2F(0, 0), 2, 2), Vec2F(-0.5f, 0.5f));
    // Width and height are each divided by, so a zero in either one has to be refused by itself.
    expectInternalError([] { pixelToClip(Vec2F(0, 0), 0, 4); }, "VmoSynthParams");
    expectInternalError([] { pixelToClip(Vec2F(0, 0), 4, 0); }, "VmoSynthParams");
    Mat44F M;
    M.rc(0, 0) = 2;
    M.rc(1, 1) = 3; // w row zero: left undivided
    EXPECT_EQ(projectToClip(M, Vec3F(1, 1, 1)), Vec2F(2, 3));
}

}
