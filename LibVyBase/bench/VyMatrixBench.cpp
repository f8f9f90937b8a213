// MatV products beside plain Eigen on the same values. Each iteration times our
// operation and the Eigen one back to back (so both see the same machine state); the
// reported time is ours, and the counter "vsEigen" is our total time over Eigen's.
//   inner dimension 99: the blocked loops; 100: the Eigen path; the list product is ours.
// The matrix times a list is compared with Eigen reading the very same row-major
// storage, and both sides make their result afresh in each call (ours returns a new
// list), so both meet the allocator alike. It runs at the allocator's defaults and with
// freed memory kept (argument 2: 0 defaults, 1 kept), several iterations per repetition,
// repeated with medians reported.
#include "math/VyMatrixV.hpp"

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Vy;

namespace {

template<class T>
MatV<T> randomMatV(uint32_t rows, uint32_t cols, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<T> dist(T(-1), T(1));
    MatV<T> ret(rows, cols);
    for (T & v : ret.data)
        v = dist(gen);
    return ret;
}

// Eigen's default (column-major) matrix holding the same values.
template<class T>
Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> toEigen(MatV<T> const & m)
{
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> ret(m.rows, m.cols);
    for (uint32_t r = 0; r < m.rows; ++r)
        for (uint32_t c = 0; c < m.cols; ++c)
            ret(r, c) = m.rc(r, c);
    return ret;
}

double secondsOf(auto && fn)
{
    auto const start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportRatio(benchmark::State & state, double ours, double eigen)
{
    state.counters["vsEigen"] = ours / eigen;
    state.counters["eigen_ms"] = 1e3 * eigen / static_cast<double>(state.iterations());
}

template<class T>
void matVProduct(benchmark::State & state)
{
    uint32_t const R = uint32_t(state.range(0)), K = uint32_t(state.range(1)), C = uint32_t(state.range(2));
    MatV<T> const a = randomMatV<T>(R, K, 1), b = randomMatV<T>(K, C, 2);
    auto const ea = toEigen(a), eb = toEigen(b);
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> ec(R, C);
    double ours = 0.0, eigen = 0.0;
    for (auto _ : state) {
        double const t = secondsOf([&] {
            MatV<T> const p = a * b;
            benchmark::DoNotOptimize(p.data.data());
        });
        state.SetIterationTime(t);
        ours += t;
        eigen += secondsOf([&] {
            ec.noalias() = ea * eb;
            benchmark::DoNotOptimize(ec.data());
        });
    }
    reportRatio(state, ours, eigen);
}

template<class T>
void matVTimesList(benchmark::State & state)
{
    uint32_t const R = uint32_t(state.range(0)), C = uint32_t(state.range(1));
    bool const keepFreed = state.range(2) != 0;
#if defined(__GLIBC__)
    if (keepFreed) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
#endif
    MatV<T> const a = randomMatV<T>(R, C, 3);
    MatV<T> const vm = randomMatV<T>(C, 1, 4);
    std::vector<T> const v = vm.data;
    using RowMajor = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    using Vector = Eigen::Matrix<T, Eigen::Dynamic, 1>;
    Eigen::Map<RowMajor const> const ea(a.data.data(), R, C);
    Eigen::Map<Vector const> const ev(v.data(), C);
    double ours = 0.0, eigen = 0.0;
    for (auto _ : state) {
        double const t = secondsOf([&] {
            std::vector<T> const p = a * v;
            benchmark::DoNotOptimize(p.data());
        });
        state.SetIterationTime(t);
        ours += t;
        eigen += secondsOf([&] {
            Vector const er = ea * ev;
            benchmark::DoNotOptimize(er.data());
        });
    }
    reportRatio(state, ours, eigen);
    state.SetLabel(keepFreed ? "freed memory kept" : "allocator defaults");
#if defined(__GLIBC__)
    if (keepFreed) {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
#endif
}

}

BENCHMARK(matVProduct<double>)
    ->Args({1000, 99, 1000})
    ->Args({1000, 100, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(matVProduct<float>)
    ->Args({1000, 99, 1000})
    ->Args({1000, 100, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
void timesListSettings(benchmark::internal::Benchmark * b)
{
    b->ArgsProduct({{150000}, {80}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    b->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(matVTimesList<float>)->Apply(timesListSettings);
BENCHMARK(matVTimesList<double>)->Apply(timesListSettings);
