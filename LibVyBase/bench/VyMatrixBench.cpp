// MatV products beside plain Eigen on the same values, interleaved (VyBenchVersus.hpp):
// the reported time is ours, and the counter "xEigen" is Eigen's total time over ours.
//   inner dimension 99: the blocked loops; 100: the Eigen path; the list product is ours.
// The matrix times a list is compared with Eigen reading the very same row-major
// storage, and both sides make their result afresh in each call (ours returns a new
// list), so both meet the allocator alike. It runs at the allocator's defaults and, in
// the bench program's second process, with freed memory kept (VyBenchAllocator.hpp);
// several iterations per repetition, repeated with medians reported.
#include "VyBenchAllocator.hpp"
#include "VyBenchVersus.hpp"
#include "math/VyMatrixV.hpp"

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace Vy;

namespace {
namespace VY_LOCAL {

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

// Largest difference between our values and Eigen's, relative to the largest magnitude.
template<class T, class Get>
double relativeDifference(std::vector<T> const & ours, Get && eigenAt)
{
    double maxDiff = 0.0, maxMag = 0.0;
    for (size_t i = 0; i < ours.size(); ++i) {
        maxDiff = std::max(maxDiff, std::abs(double(ours[i]) - double(eigenAt(i))));
        maxMag = std::max(maxMag, std::abs(double(ours[i])));
    }
    return maxMag > 0.0 ? maxDiff / maxMag : maxDiff;
}

// The relative tolerance for sums of k products.
template<class T>
double sumTolerance(uint32_t k)
{
    return 8.0 * double(k) * double(std::numeric_limits<T>::epsilon());
}

template<class T>
void matVProduct(benchmark::State & state)
{
    uint32_t const R = uint32_t(state.range(0)), K = uint32_t(state.range(1)), C = uint32_t(state.range(2));
    MatV<T> const a = randomMatV<T>(R, K, 1), b = randomMatV<T>(K, C, 2);
    auto const ea = toEigen(a), eb = toEigen(b);
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> ec(R, C);
    ec.noalias() = ea * eb;
    MatV<T> const check = a * b;
    if (!benchCheckSameOutput(
            state, relativeDifference(check.data, [&](size_t i) { return ec(i / C, i % C); }) <= sumTolerance<T>(K),
            "matrix product"))
        return;
    benchVersus(
        state, "Eigen",
        [&] {
            MatV<T> const p = a * b;
            benchmark::DoNotOptimize(p.data.data());
        },
        [&] {
            ec.noalias() = ea * eb;
            benchmark::DoNotOptimize(ec.data());
        });
}

template<class T>
void matVTimesList(benchmark::State & state)
{
    uint32_t const R = uint32_t(state.range(0)), C = uint32_t(state.range(1));
    MatV<T> const a = randomMatV<T>(R, C, 3);
    MatV<T> const vm = randomMatV<T>(C, 1, 4);
    std::vector<T> const v = vm.data;
    using RowMajor = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    using Vector = Eigen::Matrix<T, Eigen::Dynamic, 1>;
    Eigen::Map<RowMajor const> const ea(a.data.data(), R, C);
    Eigen::Map<Vector const> const ev(v.data(), C);
    Vector const checkEigen = ea * ev;
    if (!benchCheckSameOutput(state,
                              relativeDifference(a * v, [&](size_t i) { return checkEigen[Eigen::Index(i)]; }) <=
                                  sumTolerance<T>(C),
                              "matrix times a list"))
        return;
    benchVersus(
        state, "Eigen",
        [&] {
            std::vector<T> const p = a * v;
            benchmark::DoNotOptimize(p.data());
        },
        [&] {
            Vector const er = ea * ev;
            benchmark::DoNotOptimize(er.data());
        });
    state.SetLabel(benchFreedKeptPass() ? "freed memory kept" : "allocator defaults");
}

}
}
using VY_LOCAL::matVProduct;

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
    b->Args({150000, 80})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    b->Repetitions(5)->ReportAggregatesOnly(true);
}
bool const timesListRegistered = addBenchAllocatorFamily([](bool freedKept) {
    std::string const pass = "/" + benchPassName(freedKept);
    benchmark::RegisterBenchmark(("matVTimesList<float>" + pass).c_str(), VY_LOCAL::matVTimesList<float>)
        ->Apply(timesListSettings);
    benchmark::RegisterBenchmark(("matVTimesList<double>" + pass).c_str(), VY_LOCAL::matVTimesList<double>)
        ->Apply(timesListSettings);
});
