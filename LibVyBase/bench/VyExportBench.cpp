// Writing one million triangles in every interchange format, in bytes per second of the
// file written, beside the project's own OBJ writer on the same meshes in the same run.
// The scene is 20 rippled grids of 50,000 triangles with UVs (one mesh each, so that the
// 3DS limit of 65,535 vertices per object holds for every format). Files go to the
// system's temporary directory.
#include "VyBenchScratch.hpp"
#include "export/Vy3dMeshSave.hpp"
#include "mesh/Vy3dMeshObj.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// A rippled grid of w x h cells, two triangles per cell, with one UV per vertex.
Mesh benchGrid(uint32_t w, uint32_t h, float offset)
{
    Mesh m;
    m.name = "grid";
    Surf s;
    for (uint32_t j = 0; j <= h; ++j)
        for (uint32_t i = 0; i <= w; ++i) {
            m.verts.emplace_back(float(i) * 0.37f + offset, float(j) * 0.41f,
                                 std::sin(0.3f * float(i)) * std::cos(0.2f * float(j)));
            m.uvs.emplace_back(float(i) / float(w), float(j) / float(h));
        }
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            uint32_t const a = j * (w + 1) + i, b = a + 1, c = a + w + 2, d = a + w + 1;
            s.tris.vertInds.emplace_back(a, b, c);
            s.tris.vertInds.emplace_back(c, d, a);
        }
    s.tris.uvInds = s.tris.vertInds;
    m.surfaces = {s};
    return m;
}

std::vector<Mesh> const & exportBenchScene()
{
    static std::vector<Mesh> const scene = [] {
        std::vector<Mesh> meshes;
        for (int k = 0; k < 20; ++k)
            meshes.push_back(benchGrid(125, 200, 50.0f * float(k)));
        return meshes;
    }();
    return scene;
}

void writeFormat(benchmark::State & state, char const * ext)
{
    std::vector<Mesh> const & scene = exportBenchScene();
    std::string const path = benchScratchDir("export") + "bench." + ext;
    for (auto _ : state)
        saveMergeMesh(scene, path, "png");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    state.counters["triangles"] = double(numTriEquivsAll(scene));
}

}
}

#define VY_EXPORT_BENCH(name, ext)                                                                                     \
    void name(benchmark::State & state) { VY_LOCAL::writeFormat(state, ext); }                                         \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)

VY_EXPORT_BENCH(BM_WriteObjYardstick, "obj");
VY_EXPORT_BENCH(BM_WriteStl, "stl");
VY_EXPORT_BENCH(BM_WritePly, "ply");
VY_EXPORT_BENCH(BM_WriteVrml, "wrl");
VY_EXPORT_BENCH(BM_WriteFbx, "fbx");
VY_EXPORT_BENCH(BM_WriteCollada, "dae");
VY_EXPORT_BENCH(BM_WriteLwo, "lwo");
VY_EXPORT_BENCH(BM_Write3ds, "3ds");
VY_EXPORT_BENCH(BM_WriteMaya, "ma");
VY_EXPORT_BENCH(BM_WriteXsi, "xsi");
