// The Newton fitter: minimises a fit function (Vy3FitFunc) through its fit basis
// (Vy3FitBasis). Each iteration measures the gradient and the Hessian in the basis,
// takes a Newton step along the Hessian's eigenvectors with every curvature floored at
// 0.9 and the step capped at unit length, searches along that step for the lowest merit
// (bracketing, then bisection), and rotates the basis onto the eigenvectors. Parameters
// are in units of prior standard deviations, which makes the floor, the cap and the
// tolerances dimensionless.
//
// Every iteration writes diagnostic lines with single-character marks to the log
// broadcast. Merits that are not finite at a trial point of the line search count as
// higher than any other, so the search backs away from them; at the current parameters
// or along an axis they raise a clear error, never a parameter vector that is not a
// number. The fitter keeps nothing between calls; its lasting effects are on the basis
// (rotated, steps adapted, history) and on the fit function, left at the final
// parameters. Use from one thread.
#ifndef VY3_FITTER_HPP
#define VY3_FITTER_HPP

#include "fit/Vy3FitBasis.hpp"
#include "math/VyMatrixV.hpp"

#include <cstdint>
#include <functional>

namespace Vy {

// Eigenvalues of the Hessian below this are raised to it before the Newton step.
inline constexpr double fitCurvatureFloor = 0.9;
// The longest Newton step, in basis coordinates (prior standard deviations).
inline constexpr double fitMaxStepLength = 1.0;
// Expansion steps of the line search before it gives up (the merit keeps falling).
inline constexpr uint32_t fitMaxExpansions = 20;
// Bisection steps of the line search.
inline constexpr uint32_t fitMaxBisections = 80;

struct FitOptions
{
    double meritTol = 0.1;        // merit resolution; above 0
    uint32_t maxIters = 100;      // 0 runs none
    bool hessStability = false;   // log how the Hessian changes with the axis tolerance
    bool keepHistory = false;     // record parameters in the basis's history
    std::function<bool()> cancel; // asked after every iteration; true ends the fit; may be empty
};

struct FitResult
{
    bool converged = false;     // the last iteration's decrease fell below 0.1 x meritTol
    uint32_t iterations = 0;    // iterations whose line search completed
    double merit = 0.0;         // at the final parameters (0 when no iteration ran)
    MatV<double> params;        // n x 1, read at the start of the last iteration
    MatV<double> basis;         // n x n, at the start of the last iteration, before its rotation
    MatV<double> invCurvatures; // n x 1: 1 / max(eigenvalue, 0.9) of the last iteration
};

// basisTransform: empty (0 x 0), or n x n, multiplied into the basis before the first
// iteration. A cancel (of options.cancel after an iteration, or of the fit function's
// own evaluation) raises VyExceptionUserCancel.
FitResult fitNewton(Vy3FitBasis & fitBasis, FitOptions const & options, MatV<double> const & basisTransform);

// The merit at the chosen point along d (n x 1, basis coordinates, not zero); the fit
// function is left there.
double lineSearch(Vy3FitBasis & fitBasis, MatV<double> const & d, double meritTol);

}

#endif
