// The axis step rule and the axial evaluation of the fit basis.
#include "fit/Vy3FitBasis.hpp"
#include "Vy3FitTestUtil.hpp"
#include "fit/Vy3FitStep.hpp"

#include <gtest/gtest.h>

namespace Vy {
namespace {
namespace VY_LOCAL {

// merit = sum of k_j x_j^2 (exact Hessian).
TestFitFunc quadratic(std::vector<double> const & k, std::vector<double> const & start)
{
    TestFitFunc f;
    f.p = start;
    f.meritFn = [k](std::vector<double> const & q) {
        double s = 0.0;
        for (size_t j = 0; j < q.size(); ++j)
            s += k[j] * q[j] * q[j];
        return s;
    };
    f.hessianFn = [k](std::vector<double> const & q) {
        MatV<double> H(uint32_t(q.size()), uint32_t(q.size()));
        for (size_t j = 0; j < q.size(); ++j)
            H.rc(j, j) = 2.0 * k[j];
        return H;
    };
    return f;
}

// Splitting c evenly over the minus and plus merits gives zero slope, and with m0 = 0 the second
// difference m- + m+ - 2 m0 is exactly c.
Mat<double, 2, 1> pairFor(double c) { return Mat<double, 2, 1>(0.5 * c, 0.5 * c); } // m0 = 0

TEST(Vy3FitStep, Limits)
{
    EXPECT_EQ(fitEps100, 100 * std::numeric_limits<double>::epsilon());
    EXPECT_EQ(fitEps200, 200 * std::numeric_limits<double>::epsilon());
    // The same number as fitEps100, so a step can shrink to about 2.2e-14 and no further.
    EXPECT_EQ(fitStepMin, 2.220446049250313e-14);
    EXPECT_EQ(fitStepMax, 1.0);
    StepBracket b;
    double s = 0.001;
    // Three preconditions are broken in turn: a tolerance of 0 with a valid step, then a step of
    // 1.5 above fitStepMax, then a step of 1e-15 below fitStepMin.
    expectInternalCheckIn([&] { adaptStep(b, 0.0, pairFor(1.0), 0.0, s); }, "Vy3FitStep.cpp");
    s = 1.5;
    expectInternalCheckIn([&] { adaptStep(b, 0.0, pairFor(1.0), 0.1, s); }, "Vy3FitStep.cpp");
    s = 1e-15;
    expectInternalCheckIn([&] { adaptStep(b, 0.0, pairFor(1.0), 0.1, s); }, "Vy3FitStep.cpp");
}

TEST(Vy3FitStep, AdaptationRule)
{
    LogCapture log;
    // In the band (0.1, 1) x tol: unchanged, no mark.
    StepBracket b;
    double s = 0.001;
    // 0.05 lies between 0.01 and 0.1, so the return value false tells the caller that the axis has
    // settled.
    EXPECT_FALSE(adaptStep(b, 0.0, pairFor(0.05), 0.1, s));
    EXPECT_EQ(s, 0.001);
    // Curvature 2 at step 0.001, tol 0.1: c = 2e-6, proposal ~0.126, not limited.
    EXPECT_TRUE(adaptStep(b, 0.0, pairFor(2.0 * 0.001 * 0.001), 0.1, s));
    // The rule aims at tol x sqrt(tol) = 0.0316, the geometric middle of the band 0.01 to 0.1. The
    // second difference grows with the square of the step, so the step is scaled by sqrt(0.0316 /
    // 2e-6) = 125.7.
    EXPECT_NEAR(s, 0.001 * std::sqrt(0.1 * std::sqrt(0.1) / 2e-6), 1e-15);
    EXPECT_NEAR(s, 0.1257, 1e-4);
    // The step that was just left goes into the bracket as a lower bound; no step has proved too
    // large yet, so the upper bound stays unset.
    EXPECT_EQ(b.tooSmall.val(), 0.001);
    EXPECT_FALSE(b.tooLarge.valid());
    // Flat: 100 times larger, then held at 1 with ">".
    StepBracket flat;
    double f = 0.001;
    // A zero second difference gives no finite scale factor, so a fixed factor of 100 takes its
    // place: 0.001 becomes 0.1, and the next call would give 10 but stops at 1.
    EXPECT_TRUE(adaptStep(flat, 0.0, pairFor(0.0), 0.1, f));
    EXPECT_DOUBLE_EQ(f, 0.1);
    EXPECT_TRUE(adaptStep(flat, 0.0, pairFor(0.0), 0.1, f));
    EXPECT_EQ(f, 1.0);
    // At the limit the step can't change any more, so the result is false and a caller looping on
    // it stops even though the band was never reached.
    EXPECT_FALSE(adaptStep(flat, 0.0, pairFor(0.0), 0.1, f));
    EXPECT_EQ(f, 1.0);
    // Huge curvature at the smallest step: held with "<".
    StepBracket steep;
    double t = fitStepMin;
    EXPECT_FALSE(adaptStep(steep, 0.0, pairFor(1e10), 0.1, t));
    EXPECT_EQ(t, fitStepMin);
    EXPECT_EQ(log.str(), "><");
}

TEST(Vy3FitStep, BracketLimitsAlternatingSteps)
{
    LogCapture log;
    // The second difference jumps across the band at step 0.01.
    auto const c = [](double s) { return s > 0.01 ? 10.0 : 0.001; };
    StepBracket b;
    double s = 0.001;
    int changes = 0;
    // These starting values are 1 apart, so the width check after the loop fails if the two bounds
    // were never both known.
    double lo = 0.0, hi = 1.0;
    while (adaptStep(b, 0.0, pairFor(c(s)), 0.1, s)) {
        ++changes;
        // Ends the test instead of hanging if the bracket stops shrinking.
        ASSERT_LT(changes, 500);
        if (b.tooLarge.valid() && b.tooSmall.valid()) {
            // Each new step lies between the known bounds.
            lo = b.tooSmall.val(), hi = b.tooLarge.val();
            EXPECT_GT(s, lo);
            EXPECT_LT(s, hi);
        }
    }
    EXPECT_LT(hi - lo, 1e-12);
    EXPECT_NEAR(s, 0.01, 1e-12);
    std::string const marks = log.str();
    EXPECT_NE(marks.find('+'), std::string::npos);
    EXPECT_NE(marks.find('-'), std::string::npos);
    // The closing mark shows that the loop ended because the bracket was used up, not because the
    // band was reached.
    EXPECT_EQ(marks.back(), '~');
}

TEST(Vy3FitBasis, InitialState)
{
    TestFitFunc f = quadratic({1, 1, 1}, {0, 0, 0});
    Vy3FitBasis basis(f);
    EXPECT_EQ(basis.dims(), 3u);
    EXPECT_EQ(basis.steps, MatV<double>(3, 1, 0.001));
    EXPECT_EQ(basis.basis.rc(1, 1), 1.0);
    EXPECT_EQ(basis.basis.rc(0, 1), 0.0);
    EXPECT_TRUE(basis.origin.empty() && basis.direction.empty() && basis.history.empty());
    // One step is made different so that scaledBasis() must scale each axis by its own step; with
    // the identity basis the steps appear on the diagonal.
    basis.steps.data[1] = 0.5;
    MatV<double> const sb = basis.scaledBasis();
    EXPECT_EQ(sb.rc(1, 1), 0.5);
    EXPECT_EQ(sb.rc(2, 2), 0.001);

    // Steps from outside are kept within the limits.
    basis.setSteps({0.0, 7.0, std::nan("")});
    // 0 is raised to fitStepMin, 7 is cut to 1, and the NaN, which no comparison could clamp,
    // becomes the initial 0.001.
    EXPECT_EQ(basis.steps.data, (std::vector<double>{fitStepMin, 1.0, 0.001}));
    // One step for three axes is rejected, as the list must have one entry per axis.
    expectInternalCheckIn([&] { basis.setSteps({0.1}); }, "Vy3FitBasis.cpp");
}

TEST(Vy3FitBasis, AxialEvaluationCountsPassesAndEvaluations)
{
    // Axes 1 and 3 in the band at 0.001; axes 0 and 2 need one more pass.
    TestFitFunc f = quadratic({2, 20000, 2, 20000}, {0.1, 0.2, 0.3, 0.4});
    Vy3FitBasis basis(f);
    LogCapture log;
    MatV<double> H, g;
    double const m = basis.evalAxial(0.1, H, g);
    // Two passes were needed. The first evaluates four axes and the second only axes 0 and 2, so
    // the mean is 6 / 4 = 1.5 evaluations per axis.
    EXPECT_EQ(log.str(), " 2 (1.5)");
    EXPECT_EQ(m, f.merit());
    EXPECT_EQ(basis.steps.data[1], 0.001);
    // For k = 2 the second difference at 0.001 is 4e-6, below the band, so the step becomes 0.001
    // x sqrt(0.0316 / 4e-6) = 0.0889. For k = 20000 it is 0.04, already inside.
    EXPECT_NEAR(basis.steps.data[0], 0.0889, 1e-4); // curvature 4
    // Central differences of a quadratic are exact up to rounding.
    std::vector<double> const k{2, 20000, 2, 20000};
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_NEAR(g.data[j], 2.0 * k[j] * f.p[j], 1e-6 * k[j]);
        EXPECT_NEAR(H.rc(j, j), 2.0 * k[j], 1e-4 * k[j]);
    }
    // evalHessGrad logs its line and takes the full Hessian from the fit function.
    LogCapture log2;
    // Filled with 5 so that the zero expected off the diagonal proves the entry was overwritten.
    H = MatV<double>(4, 4, 5.0);
    basis.evalHessGrad(0.1, H, g);
    // The steps found by evalAxial above are kept in the basis, so one pass over the axes is
    // enough here.
    EXPECT_EQ(log2.str(), "\nEvalHessGrad:  1 (1)");
    EXPECT_EQ(H.rc(0, 1), 0.0);
    EXPECT_NEAR(H.rc(1, 1), 40000.0, 1e-6);
}

TEST(Vy3FitBasis, FlatAxisGrowsToTheLargestStep)
{
    TestFitFunc f = quadratic({0, 2}, {0.5, 0.5});
    Vy3FitBasis basis(f);
    LogCapture log;
    MatV<double> H, g;
    basis.evalAxial(0.1, H, g);
    EXPECT_EQ(basis.steps.data[0], 1.0);
    // Axis 0 is tried at 0.001, 0.1 and 1, axis 1 at two steps, which makes 5 evaluations over 2
    // axes. The single ">" belongs to the flat axis.
    EXPECT_EQ(log.str(), "> 3 (2.5)");
    EXPECT_EQ(H.rc(0, 0), 0.0);
}

TEST(Vy3FitBasis, PassLimit)
{
    // A second difference that jumps across the band never settles in 15 passes.
    TestFitFunc f;
    f.p = {0.0};
    f.meritFn = [](std::vector<double> const & q) { return std::abs(q[0]) > 0.01 ? 5.0 : 0.0005; };
    Vy3FitBasis basis(f);
    LogCapture log;
    MatV<double> H, g;
    // Reaching the limit is only logged; the call still returns normally.
    basis.evalAxial(0.1, H, g);
    std::string const text = log.str();
    EXPECT_NE(text.find(" Exceeded Axial Iterations Limit ! 15 (15)"), std::string::npos) << text;
}

TEST(Vy3FitBasis, MeritsThatAreNotNumbersAreClearErrors)
{
    TestFitFunc f = quadratic({1, 1}, {0.0, 0.0});
    // NaN appears only for q[1] > 0, so the start point is finite and the first bad value is the
    // plus side of axis 1.
    f.meritFn = [](std::vector<double> const & q) { return q[1] > 0.0 ? std::nan("") : q[0] * q[0]; };
    Vy3FitBasis basis(f);
    MatV<double> H, g;
    LogCapture log;
    VyException const e = expectVyException([&] { basis.evalAxial(0.1, H, g); });
    EXPECT_EQ(e.contexts.at(0).msg.m_str, "The fit merit is not a finite number along an axis");
    EXPECT_EQ(e.contexts[0].data.m_str.rfind("axis 1,", 0), 0u) << e.contexts[0].data.m_str;

    // Now the centre point itself gives NaN, which must be told apart from a failure along an
    // axis.
    f.p = {0.0, 1.0};
    VyException const here = expectVyException([&] { basis.evalAxial(0.1, H, g); });
    EXPECT_EQ(here.contexts.at(0).msg.m_str, "The fit merit is not a finite number at the current parameters");
}

TEST(Vy3FitBasis, LineMeritRotateAndHistory)
{
    TestFitFunc f = quadratic({1, 1}, {1.0, 2.0});
    Vy3FitBasis basis(f);
    // A basis rotated by 90 degrees: axis 0 is parameter 1.
    basis.rotate(MatV<double>(2, 2, std::vector<double>{0, -1, 1, 0}));
    basis.setDirection(MatV<double>(2, 1, std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(basis.direction, MatV<double>(2, 1, std::vector<double>{0.0, 1.0}));
    // The direction is held in parameter space, so -2 along (0, 1) from (1, 2) reaches (1, 0),
    // where the merit is 1.
    EXPECT_EQ(basis.lineMerit(-2.0), 1.0);
    // The line evaluation leaves the fit function at the point it tried, and pushHistory() below
    // records that point.
    EXPECT_EQ(f.p, (std::vector<double>{1.0, 0.0}));
    basis.pushHistory();
    ASSERT_EQ(basis.history.size(), 1u);
    EXPECT_EQ(basis.history[0], MatV<double>(2, 1, std::vector<double>{1.0, 0.0}));
}

}
}
}
