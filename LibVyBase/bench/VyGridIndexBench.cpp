// The grid index as a ray caster uses it: a 20k-vertex closed surface projected into a
// 512 x 512 image, one front-most-triangle query per sample point.
#include "math/VyGridIndex.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

struct ProjectedMesh
{
    std::vector<Vec2F> verts;     // image coordinates
    std::vector<float> invDepths; // larger is nearer
    std::vector<Vec3UI> tris;
    std::vector<Vec2F> samples;
};

// A rippled ellipsoid, as a latitude-longitude grid of 140 x 142 vertices plus the poles,
// seen along -z by an orthographic camera; front and back both get indexed.
ProjectedMesh makeProjectedMesh()
{
    // 140 * 142 + 2 poles gives 19,882 vertices, and 142 columns of 280 triangles give 39,760.
    unsigned const rows = 140, cols = 142;
    double const pi = std::numbers::pi;
    ProjectedMesh m;
    auto const add = [&](double theta, double phi) {
        double const r = 1.0 + 0.05 * std::sin(6 * theta) * std::cos(4 * phi);
        double const x = r * std::sin(theta) * std::cos(phi) * 0.8, y = r * std::cos(theta),
                     z = r * std::sin(theta) * std::sin(phi);
        // The radius is at most 1.05, so x stays within 256 ± 168 and y within 256 ± 210, inside
        // the 512-pixel image.
        m.verts.push_back(Vec2F(float(256 + 200 * x), float(256 - 200 * y)));
        // The divisor is at least 1.95, so the value is positive and grows towards the viewer: z =
        // 1 gives 0.5, z = -1 gives 0.25.
        m.invDepths.push_back(float(1.0 / (3.0 - z)));
    };
    // Using i + 1 over rows + 1 keeps the rows off the poles, which are added once each below.
    for (unsigned i = 0; i < rows; ++i)
        for (unsigned j = 0; j < cols; ++j)
            add(pi * (i + 1) / (rows + 1), 2 * pi * j / cols);
    unsigned const top = unsigned(m.verts.size()), bottom = top + 1;
    add(0, 0);
    add(pi, 0);
    for (unsigned j = 0; j < cols; ++j) {
        // Wraps the last column to the first, closing the seam: for i = 0, j = 141, a is 141 and b
        // is 0.
        unsigned const jn = (j + 1) % cols;
        m.tris.push_back(Vec3UI(top, jn, j));
        m.tris.push_back(Vec3UI(bottom, (rows - 1) * cols + j, (rows - 1) * cols + jn));
        for (unsigned i = 0; i + 1 < rows; ++i) {
            unsigned const a = i * cols + j, b = i * cols + jn;
            m.tris.push_back(Vec3UI(a, b, b + cols));
            m.tris.push_back(Vec3UI(a, b + cols, a + cols));
        }
    }
    // The fixed seed makes both benchmarks and repeated runs query the same points.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<float> coord(0.0f, 512.0f);
    m.samples.resize(1000000);
    for (Vec2F & s : m.samples)
        s = Vec2F(coord(rng), coord(rng));
    return m;
}

ProjectedMesh const & projectedMesh()
{
    // Built on the first call and then shared; the benchmarks fetch it before their loops, so its
    // cost is not timed.
    static ProjectedMesh const mesh = makeProjectedMesh();
    return mesh;
}

void BM_GridIndexBuild(benchmark::State & state)
{
    ProjectedMesh const & m = projectedMesh();
    for (auto _ : state)
        benchmark::DoNotOptimize(gridIndexBuild(m.verts, m.tris, 1.0f));
    state.counters["vertices"] = double(m.verts.size());
}
BENCHMARK(BM_GridIndexBuild)->Unit(benchmark::kMillisecond);

void BM_GridIndexQuery(benchmark::State & state)
{
    ProjectedMesh const & m = projectedMesh();
    // Built outside the loop so that only the queries are timed.
    GridTriangles const grid = gridIndexBuild(m.verts, m.tris, 1.0f);
    size_t hits = 0;
    for (auto _ : state) {
        // Reset for each pass, so the fraction below describes one pass over the samples and not a
        // sum over iterations.
        hits = 0;
        for (Vec2F const & s : m.samples)
            hits += gridIndexQuery(grid, s, m.invDepths).has_value();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.samples.size()));
    state.counters["hitFraction"] = double(hits) / double(m.samples.size());
}
BENCHMARK(BM_GridIndexQuery)->Unit(benchmark::kMillisecond);

}
}
