/*
 * Minimises a scalar merit over a parameter vector by damped Newton steps. Each pass of cNlo takes
 * merit, gradient and eigen-decomposition from the Hessian callback, cross-checks that merit
 * against the merit callback, and raises the damping until a step is acceptable. linMin may then
 * rescale the step before the convergence tests decide whether to go on. cNlo2 wraps a callback
 * that returns a plain Hessian, decomposes the matrix for it and leaves the rest to cNlo. Times
 * accumulate along the way and the timing functions turn them into shares of the run.
 */
#include "numeric/VyNlo.hpp"
#include "core/VyException.hpp"
#include "core/VyNumberText.hpp"
#include "core/VyStdExtensions.hpp"
#include "core/VyTime.hpp"
#include "math/VyBounds.hpp"
#include "math/VyListArith.hpp"
#include "math/VyMath.hpp"
#include "math/VyMatrixSolverEigen.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The number in a standard stream's default notation with the given significant digits.
String8 toStrSig(double value, int digits) { return toStrGeneral(value, digits); }

// Adds the elapsed seconds of each call to a counter.
class TimedMerit
{
public:
    // Both arguments are kept by reference, so the callback and the counter must outlive this
    // object. In cNlo the counter is the timeMerit field of the result being built.
    TimedMerit(NloMeritFn const & fn, double & counter) : m_fn(fn), m_counter(counter) {}

    double operator()(std::vector<double> const & params) const
    {
        TimeStamp const start = timeNow();
        double const merit = m_fn(params);
        m_counter += elapsedSeconds(start);
        return merit;
    }

private:
    NloMeritFn const & m_fn;
    double & m_counter;
};

std::vector<double> pointAlong(std::vector<double> const & p, double t, std::vector<double> const & dir)
{
    return p + dir * t;
}

struct LineMin
{
    // Factor to apply to the search direction: 0 when the two starting merits give no direction to
    // follow, negative when the best point lies behind the start.
    double multiplier;
    double merit;
};

// Bracketing line search along dir from p: expands from the better of t = 0 and t = 1
// until the merit rises (or the multiplier passes maxMultiplier), then bisects the
// bracket until both ends lie less than a tolerance above its middle.
LineMin linMin(TimedMerit const & merit, std::vector<double> const & p, std::vector<double> const & dir, double minStep,
               double maxMultiplier, double meritTol)
{
    outStreams << " linMin: ";
    VY_ASSERT(sumSqr(dir) > 0.0);
    VY_ASSERT(minStep > 0.0);
    uint64_t evals = 0;
    auto f = [&](double t) {
        ++evals;
        return merit(pointAlong(p, t, dir));
    };
    double const f0 = f(0.0), f1 = f(1.0);
    // Equal merits do not say which way is downhill, and not-a-number cannot be compared.
    // Multiplier 0 makes the caller's step vanish, which it then reads as a merit stall.
    if (f0 == f1 || std::isnan(f0) || std::isnan(f1)) {
        outStreams << "?";
        return {0.0, f0};
    }
    double a = 0.0, fa = f0, b = 1.0, fb = f1;
    // Orders the pair so that b is the lower end and the search runs from a through b. With f0 =
    // 10 and f1 = 12 this gives a = 1, b = 0, h = -1, so the first trial is c = -1.
    if (f0 < f1) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double h = b - a;
    double c = b + h;
    double fc = f(c);
    // Expansion keeps fa above fb. Going forwards, the trials are t = 2, 4, 8 and so on. A
    // not-a-number fc ends this loop and the next one, and b, the best point so far, is returned.
    while (fc <= fb) {
        // On a tie a stays where it is: moving it to b would make fa equal to fb and lose the
        // strictly higher end.
        if (fc < fb) {
            a = b;
            fa = fb;
        }
        b = c;
        fb = fc;
        h *= 2.0;
        // The limit is tested on the next stride, after b has moved to the point just evaluated,
        // so the returned merit belongs to the returned multiplier.
        if (std::fabs(h) > maxMultiplier) {
            outStreams << "!";
            return {b, fb};
        }
        c = c + h;
        fc = f(c);
    }
    // Now a, b, c bracket a minimum with b the lowest.
    double const m0 = f0;
    // Good enough means within 3% of the gain made so far, but no finer than meritTol. A fall from
    // 100 to 90 gives 0.3.
    double tol = std::max(0.03 * (m0 - fb), meritTol);
    while (std::max(fc - fb, fa - fb) >= tol) {
        // Bisect the a side: swap the ends when the c side is the one to refine.
        if (!(fa - fb >= tol && std::fabs(a - b) >= std::fabs(c - b))) {
            // From here on a and c have no fixed order on the line; a is just the end whose side
            // is halved next.
            std::swap(a, c);
            std::swap(fa, fc);
        }
        if (0.5 * std::fabs(a - b) < minStep)
            break;
        double const fbPass = fb;
        double const d = (a + b) * 0.5;
        double const fd = f(d);
        // A lower midpoint becomes the new middle, with the old middle as its far end. Otherwise
        // the midpoint replaces a. Either way b stays the lowest point seen and the bracket
        // shrinks.
        if (fd < fb) {
            c = b;
            fc = fb;
            b = d;
            fb = fd;
        } else {
            a = d;
            fa = fd;
        }
        // Uses the fb from before this pass, so a new low loosens the tolerance only one pass
        // later.
        tol = std::max(0.03 * (m0 - fbPass), meritTol);
    }
    if (!(b >= 0.0))
        outStreams << "@";
    outStreams << evals;
    return {b, fb};
}

// The whole number part of 100 * x / len, or 0 when there is no length to compare with.
String8 percentOfLength(double x, double len)
{
    if (len == 0.0)
        return "0";
    // Truncates towards zero and keeps the sign: -0.6 of length 1 gives -60. Values that would not
    // fit int64_t, or are not finite, fall through to the general notation.
    double const pct = std::trunc(100.0 * x / len);
    if (std::isfinite(pct) && std::fabs(pct) < 9e18)
        return toStr(static_cast<int64_t>(pct));
    return toStrSig(pct, 6);
}

// 2 |h - m| / (|m| + |h|) at or above 2^-40 means the two callbacks disagree. A merit of
// not-a-number against a valid Hessian merit also disagrees, rather than being carried on.
void checkMeritsAgree(double hessMerit, double merit)
{
    double const sum = std::fabs(merit) + std::fabs(hessMerit);
    // The test on sum avoids 0 / 0 when both merits are zero. A not-a-number hessMerit is not
    // reported here because cNlo has already returned on it.
    bool const discrepant =
        std::isnan(merit) || (!std::isnan(sum) && sum != 0.0 && 2.0 * std::fabs(hessMerit - merit) / sum >= 0x1p-40);
    if (discrepant) {
        // "discrepency" is the system's own spelling of this text: it must not change.
        throw VyException("NLO hess / merit discrepency", toStrSig(hessMerit, 17) + "!=" + toStrSig(merit, 17));
    }
}

}
}

Nlo cNlo(NloHessEigsFn const & hessFn, NloMeritFn const & meritFn, std::vector<double> const & initParams,
         uint64_t convergenceBitDepth, bool useLineMin, uint64_t maxIterations, std::vector<String8> const & paramNames)
{
    TimeStamp const runStart = timeNow();
    size_t const n = initParams.size();
    VY_ASSERT_M(n >= 2, "cNlo: fewer than two parameters");
    VY_ASSERT_M(convergenceBitDepth >= 6 && convergenceBitDepth <= 40, "cNlo: convergence bit depth outside 6 to 40");
    VY_ASSERT_M(paramNames.empty() || paramNames.size() == n, "cNlo: parameter names do not match the parameters");
    OutIndentScope const indent("NLO dim: " + toStr(n) + " convergenceBitDepth: " + toStr(convergenceBitDepth));

    double const tol = std::ldexp(1.0, -static_cast<int>(convergenceBitDepth));
    double const sqrtN = std::sqrt(static_cast<double>(n));
    // The length of a step whose components are all 2^-42, so the threshold per component does not
    // depend on n.
    double const minStep = sqrtN * 0x1p-42;

    Nlo ret;
    std::vector<double> prevStep(n, 0.0);
    std::vector<double> params = initParams;
    VY_LOCAL::TimedMerit const merit(meritFn, ret.timeMerit);
    uint64_t k = 0;
    for (;; ++k) {
        // Tested before the Hessian call: a limit of 3 runs passes 0, 1 and 2, then leaves with k
        // = 3, which the converged test at the end relies on.
        if (maxIterations != 0 && k == maxIterations) {
            outStreams << outEndl << "No convergence within iteration limit";
            break;
        }
        outStreams << outEndl << k << ": ";

        TimeStamp const hessStart = timeNow();
        // Must come before the merit call, since the callback may alter params and both merits
        // have to refer to the same point.
        HessEigs const he = hessFn(params);
        ret.timeHess += elapsedSeconds(hessStart);
        if (he.merit == 0.0 || std::isnan(he.merit)) {
            outStreams << " Divergence flagged by hessian function.";
            ret.converged = false;
            ret.iterations = k;
            ret.solution = params;
            ret.timeTotal = elapsedSeconds(runStart);
            return ret;
        }
        VY_ASSERT_M(params.size() == n, "cNlo: the Hessian function changed the parameter count");

        double const m = merit(params);
        VY_LOCAL::checkMeritsAgree(he.merit, m);

        Mat<double, 1, 2> const eigBounds = listBounds(he.eigVals);
        VY_ASSERT_M(he.eigVals.size() == n && he.eigVecs.rows == n && he.eigVecs.cols == n && he.gradient.size() == n,
                    "cNlo: Hessian decomposition sizes do not match the parameters");
        // A not-a-number here would make every step not-a-number and slip past the tests below.
        VY_ASSERT_M(std::none_of(he.eigVals.begin(), he.eigVals.end(), [](double x) { return std::isnan(x); }) &&
                        std::all_of(he.gradient.begin(), he.gradient.end(), [](double x) { return std::isfinite(x); }),
                    "cNlo: non-finite gradient or eigenvalue");
        outStreams << std::setprecision(6) << "[" << eigBounds[0] << "," << eigBounds[1] << "]";

        // The gradient in the eigenbasis.
        std::vector<double> const gradEig = he.gradient * he.eigVecs;

        // Lift every eigenvalue at or below 0.001 to max(|lambda|, 0.001) by a common damping.
        double damping = 0.0;
        size_t numLifted = 0;
        for (double lambda : he.eigVals) {
            if (lambda <= 0.001) {
                // For eigenvalues -2 and 5 the damping is 2 - (-2) = 4, giving divisors 2 and 9.
                // For 0.0005 it is 0.0005, giving 0.001. The largest need wins, so every divisor
                // is positive and the step points downhill.
                damping = std::max(damping, std::max(-lambda, 0.001) - lambda);
                ++numLifted;
            }
        }
        if (numLifted > 0)
            outStreams << " *" << numLifted;

        // The smallest decrease that counts as progress, relative to the current merit: m = 8 at
        // bit depth 20 gives about 7.6e-6.
        double const minProgress = m * tol;
        double worstOversize = std::numeric_limits<double>::lowest();
        size_t worstIdx = 0;
        uint64_t numMeritRejects = 0;
        std::vector<double> step;
        double stepLen = 0.0;
        double v = 0.0;
        for (;;) {
            std::vector<double> stepEig(n);
            // In the eigenbasis the damped system is diagonal, so a retry with more damping costs
            // a division per component and a rotation back, not another Hessian.
            for (size_t j = 0; j < n; ++j)
                stepEig[j] = -gradEig[j] / (damping + he.eigVals[j]);
            step = he.eigVecs * stepEig;
            stepLen = std::sqrt(sumSqr(step));
            size_t maxIdx = 0;
            double maxAbs = std::fabs(step[0]);
            for (size_t i = 1; i < n; ++i) {
                if (std::fabs(step[i]) > maxAbs) {
                    maxAbs = std::fabs(step[i]);
                    maxIdx = i;
                }
            }
            bool rejected = false;
            if (maxAbs > 1.0) {
                // Too large to trust the quadratic model: rejected without evaluating.
                if (maxAbs > worstOversize)
                    worstIdx = maxIdx;
                // Has to follow the comparison above, which needs the previous worst value to
                // decide whether worstIdx moves.
                worstOversize = std::max(worstOversize, maxAbs);
                rejected = true;
            } else {
                v = merit(params + step);
                // A rise below a quarter of minProgress is tolerated as noise, and a step shorter
                // than minStep is accepted whatever its merit. The latter lets the retries end
                // when no damping improves the merit.
                if (v >= m && v - m >= 0.25 * minProgress && stepLen >= minStep) {
                    ++numMeritRejects;
                    rejected = true;
                }
            }
            if (!rejected)
                break;
            // Zero damping means that no eigenvalue was lifted, so the lower bound is above 0.001
            // and gives a positive start for the doubling.
            damping = (damping != 0.0) ? damping * 2.0 : eigBounds[0];
        }
        if (worstOversize != std::numeric_limits<double>::lowest()) {
            outStreams << " #";
            if (!paramNames.empty())
                outStreams << paramNames[worstIdx];
        }
        if (numMeritRejects > 0)
            outStreams << " ^" << numMeritRejects;

        if (useLineMin) {
            // Accepted components are at most 1 in size, so stepLen is at most sqrtN and the
            // multiplier limit is at least 1.
            VY_LOCAL::LineMin const lm = linMin(merit, params, step, minStep, sqrtN / stepLen, minProgress);
            step = step * lm.multiplier;
            stepLen *= std::fabs(lm.multiplier);
            v = lm.merit;
        }

        double const prevLen = std::sqrt(sumSqr(prevStep));
        // Zero on the first pass, when prevStep is all zeros, and after a line search that
        // returned multiplier 0.
        double const cosine = (prevLen * stepLen > 0.0) ? dot(step, prevStep) / (prevLen * stepLen) : 0.0;
        outStreams << " stepLen: " << VY_LOCAL::toStrSig(stepLen, 4) << " stepCos: " << VY_LOCAL::toStrSig(cosine, 6);

        // The three largest components, largest first.
        std::vector<size_t> const bySize = sortInds(squares(step));
        outStreams << " (";
        for (size_t i = 0; i < std::min<size_t>(3, n); ++i) {
            size_t const idx = bySize[n - 1 - i];
            outStreams << idx << ":" << VY_LOCAL::percentOfLength(step[idx], stepLen) << "% ";
        }
        outStreams << ") ";
        prevStep = step;

        // The division is sound because m cannot be 0 here: a zero Hessian merit has already
        // returned, and a zero m against a nonzero one throws.
        outStreams << VY_LOCAL::toStrSig(m, 4) << " -> " << toStrPercent((m - v) / m, 2) << std::flush;

        // Tested before params moves, so a step that does not lower the merit is dropped. The two
        // tests below come after the update and keep their small improvement.
        if (v >= m) {
            outStreams << outEndl << "Merit stall convergence.";
            break;
        }
        params += step;
        if (m - v < minProgress) {
            outStreams << outEndl << "Merit delta convergence.";
            break;
        }
        if (stepLen < minStep) {
            outStreams << outEndl << "Minimum step size convergence.";
            break;
        }
    }
    ret.converged = (maxIterations == 0) || (k < maxIterations);
    ret.iterations = k;
    ret.solution = params;
    ret.timeTotal = elapsedSeconds(runStart);
    return ret;
}

Nlo2 cNlo2(NloHessFn const & hessFn, NloMeritFn const & meritFn, std::vector<double> const & initParams,
           uint64_t convergenceBitDepth, bool useLineMin, uint64_t maxIterations,
           std::vector<String8> const & paramNames)
{
    double timeQrAlg = 0.0;
    // Captures locals by reference, which holds because cNlo finishes before this function
    // returns. The decomposition runs before cNlo looks at the merit, so it also runs on a call
    // that flags divergence.
    NloHessEigsFn const decomposing = [&hessFn, &timeQrAlg](std::vector<double> & params) {
        Hess const h = hessFn(params);
        HessEigs ret;
        ret.merit = h.merit;
        ret.gradient = h.gradient;
        TimeStamp const start = timeNow();
        symmEigs(h.hessian, ret.eigVals, ret.eigVecs);
        timeQrAlg += elapsedSeconds(start);
        return ret;
    };
    Nlo const nlo = cNlo(decomposing, meritFn, initParams, convergenceBitDepth, useLineMin, maxIterations, paramNames);
    Nlo2 ret;
    ret.converged = nlo.converged;
    ret.iterations = nlo.iterations;
    ret.solution = nlo.solution;
    ret.timeTotal = nlo.timeTotal;
    ret.timeHess = nlo.timeHess;
    ret.timeQrAlg = timeQrAlg;
    ret.timeMerit = nlo.timeMerit;
    return ret;
}

String8 nloTimingText(double timeTotal, double timeHess, double timeQrAlg, double timeMerit)
{
    // A run too short for the clock to see has no shares to report.
    auto share = [timeTotal](double part) { return toStrPercent(timeTotal > 0.0 ? part / timeTotal : 0.0, 0); };
    // timeHess already contains timeQrAlg, so it is taken out of the Hessian share and not
    // subtracted again from the remainder. Times of 10, 6, 2 and 3 give 40%, 20%, 30% and 10%.
    return "NLO time: " + elapsedText(timeTotal) + "  Hess: " + share(timeHess - timeQrAlg) +
           "  QRAlg: " + share(timeQrAlg) + "  Merit: " + share(timeMerit) +
           "  Remainder: " + share(timeTotal - timeHess - timeMerit);
}

std::ostream & nloTimingReport(std::ostream & os, Nlo2 const & nlo)
{
    return os << nloTimingText(nlo.timeTotal, nlo.timeHess, nlo.timeQrAlg, nlo.timeMerit);
}

OutStreams & nloTimingReport(OutStreams & os, Nlo2 const & nlo)
{
    os << nloTimingText(nlo.timeTotal, nlo.timeHess, nlo.timeQrAlg, nlo.timeMerit);
    return os;
}

}
