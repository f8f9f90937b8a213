// The scan registration end to end on synthetic scans of about 30,000 and 300,000
// triangles (a face model of 8,100 vertices and 80 modes; the scan has noise, holes, a
// neck and the back of the head), reporting the Newton iterations. Single-threaded.
#include "../test/VyScanFitTestModel.hpp"
#include "core/VyOut.hpp"
#include "scanfit/VyNrrLpv.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

using namespace Vy;
using namespace Vy::test;

namespace {

void BM_NrrFit(benchmark::State & state)
{
    static SynthModel const model(80, 90, 21);
    std::vector<double> truth(80);
    for (size_t k = 0; k < 80; ++k)
        truth[k] = 0.5 * std::sin(double(k) * 1.7);
    ScanPose pose;
    pose.scale = 1.7;
    pose.rot = Quaternion<double>(std::cos(0.3), std::sin(0.3) * 0.28, std::sin(0.3) * 0.94, std::sin(0.3) * 0.19);
    pose.rot.normalize();
    pose.trans = Vec3D(10.0, -20.0, 5.0);
    SynthScanOpts opts;
    opts.nu = opts.nv = unsigned(state.range(0));
    std::vector<Vec3F> markers;
    TriSurf const scan = synthScan(model, truth, pose, opts, markers);
    std::ostringstream log;
    auto const saved = outStreams.swapEntries({OutStreamEntry{&log, 0}});
    uint64_t iterations = 0;
    for (auto _ : state) {
        iterations = 0;
        ScanFit const fit = nrrFit(model.markers, markers, model.shape, scan, [&] {
            ++iterations;
            return false;
        });
        benchmark::DoNotOptimize(fit.coeffs.data());
    }
    outStreams.swapEntries(saved);
    state.counters["triangles"] = double(scan.tris.size());
    state.counters["iterations"] = double(iterations);
}
BENCHMARK(BM_NrrFit)->Arg(110)->Arg(385)->Unit(benchmark::kMillisecond)->Iterations(2);

}
