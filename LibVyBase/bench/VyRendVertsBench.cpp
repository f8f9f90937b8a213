// The CPU work of one slider move in the 3D view, on a mesh of about 100,000 triangles:
// posing the vertices, their normals, the triangle vertex list the renderer uploads, and the
// mip chain of a 1024 x 1024 colour map. Building the vertex list is timed interleaved with
// a plain copy of the same bytes (the least any upload of that list costs; "xMemcpy" is the
// copy's time over ours, VyBenchVersus.hpp), after checking that the copy holds the very
// bytes built.
#include "VyBenchVersus.hpp"
#include "view3d/VyRendVerts.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// A UV sphere of 160 x 320 cells as triangles (about 102,000), with one target morph.
Mesh const & benchMesh()
{
    static Mesh const mesh = []() {
        uint32_t const nl = 160, nq = 320;
        Mesh m;
        for (uint32_t i = 0; i <= nl; ++i)
            for (uint32_t j = 0; j <= nq; ++j) {
                double const th = 3.14159265358979 * i / nl, ph = 2 * 3.14159265358979 * j / nq;
                m.verts.push_back(Vec3F(float(std::sin(th) * std::cos(ph)), float(std::cos(th)),
                                        float(-std::sin(th) * std::sin(ph))));
                m.uvs.push_back(Vec2F(float(j) / nq, 1.0f - float(i) / nl));
            }
        Surf s;
        for (uint32_t i = 0; i < nl; ++i)
            for (uint32_t j = 0; j < nq; ++j) {
                uint32_t const a = i * (nq + 1) + j, b = a + nq + 1;
                s.tris.vertInds.push_back(Vec3UI(a, b, b + 1));
                s.tris.vertInds.push_back(Vec3UI(a, b + 1, a + 1));
            }
        s.tris.uvInds = s.tris.vertInds;
        m.surfaces.push_back(s);
        TargetMorph t{"bulge", {}};
        for (uint32_t v = 0; v < m.verts.size(); v += 3)
            t.targetVerts.push_back(IdxVec3F{v, m.verts[v] * 1.1f});
        m.targetMorphs.push_back(t);
        return m;
    }();
    return mesh;
}

void BM_SliderPose(benchmark::State & state)
{
    Mesh const & m = benchMesh();
    std::vector<Vec3F> const all = m.allVerts();
    float w = 0.0f;
    for (auto _ : state) {
        w = w > 0.9f ? 0.0f : w + 0.1f;
        benchmark::DoNotOptimize(m.poseShape(all, PoseVals{{"bulge", w}}));
    }
}
BENCHMARK(BM_SliderPose)->Unit(benchmark::kMillisecond);

void BM_SliderNormals(benchmark::State & state)
{
    Mesh const & m = benchMesh();
    for (auto _ : state)
        benchmark::DoNotOptimize(cVertNormals(m.surfaces, m.verts));
}
BENCHMARK(BM_SliderNormals)->Unit(benchmark::kMillisecond);

void BM_SliderTriangleVerts(benchmark::State & state)
{
    Mesh const & m = benchMesh();
    MeshNormals const normals = cVertNormals(m.surfaces, m.verts);
    std::vector<RendVertex> const src = buildTriangleVerts(m.verts, normals, m, 0, false);
    size_t const bytes = src.size() * sizeof(RendVertex);
    std::vector<RendVertex> dst(src.size());
    std::memcpy(dst.data(), src.data(), bytes);
    std::vector<RendVertex> const again = buildTriangleVerts(m.verts, normals, m, 0, false);
    if (!benchCheckSameOutput(state, again.size() == dst.size() && std::memcmp(again.data(), dst.data(), bytes) == 0,
                              "the vertex list differs from its copy"))
        return;
    benchVersus(
        state, "Memcpy",
        [&] {
            std::vector<RendVertex> const verts = buildTriangleVerts(m.verts, normals, m, 0, false);
            benchmark::DoNotOptimize(verts.data());
        },
        [&] {
            std::memcpy(dst.data(), src.data(), bytes);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SliderTriangleVerts)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SliderTextureLevels(benchmark::State & state)
{
    ImgRgba8 map(1024, 1024, Rgba8(0, 0, 0, 255));
    for (uint32_t y = 0; y < 1024; ++y)
        for (uint32_t x = 0; x < 1024; ++x)
            map.xy(x, y) = Rgba8(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255);
    for (auto _ : state)
        benchmark::DoNotOptimize(textureMipChain(map));
}
BENCHMARK(BM_SliderTextureLevels)->Unit(benchmark::kMillisecond);

}
}
