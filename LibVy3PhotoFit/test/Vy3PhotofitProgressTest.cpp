// The ticks of the photo fit's image stages: a pass of axis evaluations runs as one
// evaluation of the fit function's graph and ticks as shares of it get done. The tests
// that run workers have "Thread" in their suite's name: the ThreadSanitizer build runs them.
#include "photofit/Vy3PhotofitProgress.hpp"
#include "Vy3FitTestUtil.hpp"
#include "fit/Vy3FitFuncObs.hpp"
#include "fit/Vy3FitFuncObsBpt.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace Vy {
namespace {
namespace VY_LOCAL {

// A linear landmark model of 12 parameters that counts its evaluations.
struct CountingModel : ToyLinearModel
{
    std::shared_ptr<std::atomic<int>> evaluations = std::make_shared<std::atomic<int>>(0);

    CountingModel()
    {
        n = 12;
        p.assign(n, 0.0);
    }
    double landmarkMerit(PhotoPoints & projections, double & landmarkOut)
    {
        ++*evaluations;
        return ToyLinearModel::landmarkMerit(projections, landmarkOut);
    }
};

using CountingFit = Vy3FitFuncObs<Vy3FitFuncObsBpt<CountingModel>>;

MatV<double> axisSteps(uint32_t n)
{
    MatV<double> deltas(n, n);
    for (uint32_t i = 0; i < n; ++i)
        deltas.rc(i, i) = 0.01 * (i + 1);
    return deltas;
}

TEST(PhotofitTickingThreads, APassRunsAsOneEvaluationAndTicksAsItGoes)
{
    CountingModel const model;
    uint32_t const n = model.n;
    std::vector<bool> const all(n, true);
    // The pairs of the fit function without ticks.
    std::vector<Mat<double, 2, 1>> plain;
    {
        CountingFit f(model, {}, 1);
        f.hessGrad(all, axisSteps(n), plain);
    }
    for (uint32_t threads : {1u, 4u}) {
        CountingFit f(model, {}, threads);
        f.merit();
        int const before = *model.evaluations;
        std::vector<int> evaluationsAtTick;
        PhotofitProgress const progress = [&](bool tick) {
            if (tick)
                evaluationsAtTick.push_back(*model.evaluations - before);
            return false;
        };
        PhotofitTicker ticker(progress);
        ticker.beginStage(photofitIterationTicks);
        PhotofitTickingFunc ticking(f, ticker);
        std::vector<Mat<double, 2, 1>> pairs;
        ticking.hessGrad(all, axisSteps(n), pairs);
        EXPECT_EQ(pairs, plain) << threads;
        // One evaluation of every pair and the collector, and the pass's ticks.
        EXPECT_EQ(f.graph().lastRun().linksRun, n + 1) << threads;
        ASSERT_EQ(evaluationsAtTick.size(), photofitAxisTicks(n)) << threads;
        EXPECT_EQ(*model.evaluations - before, int(2 * n)) << threads;
        if (threads == 1) {
            // One worker asks between its links: every tick but the last comes while pairs
            // are still to be evaluated, after a sixth more of them.
            for (size_t k = 0; k + 1 < evaluationsAtTick.size(); ++k)
                EXPECT_LT(evaluationsAtTick[k], int(2 * n)) << k;
            for (size_t k = 1; k < evaluationsAtTick.size(); ++k)
                EXPECT_GT(evaluationsAtTick[k], evaluationsAtTick[k - 1]) << k;
        }
    }
}

// A cancel at a tick within the pass stops its evaluations there; the next pass evaluates
// what was left and gives the values of a pass never cancelled.
TEST(PhotofitTickingThreads, ACancelAtATickStopsThePass)
{
    CountingModel const model;
    uint32_t const n = model.n;
    std::vector<bool> const all(n, true);
    CountingFit f(model, {}, 1);
    f.merit();
    int const before = *model.evaluations;
    int ticks = 0;
    PhotofitProgress const progress = [&](bool tick) { return tick && ++ticks == 2; };
    PhotofitTicker ticker(progress);
    ticker.beginStage(photofitIterationTicks);
    PhotofitTickingFunc ticking(f, ticker);
    std::vector<Mat<double, 2, 1>> pairs;
    EXPECT_THROW(ticking.hessGrad(all, axisSteps(n), pairs), VyExceptionUserCancel);
    EXPECT_EQ(ticks, 2);
    int const done = *model.evaluations - before;
    EXPECT_GT(done, 0);
    EXPECT_LT(done, int(2 * n));

    f.hessGrad(all, axisSteps(n), pairs);
    std::vector<Mat<double, 2, 1>> plain;
    CountingFit g(model, {}, 1);
    g.hessGrad(all, axisSteps(n), plain);
    EXPECT_EQ(pairs, plain);
}

TEST(PhotofitTicking, TicksOfAPass)
{
    // Shares of ceil(flagged / 6) axes.
    struct Case
    {
        size_t flagged;
        uint32_t ticks;
    };
    for (Case const c : {Case{0, 0}, Case{1, 1}, Case{5, 5}, Case{6, 6}, Case{7, 4}, Case{12, 6}, Case{13, 5},
                         Case{211, 6}, Case{56, 6}, Case{10, 5}})
        EXPECT_EQ(photofitAxisTicks(c.flagged), c.ticks) << c.flagged;
}

}
}
}
