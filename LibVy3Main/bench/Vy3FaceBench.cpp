// The per-slider-move costs of the face model, beside their yardsticks in the same run,
// interleaved (VyBenchVersus.hpp: "x<Yardstick>" is the yardstick's time over ours):
//  - scmColorMap at 1024^2 and 2048^2 (the mode sum of 50 modes at the map's size made
//    beforehand), on one thread and on all, beside memcpy of the output's bytes;
//  - scmMac of 50 modes at those sizes, on one thread and on all;
//  - Ssm3::synthVerts of 8,000 and 50,000 points with 80 modes (50 symmetric, 30
//    asymmetric) beside Eigen's product of the same 3V x 80 matrix (the model's own modes)
//    with the coordinate, checked to give the same vertices first;
//  - one whole slider move on a model of realistic size: the age set on the coordinate,
//    then the vertices, the mode sum and the colour map.
#include "VyBenchVersus.hpp"
#include "face/VanControls.hpp"
#include "face/Vy3Sam.hpp"
#include "face/Vy3Scm.hpp"
#include "io/VyDataDir.hpp"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Vy;

namespace {
namespace VY_LOCAL {

ImgRgba8 skinLike(unsigned side, uint32_t seed)
{
    std::mt19937 rng{seed};
    std::uniform_int_distribution<int> noise{-6, 6};
    ImgRgba8 img(side, side, Rgba8{});
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            float const fx = float(x) / float(side), fy = float(y) / float(side);
            auto chan = [&](float v) { return uint8_t(std::clamp(int(v) + noise(rng), 0, 255)); };
            img.xy(x, y) = Rgba8(chan(190 + 40 * fx), chan(140 + 30 * fy), chan(120 + 20 * std::sin(9 * fx * fy)), 255);
        }
    return img;
}

// Smooth regional colour changes with a little texel noise, like the modes of a model.
std::vector<ScmMode> colourModes(unsigned side, size_t count, uint32_t seed)
{
    std::mt19937 rng{seed};
    std::uniform_real_distribution<float> phase{0.0f, 6.283f};
    std::uniform_int_distribution<int> noise{-4, 4};
    std::vector<ScmMode> modes(count);
    for (size_t k = 0; k < count; ++k) {
        ScmMode & m = modes[k];
        m.scale = 0.1f;
        m.image = Img<Vec3SC>(side, side, Vec3SC());
        float const fx = 1.0f + float(k % 7), fy = 1.0f + float(k / 7), p[3] = {phase(rng), phase(rng), phase(rng)};
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                float const u = 6.283f * float(x) / float(side), v = 6.283f * float(y) / float(side);
                Vec3SC & px = m.image.xy(x, y);
                for (size_t c = 0; c < 3; ++c)
                    px[c] = int8_t(std::clamp(
                        int(100.0f * std::sin(fx * u + p[c]) * std::cos(fy * v + p[c])) + noise(rng), -127, 127));
            }
    }
    return modes;
}

std::vector<float> coeffs(size_t n, uint32_t seed)
{
    std::mt19937 rng{seed};
    std::normal_distribution<float> dist;
    std::vector<float> ret(n);
    for (float & v : ret)
        v = dist(rng);
    return ret;
}

struct ColourCase
{
    ImgRgba8 base;
    std::vector<ScmMode> modes;
    Img<Vec3F> sum;
};

ColourCase const & colourCase(unsigned side)
{
    static std::map<unsigned, ColourCase> cases;
    auto it = cases.find(side);
    if (it == cases.end()) {
        ColourCase c;
        c.base = skinLike(side, side);
        c.modes = colourModes(side, 50, side + 1);
        c.sum = scmMac(c.modes, coeffs(50, 3), true);
        it = cases.emplace(side, std::move(c)).first;
    }
    return it->second;
}

void BM_ScmColorMap(benchmark::State & state)
{
    ColourCase const & c = colourCase(unsigned(state.range(0)));
    bool const threads = state.range(1) != 0;
    // Into a kept output, as memcpy writes into a kept buffer: both destinations warm.
    ImgRgba8 map;
    scmColorMap(c.base, c.sum, 2.2f, map, threads);
    size_t const bytes = map.m_data.size() * sizeof(Rgba8);
    std::vector<Rgba8> copy(map.m_data.size());
    std::memcpy(copy.data(), map.m_data.data(), bytes);
    if (!benchCheckSameOutput(state, copy == map.m_data, "the copy differs from the map"))
        return;
    benchVersus(
        state, "Memcpy",
        [&] {
            scmColorMap(c.base, c.sum, 2.2f, map, threads);
            benchmark::DoNotOptimize(map.m_data.data());
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(copy.data(), map.m_data.data(), bytes);
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(threads ? "all threads" : "1 thread");
}
BENCHMARK(BM_ScmColorMap)->ArgsProduct({{1024, 2048}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);

// The same returning a new image per call (its allocation and first writes included).
void BM_ScmColorMapNewImage(benchmark::State & state)
{
    ColourCase const & c = colourCase(unsigned(state.range(0)));
    bool const threads = state.range(1) != 0;
    for (auto _ : state) {
        ImgRgba8 map = scmColorMap(c.base, c.sum, 2.2f, threads);
        benchmark::DoNotOptimize(map.m_data.data());
    }
    state.SetLabel(threads ? "all threads" : "1 thread");
}
BENCHMARK(BM_ScmColorMapNewImage)->ArgsProduct({{1024, 2048}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the mode sum at 256 x 256 under the larger base (every pixel sampled
// bilinearly between four texels).
void BM_ScmColorMapSum256(benchmark::State & state)
{
    ColourCase const & c = colourCase(unsigned(state.range(0)));
    ColourCase const & small = colourCase(256);
    bool const threads = state.range(1) != 0;
    for (auto _ : state) {
        ImgRgba8 map = scmColorMap(c.base, small.sum, 2.2f, threads);
        benchmark::DoNotOptimize(map.m_data.data());
    }
    state.SetLabel(threads ? "all threads" : "1 thread");
}
BENCHMARK(BM_ScmColorMapSum256)->ArgsProduct({{1024, 2048}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScmMac50(benchmark::State & state)
{
    ColourCase const & c = colourCase(unsigned(state.range(0)));
    bool const threads = state.range(1) != 0;
    std::vector<float> const k = coeffs(50, 4);
    for (auto _ : state) {
        Img<Vec3F> sum = scmMac(c.modes, k, threads);
        benchmark::DoNotOptimize(sum.m_data.data());
    }
    state.SetLabel(threads ? "all threads" : "1 thread");
}
BENCHMARK(BM_ScmMac50)->ArgsProduct({{256, 1024, 2048}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

Ssm3 shapeModel(size_t numVerts, size_t numSymm, size_t numAsym)
{
    std::mt19937 rng{uint32_t(numVerts)};
    std::normal_distribution<float> dist;
    auto mode = [&] {
        SsmMode m(numVerts);
        for (Vec3F & p : m)
            p = Vec3F(dist(rng), dist(rng), dist(rng));
        return m;
    };
    Ssm3 model;
    model.meanVerts = mode();
    for (size_t k = 0; k < numSymm; ++k)
        model.symmModes.push_back(mode());
    for (size_t k = 0; k < numAsym; ++k)
        model.asymModes.push_back(mode());
    return model;
}

Sam3Coord randomCoord(uint32_t seed)
{
    Sam3Coord c;
    for (size_t k = 0; k < 3; ++k)
        c.crd[k] = coeffs(c.crd[k].size(), seed + uint32_t(k));
    return c;
}

// The yardstick: the mean plus a 3V x 80 matrix (column-major, one column per mode, the
// model's own modes) times the coordinate's 80 shape coefficients.
void BM_SynthVerts80(benchmark::State & state)
{
    Ssm3 const model = shapeModel(size_t(state.range(0)), 50, 30);
    Sam3Coord const coord = randomCoord(5);
    Eigen::Index const rows = state.range(0) * 3;
    Eigen::MatrixXf modes(rows, 80);
    Eigen::VectorXf c(80);
    for (Eigen::Index k = 0; k < 80; ++k) {
        bool const symm = k < 50;
        SsmMode const & m = symm ? model.symmModes[size_t(k)] : model.asymModes[size_t(k - 50)];
        modes.col(k) = Eigen::Map<Eigen::VectorXf const>(&m[0][0], rows);
        c[k] = symm ? coord.crd[0][size_t(k)] : coord.crd[1][size_t(k - 50)];
    }
    Eigen::VectorXf const mean = Eigen::Map<Eigen::VectorXf const>(&model.meanVerts[0][0], rows);
    Eigen::VectorXf eigenOut(rows);
    std::vector<Vec3F> out;
    model.synthVerts(coord, out);
    eigenOut = mean;
    eigenOut.noalias() += modes * c;
    float maxDiff = 0.0f;
    for (Eigen::Index i = 0; i < rows; ++i)
        maxDiff = std::max(maxDiff, std::abs(out[size_t(i / 3)][size_t(i % 3)] - eigenOut[i]));
    state.counters["maxDiff"] = maxDiff;
    // 80 products of values of about 1: float rounding stays far below 1e-3.
    if (!benchCheckSameOutput(state, maxDiff < 1e-3f, "vertices differ by " + std::to_string(maxDiff)))
        return;
    benchVersus(
        state, "Eigen",
        [&] {
            model.synthVerts(coord, out);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            eigenOut = mean;
            eigenOut.noalias() += modes * c;
            benchmark::DoNotOptimize(eigenOut.data());
        });
}
BENCHMARK(BM_SynthVerts80)->Arg(8000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Controls of the standard sizes with an age direction and a gender direction per group.
Sam3Controls benchControls()
{
    Sam3Controls ctl;
    ctl.dims = sam3StdDims;
    std::mt19937 rng{9};
    std::normal_distribution<float> dist;
    for (auto & race : ctl.van.ageGender)
        for (size_t kind = 0; kind < 2; ++kind)
            for (AgeGenderControl & c : race[kind]) {
                c.vec = MatV<float>(1, 50);
                for (float & v : c.vec.data)
                    v = dist(rng);
                c.offset = kind == 0 ? 35.0f : 0.0f;
            }
    deriveVanControls(ctl.van, "bench");
    return ctl;
}

// One slider move on a model of realistic size (8,000 points, 50 + 30 shape modes, a
// 256 x 256 colour map with 50 modes): what the age slider's setter and the next paint
// compute.
void BM_SliderMoveEndToEnd(benchmark::State & state)
{
    Ssm3 const model = shapeModel(size_t(state.range(0)), 50, 30);
    ColourCase const & colour = colourCase(256);
    Sam3Controls const ctl = benchControls();
    Sam3Coord coord = randomCoord(8);
    std::vector<Vec3F> verts;
    float age = 30.0f;
    for (auto _ : state) {
        age = age > 50.0f ? 30.0f : age + 0.5f;
        ctl.setAge(coord, age);
        model.synthVerts(coord, verts);
        ImgRgba8 map = scmColorMap(colour.base, scmMac(colour.modes, coord.crd[2], true), 2.2f, true);
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(map.m_data.data());
    }
}
BENCHMARK(BM_SliderMoveEndToEnd)->Arg(8000)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
}

namespace Vy {

namespace {
namespace VY_LOCAL {

// One age-slider move on the generated face model of data/ (photofit/ko.*: mesh, shape
// modes, colour map and modes; main/ko.ctl): the setter, the shape synthesis and the
// colour map, all threads. Skipped with a message when data/ has not been generated.
void BM_SliderMoveGeneratedModel(benchmark::State & state)
{
    String8 const data = dataDir(false); // found upwards from the executable
    if (data.empty()) {
        state.SkipWithError("data/ not generated (scripts/gen-data.sh)");
        return;
    }
    Ssm3 const model = loadSsm3(data + "photofit/ko");
    Scm3 const colour = loadScm3(data + "photofit/ko");
    Sam3Controls const ctl(data + "main/ko.ctl");
    Sam3Coord coord;
    std::vector<Vec3F> verts;
    float age = 30.0f;
    for (auto _ : state) {
        age = age > 50.0f ? 30.0f : age + 0.5f;
        ctl.setAge(coord, age);
        model.synthVerts(coord, verts);
        ImgRgba8 map = scmColorMap(colour.base, scmMac(colour.modes, coord.crd[2], true), colour.gamma, true);
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(map.m_data.data());
    }
    state.SetLabel((toStr(model.meanVerts.size()) + " points, colour map " + toStr(colour.base.width()) + "x" +
                    toStr(colour.base.height()) + ", " + toStr(colour.modes.size()) + " colour modes")
                       .as_utf8());
}
BENCHMARK(BM_SliderMoveGeneratedModel)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
}

}
