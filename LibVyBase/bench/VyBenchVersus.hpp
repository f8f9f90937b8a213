// Our operation beside a yardstick library's, measured interleaved in one process.
//
// Each iteration runs both sides on the same inputs, back to back, taking turns at going
// first, so a change in the machine's load while the case runs meets both sides alike.
// The iteration time reported is ours (the case must use manual time); the counters are
// "x<Name>": the yardstick's total time over ours (above 1: ours is faster),
// "<name>_ms": the yardstick's mean time per iteration, and "x<Name>Cpu": the same ratio
// of the process's CPU time (std::clock, all threads), which a loaded machine disturbs
// far less than elapsed time: for single-threaded sides it is the steadier figure.
//
// Every pair also checks once, before timing, that both sides produced the same output
// (within the tolerance the case states): a case whose outputs differ fails with a message
// instead of reporting a ratio of two different computations.
#pragma once

#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <string>

namespace Vy {

template<class Fn>
double benchSecondsOf(Fn && fn)
{
    auto const start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Elapsed and process CPU seconds of one call.
struct BenchTimes
{
    double elapsed = 0.0;
    double cpu = 0.0;
};

template<class Fn>
BenchTimes benchTimesOf(Fn && fn)
{
    std::clock_t const cpuStart = std::clock();
    double const elapsed = benchSecondsOf(fn);
    return {elapsed, double(std::clock() - cpuStart) / CLOCKS_PER_SEC};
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
    BenchTimes oursTotal, theirsTotal;
    bool oursFirst = true;
    for (auto _ : state) {
        BenchTimes o, t;
        if (oursFirst) {
            o = benchTimesOf(ours);
            t = benchTimesOf(theirs);
        } else {
            t = benchTimesOf(theirs);
            o = benchTimesOf(ours);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(o.elapsed);
        oursTotal.elapsed += o.elapsed;
        oursTotal.cpu += o.cpu;
        theirsTotal.elapsed += t.elapsed;
        theirsTotal.cpu += t.cpu;
    }
    if (state.iterations() == 0 || oursTotal.elapsed <= 0.0)
        return;
    std::string lower = yardstick;
    for (char & c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    state.counters["x" + yardstick] = theirsTotal.elapsed / oursTotal.elapsed;
    state.counters[lower + "_ms"] = 1e3 * theirsTotal.elapsed / double(state.iterations());
    if (oursTotal.cpu > 0.0)
        state.counters["x" + yardstick + "Cpu"] = theirsTotal.cpu / oursTotal.cpu;
}

}
