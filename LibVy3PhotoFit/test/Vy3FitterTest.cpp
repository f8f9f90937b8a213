// The Newton fitter and its line search: the log marks and limits, failure handling,
// and standard problems with known minima.
#include "fit/Vy3Fitter.hpp"
#include "Vy3FitTestUtil.hpp"
#include "fit/Vy3FitFuncObs.hpp"

#include <gtest/gtest.h>

#include <random>

namespace Vy {
namespace {
namespace VY_LOCAL {

// merit = 0.5 (x - c)^T A (x - c) with the exact Hessian A.
TestFitFunc quadraticFit(MatV<double> const & A, std::vector<double> const & c, std::vector<double> const & start)
{
    // A and c are captured by value, so the returned function does not depend on the caller's
    // arguments staying alive. The factor 0.5 makes the second derivatives equal A for a symmetric
    // A: diag({2, 2}) with c = 0 gives q0^2 + q1^2, which is 2 at (1, 1).
    TestFitFunc f;
    f.p = start;
    f.meritFn = [A, c](std::vector<double> const & q) {
        double s = 0.0;
        for (uint32_t r = 0; r < A.rows; ++r)
            for (uint32_t k = 0; k < A.cols; ++k)
                s += 0.5 * (q[r] - c[r]) * A.rc(r, k) * (q[k] - c[k]);
        return s;
    };
    f.hessianFn = [A](std::vector<double> const &) { return A; };
    return f;
}

// Only the diagonal is written; callers rely on the MatV constructor to zero the rest.
MatV<double> diag(std::vector<double> const & d)
{
    MatV<double> ret(uint32_t(d.size()), uint32_t(d.size()));
    for (size_t i = 0; i < d.size(); ++i)
        ret.rc(i, i) = d[i];
    return ret;
}

// Counts overlapping matches, because the search resumes one character after the last hit: "aa"
// occurs twice in "aaa".
size_t count(std::string const & text, std::string const & what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

FitOptions options(double tol, uint32_t iters)
{
    FitOptions o;
    o.meritTol = tol;
    o.maxIters = iters;
    return o;
}

// Pins the limits that the expected numbers further down are built on: the inverse curvature 1 /
// 0.9, the step cut to length 1 and the bisection that stops at 80. Changing a constant means
// working those numbers out again.
TEST(Vy3Fitter, Constants)
{
    EXPECT_EQ(fitCurvatureFloor, 0.9);
    EXPECT_EQ(fitMaxStepLength, 1.0);
    EXPECT_EQ(fitMaxExpansions, 20u);
    EXPECT_EQ(fitMaxBisections, 80u);
}

// With no iterations allowed the result stays at its defaults. The merit reads 0 although the
// function's value at (1, 1) is 2, so r.merit means nothing unless an iteration was begun.
TEST(Vy3Fitter, NoIterations)
{
    TestFitFunc f = quadraticFit(diag({2, 2}), {0, 0}, {1, 1});
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(0.1, 0), MatV<double>());
    EXPECT_EQ(log.str(), "\nFitting with 2 DOFs\n|   Fit terminated after 0 iterations");
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.merit, 0.0);
    EXPECT_TRUE(r.params.empty() && r.basis.empty() && r.invCurvatures.empty());
    // The matrix argument may be empty, as above, but otherwise has to be square and sized to the
    // 2 parameters: 2 x 3 fails the first condition, 3 x 3 the second. The last call has a valid
    // matrix and fails on its zero tolerance.
    expectInternalCheckIn([&] { fitNewton(basis, options(0.1, 1), MatV<double>(2, 3)); }, "Vy3Fitter.cpp");
    expectInternalCheckIn([&] { fitNewton(basis, options(0.1, 1), MatV<double>(3, 3)); }, "Vy3Fitter.cpp");
    expectInternalCheckIn([&] { fitNewton(basis, options(0.0, 1), MatV<double>()); }, "Vy3Fitter.cpp");
}

TEST(Vy3Fitter, QuadraticCompletesInTwoIterations)
{
    MatV<double> A = diag({3.0, 1.5});
    // The off-diagonal term couples the parameters, so the right step needs the full Hessian and
    // not just its diagonal. From (0, 0.2) to the minimum the distance is sqrt(0.16 + 0.25) =
    // 0.64, below the cap of 1, so the first step is not shortened.
    A.rc(0, 1) = A.rc(1, 0) = 0.5;
    TestFitFunc f = quadraticFit(A, {0.4, -0.3}, {0.0, 0.2});
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(1e-6, 10), MatV<double>());
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.iterations, 2u);
    EXPECT_NEAR(f.p[0], 0.4, 1e-4);
    EXPECT_NEAR(f.p[1], -0.3, 1e-4);
    std::string const text = log.str();
    EXPECT_NE(text.find("Fit completed in 2 iterations"), std::string::npos) << text;
    EXPECT_EQ(count(text, "Beginning Iteration "), 2u);
    // The leading line break and bar make the pattern match only where the label opens a log line.
    EXPECT_EQ(count(text, "\n|   EvalHessGrad: "), 2u);
    EXPECT_EQ(count(text, "\n|   Min2Deriv: "), 2u);
    EXPECT_EQ(count(text, "\n|   Bracketing: "), 2u);
    EXPECT_EQ(count(text, "   Merit: "), 2u);
    // The result: params before the last line search, inverse curvatures of A's eigenvalues.
    ASSERT_EQ(r.invCurvatures.numElems(), 2u);
    double const tr = 4.5, det = 3.0 * 1.5 - 0.25;
    // Eigenvalues of a symmetric 2 x 2 matrix from its trace and determinant: det = 4.25 and the
    // root is sqrt(3.25) = 1.803, giving l0 = 1.349 and l1 = 3.151. Both lie above the floor of
    // 0.9, so the inverses come back unaltered, the smaller eigenvalue first.
    double const l0 = 0.5 * (tr - std::sqrt(tr * tr - 4 * det)), l1 = 0.5 * (tr + std::sqrt(tr * tr - 4 * det));
    EXPECT_NEAR(r.invCurvatures.data[0], 1.0 / l0, 1e-6);
    EXPECT_NEAR(r.invCurvatures.data[1], 1.0 / l1, 1e-6);
    EXPECT_EQ(r.basis.rows, 2u);
    // Exact equality holds because the reported merit belongs to the parameters the fit leaves in
    // the function, even though r.params is from before the last line search.
    EXPECT_EQ(r.merit, f.merit());
}

TEST(Vy3Fitter, CurvatureFloorMarksAndStepCap)
{
    // Curvatures 0.3 and -2 at the start: "+" and "*", both treated as 0.9.
    TestFitFunc f;
    // The point lies on the ridge q1 = 0, where the slope along q1 is zero and its curvature is 12
    // x 0 - 2 = -2. Along q0 the slope is 0.15, so the floor turns a step of 0.15 / 0.3 = 0.5 into
    // 0.15 / 0.9 = 0.167.
    f.p = {0.5, 0.0};
    f.meritFn = [](std::vector<double> const & q) {
        return 0.15 * q[0] * q[0] + q[1] * q[1] * q[1] * q[1] - q[1] * q[1];
    };
    f.hessianFn = [](std::vector<double> const & q) { return diag({0.3, 12.0 * q[1] * q[1] - 2.0}); };
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(1e-6, 1), MatV<double>());
    std::string const text = log.str();
    size_t const at = text.find("Min2Deriv: ");
    ASSERT_NE(at, std::string::npos);
    // Cut the text down to this single log line, so that marks printed elsewhere cannot satisfy
    // the check.
    std::string const line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find("  *+"), std::string::npos) << line; // eigenvalues in increasing order
    // Without the floor these would be -0.5 and 3.33; a negative inverse curvature would turn the
    // step towards higher merit.
    EXPECT_NEAR(r.invCurvatures.data[0], 1.0 / 0.9, 1e-12);
    EXPECT_NEAR(r.invCurvatures.data[1], 1.0 / 0.9, 1e-12);

    // A Newton step of length 3 is cut to length 1: " #".
    TestFitFunc g = quadraticFit(diag({1.0, 1.0}), {3.0, 0.0}, {0.0, 0.0});
    Vy3FitBasis gb(g);
    LogCapture log2;
    // With unit curvature the full step is (3, 0), and the cap leaves (1, 0) as the search
    // direction. Relative steps are counted in units of that shortened direction, so the minimum
    // lies at 3.
    fitNewton(gb, options(1e-6, 1), MatV<double>());
    std::string const t2 = log2.str();
    EXPECT_NE(t2.find(" #\n|   Bracketing: "), std::string::npos) << t2;
    EXPECT_NE(t2.find("RelStep: 3"), std::string::npos) << t2; // the search expands to the minimum
}

// A fit function whose axis pairs are swapped: its gradient points uphill.
struct UphillFit : TestFitFunc
{
    void hessGrad(std::vector<bool> const & flags, MatV<double> const & deltas,
                  std::vector<Mat<double, 2, 1>> & pairs) override
    {
        // The base class has to fill the pairs before they can be swapped. A swap reverses the
        // sign of each pair's difference and keeps its sum, so the slope is reversed while the
        // curvature stays right. Axes not flagged are left alone.
        TestFitFunc::hessGrad(flags, deltas, pairs);
        for (uint32_t j = 0; j < pairs.size(); ++j)
            if (flags[j])
                std::swap(pairs[j][0], pairs[j][1]);
    }
};

TEST(Vy3Fitter, LineSearchProbesTheOtherSideWhenTheMeritRises)
{
    UphillFit f;
    // The true slope here is 2 and the curvature 2, so a correct step would go from 2 to 1. The
    // reversed slope leads to 3 instead, where the merit is 4 rather than the starting 1.
    f.p = {2.0};
    f.meritFn = [](std::vector<double> const & q) { return (q[0] - 1.0) * (q[0] - 1.0); };
    f.hessianFn = [](std::vector<double> const &) { return diag({2.0}); };
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(0.1, 1), MatV<double>());
    std::string const text = log.str();
    EXPECT_NE(text.find(" X "), std::string::npos) << text;
    // Consistent with the position check below: a merit under 0.01 means |q - 1| < 0.1.
    EXPECT_LT(r.merit, 0.01);
    EXPECT_NEAR(f.p[0], 1.0, 0.1); // found on the side opposite the step
}

TEST(Vy3Fitter, UnboundedMeritFailsAfterTwentyExpansions)
{
    TestFitFunc f;
    f.p = {0.0};
    f.meritFn = [](std::vector<double> const & q) { return -q[0]; };
    // The zero curvature is raised to the floor, so a step still exists: 1 / 0.9 = 1.11, cut to
    // length 1. The merit drops steadily along it, so no bracket can be closed and only the
    // expansion limit ends the search.
    f.hessianFn = [](std::vector<double> const &) { return diag({0.0}); };
    Vy3FitBasis basis(f);
    LogCapture log;
    // Taken before the fit, so that the comparison below counts only evaluations made by the fit
    // itself.
    uint64_t const before = f.evaluations;
    VyException const e = expectVyException([&] { fitNewton(basis, options(0.1, 5), MatV<double>()); });
    EXPECT_EQ(e.contexts.at(0).msg.m_str,
              "The line search found no minimum: the merit keeps falling along the search direction");
    // The log's indent is restored on the way out.
    EXPECT_EQ(outStreams.entries().at(0).indent, 0u);
    EXPECT_GT(f.evaluations, before);
    // The point reached is far along the line but finite.
    EXPECT_TRUE(std::isfinite(f.p[0]));
}

// A merit with a kink, searched at a tolerance it never reaches: the bisection stops
// at its limits: after 80 steps ("I "), or when the bracket is narrower than the
// resolution of the step ("D ") or of the position ("E ").
TEST(Vy3Fitter, BisectionIsLimited)
{
    struct Case
    {
        double kink, direction;
        char const * tail;
    };
    for (Case const & c :
         {Case{1.0, 1000.0, "I 80  Step: "}, Case{0.3, 1.0, "D 67  Step: "}, Case{300.0, 1000.0, "E 71  Step: "}}) {
        TestFitFunc f;
        f.p = {0.0};
        double const kink = c.kink;
        f.meritFn = [kink](std::vector<double> const & q) { return std::abs(q[0] - kink); };
        f.hessianFn = [](std::vector<double> const &) { return diag({1.0}); };
        Vy3FitBasis basis(f);
        LogCapture log;
        // The line search is called directly, so the test sets the direction and its length. The
        // position is the relative step times the direction: a kink at 1 with direction 1000 lies
        // at step 0.001, while 0.3 with 1 and 300 with 1000 both lie at step 0.3. The tolerance of
        // 1e-300 is far below any rounding error of these merits.
        double const m = lineSearch(basis, MatV<double>(1, 1, c.direction), 1e-300);
        std::string const text = log.str();
        // The tail holds the mark and the exact number of bisections. Only the first case uses up
        // fitMaxBisections; the counts 67 and 71 depend on how the bracket is found and divided,
        // so a change there can move them.
        EXPECT_NE(text.find(std::string("Converging: ") + c.tail), std::string::npos) << text;
        EXPECT_NEAR(f.p[0], kink, 1e-9 * kink);
        // The returned merit must be that of the position left in the function, not of some other
        // trial point.
        EXPECT_EQ(m, std::abs(f.p[0] - kink));
    }
}

TEST(Vy3Fitter, CancelAfterTheFirstIteration)
{
    // The minimum is 0.42 away, within the step cap, so a single line search can reach it.
    TestFitFunc f = quadraticFit(diag({2, 2}), {0.3, 0.3}, {0, 0});
    Vy3FitBasis basis(f);
    FitOptions o = options(1e-8, 10);
    int asked = 0;
    // Counts the calls and asks to stop on the first one, so a second call would show up in the
    // count below.
    o.cancel = [&asked] { return ++asked == 1; };
    LogCapture log;
    try {
        fitNewton(basis, o, MatV<double>());
        // Records a failure without leaving the test, so the checks after the catch still run.
        ADD_FAILURE() << "no cancel";
    }
    catch (VyExceptionUserCancel const & e) {
        EXPECT_EQ(e.contexts.at(0).msg, "User cancellation") << e.englishMessage();
    }
    EXPECT_EQ(asked, 1);
    // One merit line and one question: cancelling is first possible after an iteration has
    // finished. The parameters keep the improvement already made instead of returning to the
    // start.
    EXPECT_EQ(count(log.str(), "   Merit: "), 1u);
    EXPECT_NEAR(f.p[0], 0.3, 1e-3);
    EXPECT_EQ(outStreams.entries().at(0).indent, 0u);
}

TEST(Vy3Fitter, ZeroGradientEndsWithoutConverging)
{
    // The start is the minimum itself, so there is no direction to search in.
    TestFitFunc f = quadraticFit(diag({2, 2}), {0, 0}, {0, 0});
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(0.1, 10), MatV<double>());
    EXPECT_NE(log.str().find(" !"), std::string::npos);
    EXPECT_FALSE(r.converged);
    // Unlike a fit allowed no iterations, this one returns filled parameters with the same count
    // of 0. A caller must not take zero iterations to mean an empty result.
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.merit, 0.0);
    EXPECT_EQ(r.params.numElems(), 2u);
}

TEST(Vy3Fitter, MeritsThatAreNotNumbers)
{
    // Not a number at the start: a clear error, parameters untouched.
    TestFitFunc bad = quadraticFit(diag({2.0}), {1.0}, {3.0});
    // Only the merit is replaced; the Hessian remains finite, so the error can come from nothing
    // but the merit.
    bad.meritFn = [](std::vector<double> const &) { return std::nan(""); };
    Vy3FitBasis bb(bad);
    LogCapture log;
    VyException const e = expectVyException([&] { fitNewton(bb, options(1e-6, 5), MatV<double>()); });
    EXPECT_EQ(e.contexts.at(0).msg.m_str, "The fit merit is not a finite number at the current parameters");
    EXPECT_EQ(bad.p, std::vector<double>{3.0});

    // Not a number beyond a wall: the line search backs away from it.
    TestFitFunc f = quadraticFit(diag({2.0}), {1.0}, {3.0});
    // From 3 the step of -2 is cut to -1, and an expanding search can run past the minimum at 1
    // into the region below 0.5. Comparisons with NaN are false, so such a trial point must be
    // told apart from a lower merit or the bracket would be wrong.
    f.meritFn = [](std::vector<double> const & q) { return q[0] < 0.5 ? std::nan("") : (q[0] - 1) * (q[0] - 1); };
    Vy3FitBasis basis(f);
    FitResult const r = fitNewton(basis, options(1e-10, 20), MatV<double>());
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(f.p[0], 1.0, 1e-4);
    EXPECT_TRUE(std::isfinite(r.merit));
}

TEST(Vy3Fitter, DerivativesThatAreNotFiniteAreClearErrors)
{
    TestFitFunc f = quadraticFit(diag({2.0, 2.0}), {1.0, 1.0}, {0.0, 0.0});
    // The merit and its slopes stay finite; just one second derivative is spoiled.
    f.hessianFn = [](std::vector<double> const &) { return diag({2.0, std::nan("")}); };
    Vy3FitBasis basis(f);
    LogCapture log;
    VyException const e = expectVyException([&] { fitNewton(basis, options(1e-6, 5), MatV<double>()); });
    EXPECT_EQ(e.contexts.at(0).msg.m_str, "The fit function's Hessian is not finite");
    // rfind from position 0 can match only at the start, so this checks that the detail text
    // begins by naming an entry.
    EXPECT_EQ(e.contexts[0].data.m_str.rfind("entry (", 0), 0u);
    EXPECT_EQ(f.p, (std::vector<double>{0.0, 0.0}));
}

TEST(Vy3Fitter, HessianStabilityProbe)
{
    TestFitFunc f = quadraticFit(diag({2, 4}), {0.2, 0.1}, {0, 0});
    Vy3FitBasis basis(f);
    // A single iteration keeps the counts below exact.
    FitOptions o = options(1e-6, 1);
    o.hessStability = true;
    o.keepHistory = true;
    LogCapture log;
    fitNewton(basis, o, MatV<double>());
    std::string const text = log.str();
    EXPECT_EQ(count(text, "Hessian stability: "), 1u);
    EXPECT_EQ(count(text, "EvalHessGrad: "), 8u); // seven probes and the iteration's own
    EXPECT_EQ(basis.history.size(), 2u);          // at the start and after the line search
}

// ---- Standard problems with known minima ----

TEST(Vy3Fitter, RosenbrockLeastSquares)
{
    TestFitFunc f;
    f.p = {-1.2, 1.0};
    f.residuals = [](std::vector<double> const & q) {
        // At the start the residuals are 10 x (1 - 1.44) = -4.4 and 2.2; both vanish only at (1,
        // 1). No Hessian is supplied, unlike in the next test.
        return std::vector<double>{10.0 * (q[1] - q[0] * q[0]), 1.0 - q[0]};
    };
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(1e-10, 200), MatV<double>());
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(f.p[0], 1.0, 1e-4);
    // The valley follows q1 = q0^2, whose slope at 1 is 2, so an error in q0 appears doubled in q1
    // and gets twice the tolerance.
    EXPECT_NEAR(f.p[1], 1.0, 2e-4);
    EXPECT_LT(r.merit, 1e-8);
}

TEST(Vy3Fitter, RosenbrockExactHessian)
{
    TestFitFunc f;
    f.p = {-1.2, 1.0};
    f.meritFn = [](std::vector<double> const & q) {
        return 100.0 * (q[1] - q[0] * q[0]) * (q[1] - q[0] * q[0]) + (1.0 - q[0]) * (1.0 - q[0]);
    };
    f.hessianFn = [](std::vector<double> const & q) {
        MatV<double> H(2, 2);
        // At the start this is 1728 - 400 + 2 = 1330, and the determinant is 1330 x 200 - 480^2 =
        // 35600, so both curvatures are positive. The determinant turns negative where q1 > q0^2 +
        // 0.005; there the fit depends on the curvature floor.
        H.rc(0, 0) = 1200.0 * q[0] * q[0] - 400.0 * q[1] + 2.0;
        H.rc(0, 1) = H.rc(1, 0) = -400.0 * q[0];
        H.rc(1, 1) = 200.0;
        return H;
    };
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(1e-10, 500), MatV<double>());
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(f.p[0], 1.0, 1e-4);
    EXPECT_NEAR(f.p[1], 1.0, 2e-4);
}

TEST(Vy3Fitter, LineFitMatchesTheClosedForm)
{
    // The fixed seed makes the data repeatable. The closed form is computed from the same noisy
    // points, so the comparison does not depend on which noise values are drawn.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> xs, ys;
    for (int i = 0; i < 30; ++i) {
        xs.push_back(-1.5 + 0.1 * i);
        ys.push_back(0.7 * xs.back() - 0.4 + noise(rng));
    }
    // Closed form of the least-squares line.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = double(xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        sx += xs[i], sy += ys[i], sxx += xs[i] * xs[i], sxy += xs[i] * ys[i];
    double const slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), icept = (sy - slope * sx) / n;

    TestFitFunc f;
    f.p = {0.0, 0.0};
    // The points are captured by reference, so they must outlive the function object. The noise
    // keeps the merit above zero at the minimum, so convergence has to be recognised without it
    // vanishing.
    f.residuals = [&](std::vector<double> const & q) {
        std::vector<double> r;
        for (size_t i = 0; i < xs.size(); ++i)
            r.push_back(ys[i] - (q[0] * xs[i] + q[1]));
        return r;
    };
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(1e-10, 50), MatV<double>());
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(f.p[0], slope, 1e-6);
    EXPECT_NEAR(f.p[1], icept, 1e-6);
}

TEST(Vy3Fitter, CircleFitRecoversTheCircle)
{
    std::vector<double> xs, ys;
    for (int i = 0; i < 12; ++i) {
        // Twelve points from 0 to 4.4 radians cover about 252 degrees, enough to fix the centre
        // and the radius. There is no noise, so all residuals are zero at the true circle.
        double const a = 0.4 * i;
        xs.push_back(1.0 + 2.0 * std::cos(a));
        ys.push_back(-0.5 + 2.0 * std::sin(a));
    }
    TestFitFunc f;
    f.p = {0.0, 0.0, 1.0};
    f.residuals = [&](std::vector<double> const & q) {
        std::vector<double> r;
        for (size_t i = 0; i < xs.size(); ++i)
            r.push_back(std::hypot(xs[i] - q[0], ys[i] - q[1]) - q[2]);
        return r;
    };
    Vy3FitBasis basis(f);
    LogCapture log;
    FitResult const r = fitNewton(basis, options(1e-12, 100), MatV<double>());
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(f.p[0], 1.0, 1e-5);
    EXPECT_NEAR(f.p[1], -0.5, 1e-5);
    EXPECT_NEAR(f.p[2], 2.0, 1e-5);
}

// The similarity of two photos' landmarks, through the observation fit function and its
// graph; the same result bit for bit at every thread count.
TEST(Vy3Fitter, SimilarityOfLandmarksAtEveryThreadCount)
{
    std::vector<double> const truth{1.5, -2.0, 0.8, -0.6};
    ToySimilarityModel const model = makeToySimilarity(truth);
    auto const fit = [&](uint32_t threads) {
        Vy3FitFuncObs<Vy3FitFuncObsBpt<ToySimilarityModel>> f(model, {}, threads);
        Vy3FitBasis basis(f);
        LogCapture log;
        FitResult const r = fitNewton(basis, options(1e-6, 100), MatV<double>());
        // The tuple holds copies, since the function, the basis and the log capture end with this
        // call.
        return std::make_tuple(r, f.getParams(), basis.steps, log.str());
    };
    // The run with one thread is the reference. Floating-point addition depends on its order, so
    // exact equality below requires sums that are formed in the same order however the work is
    // divided.
    auto const one = fit(1);
    FitResult const & r = std::get<0>(one);
    MatV<double> const & p = std::get<1>(one);
    EXPECT_TRUE(r.converged);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(p.data[i], truth[i], 1e-3) << i;
    EXPECT_LT(r.merit, 1e-5);
    for (uint32_t threads : {2u, 4u, 8u}) {
        auto const many = fit(threads);
        EXPECT_EQ(std::get<1>(many), p);
        EXPECT_EQ(std::get<0>(many).merit, r.merit);
        EXPECT_EQ(std::get<0>(many).iterations, r.iterations);
        EXPECT_EQ(std::get<0>(many).basis, r.basis);
        EXPECT_EQ(std::get<2>(many), std::get<2>(one));
        EXPECT_EQ(std::get<3>(many), std::get<3>(one)); // the very same log
    }
}

}
}
}
