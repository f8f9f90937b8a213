/*
 * Minimises a merit by repeated Newton steps. fitNewton obtains the gradient and Hessian from the
 * basis, turns them into a direction d through the eigenvectors, and hands d to lineSearch, which
 * moves the fit function itself and leaves it at the chosen point. The next iteration starts from
 * there, so the position passes between the two through the fit function, not through a parameter
 * vector. The basis may be rotated only after the search, because d is expressed in the basis that
 * was measured.
 */
#include "fit/Vy3Fitter.hpp"
#include "core/VyOut.hpp"
#include "fit/Vy3FitText.hpp"
#include "math/VyBounds.hpp"
#include "math/VyMatrixSolverEigen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Square root of the sum of squared entries: the length of a step vector, and the size of a whole
// matrix in the stability log.
double norm(MatV<double> const & m)
{
    double s = 0.0;
    for (double const v : m.data)
        s += v * v;
    return std::sqrt(s);
}

MatV<double> difference(MatV<double> const & a, MatV<double> const & b)
{
    VY_ASSERT_M(a.rows == b.rows && a.cols == b.cols, "fitter: matrix dimensions differ");
    MatV<double> ret(a.rows, a.cols);
    for (size_t i = 0; i < a.data.size(); ++i)
        ret.data[i] = a.data[i] - b.data[i];
    return ret;
}

void checkFinite(MatV<double> const & m, char const * what)
{
    for (size_t i = 0; i < m.data.size(); ++i)
        if (!std::isfinite(m.data[i]))
            throw VyException(what, "entry " + fitCountText(i) + ": " + fitNumberText(m.data[i]));
}

// Logs how the Hessian changes as the axis tolerance grows from 1e-5 to 10: per probe
// 1000 |H - Hprev| / |H + Hprev|. The probes adapt the axis steps.
void hessianStability(Vy3FitBasis & fitBasis)
{
    outStreams << outEndl << "Hessian stability: ";
    MatV<double> H, g, prev;
    bool first = true;
    for (double t = 1e-5; t < 100.0; t *= 10.0) {
        fitBasis.evalHessGrad(t, H, g);
        if (!first)
            outStreams << fitLogNumber(1000.0 * norm(difference(H, prev)) / norm(H + prev));
        prev = H;
        first = false;
    }
}

// The merit along the line search direction; a merit that is not finite counts as
// higher than every other.
double searchMerit(Vy3FitBasis & fitBasis, double t)
{
    // A NaN must not reach the search: every comparison with it is false, so the halving loop
    // would stop as if the trial point were good.
    double const f = fitBasis.lineMerit(t);
    return std::isfinite(f) ? f : std::numeric_limits<double>::infinity();
}

}
}

// Positions are multiples t of d, so L * t is the distance in basis coordinates. Three points a,
// b, c are kept with b the lowest; a and c may lie on either side.
double lineSearch(Vy3FitBasis & fitBasis, MatV<double> const & d, double meritTol)
{
    double const L = VY_LOCAL::norm(d);
    VY_ASSERT_M(L > 0.0, "lineSearch: a zero search direction");
    outStreams << outEndl << "Bracketing: ";
    fitBasis.setDirection(d);
    // The fit function is left at the point of the latest evaluation, lastT.
    double lastT = 0.0;
    auto const f = [&](double t) {
        lastT = t;
        return VY_LOCAL::searchMerit(fitBasis, t);
    };
    double const tolStop = 0.1 * meritTol;

    // Halving: find a point no worse than the start, or give up at the resolution. The
    // fit function is at the start already (origin + 0 x direction is the origin), so
    // its merit there is read without setting its parameters again, which would make a
    // caching fit function evaluate once more.
    double const f0 = fitBasis.fitFunc->merit();
    if (!std::isfinite(f0))
        throw VyException("The fit merit is not a finite number at the current parameters", fitNumberText(f0));
    double t = 1.0;
    double f1 = f(1.0);
    uint32_t h = 0;
    // With f0 = 5 and merits 9, 6 and 4.8 at t = 1, 0.5 and 0.25, two halvings end at t = 0.25. A
    // rise smaller than tolStop also ends the loop, as it cannot be told from a flat merit.
    while (f1 > f0 && L * t >= fitEps100 && f1 - f0 >= tolStop) {
        t *= 0.5;
        f1 = f(t);
        ++h;
    }
    outStreams << String8(" " + fitCountText(h) + " ");
    double a, fa, b, fb;
    // No lower point was found ahead, so the start becomes b and the trial point a. The expansion
    // below then looks behind the start: t = 0.25 gives c = -0.25.
    if (f1 > f0) {
        outStreams << "X ";
        a = t, fa = f1, b = 0.0, fb = f0;
    } else {
        a = 0.0, fa = f0, b = t, fb = f1;
    }

    // Expansion: b is the better point; step beyond it until the merit rises.
    double c = b + (b - a);
    double fc = f(c);
    uint32_t e = 0;
    while (fc < fb) {
        // The points move along and the stride doubles: 0, 1, 2 becomes 1, 2, 4 and then 2, 4, 8.
        // An equal merit ends the expansion.
        a = b, fa = fb, b = c, fb = fc;
        c = b + 2.0 * (b - a);
        fc = f(c);
        ++e;
        if (e == fitMaxExpansions)
            throw VyException("The line search found no minimum: the merit keeps falling along the search direction",
                              "step " + fitNumberText(L * c) + ", merit " + fitNumberText(fc));
    }
    outStreams << String8(fitCountText(e) + " Converging: ");

    // Bisection of the longer side of the bracket a, b, c (b the lowest).
    uint32_t k = 0;
    for (;;) {
        // An end may be infinite, but fb starts no higher than the finite f0 and only falls, so hi
        // - fb stays meaningful.
        double const hi = std::max(fc, fa);
        VY_ASSERT_M(hi >= fb, "lineSearch: the middle of the bracket is not its lowest point");
        if (hi - fb < tolStop)
            break;
        double const w = std::abs(c - a);
        if (w * L < fitEps200) {
            outStreams << "D ";
            break;
        }
        // The divisor cannot be zero, since a bracket of zero width has already left through the
        // check above.
        if (w / std::max(std::abs(c), std::abs(a)) < fitEps100) {
            outStreams << "E ";
            break;
        }
        // Makes a to b the longer side, so one midpoint formula serves both cases. For a = 0, b =
        // 1, c = 4 the swap gives a = 4, c = 0 and m = 2.5.
        if (std::abs(c - b) > std::abs(b - a)) {
            std::swap(a, c);
            std::swap(fa, fc);
        }
        double const m = (b + a) * 0.5;
        double const fm = f(m);
        // Both branches keep b the lowest. Continuing the example, a lower merit at 2.5 leaves the
        // bracket 4, 2.5, 1; otherwise it becomes 2.5, 1, 0.
        if (fm < fb) {
            c = b, fc = fb, b = m, fb = fm;
        } else {
            a = m, fa = fm;
        }
        ++k;
        if (k == fitMaxBisections) {
            outStreams << "I ";
            break;
        }
    }
    outStreams << String8(fitCountText(k) + "  Step: " + fitLogNumber(L * b) + "  RelStep: " + fitLogNumber(b));
    // Leave the fit function at b; it is there already when b was evaluated last.
    double const ret = lastT == b && std::isfinite(fb) ? fb : fitBasis.lineMerit(b);
    if (!std::isfinite(ret))
        throw VyException("The fit merit is not a finite number at the chosen point of the line search",
                          fitNumberText(ret));
    return ret;
}

FitResult fitNewton(Vy3FitBasis & fitBasis, FitOptions const & options, MatV<double> const & basisTransform)
{
    VY_ASSERT_M(basisTransform.rows == basisTransform.cols, "fitNewton: the basis transform must be square");
    VY_ASSERT_M(std::isfinite(options.meritTol) && options.meritTol > 0.0,
                "fitNewton: the merit tolerance must be above 0, not " + fitNumberText(options.meritTol));
    Vy3FitFunc & func = *fitBasis.fitFunc;
    uint32_t const n = func.numDofs();
    VY_ASSERT_M(fitBasis.dims() == n, "fitNewton: the basis does not match the fit function");
    // This push is matched by one pop on each way out: converged, iterations ended, or exception.
    outStreams << outEndl << String8("Fitting with " + fitCountText(n) + " DOFs") << outPush;
    try {
        func.postIteration();
        if (options.keepHistory)
            fitBasis.pushHistory();
        if (basisTransform.cols > 0) {
            VY_ASSERT_M(basisTransform.cols == n, "fitNewton: the basis transform must be n x n");
            fitBasis.rotate(basisTransform);
        }
        FitResult res;
        MatV<double> H, g;
        uint32_t i = 0;
        for (; i < options.maxIters; ++i) {
            VY_ASSERT_M(n > 0, "fitNewton: the fit function has no parameters");
            func.preIteration();
            double const m0 = func.merit();
            outStreams << outEndl
                       << String8("Beginning Iteration " + fitCountText(i + 1) + " with merit " + fitLogNumber(m0) +
                                  " and state: ");
            // Must precede the evaluation below, which adapts the steps back from the probes'
            // tolerances to meritTol.
            if (options.hessStability)
                VY_LOCAL::hessianStability(fitBasis);
            double const m = fitBasis.evalHessGrad(options.meritTol, H, g);
            // Compared exactly: measuring the derivatives has to leave the merit at this point
            // unchanged, because m0 is also the reference for the convergence test.
            VY_ASSERT_M(m == m0, "fitNewton: the merit changed between evaluations at one point");
            VY_LOCAL::checkFinite(g, "The fit gradient is not finite");

            std::vector<double> lambda;
            MatV<double> V;
            symmEigs(H, lambda, V);
            Mat<double, 1, 2> const bounds = listBounds(lambda);
            outStreams << outEndl
                       << String8("Min2Deriv: " + fitLogNumber(bounds[0]) + " Max2Deriv: " + fitLogNumber(bounds[1]) +
                                  "  ");
            for (double & l : lambda) {
                // Written as a negation so that NaN is floored too. An eigenvalue of 4 becomes
                // 0.25, while -2 is raised to 0.9 and becomes 1.11; with all factors positive the
                // step points downhill. From here on lambda holds inverse curvatures.
                if (!(l >= fitCurvatureFloor)) {
                    outStreams << (l >= 0.0 ? "+" : "*");
                    l = fitCurvatureFloor;
                }
                l = 1.0 / l;
            }
            // Taken before the search and the rotation, so that parameters, basis and curvatures
            // all describe the point where the Hessian was measured.
            res.params = func.getParams();
            res.basis = fitBasis.basis;
            res.invCurvatures = MatV<double>(n, 1, lambda);

            // The Newton step in basis coordinates along the eigenvectors.
            MatV<double> y = (g * V).transpose();
            VY_ASSERT_M(y.rows == n, "fitNewton: the transformed gradient has the wrong size");
            for (uint32_t j = 0; j < n; ++j)
                y.data[j] = -lambda[j] * y.data[j];
            MatV<double> d = V * y;
            double const L = VY_LOCAL::norm(d);
            // Only the length is cut, not the direction: (3, 4) becomes (0.6, 0.8). The search may
            // still expand past it.
            if (L > fitMaxStepLength) {
                for (double & v : d.data)
                    v /= L;
                // lineSearch refuses a zero direction, so a vanishing gradient ends the loop here,
                // and this iteration is not counted.
                outStreams << " #";
            } else if (!(L > 0.0)) {
                outStreams << " !";
                res.merit = m0;
                break;
            }
            double const f = lineSearch(fitBasis, d, options.meritTol);
            if (options.keepHistory)
                fitBasis.pushHistory();
            outStreams << String8("   Merit: " + fitLogNumber(f));
            res.merit = f;
            func.postIteration();
            fitBasis.rotate(V);
            // Asked once the search, history and rotation are complete, so a cancel leaves basis
            // and fit function in step with each other.
            if (options.cancel && options.cancel())
                throw VyExceptionUserCancel();
            // With a tolerance of 0.1, a decrease of 0.005 ends the fit and one of 0.02 starts
            // another iteration.
            if (!(m0 - f >= 0.1 * options.meritTol)) {
                outStreams << outEndl << String8("Fit completed in " + fitCountText(i + 1) + " iterations") << outPop;
                res.converged = true;
                res.iterations = i + 1;
                return res;
            }
        }
        // Reached after maxIters iterations or a zero step; with maxIters = 0 the result keeps its
        // defaults.
        outStreams << outEndl << String8("Fit terminated after " + fitCountText(i) + " iterations") << outPop;
        res.iterations = i;
        return res;
    }
    catch (...) {
        outStreams << outPop;
        throw;
    }
}

}
