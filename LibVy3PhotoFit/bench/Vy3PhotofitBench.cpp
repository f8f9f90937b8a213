// The photo fit end to end on the data folder's example front photo (good_front.jpg with
// the guide image's points), as the program runs it: set-up, fit at quality 0, result.
// Argument: the worker count (1, and 0 for one per hardware thread). Counters give each
// stage's seconds. One iteration each: a fit takes seconds.
// Run with --benchmark_filter=PhotofitEndToEnd (after scripts/gen-data.sh).
#include "core/VyOut.hpp"
#include "core/VyTime.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyPointList.hpp"
#include "io/VyDataDir.hpp"
#include "photofit/Vy3Photofit.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

using namespace Vy;

namespace {

String8 benchDataDir() { return dataDir(); }

void PhotofitEndToEnd(benchmark::State & state)
{
    uint32_t const threads = uint32_t(state.range(0));
    Photofit model;
    model.loadFitModel(benchDataDir() + "photofit/");
    ImgRgba8 const photo = loadImage(benchDataDir() + "gui/good_front.jpg");
    PhotofitInput in;
    in.width = photo.width();
    in.height = photo.height();
    in.stride = photo.width();
    in.pixels = reinterpret_cast<uint32_t const *>(photo.rowPtr(0));
    std::vector<NamedPoint> const pts = loadPointList(benchDataDir() + "gui/points_front.lms.txt");
    in.count = pts.size();
    float const scale = float(photo.width()) / 300.0f; // the guide image is 300 pixels square
    for (size_t i = 0; i < pts.size() && i < photoPointCapacity; ++i) {
        in.xs[i] = int32_t(pts[i].pos[0] * scale);
        in.ys[i] = int32_t(pts[i].pos[1] * scale);
    }
    double setup = 0, result = 0;
    PhotofitStageTimes times;
    // VY_BENCH_FIT_LOG=1 shows the fitter's log on the standard error stream.
    char const * const logFlag = std::getenv("VY_BENCH_FIT_LOG");
    bool const showLog = logFlag != nullptr && logFlag[0] == '1';
    std::vector<OutStreamEntry> saved;
    if (showLog)
        saved = outStreams.swapEntries({OutStreamEntry{&std::cerr, 0}});
    for (auto _ : state) {
        auto fit = std::make_unique<Photofit>();
        fit->sam = model.sam;
        fit->fade = model.fade;
        fit->mask = model.mask;
        TimeStamp t = timeNow();
        fit->setupPhotos(1, &in);
        setup = elapsedSeconds(t);
        int32_t const code = fit->fitPhotos(53.0f, {}, threads, 0);
        if (code != photofitOk)
            state.SkipWithError("the fit did not succeed");
        times = fit->times;
        t = timeNow();
        Face3 const face = fit->makeResult(true, true, false, threads);
        result = elapsedSeconds(t);
        benchmark::DoNotOptimize(face.detail.data());
    }
    if (showLog)
        outStreams.swapEntries(saved);
    state.counters["setupS"] = setup;
    state.counters["landmarkS"] = times.landmark;
    for (size_t i = 0; i < 3; ++i)
        state.counters["image" + std::to_string(i + 1) + "S"] = times.image[i];
    state.counters["resultS"] = result;
    state.counters["threads"] = double(photofitThreads(threads));
}

}

BENCHMARK(PhotofitEndToEnd)->Arg(1)->Arg(4)->Arg(6)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
