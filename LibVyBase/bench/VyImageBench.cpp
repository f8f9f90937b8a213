// Image resizing beside OpenCV's area resize (cv::resize with INTER_AREA, the same box
// average) on the same 12-megapixel photo-like image, one thread against one thread and
// all threads against all; and modulation of a 2048 x 2048 colour map. Goal: at least
// OpenCV's throughput for imgResize and imgShrink2.
//
// Each iteration runs our resize and OpenCV's back to back (VyBenchVersus.hpp) into
// destinations made before the loop, so both see the same machine state and the same
// memory (nothing is allocated while timed); the reported time is ours, and the counter
// "xOpenCV" is OpenCV's total time over ours (above 1: faster than OpenCV). Before
// timing, the two results are compared: every channel within 1 (rounding). Items are
// source pixels. Repeated, with medians reported: the machine may be shared.
#include "VyBenchPhoto.hpp"
#include "VyBenchVersus.hpp"
#include "image/VyImageResample.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

ImgRgba8 const & photo12Mp()
{
    static ImgRgba8 const img = benchPhotoLike(4000, 3000, 1);
    return img;
}

// OpenCV's view of an image's pixels (no copy).
cv::Mat matOf(ImgRgba8 & img) { return cv::Mat(int(img.height()), int(img.width()), CV_8UC4, img.m_data.data()); }
cv::Mat matOf(ImgRgba8 const & img)
{
    return cv::Mat(int(img.height()), int(img.width()), CV_8UC4, const_cast<Rgba8 *>(img.m_data.data()));
}

// The largest difference of one channel between two images of the same size.
int maxChannelDifference(ImgRgba8 const & a, ImgRgba8 const & b)
{
    int ret = 0;
    for (size_t i = 0; i < a.m_data.size(); ++i)
        for (unsigned c = 0; c < 4; ++c)
            ret = std::max(ret, std::abs(int(a.m_data[i][c]) - int(b.m_data[i][c])));
    return ret;
}

// Argument 0 of every resize benchmark: 0 one thread on both sides, 1 all threads on both.
bool allThreads(benchmark::State const & state) { return state.range(0) != 0; }

void setOpenCvThreads(bool all) { cv::setNumThreads(all ? -1 : 1); }

// Times 'ours' and OpenCV's INTER_AREA resize of the photo into dims, back to back.
template<class Ours>
void versusOpenCv(benchmark::State & state, Vec2UI dims, Ours && ours)
{
    ImgRgba8 const & src = photo12Mp();
    bool const all = allThreads(state);
    setOpenCvThreads(all);
    ImgRgba8 dst(dims[0], dims[1], Rgba8{});
    ImgRgba8 cvDst(dims[0], dims[1], Rgba8{});
    cv::Mat const cvSrcMat = matOf(src);
    cv::Mat cvDstMat = matOf(cvDst);
    ours(src, dst, all);
    cv::resize(cvSrcMat, cvDstMat, cvDstMat.size(), 0, 0, cv::INTER_AREA);
    int const diff = maxChannelDifference(dst, cvDst);
    if (!benchCheckSameOutput(state, diff <= 1, "largest channel difference " + std::to_string(diff))) {
        setOpenCvThreads(true);
        return;
    }
    benchVersus(
        state, "OpenCV",
        [&] {
            ours(src, dst, all);
            benchmark::DoNotOptimize(dst.m_data.data());
        },
        [&] {
            cv::resize(cvSrcMat, cvDstMat, cvDstMat.size(), 0, 0, cv::INTER_AREA);
            benchmark::DoNotOptimize(cvDst.m_data.data());
        });
    setOpenCvThreads(true);
    state.SetItemsProcessed(state.iterations() * int64_t(src.numPixels()));
    state.SetLabel(std::to_string(dims[0]) + "x" + std::to_string(dims[1]) + (all ? ", all threads" : ", 1 thread"));
}

// 4000 x 3000 down to a quarter (a whole 4 x 4 block per pixel), to 1440 x 1080 (2.78
// source pixels across, cut blocks) and to 2000 x 1500 (2 x 2 blocks).
Vec2UI const resizeTargets[] = {Vec2UI(1000, 750), Vec2UI(1440, 1080), Vec2UI(2000, 1500)};

void BM_ImgResize(benchmark::State & state)
{
    versusOpenCv(state, resizeTargets[state.range(1)],
                 [](ImgRgba8 const & src, ImgRgba8 & dst, bool all) { imgResize(src, dst, all); });
}

void BM_ImgShrink2(benchmark::State & state)
{
    versusOpenCv(state, Vec2UI(2000, 1500),
                 [](ImgRgba8 const & src, ImgRgba8 & dst, bool all) { imgShrink2(src, dst, all); });
}

void resizeSettings(benchmark::internal::Benchmark * b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ImgResize)->ArgsProduct({{0, 1}, {0, 1, 2}})->Apply(resizeSettings);
BENCHMARK(BM_ImgShrink2)->ArgsProduct({{0, 1}})->Apply(resizeSettings);

// Argument 0: one thread; 1: all hardware threads. The map has the image's size (the
// face colour map and its detail texture) or half of it (sampled bilinearly).
void BM_ImgModulate(benchmark::State & state)
{
    static ImgRgba8 const img = benchPhotoLike(2048, 2048, 2);
    static ImgRgba8 const mapSame = benchPhotoLike(2048, 2048, 3);
    static ImgRgba8 const mapHalf = benchPhotoLike(1024, 1024, 4);
    bool const multithread = state.range(0) != 0;
    ImgRgba8 const & map = state.range(1) != 0 ? mapHalf : mapSame;
    for (auto _ : state) {
        ImgRgba8 const out = imgModulate(img, map, 0.8f, multithread);
        benchmark::DoNotOptimize(out.m_data.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(img.numPixels()));
    state.SetLabel(std::string(multithread ? "all threads" : "1 thread") +
                   (state.range(1) != 0 ? ", half-size map" : ", same-size map"));
}
BENCHMARK(BM_ImgModulate)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

}
}
