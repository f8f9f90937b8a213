// The state a scan registration fits (shape coefficients and a similarity pose) and the
// scaled parameter vector that stands for it. One parameter unit is a small comparable
// change: one coefficient unit (a standard deviation), a log-scale step, about one
// rotation step about the reference rotation's own axes, and one translation step.
// The rotation is parameterised locally around a reference that packing moves to the
// current rotation, so its three parameters stay near zero and never meet a singularity.
// Plain values; any thread.
#ifndef VY_PARAM_HPP
#define VY_PARAM_HPP

#include "math/VyAffine.hpp"
#include "math/VyMatrixC.hpp"
#include "math/VyQuaternion.hpp"
#include "math/VySimilarity.hpp"

#include <array>
#include <vector>

namespace Vy {

// x -> scale R(rot) (x + trans); scale > 0.
struct ScanPose
{
    Vec3D trans;
    Quaternion<double> rot;
    double scale = 1.0;

    Similarity asSimilarity() const;
    // linear = scale R(rot), translation = linear trans.
    Affine3D asAffine() const;
    std::vector<Vec3D> apply(std::vector<Vec3D> const & pts) const;
};

struct Model
{
    std::vector<double> coeffs;
    ScanPose pose;
};

struct PoseManifold
{
    double transStep = 1.0;
    Vec3D transOffset;
    double logScaleStep = 1.0;
    double logScaleOffset = 0.0;
    Quaternion<double> refRot;
    std::array<double, 3> rotHalfStep{};

    PoseManifold() = default;
    // Offsets from pose0; log-scale step ln(scaleFactor); half rotation steps
    // rotStep / 2; identity reference. Steps > 0, scaleFactor > 1, pose0.scale > 0.
    PoseManifold(ScanPose const & pose0, double transStepArg, double scaleFactor, double rotStep);
};

// Parameters: n coefficients / coeffScale, then log scale, three rotation increments
// about the reference's axes, three translations (n + 7 in all).
struct Manifold
{
    double coeffScale = 1.0;
    PoseManifold pose;

    // The template gives the coefficient count n; reads the first n + 7 values.
    Model unpack(std::vector<double> const & params, Model const & templ) const;
    // Appends n + 7 values; moves the reference rotation to the model's.
    void pack(Model const & model, std::vector<double> & params);
};

}

#endif
