/*
 * Translates between a fit's parameter vector and the coefficients and pose it stands for, and
 * carries points through that pose. unpack and pack undo each other through shared offsets and
 * steps, but the rotation is relative to a reference that pack replaces, so a vector packed
 * earlier may then unpack to another rotation.
 */
#include "scanfit/VyParam.hpp"

#include "core/VyException.hpp"

#include <cmath>

namespace Vy {

Similarity ScanPose::asSimilarity() const
{
    TranslateFirstSimilarity const tfs{trans, rot, scale};
    return Similarity::fromTranslateFirst(tfs);
}

Affine3D ScanPose::asAffine() const
{
    Affine3D ret;
    ret.linear = rot.asMatrix() * scale;
    // Expands scale R (x + trans): with scale 2, no rotation and trans (1, 0, 0), the origin lands
    // at (2, 0, 0).
    ret.trans = ret.linear * trans;
    return ret;
}

std::vector<Vec3D> ScanPose::apply(std::vector<Vec3D> const & pts) const
{
    Affine3D const aff = asAffine();
    std::vector<Vec3D> ret;
    ret.reserve(pts.size());
    for (Vec3D const & p : pts)
        ret.push_back(aff * p);
    return ret;
}

PoseManifold::PoseManifold(ScanPose const & pose0, double transStepArg, double scaleFactor, double rotStep)
    : transStep(transStepArg), transOffset(pose0.trans), logScaleStep(std::log(scaleFactor)),
      logScaleOffset(std::log(pose0.scale)), rotHalfStep{0.5 * rotStep, 0.5 * rotStep, 0.5 * rotStep}
{
    VY_ASSERT(transStep > 0.0);
    VY_ASSERT(logScaleStep > 0.0);
    VY_ASSERT(pose0.scale > 0.0);
    VY_ASSERT(scaleFactor > 1.0);
    VY_ASSERT(rotStep > 0.0);
}

Model Manifold::unpack(std::vector<double> const & params, Model const & templ) const
{
    size_t const n = templ.coeffs.size();
    VY_ASSERT(params.size() >= n);
    Model ret;
    ret.coeffs.resize(n);
    for (size_t jj = 0; jj < n; ++jj)
        ret.coeffs[jj] = params[jj] * coeffScale;
    VY_ASSERT(params.size() > n);
    ret.pose.scale = std::exp(params[n] * pose.logScaleStep + pose.logScaleOffset);
    VY_ASSERT(params.size() >= n + 7);
    Quaternion<double> inc(1.0, pose.rotHalfStep[0] * params[n + 1], pose.rotHalfStep[1] * params[n + 2],
                           pose.rotHalfStep[2] * params[n + 3]);
    // The real part of 1 keeps the length away from zero. A vector part of 0.015 about one axis
    // turns by 2 atan(0.015), about 0.03 radians.
    inc.normalize();
    ret.pose.rot = pose.refRot * inc;
    for (unsigned kk = 0; kk < 3; ++kk)
        ret.pose.trans[kk] = pose.transOffset[kk] + pose.transStep * params[n + 4 + kk];
    return ret;
}

// Nothing is cleared first, while unpack reads from index 0, so a round trip needs an empty
// vector.
void Manifold::pack(Model const & model, std::vector<double> & params)
{
    for (double c : model.coeffs)
        params.push_back(c / coeffScale);
    params.push_back((std::log(model.pose.scale) - pose.logScaleOffset) / pose.logScaleStep);
    pose.refRot = model.pose.rot;
    params.insert(params.end(), {0.0, 0.0, 0.0});
    for (unsigned kk = 0; kk < 3; ++kk)
        params.push_back((model.pose.trans[kk] - pose.transOffset[kk]) / pose.transStep);
}

}
