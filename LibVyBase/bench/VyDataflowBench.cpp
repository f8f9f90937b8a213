// The two costs the GUI pays on every interaction: a control writing an input that
// many nodes depend on, and the update pass that polls every control's dirty flag.
#include "dataflow/VyDataflow.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Vy;

namespace {
namespace VY_LOCAL {

constexpr int numDependents = 100;

// One write to an input with 100 dependent outputs that are all clean, so the write
// marks every one of them (the first change after an update pass). The outputs are
// set clean again between writes outside the timed region.
void BM_DataflowWriteMarks100(benchmark::State & state)
{
    IPT<double> in = makeIPT(0.0);
    std::vector<OPT<double>> outs;
    for (int ii = 0; ii < numDependents; ++ii)
        outs.push_back(link1<double, double>(in, [ii](double v) { return v + ii; }));
    for (OPT<double> const & out : outs)
        out.cref();
    double val = 0;
    for (auto _ : state) {
        for (OPT<double> const & out : outs)
            out.node->dirty = false;
        auto const start = std::chrono::steady_clock::now();
        in.set(val += 1);
        auto const stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}
BENCHMARK(BM_DataflowWriteMarks100)->UseManualTime();

// A write to the same input whose 100 dependents are stale already (a slider drag
// between two update passes): one visit per dependent.
void BM_DataflowWriteStale100(benchmark::State & state)
{
    IPT<double> in = makeIPT(0.0);
    std::vector<OPT<double>> outs;
    for (int ii = 0; ii < numDependents; ++ii)
        outs.push_back(link1<double, double>(in, [ii](double v) { return v + ii; }));
    double val = 0;
    for (auto _ : state)
        in.set(val += 1);
}
BENCHMARK(BM_DataflowWriteStale100);

// An idle update pass: 100 dirty flags polled, none of them set.
void BM_DataflowIdlePoll100(benchmark::State & state)
{
    IPT<double> in = makeIPT(0.0);
    std::vector<std::shared_ptr<DirtyFlag>> flags;
    for (int ii = 0; ii < numDependents; ++ii)
        flags.push_back(makeDirtyFlag(in.node));
    for (auto const & flag : flags)
        flag->checkUpdate();
    for (auto _ : state) {
        for (auto const & flag : flags)
            benchmark::DoNotOptimize(flag->checkUpdate());
    }
}
BENCHMARK(BM_DataflowIdlePoll100);

}
}
