/*
 * Runs the Newton minimizer on small two-parameter problems whose steps can be worked out by hand.
 * A test pairs a merit callback with a Hessian callback that also returns the merit at the same
 * point. It passes both to cNlo, which takes eigenvalues and eigenvectors, or to cNlo2, which
 * takes the plain matrix. A LogCapture made before the run collects the progress text, so a test
 * can check the path taken as well as the solution, iteration count and convergence flag. Failed
 * runs must also leave the log's indentation at zero.
 */
#include "numeric/VyNlo.hpp"
#include "VyLogCapture.hpp"
#include "VyTestSupport.hpp"
#include "core/VyException.hpp"
#include "test/VyThrowExpect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

using Params = std::vector<double>;

// As eigenvectors, the identity lets each eigenvalue act on one coordinate alone, so a step is
// simply -g[i] / (damping + lambda[i]).
MatV<double> identity2() { return MatV<double>(2, 2, {1, 0, 0, 1}); }

// A Hessian callback with fixed derivatives whose merit agrees with the merit callback.
NloHessEigsFn fixedEigs(NloMeritFn const & merit, Params gradient, Params eigVals)
{
    // Captured by value, because the returned callback outlives the parameters. Gradient and
    // eigenvalues are the same at every point; only the merit follows p.
    return [=](Params & p) { return HessEigs{merit(p), gradient, eigVals, identity2()}; };
}

// Searching backwards from position 0 can match only at index 0, so the rest of the string is not
// scanned.
bool startsWith(std::string const & s, std::string const & prefix) { return s.rfind(prefix, 0) == 0; }

}
}

TEST(VyNlo, QuadraticConvergesAfterOneNewtonStep)
{
    // The offset 1.0 keeps the merit away from zero, which a Hessian callback returns to flag
    // divergence.
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) { return 1.0 + p[0] * p[0] + p[1] * p[1]; };
    NloHessFn const hess = [&](VY_LOCAL::Params & p) {
        // At (0.5, -0.3) the gradient is (1, -0.6), so the step is (-0.5, 0.3) and lands exactly
        // on the minimum. Its length is sqrt(0.34) = 0.5831, and the merit falls from 1.34 by
        // 0.34, which is the logged 25.37%.
        return Hess{merit(p), {2 * p[0], 2 * p[1]}, MatV<double>(2, 2, {2, 0, 0, 2})};
    };
    LogCapture log;
    Nlo2 const r = cNlo2(hess, merit, {0.5, -0.3}, 20, false, 0, {});
    EXPECT_TRUE(r.converged);
    // The log shows two steps, but the second is zero and ends the run without being counted.
    EXPECT_EQ(r.iterations, 1u);
    EXPECT_EQ(r.solution, (VY_LOCAL::Params{0, 0}));
    std::vector<std::string> const lines = log.lines();
    ASSERT_EQ(lines.size(), 5u) << log.oss.str();
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "NLO dim: 2 convergenceBitDepth: 20");
    // The shares are step components over step length, cut rather than rounded: -0.5 / 0.5831 =
    // -0.857 prints as -85%.
    EXPECT_EQ(lines[2], "|   0: [2,2] stepLen: 0.5831 stepCos: 0 (0:-85% 1:51% ) 1.34 -> 25.37%");
    // The second step is zero: its components tie, so their order is not fixed.
    EXPECT_TRUE(VY_LOCAL::startsWith(lines[3], "|   1: [2,2] stepLen: 0 stepCos: 0 (")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with("% ) 1 -> 0.00%")) << lines[3];
    EXPECT_EQ(lines[4], "|   Merit stall convergence.");
    EXPECT_TRUE(r.timeQrAlg <= r.timeHess && r.timeHess <= r.timeTotal);
    // 6 is a stream's default precision; the run prints with other settings and must put this one
    // back.
    EXPECT_EQ(log.oss.precision(), 6);
}

TEST(VyNlo, NonQuadraticConvergesToMinimum)
{
    // Convex, minimum 1 at (0.3, -0.2).
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) {
        double const a = p[0] - 0.3, b = p[1] + 0.2;
        // The quartic term makes the curvature depend on a, so a single Newton step cannot land on
        // the minimum.
        return 1.0 + a * a + b * b + 0.25 * a * a * a * a + 0.5 * a * b;
    };
    NloHessFn const hess = [&](VY_LOCAL::Params & p) {
        double const a = p[0] - 0.3, b = p[1] + 0.2;
        return Hess{
            merit(p), {2 * a + a * a * a + 0.5 * b, 2 * b + 0.5 * a}, MatV<double>(2, 2, {2 + 3 * a * a, 0.5, 0.5, 2})};
    };
    LogCapture log;
    Nlo2 const r = cNlo2(hess, merit, {0.0, 0.0}, 30, false, 0, {});
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(r.solution[0], 0.3, 1e-6);
    EXPECT_NEAR(r.solution[1], -0.2, 1e-6);
    EXPECT_TRUE(log.oss.str().ends_with("convergence.")) << log.oss.str();
    std::string const timing = nloTimingText(r.timeTotal, r.timeHess, r.timeQrAlg, r.timeMerit).m_str;
    EXPECT_TRUE(VY_LOCAL::startsWith(timing, "NLO time: ")) << timing;
    // Measured times differ from run to run, so only the labels are checked.
    for (char const * part : {"  Hess: ", "  QRAlg: ", "  Merit: ", "  Remainder: "})
        EXPECT_NE(timing.find(part), std::string::npos) << timing;
    EXPECT_TRUE(timing.ends_with("%")) << timing;
}

TEST(VyNlo, IterationLimitEndsWithoutConvergence)
{
    // A quartic: one Newton step does not reach the minimum.
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) {
        return 1.0 + std::pow(p[0] - 0.5, 4) + std::pow(p[1], 4);
    };
    NloHessFn const hess = [&](VY_LOCAL::Params & p) {
        double const a = p[0] - 0.5, b = p[1];
        // At (0, 0.1) the gradient is (-0.5, 0.004) and the diagonal (3, 1.12). The step is about
        // (0.167, -0.004), which covers only a third of the way to 0.5 in the first coordinate.
        return Hess{merit(p), {4 * a * a * a, 4 * b * b * b}, MatV<double>(2, 2, {12 * a * a, 0, 0, 12 * b * b + 1})};
    };
    LogCapture log;
    Nlo2 const r = cNlo2(hess, merit, {0.0, 0.1}, 20, false, 1, {});
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.iterations, 1u);
    EXPECT_TRUE(log.oss.str().ends_with("\n|   No convergence within iteration limit")) << log.oss.str();
}

TEST(VyNlo, NegativeEigenvalueIsLiftedByDamping)
{
    // Undamped, the eigenvalue -2 would give the step (0.5, -1/3), which raises this merit. The
    // damped step lowers it from 10 to about 9.36 and is accepted.
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) { return 10.0 + p[0] + p[1]; };
    LogCapture log;
    Nlo const r = cNlo(VY_LOCAL::fixedEigs(merit, {1, 1}, {-2, 3}), merit, {0, 0}, 20, false, 1, {});
    // Damping 4 = max(2, 0.001) + 2, so the step is -g / (4 + lambda).
    EXPECT_EQ(r.solution, (VY_LOCAL::Params{-1.0 / 2, -1.0 / 7}));
    EXPECT_TRUE(VY_LOCAL::startsWith(log.lines().at(2), "|   0: [-2,3] *1 stepLen: ")) << log.oss.str();
}

TEST(VyNlo, MeritRejectionsStartDampingAtSmallestEigenvalueThenDouble)
{
    std::vector<VY_LOCAL::Params> evaluated;
    NloMeritFn const merit = [&](VY_LOCAL::Params const & p) {
        evaluated.push_back(p);
        return 10.0 + 4.0 * (p[0] * p[0] + p[1] * p[1]);
    };
    // The same function without the recording. The Hessian callback evaluates the merit too, and
    // its calls must not mix with the trial points listed in evaluated.
    NloMeritFn const quietMerit = [](VY_LOCAL::Params const & p) { return 10.0 + 4.0 * (p[0] * p[0] + p[1] * p[1]); };
    LogCapture log;
    // The stated gradient points away from the start, although the merit has its minimum there.
    // Every trial is therefore worse: the undamped one, (0.4, 0.2), gives 10.8 against 10.
    Nlo const r = cNlo(VY_LOCAL::fixedEigs(quietMerit, {-0.4, -0.4}, {1, 2}), merit, {0, 0}, 20, false, 0, {});
    ASSERT_GE(evaluated.size(), 5u);
    EXPECT_EQ(evaluated[0], (VY_LOCAL::Params{0, 0}));             // the consistency check
    EXPECT_EQ(evaluated[1], (VY_LOCAL::Params{0.4, 0.2}));         // no damping
    EXPECT_EQ(evaluated[2], (VY_LOCAL::Params{0.2, 0.4 / 3}));     // damping 1, the smallest eigenvalue
    EXPECT_EQ(evaluated[3], (VY_LOCAL::Params{0.4 / 3, 0.1}));     // damping 2
    EXPECT_EQ(evaluated[4], (VY_LOCAL::Params{0.4 / 5, 0.4 / 6})); // damping 4
    // Every trial raises the merit until the step falls below the minimum step size.
    EXPECT_TRUE(r.converged);
    // Rejected trials leave the current point untouched, so the start comes back exactly.
    EXPECT_EQ(r.solution, (VY_LOCAL::Params{0, 0}));
    std::string const line = log.lines().at(2);
    EXPECT_TRUE(VY_LOCAL::startsWith(line, "|   0: [1,2] ^")) << line;
    EXPECT_NE(line.find(" stepLen: "), std::string::npos) << line;
    EXPECT_TRUE(log.oss.str().ends_with("Merit stall convergence.")) << log.oss.str();
}

TEST(VyNlo, OversizeStepIsRejectedWithoutEvaluation)
{
    size_t numEvals = 0;
    NloMeritFn const merit = [&](VY_LOCAL::Params const & p) {
        ++numEvals;
        return 10.0 - p[0];
    };
    NloMeritFn const quietMerit = [](VY_LOCAL::Params const & p) { return 10.0 - p[0]; };
    struct Case
    {
        std::vector<String8> names;
        char const * marker;
    };
    for (Case const & c : {Case{{"alpha", "beta"}, " #alpha stepLen: 1 "}, Case{{}, " # stepLen: 1 "}}) {
        // Both cases count through the same captured variable, so it starts again from zero.
        numEvals = 0;
        LogCapture log;
        // Steps 5, 2.5, 5/3 are oversize; damping 4 gives exactly 1.
        Nlo const r = cNlo(VY_LOCAL::fixedEigs(quietMerit, {-5, 0}, {1, 1}), merit, {0, 0}, 20, false, 1, c.names);
        // Evaluating the three oversize steps as well would make this 5.
        EXPECT_EQ(numEvals, 2u); // the consistency check and the accepted trial
        EXPECT_EQ(r.solution, (VY_LOCAL::Params{1, 0}));
        // The marker names the coordinate that is too long, here the first; without names only the
        // sign is printed.
        EXPECT_NE(log.oss.str().find(c.marker), std::string::npos) << log.oss.str();
    }
}

TEST(VyNlo, HessianMeritZeroFlagsDivergence)
{
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) { return p[0] + p[1]; };
    NloHessEigsFn const hess = [](VY_LOCAL::Params & p) {
        p[1] = 0.5; // a change made by the callback becomes the current point
        // The merit callback would give 0.75 at this point, so the zero has to be recognised
        // before the two merits are compared, or the run would throw.
        return HessEigs{0.0, {1, 1}, {1, 1}, VY_LOCAL::identity2()};
    };
    LogCapture log;
    Nlo const r = cNlo(hess, merit, {0.25, 0.0}, 20, false, 0, {});
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.solution, (VY_LOCAL::Params{0.25, 0.5}));
    EXPECT_TRUE(log.oss.str().ends_with("\n|   0:  Divergence flagged by hessian function.")) << log.oss.str();
}

TEST(VyNlo, MeritDiscrepancyThrowsWithBothValues)
{
    NloMeritFn const hessMerit = [](VY_LOCAL::Params const &) { return 2.0; };
    NloMeritFn const merit = [](VY_LOCAL::Params const &) { return 2.0 * (1 + 1e-6); };
    LogCapture log;
    char expected[64];
    // 17 significant digits keep two doubles that differ by one part in a million apart in the
    // text.
    std::snprintf(expected, sizeof expected, "%.17g!=%.17g", 2.0, 2.0 * (1 + 1e-6));
    try {
        cNlo(VY_LOCAL::fixedEigs(hessMerit, {1, 1}, {1, 1}), merit, {0, 0}, 20, false, 0, {});
        // Without this line a run that does not throw would pass the test.
        ADD_FAILURE() << "no exception";
    }
    catch (VyException const & e) {
        ASSERT_EQ(e.contexts.size(), 1u);
        EXPECT_EQ(e.contexts[0].msg, String8("NLO hess / merit discrepency"));
        EXPECT_EQ(e.contexts[0].data, String8(expected));
    }
    // The indentation is undone when the exception leaves the run.
    EXPECT_EQ(outStreams.entries().at(0).indent, 0u);
}

TEST(VyNlo, NanMeritIsADiscrepancy)
{
    NloMeritFn const hessMerit = [](VY_LOCAL::Params const &) { return 2.0; };
    // Comparisons with not-a-number are false, so a check that asks only whether the difference is
    // too large would let this value through.
    NloMeritFn const merit = [](VY_LOCAL::Params const &) { return std::nan(""); };
    LogCapture log;
    // "discrepency" is the system's own text and must not change.
    EXPECT_THROW_MSG(cNlo(VY_LOCAL::fixedEigs(hessMerit, {1, 1}, {1, 1}), merit, {0, 0}, 20, false, 0, {}), VyException,
                     "NLO hess / merit discrepency : 2!=nan");
}

TEST(VyNlo, LineMinEqualEndsGiveZeroStep)
{
    // f(0) = f(1) along the step: "?" and merit stall.
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) { return 2.0 + (p[0] - 0.5) * (p[0] - 0.5) + p[1] * p[1]; };
    LogCapture log;
    // The Newton step is (1, 0), and the merit is 2.25 at both of its ends.
    Nlo const r = cNlo(VY_LOCAL::fixedEigs(merit, {-1, 0}, {1, 1}), merit, {0, 0}, 20, true, 0, {});
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.solution, (VY_LOCAL::Params{0, 0}));
    std::vector<std::string> const lines = log.lines();
    ASSERT_EQ(lines.size(), 4u) << log.oss.str();
    EXPECT_TRUE(VY_LOCAL::startsWith(lines[2], "|   0: [1,1] linMin: ? stepLen: 0 stepCos: 0 (")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(") 2.25 -> 0.00%")) << lines[2];
    EXPECT_EQ(lines[3], "|   Merit stall convergence.");
}

TEST(VyNlo, LineMinBracketsAndBisects)
{
    // The Hessian callback overstates the curvature twice, so the Newton step goes half
    // way; the line search finds the multiplier 2 after 9 evaluations.
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) {
        return 1.0 + (p[0] - 0.8) * (p[0] - 0.8) + (p[1] - 0.8) * (p[1] - 0.8);
    };
    LogCapture log;
    // The plain step is 1.6 / 4 = 0.4 per coordinate; multiplier 2 takes it to 0.8, a length of
    // 1.131. The merit drops from 2.28 to 1, or 56.14%. The single allowed iteration is then used
    // up, so the run is not converged although it stands on the minimum.
    Nlo const r = cNlo(VY_LOCAL::fixedEigs(merit, {-1.6, -1.6}, {4, 4}), merit, {0, 0}, 20, true, 1, {});
    EXPECT_FALSE(r.converged);
    EXPECT_NEAR(r.solution[0], 0.8, 1e-15);
    EXPECT_NEAR(r.solution[1], 0.8, 1e-15);
    EXPECT_TRUE(VY_LOCAL::startsWith(log.lines().at(2), "|   0: [4,4] linMin: 9 stepLen: 1.131 stepCos: 0 ("))
        << log.oss.str();
    EXPECT_TRUE(log.lines().at(2).ends_with(") 2.28 -> 56.14%")) << log.oss.str();
}

TEST(VyNlo, LineMinStopsExpandingAtMultiplierLimit)
{
    // This merit falls without end along the step, so only the limit can stop the expansion. Each
    // step component is 1 / 100, and multiplier 128 gives 1.28, a length of 1.81.
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) { return 10.0 - p[0] - p[1]; };
    LogCapture log;
    Nlo const r = cNlo(VY_LOCAL::fixedEigs(merit, {-1, -1}, {100, 100}), merit, {0, 0}, 20, true, 1, {});
    // Multipliers 1, 2, 4, ..., 128: the doubled bracket width 128 passes sqrt(2) / |step| = 100.
    EXPECT_NEAR(r.solution[0], 1.28, 1e-14);
    EXPECT_NE(log.oss.str().find(" linMin: ! stepLen: 1.81 "), std::string::npos) << log.oss.str();
}

TEST(VyNlo, BadArgumentsFailInternalChecks)
{
    NloMeritFn const merit = [](VY_LOCAL::Params const & p) { return 1.0 + p[0]; };
    NloHessEigsFn const hess = VY_LOCAL::fixedEigs(merit, {1, 1}, {1, 1});
    LogCapture log;
    struct Case
    {
        VY_LOCAL::Params init;
        uint64_t depth;
        char const * file;
    };
    // An empty start must be refused before either callback runs, since both read p[0]. Depths 5
    // and 41 lie outside the accepted range.
    Case const cases[] = {
        {{}, 20, "VyNlo.cpp:"},
        {{0.5}, 20, "VyNlo.cpp:"},
        {{0, 0}, 5, "VyNlo.cpp:"},
        {{0, 0}, 41, "VyNlo.cpp:"},
    };
    for (Case const & c : cases)
        EXPECT_TRUE(VY_LOCAL::startsWith(
            internalCheckLocation([&] { cNlo(hess, merit, c.init, c.depth, false, 0, {}); }), c.file));
    // Two gradient entries but no eigenvalues: the failure comes from a bounds check, not from the
    // checks on the arguments.
    NloHessEigsFn const noEigs = [&](VY_LOCAL::Params & p) { return HessEigs{merit(p), {1, 1}, {}, MatV<double>()}; };
    EXPECT_TRUE(VY_LOCAL::startsWith(internalCheckLocation([&] {
                                         cNlo(noEigs, merit, {0, 0}, 20, false, 0, {});
                                     }),
                                     "VyBounds.hpp:"));
    NloHessFn const nanHess = [&](VY_LOCAL::Params & p) {
        // Merit and gradient are valid here, so the bad matrix entry gets as far as the eigenvalue
        // solver.
        return Hess{merit(p), {1, 1}, MatV<double>(2, 2, {1, 0, 0, std::nan("")})};
    };
    EXPECT_TRUE(VY_LOCAL::startsWith(internalCheckLocation([&] {
                                         cNlo2(nanHess, merit, {0, 0}, 20, false, 0, {});
                                     }),
                                     "VyMatrixSolverEigen.cpp:"));
    EXPECT_EQ(outStreams.entries().at(0).indent, 0u);
}

TEST(VyNlo, TimingReportShares)
{
    // The Hessian time includes the QR time, so its own share is (1 - 0.5) / 2 = 25%. The
    // remainder is 2 - 1 - 0.5 = 0.5 seconds, again 25%.
    EXPECT_EQ(nloTimingText(2.0, 1.0, 0.5, 0.5),
              String8("NLO time: 2 seconds  Hess: 25%  QRAlg: 25%  Merit: 25%  Remainder: 25%"));
    Nlo2 nlo;
    nlo.timeTotal = 4.0;
    nlo.timeHess = 2.0;
    nlo.timeQrAlg = 1.0;
    nlo.timeMerit = 1.0;
    std::ostringstream oss;
    nloTimingReport(oss, nlo);
    EXPECT_EQ(oss.str(), "NLO time: 4 seconds  Hess: 25%  QRAlg: 25%  Merit: 25%  Remainder: 25%");
}
