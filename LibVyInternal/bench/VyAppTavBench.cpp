// One move of the Modify tab's age slider in the application's face graph: the coordinate
// change and the recomputation of what the 3D view draws (vertices and colour map), as one
// update pass after a slider message does. Needs the generated data directory.
#include "app/VyAppTavMain.hpp"
#include "io/VyDataDir.hpp"
#include "platform/VyFileSys.hpp"

#include <benchmark/benchmark.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

void BM_AppAgeSliderMove(benchmark::State & state)
{
    String8 const data = dataDir(false);
    if (data.empty()) {
        state.SkipWithError("no data directory (run scripts/gen-data.sh)");
        return;
    }
    String8 const settings = localAppDataSubdir({"Veyrane", "bench"});
    std::unique_ptr<AppTavWindow> const w = makeAppTavWindow(data, settings);
    benchmark::DoNotOptimize(w->verts.cref().data());
    benchmark::DoNotOptimize(w->colourMap.cref().m_data.data());
    float age = 30.0f;
    for (auto _ : state) {
        age = age == 30.0f ? 60.0f : 30.0f;
        Sam3Coord coord = w->coord.cref();
        w->controls.setAge(coord, age);
        w->coord.set(coord);
        benchmark::DoNotOptimize(w->verts.cref().data());
        benchmark::DoNotOptimize(w->colourMap.cref().m_data.data());
    }
}
BENCHMARK(BM_AppAgeSliderMove)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}
}
