/*
 * Measures the slope and curvature of a fit function's merit along the columns of a basis matrix,
 * each with its own step length. A step evaluation first settles the steps from merits on both
 * sides of the current parameters, then has the fit function fill the Hessian with those steps.
 * The line functions walk from a stored origin along a direction given in basis coordinates.
 */
#include "fit/Vy3FitBasis.hpp"
#include "core/VyOut.hpp"
#include "fit/Vy3FitText.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

namespace {
namespace VY_LOCAL {

constexpr double initialStep = 0.001;

MatV<double> identity(uint32_t n)
{
    MatV<double> ret(n, n);
    for (uint32_t i = 0; i < n; ++i)
        ret.rc(i, i) = 1.0;
    return ret;
}

}
}

// Keeps only the address of func, so func must outlive this object.
Vy3FitBasis::Vy3FitBasis(Vy3FitFunc & func) : fitFunc(&func)
{
    uint32_t const n = fitFunc->numDofs();
    basis = VY_LOCAL::identity(n);
    steps = MatV<double>(n, 1, VY_LOCAL::initialStep);
}

void Vy3FitBasis::setSteps(std::vector<double> const & values)
{
    VY_ASSERT_M(values.size() == steps.numElems(), "Vy3FitBasis::setSteps: one step per axis expected");
    for (size_t j = 0; j < values.size(); ++j) {
        double const v = values[j];
        // NaN is tested first because std::clamp would pass it through; such an axis restarts at
        // 0.001.
        steps.data[j] = std::isnan(v) ? VY_LOCAL::initialStep : std::clamp(v, fitStepMin, fitStepMax);
    }
}

// Column c is multiplied by step c, so each column becomes the parameter displacement for one step
// along that axis.
MatV<double> Vy3FitBasis::scaledBasis() const
{
    VY_ASSERT_M(steps.numElems() == basis.cols, "Vy3FitBasis::scaledBasis: one step per axis expected");
    MatV<double> ret = basis;
    for (uint32_t r = 0; r < ret.rows; ++r)
        for (uint32_t c = 0; c < ret.cols; ++c)
            ret.rc(r, c) *= steps.data[c];
    return ret;
}

double Vy3FitBasis::evalAxial(double meritTol, MatV<double> & H, MatV<double> & g)
{
    double const m0 = fitFunc->merit();
    if (!std::isfinite(m0))
        throw VyException("The fit merit is not a finite number at the current parameters", fitNumberText(m0));
    uint32_t const n = fitFunc->numDofs();
    VY_ASSERT_M(steps.numElems() == n, "Vy3FitBasis::evalAxial: one step per axis expected");
    std::vector<StepBracket> brackets(n);
    std::vector<bool> flags(n, true);
    std::vector<Mat<double, 2, 1>> pairs(n);
    uint32_t evaluated = 0;
    uint32_t passes = 0;
    constexpr uint32_t maxPasses = 15;
    for (;;) {
        ++passes;
        // Only flagged axes need new merits; the pairs of settled axes must survive from earlier
        // passes, as the derivatives below read them all.
        fitFunc->hessGrad(flags, scaledBasis(), pairs);
        VY_ASSERT_M(pairs.size() == n, "Vy3FitBasis::evalAxial: one merit pair per axis expected");
        bool any = false;
        for (uint32_t j = 0; j < n; ++j) {
            if (flags[j]) {
                ++evaluated;
                if (!std::isfinite(pairs[j][0]) || !std::isfinite(pairs[j][1]))
                    throw VyException("The fit merit is not a finite number along an axis",
                                      "axis " + toStr(j) + ", step " + fitNumberText(steps.data[j]) + ", merits " +
                                          fitNumberText(pairs[j][0]) + " " + fitNumberText(pairs[j][1]));
            }
            flags[j] = adaptStep(brackets[j], m0, pairs[j], meritTol, steps.data[j]);
            any = any || flags[j];
        }
        if (passes == maxPasses) {
            outStreams << " Exceeded Axial Iterations Limit !";
            break;
        }
        if (!any)
            break;
    }
    // Logs the passes and the mean evaluations per axis: four axes, two of them repeated once,
    // give 2 passes and 6 / 4 = 1.5.
    outStreams << String8(" " + fitCountText(passes) + " (" +
                          fitNumberText(n > 0 ? double(float(evaluated) / float(n)) : 0.0, 3) + ")");
    if (g.rows != 1 || g.cols != n)
        g = MatV<double>(1, n);
    if (H.rows != n || H.cols != n)
        H = MatV<double>(n, n);
    // Central differences, in units of the unscaled axis. For merit x * x at x = 1 with s = 0.5,
    // the merits 0.25, 1 and 2.25 give slope 2 and curvature 2. Off-diagonal entries of H are not
    // written here.
    for (uint32_t j = 0; j < n; ++j) {
        double const s = steps.data[j];
        double const mm = pairs[j][0], mp = pairs[j][1];
        g.data[j] = (mp - mm) * (0.5 / s);
        H.rc(j, j) = (mm + mp - 2.0 * m0) / (s * s);
    }
    return m0;
}

double Vy3FitBasis::evalHessGrad(double meritTol, MatV<double> & H, MatV<double> & g)
{
    outStreams << outEndl << "EvalHessGrad: ";
    double const m = evalAxial(meritTol, H, g);
    // Must follow evalAxial, which adapts the steps used here and gives H its n x n shape.
    fitFunc->hessian(scaledBasis(), steps, H);
    for (uint32_t i = 0; i < H.numElems(); ++i)
        if (!std::isfinite(H.data[i]))
            throw VyException("The fit function's Hessian is not finite", "entry (" + toStr(i / H.cols) + ", " +
                                                                              toStr(i % H.cols) + ") " +
                                                                              fitNumberText(H.data[i]));
    return m;
}

// Fixes the origin at the current parameters, so call it before lineMerit.
void Vy3FitBasis::setDirection(MatV<double> const & d)
{
    direction = basis * d;
    origin = fitFunc->getParams();
    VY_ASSERT_M(origin.numElems() == direction.numElems(), "Vy3FitBasis::setDirection: dimensions differ");
}

// Leaves the fit function at the tried point; t still counts from the origin, not from the
// previous try.
double Vy3FitBasis::lineMerit(double t)
{
    MatV<double> p(origin.rows, origin.cols);
    for (size_t i = 0; i < p.data.size(); ++i)
        p.data[i] = origin.data[i] + t * direction.data[i];
    fitFunc->setParams(p);
    return fitFunc->merit();
}

// Multiplying on the right makes the new axes combinations of the old ones; steps stay with their
// column index, and a direction already set is unchanged.
void Vy3FitBasis::rotate(MatV<double> const & M) { basis = basis * M; }

void Vy3FitBasis::pushHistory() { history.push_back(fitFunc->getParams()); }

}
