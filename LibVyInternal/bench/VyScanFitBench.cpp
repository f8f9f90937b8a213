// The scan registration end to end on synthetic scans of about 30,000 and 300,000
// triangles (a face model of 8,100 vertices and 80 modes; the scan has noise, holes, a
// neck and the back of the head), reporting the Newton iterations; and the correspondence
// search of one merit evaluation (the closest scan point for every model vertex) beside
// CGAL's AABB tree (used here only, as a yardstick) on the same points, each index built
// outside the timed loop. Single-threaded.
#include "../test/VyScanFitTestModel.hpp"
#include "VyBenchVersus.hpp"
#include "core/VyOut.hpp"
#include "scanfit/VyNrrLpv.hpp"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <string>

using namespace Vy;
using namespace Vy::test;

namespace {
namespace VY_LOCAL {

SynthModel const & scanBenchModel()
{
    static SynthModel const model(80, 90, 21);
    return model;
}

// The scan of the model with known coefficients and pose, on a face grid of n x n vertices.
TriSurf benchScan(unsigned n, std::vector<Vec3F> & markers)
{
    std::vector<double> truth(80);
    for (size_t k = 0; k < 80; ++k)
        truth[k] = 0.5 * std::sin(double(k) * 1.7);
    ScanPose pose;
    pose.scale = 1.7;
    pose.rot = Quaternion<double>(std::cos(0.3), std::sin(0.3) * 0.28, std::sin(0.3) * 0.94, std::sin(0.3) * 0.19);
    pose.rot.normalize();
    pose.trans = Vec3D(10.0, -20.0, 5.0);
    SynthScanOpts opts;
    opts.nu = opts.nv = n;
    return synthScan(scanBenchModel(), truth, pose, opts, markers);
}

void BM_NrrFit(benchmark::State & state)
{
    SynthModel const & model = scanBenchModel();
    std::vector<Vec3F> markers;
    TriSurf const scan = benchScan(unsigned(state.range(0)), markers);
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
    state.counters["fitIterations"] = double(iterations);
}
BENCHMARK(BM_NrrFit)->Arg(110)->Arg(385)->Unit(benchmark::kMillisecond)->Iterations(2);


using Kernel = CGAL::Simple_cartesian<double>;
using CgalTris = std::vector<Kernel::Triangle_3>;
using CgalTree =
    CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, CgalTris::const_iterator>>>;

// One correspondence search at the initial pose (the mean shape posed on the markers):
// nrrSurfCorrespond beside CGAL's closest point and primitive for the same model vertices
// over the same cut scan. Before timing, every distance is compared with CGAL's.
void BM_NrrCorrespond(benchmark::State & state)
{
    SynthModel const & model = scanBenchModel();
    std::vector<Vec3F> markers;
    TriSurf const scan = benchScan(unsigned(state.range(0)), markers);
    TriSurf const cut = nrrCropScan(markers, scan);
    Data const data = nrrFitData(model.markers, markers, model.shape, cut);
    std::vector<double> const zeros(data.numModes, 0.0);
    std::vector<Vec3D> const posedMarkers = data.initPose.apply(synthShape(data.markerBasis, zeros));
    std::vector<Vec3D> const posedVerts = data.initPose.apply(synthShape(data.shapeBasis, zeros));

    CgalTris tris;
    for (Vec3UI const & t : cut.tris) {
        auto const pt = [&](uint32_t i) { return Kernel::Point_3(cut.verts[i][0], cut.verts[i][1], cut.verts[i][2]); };
        tris.emplace_back(pt(t[0]), pt(t[1]), pt(t[2]));
    }
    CgalTree tree(tris.begin(), tris.end());
    tree.build();
    tree.accelerate_distance_queries();
    std::vector<Kernel::Point_3> queries;
    for (Vec3D const & v : posedVerts)
        queries.emplace_back(v[0], v[1], v[2]);

    SurfCorr const ours = nrrSurfCorrespond(data, data.initPose.rot, posedMarkers, posedVerts);
    size_t mismatches = 0;
    for (size_t v = 0; v < queries.size(); ++v) {
        Vec3D const n(ours.normals[3 * v], ours.normals[3 * v + 1], ours.normals[3 * v + 2]);
        double const dist = ours.offsets[v] - dot(n, posedVerts[v]); // the plane's distance
        mismatches += std::abs(dist - std::sqrt(tree.squared_distance(queries[v]))) > 1e-9;
    }
    state.counters["mismatchesVsCgal"] = double(mismatches);
    if (!benchCheckSameOutput(state, mismatches == 0, std::to_string(mismatches) + " distances differ"))
        return;
    benchVersus(
        state, "CGAL",
        [&] { benchmark::DoNotOptimize(nrrSurfCorrespond(data, data.initPose.rot, posedMarkers, posedVerts).surfSum); },
        [&] {
            for (Kernel::Point_3 const & q : queries)
                benchmark::DoNotOptimize(tree.closest_point_and_primitive(q));
        });
    state.counters["triangles"] = double(scan.tris.size());
    state.counters["cutTriangles"] = double(cut.tris.size());
    state.counters["modelVertices"] = double(posedVerts.size());
}
BENCHMARK(BM_NrrCorrespond)->Arg(110)->Arg(385)->UseManualTime()->Unit(benchmark::kMillisecond);

}
}
