// Mesh normals, surface topology and connected-piece splitting on scan-sized meshes. Each
// runs at two sizes ten times apart; the growth goal is linear (at most 12x the time for
// 10x the facets), and the complexity fit printed after each pair shows the per-facet cost.
//
// Each family runs twice: at the allocator's defaults ("defaults"), as the program runs,
// and, in the bench program's second process, with freed memory kept by the allocator
// ("freedKept", VyBenchAllocator.hpp). At the defaults a large
// block is mapped afresh from the system on every call and every page of it is touched
// for the first time again (several ms per MB on a virtual machine), so the defaults
// show what allocation costs the code, and kept memory shows the algorithm alone.
// Several iterations per repetition, after one untimed run.
#include "VyBenchAllocator.hpp"
#include "mesh/Vy3dMeshNormals.hpp"
#include "mesh/Vy3dSurface.hpp"
#include "mesh/VyTopology.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// A rippled height field of w x h cells (two triangles per cell) at the offset.
void appendRippledGrid(uint32_t w, uint32_t h, Vec3F offset, std::vector<Vec3F> & verts, std::vector<Vec3UI> & tris)
{
    uint32_t const base = static_cast<uint32_t>(verts.size());
    for (uint32_t j = 0; j <= h; ++j)
        for (uint32_t i = 0; i <= w; ++i)
            verts.push_back(offset + Vec3F(float(i), float(j), std::sin(0.3f * float(i)) * std::cos(0.2f * float(j))));
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            uint32_t const a = base + j * (w + 1) + i, b = a + 1, c = a + w + 2, d = a + w + 1;
            tris.emplace_back(a, b, c);
            tris.emplace_back(c, d, a);
        }
}

struct TriMesh
{
    std::vector<Vec3F> verts;
    std::vector<Vec3UI> tris;
};

// One piece of 1000 cells across: numTris / 2000 rows.
TriMesh onePiece(int64_t numTris)
{
    TriMesh m;
    appendRippledGrid(1000, static_cast<uint32_t>(numTris / 2000), Vec3F(), m.verts, m.tris);
    return m;
}

// 1000 separate strips of numTris / 2000 cells each.
TriMesh thousandPieces(int64_t numTris)
{
    TriMesh m;
    for (uint32_t p = 0; p < 1000; ++p)
        appendRippledGrid(static_cast<uint32_t>(numTris / 2000), 1, Vec3F(0, 3.0f * float(p), 0), m.verts, m.tris);
    return m;
}

// The two sizes, ten times apart.
void tenfold(benchmark::internal::Benchmark * b, int64_t small)
{
    b->Arg(small)->Arg(10 * small)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)->MinTime(1.0);
}

// Registers a family for both allocator passes.
#define VY_MESH_BENCH(func, small)                                                                                     \
    bool const func##Registered = addBenchAllocatorFamily([](bool freedKept) {                                         \
        benchmark::RegisterBenchmark((std::string(#func "/") + benchPassName(freedKept)).c_str(), func)                \
            ->Apply([](benchmark::internal::Benchmark * b) { tenfold(b, small); });                                    \
    })

Surf surfOf(std::vector<Vec3UI> const & tris)
{
    Surf s;
    s.tris.vertInds = tris;
    return s;
}

void BM_MeshVertNormals(benchmark::State & state)
{
    TriMesh const m = onePiece(state.range(0));
    std::vector<Surf> const surfs{surfOf(m.tris)};
    benchmark::DoNotOptimize(cVertNormals(surfs, m.verts));
    for (auto _ : state)
        benchmark::DoNotOptimize(cVertNormals(surfs, m.verts));
    state.SetComplexityN(static_cast<int64_t>(m.tris.size()));
    state.counters["facets"] = double(m.tris.size());
}
VY_MESH_BENCH(BM_MeshVertNormals, 100000);

void BM_MeshSurfTopo(benchmark::State & state)
{
    TriMesh const m = onePiece(state.range(0));
    benchmark::DoNotOptimize(SurfTopo(static_cast<uint32_t>(m.verts.size()), m.tris));
    for (auto _ : state)
        benchmark::DoNotOptimize(SurfTopo(static_cast<uint32_t>(m.verts.size()), m.tris));
    state.SetComplexityN(static_cast<int64_t>(m.tris.size()));
    state.counters["facets"] = double(m.tris.size());
}
VY_MESH_BENCH(BM_MeshSurfTopo, 100000);

void BM_MeshSplitConnectedOnePiece(benchmark::State & state)
{
    Surf const s = surfOf(onePiece(state.range(0)).tris);
    benchmark::DoNotOptimize(s.splitConnected());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.splitConnected());
    state.SetComplexityN(static_cast<int64_t>(s.numTris()));
    state.counters["facets"] = double(s.numTris());
}
VY_MESH_BENCH(BM_MeshSplitConnectedOnePiece, 10000);

void BM_MeshSplitConnectedThousandPieces(benchmark::State & state)
{
    Surf const s = surfOf(thousandPieces(state.range(0)).tris);
    benchmark::DoNotOptimize(s.splitConnected());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.splitConnected());
    state.SetComplexityN(static_cast<int64_t>(s.numTris()));
    state.counters["facets"] = double(s.numTris());
}
VY_MESH_BENCH(BM_MeshSplitConnectedThousandPieces, 10000);

}
}
