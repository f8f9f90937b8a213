// Scaling of the dependency graph's evaluation with the worker count, on a graph shaped
// like the image stage of a three-photo fit: 99 parameters, so 99 pair links (each
// rendering three 64 x 64 images twice, about a millisecond each) and 4950 cross-term
// links (dot products of the three difference images, about 200 KB each), as one
// fitter step runs them.
// Run with --benchmark_filter=DepGraph; compare the real times across thread counts.
#include "fit/Vy3FitFuncObs.hpp"
#include "fit/Vy3FitFuncObsImg.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <thread>

using namespace Vy;

namespace {
namespace VY_LOCAL {

// Processor time of the whole process, all threads. Its growth with the worker count
// is the graph's own overhead; the real time's fall is the speed-up the machine gives.
double depGraphCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Adds the counter "processCpuMs": process processor time per iteration.
struct ProcessCpuCounter
{
    benchmark::State & state;
    double start = depGraphCpuSeconds();
    ~ProcessCpuCounter()
    {
        state.counters["processCpuMs"] =
            benchmark::Counter(1e3 * (depGraphCpuSeconds() - start) / double(state.iterations()));
    }
};

constexpr uint32_t numParams = 99;
constexpr int numPhotos = 3;
constexpr int side = 64; // pyramid level 3

// An image model whose rendering costs processor time rather than memory bandwidth,
// as a ray caster's does: each pixel sums eight shading terms, each a parameter times a
// sine of the pixel position (about a millisecond per rendering of the three photos).
// Three landmarks per photo move linearly. The photos are shared read-only by every copy.
struct BenchData
{
    std::vector<vimImg<Vec4F>> photos;
};

struct BenchImageModel
{
    std::shared_ptr<BenchData const> data;
    std::vector<double> p = std::vector<double>(numParams, 0.0);

    uint32_t numImageParams() const { return numParams; }
    MatV<double> imageParamValues() const { return MatV<double>(numParams, 1, p); }
    void setImageParamValues(MatV<double> const & v) { p = v.data; }

    static float shade(std::vector<double> const & q, int ph, int x, int y)
    {
        float v = 128.0f;
        for (int j = 0; j < 8; ++j) {
            size_t const k = size_t(x + 3 * y + 5 * ph + 13 * j) % numParams;
            v += float(q[k]) * 8.0f * std::sin(0.07f * float(x * (j + 1)) + 0.05f * float(y * (8 - j)));
        }
        return v;
    }

    double imageMerit(int32_t, double variance, PhotoPoints & pts, PhotoImages & imgs, double & meanOut)
    {
        pts.assign(numPhotos, {});
        imgs.assign(numPhotos, {});
        double t = 0.0, prior = 0.0;
        for (double const v : p)
            prior += 0.5 * v * v;
        meanOut = 0.0;
        for (int ph = 0; ph < numPhotos; ++ph) {
            for (int l = 0; l < 3; ++l)
                pts[size_t(ph)].push_back(Vec2F(float(0.01 * p[size_t(l)]), float(0.01 * p[size_t(l + 3)])));
            vimImg<Vec4F> & img = imgs[size_t(ph)];
            img.resize(side, side);
            vimImg<Vec4F> const & photo = data->photos[size_t(ph)];
            double d = 0.0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    float const v = shade(p, ph, x, y);
                    Vec4F & px = img.xy(size_t(x), size_t(y));
                    px = Vec4F(v, 0.9f * v, 0.8f * v, 255.0f);
                    for (size_t c = 0; c < 3; ++c) {
                        double const e = double(px[c]) - double(photo.xy(size_t(x), size_t(y))[c]);
                        d += e * e;
                    }
                }
            meanOut += d / double(side * side);
            t += 0.5 / variance * d;
        }
        return t + prior;
    }
};

std::shared_ptr<BenchData const> makeData()
{
    auto data = std::make_shared<BenchData>();
    std::mt19937 rng(11);
    std::normal_distribution<double> nd(0.0, 1.0);
    std::vector<double> truth(numParams);
    for (double & v : truth)
        v = nd(rng);
    for (int ph = 0; ph < numPhotos; ++ph) {
        vimImg<Vec4F> img;
        img.resize(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                float const v = BenchImageModel::shade(truth, ph, x, y);
                img.xy(size_t(x), size_t(y)) = Vec4F(v, 0.9f * v, 0.8f * v, 255.0f);
            }
        data->photos.push_back(img);
    }
    return data;
}

// One fitter step's evaluations: all axis pairs (hessGrad with every flag set) and the
// Gauss-Newton Hessian from all cross terms.
void BM_DepGraphFitStep(benchmark::State & state)
{
    uint32_t const threads = uint32_t(state.range(0));
    BenchImageModel model;
    model.data = makeData();
    using Fit = Vy3FitFuncObs<Vy3FitFuncObsImg<BenchImageModel>>;
    Fit f(model, {}, threads);
    f.kind().setLevel(3);
    f.kind().setVariance(2000.0);
    MatV<double> deltas(numParams, numParams), steps(numParams, 1, 0.01);
    for (uint32_t i = 0; i < numParams; ++i)
        deltas.rc(i, i) = 0.01;
    std::vector<bool> const flags(numParams, true);
    std::vector<Mat<double, 2, 1>> pairs;
    MatV<double> H(numParams, numParams);
    double shift = 0.0;
    ProcessCpuCounter const cpu{state};
    for (auto _ : state) {
        f.setParams(MatV<double>(numParams, 1, shift += 1e-3));
        f.hessGrad(flags, deltas, pairs);
        f.hessian(deltas, steps, H);
        benchmark::DoNotOptimize(H.data.data());
    }
    state.counters["threads"] = double(f.graph().numThreads());
}
BENCHMARK(BM_DepGraphFitStep)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0) // one per hardware thread
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The two halves of a step apart: the pair links alone (rendering) and the cross-term
// links alone (dot products of difference images, bound by memory bandwidth).
void BM_DepGraphPairs(benchmark::State & state)
{
    BenchImageModel model;
    model.data = makeData();
    Vy3FitFuncObs<Vy3FitFuncObsImg<BenchImageModel>> f(model, {}, uint32_t(state.range(0)));
    f.kind().setVariance(2000.0);
    MatV<double> deltas(numParams, numParams);
    for (uint32_t i = 0; i < numParams; ++i)
        deltas.rc(i, i) = 0.01;
    std::vector<bool> const flags(numParams, true);
    std::vector<Mat<double, 2, 1>> pairs;
    double shift = 0.0;
    ProcessCpuCounter const cpu{state};
    for (auto _ : state) {
        f.setParams(MatV<double>(numParams, 1, shift += 1e-3));
        f.hessGrad(flags, deltas, pairs);
    }
}
BENCHMARK(BM_DepGraphPairs)->Arg(1)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DepGraphCross(benchmark::State & state)
{
    BenchImageModel model;
    model.data = makeData();
    Vy3FitFuncObs<Vy3FitFuncObsImg<BenchImageModel>> f(model, {}, uint32_t(state.range(0)));
    f.kind().setVariance(2000.0);
    MatV<double> deltas(numParams, numParams), steps(numParams, 1, 0.01);
    for (uint32_t i = 0; i < numParams; ++i)
        deltas.rc(i, i) = 0.01;
    std::vector<Mat<double, 2, 1>> pairs;
    f.hessGrad(std::vector<bool>(numParams, true), deltas, pairs);
    MatV<double> H(numParams, numParams);
    VyDepGraphMt & g = f.graph();
    uint32_t const firstCross = g.producerOf(f.pairsNode()) + 1;
    ProcessCpuCounter const cpu{state};
    for (auto _ : state) {
        for (uint32_t l = firstCross; l < g.numLinks(); ++l)
            g.markSinksDirty(l);
        f.hessian(deltas, steps, H);
    }
}
BENCHMARK(BM_DepGraphCross)->Arg(1)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}
}

namespace {
namespace VY_LOCAL {

// The graph alone: 400 independent links of pure computation (about 0.25 ms each, no
// memory traffic) feeding one collector; shows how the pool itself scales.
void BM_DepGraphIndependent(benchmark::State & state)
{
    VyDepGraphMt g(uint32_t(state.range(0)));
    uint32_t const in = g.addTypedNode<double>(1.0);
    std::vector<uint32_t> outs;
    for (int i = 0; i < 400; ++i) {
        outs.push_back(g.addTypedNode<double>(0.0));
        g.addLink(
            [i](VyLinkSources const & s, VyLinkSinks const & d) {
                double v = s[0]->ref<double>() + i;
                for (int k = 0; k < 40000; ++k)
                    v = v * 0.999999 + 1e-7 * double(k & 7);
                d[0]->ref<double>() = v;
            },
            {in}, {outs.back()});
    }
    uint32_t const all = g.addTypedNode<std::vector<double>>({});
    g.addLink(collectDoublesLink, outs, {all});
    double x = 1.0;
    ProcessCpuCounter const cpu{state};
    for (auto _ : state) {
        g.inputAs<double>(in) = (x += 1.0);
        g.runDepGraph(all);
    }
}
BENCHMARK(BM_DepGraphIndependent)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}
}
