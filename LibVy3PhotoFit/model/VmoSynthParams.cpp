/*
 * Turns the fitted scalars of camera, imaging and lighting into the matrices, response values and
 * lights that a synthesis needs. Constructors and setup calls install the priors, the params()
 * lists hand pointers to the fitter, and pose(), projection(), response() and lighting() read
 * whatever values the fitter last wrote. Camera space looks down negative z, a convention that
 * pose() and projection() must share. The free functions at the end carry points and photo pixels
 * into the same clip space, so the two can be compared there.
 */
#include "model/VmoSynthParams.hpp"

#include "core/VyException.hpp"
#include "math/VyQuaternion.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

float clampF(float v, float lo, float hi)
{
    // Not a number gives the lower bound.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

}
}

CamExtParams::CamExtParams()
{
    // The three deviations are 30, 10 and 5 degrees in radians.
    pan.setup(0.0, 0.5235987755982988, "CamExtPan");
    tilt.setup(0.0, 0.17453292519943295, "CamExtTilt");
    roll.setup(0.0, 0.08726646259971647, "CamExtRoll");
    transX.setup(0.0, 2.0, "CamExtTransX");
    transY.setup(0.0, 2.0, "CamExtTransY");
    transZ.setup(60.0, 9.0, "CamExtTransZ");
}

PriorParamList CamExtParams::params() { return {&pan, &tilt, &roll, &transX, &transY, &transZ}; }

// The mean moves along with the value, so the given pan costs nothing under the prior and reads as
// 0 in standardised units.
void CamExtParams::setPan(double p)
{
    pan.set(p);
    pan.mean = p;
}

void CamExtParams::setRoll(double r)
{
    roll.set(r);
    roll.mean = r;
}

void CamExtParams::setDistance(float d)
{
    double const dd = double(d);
    // For d = 60 the deviations are 1.8 sideways and vertically and 9 in depth.
    transX.setup(0.0, 0.03 * dd, "CamExtTransX");
    transY.setup(0.0, 0.03 * dd, "CamExtTransY");
    transZ.setup(dd, 0.15 * dd, "CamExtTransZ");
}

Similarity CamExtParams::pose() const
{
    Quaternion<double> const qPi = axisQuaternion(3.14159265358979323846, 0);
    Quaternion<double> const qPan = axisQuaternion(pan.get(), 1);
    Quaternion<double> const qTilt = axisQuaternion(tilt.get(), 0);
    Quaternion<double> const qRoll = axisQuaternion(roll.get(), 2);
    // Turning by pi about x before and after keeps the tilt but reverses the sense of pan and
    // roll. This matches the negated y and z of the translation below; changing one without the
    // other would mix two axis conventions.
    Quaternion<double> const rot = qPi * (qPan * qTilt * qRoll) * qPi;
    // A positive transZ puts the face at negative z, where projection() gets a positive w from its
    // -1 entry.
    return Similarity(1.0, rot, Vec3D(transX.get(), -transY.get(), -transZ.get()));
}

CamIntParams::CamIntParams()
{
    lnFov.setup(-1.6, 0.1, "CamIntLnFov");
    ppointX.setup(0.0, 0.2, "CamIntPPointX");
    ppointY.setup(0.0, 0.2, "CamIntPPointY");
}

PriorParamList CamIntParams::params() { return {&lnFov, &ppointX, &ppointY}; }

PriorParamList CamIntParams::lnFovParam() { return {&lnFov}; }

// For d = 60 the mean is ln(0.2) = -1.609, close to the constructor's -1.6.
void CamIntParams::setFieldOfView(float d) { lnFov.setup(std::log(12.0 / double(d)), 0.1, "CamIntLnFov"); }

Mat44D CamIntParams::projection(CamExtParams const & ext, bool * nearMoved) const
{
    double const F = std::exp(lnFov.get());
    double const z = ext.transZ.get();
    double const far = z + 6.0;
    double near = z - 6.0;
    // The depth range is 6 units either side of the face. At z = 60 the planes are 54 and 66 and
    // nothing moves; at z = 7 they would be 1 and 13, so near becomes 1.3. Writing the test
    // negated also sends a near that is not a number into this branch.
    bool const moved = !(near >= 0.1 * far);
    if (moved)
        near = 0.1 * far;
    if (nearMoved != nullptr)
        *nearMoved = moved;
    double const px = ppointX.get();
    double const py = ppointY.get();
    Mat44D P;
    // F is the full width seen at unit distance, so a point F / 2 off the axis there reaches clip
    // 1.
    P.rc(0, 0) = 2.0 / F;
    // This entry multiplies z and is then divided by w = -z, so it shifts the image by a constant:
    // ppointX = 0.1 moves it by +0.2 in clip x, and ppointY = 0.1 moves it by -0.2 in clip y.
    P.rc(0, 2) = -2.0 * px;
    P.rc(1, 1) = 2.0 / F;
    P.rc(1, 2) = 2.0 * py;
    // The two depth entries send z = -near to -1 and z = -far to +1 after the divide.
    P.rc(2, 2) = -(far + near) / (far - near);
    P.rc(2, 3) = -2.0 * far * near / (far - near);
    P.rc(3, 2) = -1.0;
    return P;
}

ImageParams::ImageParams()
{
    blackLevel.setup(0.0, 0.01, "ImageBlackLevel");
    lnGain.setup(0.0, 0.01, "ImageLnGain");
    lnGammaPost.setup(-0.37, 0.004, "ImageLnGammaPost");
}

PriorParamList ImageParams::params() { return {&blackLevel, &lnGain, &lnGammaPost}; }

std::array<float, 3> ImageParams::response() const
{
    return {float(std::exp(lnGammaPost.get())), float(blackLevel.get() * 255.0), float(std::exp(lnGain.get()))};
}

LightingParams::LightingParams()
{
    // numLights stays 0 until setupLights() runs; until then params() lists just the colour priors
    // and lighting() switches no light on.
    ambientR.setup(0.5, 0.02, "LightAmbientR");
    ambRatGR.setup(1.0, 0.01, "LightAmbRatGR");
    ambRatBR.setup(1.0, 0.01, "LightAmbRatBR");
    diffuseR.setup(0.333, 0.003, "LightDiffuseR");
    diffuseG.setup(0.333, 0.003, "LightDiffuseG");
    slots[0].posX.setup(0.0, 2.0, "Light0PositionX");
    slots[0].posY.setup(0.0, 2.0, "Light0PositionY");
    slots[0].posZ.setup(0.0, 2.0, "Light0PositionZ");
    slots[0].brightness.setup(1.5, 0.3, "Light0Brightness");
}

PriorParamList LightingParams::params()
{
    PriorParamList out{&ambientR, &ambRatGR, &ambRatBR, &diffuseR, &diffuseG};
    for (uint32_t i = 0; i < numLights && i < slots.size(); ++i) {
        LightSlot & s = slots[i];
        out.insert(out.end(), {&s.posX, &s.posY, &s.posZ, &s.brightness});
    }
    return out;
}

void LightingParams::setupLights()
{
    numLights = 1;
    // The light starts at the camera (camera space; the face is about 53 units in front
    // of it) and may move far to the side, up or down: held within a few units of the
    // camera it lit every face from the front, and the image stages fitted the shading of
    // a photo lit from the side, or softly, with shape (brows raised, jaw lowered over the
    // neck, the nose flattened or inflated).
    slots[0].posX.setup(0.0, lightPositionSd, "Light0PositionX");
    slots[0].posY.setup(0.0, lightPositionSd, "Light0PositionY");
    slots[0].posZ.setup(0.0, 2.0, "Light0PositionZ");
    slots[0].brightness.setup(1.3, 0.1, "Light0Brightness");
}

SynthLighting LightingParams::lighting() const
{
    SynthLighting out;
    float const R = float(ambientR.get());
    // Green and blue are ratios to the unclamped red, and each product is clamped by itself: red
    // 2.5 with a green ratio of 0.5 gives 2 and 1.25.
    out.ambient = Vec4F(VY_LOCAL::clampF(R, 0.0f, 2.0f), VY_LOCAL::clampF(float(ambRatGR.get()) * R, 0.0f, 2.0f),
                        VY_LOCAL::clampF(float(ambRatBR.get()) * R, 0.0f, 2.0f), 1.0f);
    float dR = VY_LOCAL::clampF(float(diffuseR.get()), 0.0f, 1.0f);
    float dG = VY_LOCAL::clampF(float(diffuseG.get()), 0.0f, 1.0f);
    // Blue is what red and green leave of 1, so their sum may not exceed 1. For example 0.8 and
    // 0.4 are scaled to 0.667 and 0.333, which leaves blue at about 0 instead of -0.2.
    if (dR + dG > 1.0f) {
        float const sum = dR + dG;
        dR /= sum;
        dG /= sum;
    }
    float const dB = 1.0f - dR - dG;
    for (uint32_t i = 0; i < numLights && i < slots.size(); ++i) {
        LightSlot const & s = slots[i];
        float const b = float(s.brightness.get());
        out.lights[i].on = true;
        out.lights[i].colour = Vec4F(b * dR, b * dG, b * dB, 1.0f);
        out.lights[i].position = Vec4F(float(s.posX.get()), float(s.posY.get()), float(s.posZ.get()), 1.0f);
    }
    return out;
}

SynthLighting greyLightAtCamera(float ambient, float light)
{
    SynthLighting l;
    l.ambient = Vec4F(ambient, ambient, ambient, 1.0f);
    l.lights[0].on = true;
    l.lights[0].colour = Vec4F(light, light, light, 1.0f);
    l.lights[0].position = Vec4F(0.0f, 0.0f, 0.0f, 1.0f);
    return l;
}

Mat44D modelViewMatrix(Similarity const & pose)
{
    Mat33D const R = pose.rot.asMatrix();
    Mat44D M;
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j)
            M.rc(i, j) = pose.scale * R.rc(i, j);
        M.rc(i, 3) = pose.trans[i];
    }
    // Of the bottom row just this element is written; the other three rely on a new matrix
    // starting as zeros.
    M.rc(3, 3) = 1.0;
    return M;
}

Mat44F toFloat(Mat44D const & m) { return m.cast<float>(); }

Vec2F projectToClip(Mat44F const & M, Vec3F p)
{
    float o[4];
    for (size_t r = 0; r < 4; ++r)
        o[r] = M.rc(r, 0) * p[0] + M.rc(r, 1) * p[1] + M.rc(r, 2) * p[2] + M.rc(r, 3);
    if (o[3] != 0.0f)
        return Vec2F(o[0] / o[3], o[1] / o[3]);
    return Vec2F(o[0], o[1]);
}

Vec2F pixelToClip(Vec2F point, uint32_t width, uint32_t height)
{
    VY_ASSERT_M(width != 0, "pixelToClip: zero width");
    VY_ASSERT_M(height != 0, "pixelToClip: zero height");
    // Pixel rows run downwards and clip y upwards, hence the reversed sign: in a 512-pixel photo,
    // pixel 0 maps to x = -0.998 and y = +0.998.
    return Vec2F((2.0f * point[0] + 1.0f) / float(width) - 1.0f, 1.0f - (2.0f * point[1] + 1.0f) / float(height));
}

}
