// The named prior parameters of the synthesis model, grouped in fixed sets: the pose of
// one photo's camera, the intrinsics shared by all photos, the imaging response and the
// lighting of one photo. Each set lists its parameters for the fitter in member order.
// The lists hold non-owning pointers: a set must stay in place while its list is used.
#ifndef VMO_SYNTH_PARAMS_HPP
#define VMO_SYNTH_PARAMS_HPP

#include "math/VyMatrixC.hpp"
#include "math/VySimilarity.hpp"
#include "model/VutDensity.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace Vy {

using PriorParamList = std::vector<VmoPriorParamC *>;

struct CamExtParams
{
    VmoPPNormDC pan, tilt, roll, transX, transY, transZ; // radians; length units

    CamExtParams();
    PriorParamList params();
    // Pan value and mean to p; its deviation stays.
    void setPan(double p);
    // Roll value and mean to r; its deviation stays.
    void setRoll(double r);
    // Translation priors for the expected distance d: x, y mean 0 and sd 0.03 d; z mean d
    // and sd 0.15 d; the values move to the means.
    void setDistance(float d);
    // The face's pose in camera space: rotation Ry(-pan) Rx(tilt) Rz(-roll), scale 1,
    // translation (x, -y, -z).
    Similarity pose() const;
};

struct CamIntParams
{
    VmoPPNormDC lnFov, ppointX, ppointY;

    CamIntParams();
    PriorParamList params();
    PriorParamList lnFovParam();
    // ln field of view mean ln(12 / d), sd 0.1.
    void setFieldOfView(float d);
    // The perspective matrix of a photo with this pose (double precision). A near plane
    // closer than a tenth of the far plane is moved there; nearMoved (when given) says so.
    // Nothing is logged: a fit evaluates this thousands of times, and its owner warns.
    Mat44D projection(CamExtParams const & ext, bool * nearMoved = nullptr) const;
};

struct ImageParams
{
    VmoPPNormDC blackLevel, lnGain, lnGammaPost;

    ImageParams();
    PriorParamList params();
    // The response at the current values as vimApplyImaging takes it: the gamma, the
    // black level in levels (0..255) and the gain.
    std::array<float, 3> response() const;
};

struct SynthLight
{
    bool on = false;
    Vec4F colour;
    Vec4F position;
};

struct SynthLighting
{
    Vec4F ambient;
    std::array<SynthLight, 3> lights;
};

struct LightSlot
{
    VmoPPNormDC posX, posY, posZ, brightness;
};

// The prior SD of the fitted light's sideways and vertical position (camera space units;
// the face is about 53 in front of the camera, so 80 lets the light reach well beyond 45
// degrees to the side).
inline constexpr double lightPositionSd = 80.0;

struct LightingParams
{
    uint32_t numLights = 0;
    VmoPPNormDC ambientR, ambRatGR, ambRatBR, diffuseR, diffuseG;
    std::array<LightSlot, 3> slots;

    LightingParams();
    // The five colour priors, then the four priors of each slot below numLights.
    PriorParamList params();
    // One light: slot 0 at mean 0, sd lightPositionSd sideways and vertically and 2 in
    // depth, brightness mean 1.3, sd 0.1.
    void setupLights();
    // The renderer's lighting from the current values.
    SynthLighting lighting() const;
};

// A grey ambient light and one grey light at the camera's centre (camera-space origin),
// each of the given strength.
SynthLighting greyLightAtCamera(float ambient, float light);

// The model-view matrix of a pose: rows (s R(i, .), t_i) and (0, 0, 0, 1).
Mat44D modelViewMatrix(Similarity const & pose);

// Element-wise conversion to single precision.
Mat44F toFloat(Mat44D const & m);

// (x / w, y / w) of M (p, 1); (x, y) when w is 0.
Vec2F projectToClip(Mat44F const & M, Vec3F p);

// Clip coordinates of the pixel-space point: ((2x + 1) / width - 1, 1 - (2y + 1) / height).
// Zero sizes are internal errors.
Vec2F pixelToClip(Vec2F point, uint32_t width, uint32_t height);

}

#endif
