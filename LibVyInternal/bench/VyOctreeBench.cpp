// Closest-point queries on a scan-like head surface of about 200k triangles: the triangle
// octree beside a search over every triangle and beside CGAL's AABB tree (used here only,
// as a yardstick). Building and querying are each timed interleaved with CGAL's
// (VyBenchVersus.hpp: "xCGAL" is CGAL's time over ours); before the queries are timed,
// every query's distance is compared with CGAL's (within 1e-9).
#include "VyBenchVersus.hpp"
#include "numeric/VyOctreeTris.hpp"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

struct ScanScene
{
    std::vector<Vec3D> verts;
    std::vector<Vec3UI> tris;
    std::vector<Vec3D> queries; // near the surface, as a fitted model's vertices would be
};

// A head-sized (millimetre) ellipsoid with a nose, brows and chin, rippled, with scanner
// noise on every vertex; a latitude-longitude grid, so the poles have fans of thin triangles.
ScanScene makeScanScene()
{
    unsigned const rows = 251, cols = 400;
    double const pi = std::numbers::pi;
    std::mt19937_64 rng(12);
    std::normal_distribution<double> scanNoise(0.0, 0.15), queryOffset(0.0, 3.0);
    auto const bump = [](double x, double cx, double w) { return std::exp(-(x - cx) * (x - cx) / (w * w)); };
    auto const surface = [&](double theta, double phi) {
        Vec3D const dir(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        double r = 1.0 + 0.02 * std::sin(7 * theta) * std::cos(5 * phi);
        // Facing +z: phi = pi / 2.
        r += 0.18 * bump(theta, 1.65, 0.18) * bump(phi, pi / 2, 0.16); // nose
        r += 0.06 * bump(theta, 1.25, 0.10) * bump(phi, pi / 2, 0.6);  // brows
        r += 0.08 * bump(theta, 2.2, 0.15) * bump(phi, pi / 2, 0.4);   // chin
        return Vec3D(dir[0] * 75.0, dir[1] * 110.0, dir[2] * 95.0) * r;
    };
    ScanScene scene;
    for (unsigned i = 0; i < rows; ++i)
        for (unsigned j = 0; j < cols; ++j) {
            Vec3D const p = surface(pi * (i + 1) / (rows + 1), 2 * pi * j / cols);
            scene.verts.push_back(p + Vec3D(scanNoise(rng), scanNoise(rng), scanNoise(rng)));
        }
    unsigned const top = unsigned(scene.verts.size()), bottom = top + 1;
    scene.verts.push_back(surface(0, 0));
    scene.verts.push_back(surface(pi, 0));
    for (unsigned j = 0; j < cols; ++j) {
        unsigned const jn = (j + 1) % cols;
        scene.tris.push_back(Vec3UI(top, jn, j));
        scene.tris.push_back(Vec3UI(bottom, (rows - 1) * cols + j, (rows - 1) * cols + jn));
        for (unsigned i = 0; i + 1 < rows; ++i) {
            unsigned const a = i * cols + j, b = i * cols + jn, c = a + cols, d = b + cols;
            scene.tris.push_back(Vec3UI(a, b, d));
            scene.tris.push_back(Vec3UI(a, d, c));
        }
    }
    std::uniform_real_distribution<double> theta(0.05, pi - 0.05), phi(0.0, 2 * pi);
    for (int q = 0; q < 50000; ++q) {
        Vec3D const p = surface(theta(rng), phi(rng));
        scene.queries.push_back(p + Vec3D(queryOffset(rng), queryOffset(rng), queryOffset(rng)));
    }
    return scene;
}

ScanScene const & scanScene()
{
    static ScanScene const scene = makeScanScene();
    return scene;
}

using Kernel = CGAL::Simple_cartesian<double>;
using CgalTris = std::vector<Kernel::Triangle_3>;
using CgalTree =
    CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, CgalTris::const_iterator>>>;

Kernel::Point_3 cgalPoint(Vec3D const & v) { return Kernel::Point_3(v[0], v[1], v[2]); }

CgalTris const & cgalTris()
{
    static CgalTris const tris = [] {
        ScanScene const & s = scanScene();
        CgalTris ret;
        for (Vec3UI const & t : s.tris)
            ret.emplace_back(cgalPoint(s.verts[t[0]]), cgalPoint(s.verts[t[1]]), cgalPoint(s.verts[t[2]]));
        return ret;
    }();
    return tris;
}

void BM_OctreeBuild(benchmark::State & state)
{
    ScanScene const & s = scanScene();
    CgalTris const & tris = cgalTris();
    benchVersus(
        state, "CGAL",
        [&] {
            OctreeTris octree(s.tris, s.verts);
            benchmark::DoNotOptimize(octree.root);
        },
        [&] {
            CgalTree tree(tris.begin(), tris.end());
            tree.build();
            tree.accelerate_distance_queries();
            benchmark::DoNotOptimize(tree.size());
        });
    state.counters["triangles"] = double(s.tris.size());
}
BENCHMARK(BM_OctreeBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OctreeClosestPoint(benchmark::State & state)
{
    ScanScene const & s = scanScene();
    OctreeTris const octree(s.tris, s.verts);
    CgalTree tree(cgalTris().begin(), cgalTris().end());
    std::vector<Kernel::Point_3> queries;
    for (Vec3D const & q : s.queries)
        queries.push_back(cgalPoint(q));
    // CGAL builds its tree and its distance-query index lazily, on the first query; both
    // are built here, outside the timed loop, as the octree is.
    tree.build();
    tree.accelerate_distance_queries();
    size_t mismatches = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        double const cgal = std::sqrt(tree.squared_distance(queries[i]));
        mismatches += std::abs(std::sqrt(octree.closestPoint(s.queries[i]).distSq) - cgal) > 1e-9;
    }
    state.counters["mismatchesVsCgal"] = double(mismatches);
    if (!benchCheckSameOutput(state, mismatches == 0, std::to_string(mismatches) + " distances differ"))
        return;
    benchVersus(
        state, "CGAL",
        [&] {
            for (Vec3D const & q : s.queries)
                benchmark::DoNotOptimize(octree.closestPoint(q));
        },
        [&] {
            for (Kernel::Point_3 const & q : queries)
                benchmark::DoNotOptimize(tree.closest_point_and_primitive(q));
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.queries.size()));
}
BENCHMARK(BM_OctreeClosestPoint)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every triangle for each query: a few hundred queries give a stable rate.
void BM_OctreeBruteForceClosestPoint(benchmark::State & state)
{
    ScanScene const & s = scanScene();
    size_t const numQueries = 200;
    for (auto _ : state)
        for (size_t i = 0; i < numQueries; ++i) {
            Vec3D const & q = s.queries[i];
            double best = OctreeTris::maxDouble;
            for (Vec3UI const & t : s.tris) {
                TriClosestPt const c = closestPointOnTri(q, s.verts[t[0]], s.verts[t[1]], s.verts[t[2]]);
                best = std::min(best, (c.point - q).sqrLen());
            }
            benchmark::DoNotOptimize(best);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(numQueries));
}
BENCHMARK(BM_OctreeBruteForceClosestPoint)->Unit(benchmark::kMillisecond);

}
}
