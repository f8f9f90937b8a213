// Our operation beside a yardstick library's, measured interleaved in one process.
//
// Each iteration runs ours and then the yardstick's on the same inputs, back to back, so
// a change in the machine's load while the case runs meets both sides alike and cannot
// skew their ratio. The iteration time reported is ours (the case must use manual time);
// the counters are "x<Name>": the yardstick's total time over ours (above 1: ours is
// faster) and "<name>_ms": the yardstick's mean time per iteration.
//
// Every pair also checks once, before timing, that both sides produced the same output
// (within the tolerance the case states): a case whose outputs differ fails with a message
// instead of reporting a ratio of two different computations.
#pragma once

#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <string>

namespace Vy {

template<class Fn>
double benchSecondsOf(Fn && fn)
{
    auto const start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fails the case when the two sides' outputs differ; returns whether they agree.
inline bool benchCheckSameOutput(benchmark::State & state, bool same, std::string const & what)
{
    if (!same)
        state.SkipWithError(("outputs differ from the yardstick's: " + what).c_str());
    return same;
}

// Times ours and theirs once per iteration and reports as described above.
template<class Ours, class Theirs>
void benchVersus(benchmark::State & state, std::string const & yardstick, Ours && ours, Theirs && theirs)
{
    double oursTotal = 0.0, theirsTotal = 0.0;
    for (auto _ : state) {
        double const t = benchSecondsOf(ours);
        state.SetIterationTime(t);
        oursTotal += t;
        theirsTotal += benchSecondsOf(theirs);
    }
    if (state.iterations() == 0 || oursTotal <= 0.0)
        return;
    std::string lower = yardstick;
    for (char & c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    state.counters["x" + yardstick] = theirsTotal / oursTotal;
    state.counters[lower + "_ms"] = 1e3 * theirsTotal / double(state.iterations());
}

}
