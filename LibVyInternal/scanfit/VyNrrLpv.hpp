// Non-rigid registration of a linear shape model to a scan surface from six marker
// pairs. The fit minimises, over the shape coefficients and a similarity pose,
//
//   merit = 0.5 (|c|^2 + p_s^2 + |p_t|^2)                       Gaussian prior
//         + 0.5 fidWeight  sum_k |m_k - y_k|^2                     marker error
//         + 0.5 surfWeight sum_v (n_v . y_v - d_v)^2               point-to-plane error
//
// where y are the posed model points and (n_v, d_v) the plane through the closest scan
// point of model vertex v. The weights are re-estimated at every Newton iteration from the
// current residuals (inverse variances, floored), and the rotation is re-centred there.
// Lengths in scan units unless said otherwise; the model's own unit is "model units".
//
// Everything runs on the caller's thread; calls share nothing. The optional progress
// callback is asked between iterations and ends the fit with VyExceptionUserCancel.
#ifndef VY_NRR_LPV_HPP
#define VY_NRR_LPV_HPP

#include "mesh/Vy3dSurface.hpp"
#include "numeric/VyNlo.hpp"
#include "numeric/VyOctreeTris.hpp"
#include "scanfit/VyParam.hpp"
#include "scanfit/VyShapeBasis.hpp"

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace Vy {

// Everything fixed during one registration.
struct Data
{
    uint64_t numMarkers = 0;
    uint64_t numVerts = 0;
    uint64_t numModes = 0;
    double rotStep = 0.03;
    double logScaleOffset = 0.0;
    double logScaleStep = 0.03;
    double transStep = 0.0; // 0.03 x the marker extent h (model units)
    Vec3D transOffset;
    std::vector<double> markerMean;  // x y z per marker
    std::vector<double> markerModes; // marker-major: per marker, x y z of each mode
    std::vector<double> scanMarkerFlat;
    std::vector<double> shapeMean;
    std::vector<double> shapeModes; // vertex-major
    ShapeBasis markerBasis;
    ShapeBasis shapeBasis;
    std::vector<Vec3D> scanMarkers;
    OctreeTris octree{{}, {}};
    ScanPose initPose;
    double fidCount = 0.0;
    double surfCount = 0.0;
    double fidFloor = 0.0;
    double surfFloor = 1.0;
};

// Per model vertex the plane through its closest scan point, and the two squared sums.
struct SurfCorr
{
    Quaternion<double> refRot;
    std::vector<double> normals; // x y z per vertex
    std::vector<double> offsets; // plane: normal . p = offset
    double fidSum = 0.0;
    double surfSum = 0.0;
};

struct FS
{
    double fidWeight = 0.0;
    double surfWeight = 0.0;
};

// The fitted coefficients (symmetric modes first) and pose with their residuals in scan
// units (divide by pose.scale for model units). No coefficients: not converged.
struct ScanFit
{
    std::vector<double> coeffs;
    ScanPose pose;
    std::vector<Vec3D> markerResiduals; // scan marker minus posed model marker
    std::vector<Vec3D> surfResiduals;   // closest scan point minus posed model vertex
};

// One line: coefficient RMS, then marker and surface RMS and maximum in model units.
std::ostream & operator<<(std::ostream & os, ScanFit const & fit);

// RMS marker error in model units: sqrt(sum |r|^2 / m) / scale; NaN when there is none.
double scanFitMarkerError(ScanFit const & fit);
// RMS distance of the fitted model's vertices to the scan in model units:
// sqrt(sum |r|^2 / n) / scale over the surface residuals; NaN when there is none.
double scanFitSurfaceError(ScanFit const & fit);

// Markers and scan surface (already cut to the fitting box). Marker positions that cannot
// define a pose (coincident, collinear, non-finite) raise the user error of the fit.
Data nrrFitData(ShapeBasis const & markerBasis, std::vector<Vec3F> const & scanMarkers, ShapeBasis const & shapeBasis,
                TriSurf const & scanSurf);

SurfCorr nrrSurfCorrespond(Data const & data, Quaternion<double> const & refRot,
                           std::vector<Vec3D> const & posedMarkers, std::vector<Vec3D> const & posedVerts);

double nrrPrior(Data const & data, Model const & model);

// The closed forms at parameters p with the planes and weights held fixed: the merit, and
// the merit with its gradient and full Hessian.
double nrrMeritClosed(Data const & data, SurfCorr const & corr, FS const & weights, std::vector<double> const & p);
Hess nrrHessClosed(Data const & data, SurfCorr const & corr, FS const & weights, std::vector<double> const & p);

// The optimiser's merit: fresh correspondences at p, closed form checked against the direct
// sum (relative 2^-30, else an internal error).
double nrrMerit(Data const & data, Model const & templ, Manifold const & manifold, FS const & weights,
                std::vector<double> const & p);
// The optimiser's Hessian: re-centres the rotation (rewriting p), re-estimates the weights,
// then the closed-form Hessian, cross-checked as the merit.
Hess nrrHess(Data const & data, Model const & templ, Manifold & manifold, FS & weights, std::vector<double> & p);

// The scan surface's user-facing checks and the fitting box cut: a cube of side 4 x the
// largest marker extent around the markers, triangles with all corners inside.
TriSurf nrrCropScan(std::vector<Vec3F> const & scanMarkers, TriSurf const & scanSurf);

// Newton iterations before the fit gives up as not converged.
constexpr uint64_t nrrMaxIterations = 200;

// True when the user asks to stop; called once before every iteration.
using NrrCancelFn = std::function<bool()>;

// One registration. Not converged (divergence or the iteration cap): empty coefficients,
// identity pose, no residuals, "No convergence." in the log. A cancel raises
// VyExceptionUserCancel.
ScanFit nrrFit(ShapeBasis const & markerBasis, std::vector<Vec3F> const & scanMarkers, ShapeBasis const & shapeBasis,
               TriSurf const & scanSurf, NrrCancelFn const & cancelled = {}, uint64_t maxIterations = nrrMaxIterations);

}

#endif
