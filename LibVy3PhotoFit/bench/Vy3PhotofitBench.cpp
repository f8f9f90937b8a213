// The photo fit end to end, as the program runs it: set-up, fit at quality 0, result
// (texture reconstruction and detail map).
// - PhotofitEndToEnd: the data folder's example front photo (good_front.jpg with the guide
//   image's points).
// - PhotofitThreeViews: a front and two profile photos rendered from the model with known
//   coefficients and cameras (points where the model's landmarks project), the fit the
//   program makes from three photos.
// - PhotofitPeakMemory: the example photo enlarged to about 0.3 and 24 megapixels (the
//   argument, in tenths of a megapixel), one worker per hardware thread; the counter
//   peakMB is the process's peak resident memory from set-up to result, baseMB what it
//   held before (the model and the photo). Goal: a 24 megapixel fit peaks under 600 MB.
// Argument: the worker count (1, 4, 6, and 0 for one per hardware thread). Counters give
// each stage's seconds. One iteration each: a fit takes seconds.
// Run with --benchmark_filter=Photofit (after scripts/gen-data.sh); VY_BENCH_FIT_LOG=1
// shows the fitter's log on the standard error stream.
#include "core/VyOut.hpp"
#include "core/VyTime.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyPointList.hpp"
#include "io/VyDataDir.hpp"
#include "photofit/Vy3Photofit.hpp"
#include "render/Vy3SoftRender.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

String8 benchDataDir() { return dataDir(); }

// The model, read once.
Photofit const & benchModel()
{
    static std::unique_ptr<Photofit> const model = [] {
        auto p = std::make_unique<Photofit>();
        p->loadFitModel(benchDataDir() + "photofit/");
        return p;
    }();
    return *model;
}

std::unique_ptr<Photofit> freshFit()
{
    auto fit = std::make_unique<Photofit>();
    fit->sam = benchModel().sam;
    fit->fade = benchModel().fade;
    fit->mask = benchModel().mask;
    return fit;
}

PhotofitInput photoInput(ImgRgba8 const * img, uint32_t side, std::vector<Vec2I> const & points)
{
    return photofitInput(img, side, side, points);
}

// A guide image's points (300 pixels square) scaled to 'side' pixels.
std::vector<Vec2I> guidePoints(char const * file, float side)
{
    std::vector<NamedPoint> const pts = loadPointList(benchDataDir() + "gui/" + file);
    std::vector<Vec2I> out;
    for (NamedPoint const & p : pts)
        out.emplace_back(int(p.pos[0] * side / 300.0f), int(p.pos[1] * side / 300.0f));
    return out;
}

// Runs set-up, fit and result on the inputs with the worker count (0: one per hardware
// thread), one iteration, and reports the stages as counters.
void runFit(benchmark::State & state, std::vector<PhotofitInput> const & inputs, uint32_t threads)
{
    char const * const logFlag = std::getenv("VY_BENCH_FIT_LOG");
    bool const showLog = logFlag != nullptr && logFlag[0] == '1';
    std::vector<OutStreamEntry> saved;
    if (showLog)
        saved = outStreams.swapEntries({OutStreamEntry{&std::cerr, 0}});
    double setup = 0, result = 0;
    PhotofitStageTimes times;
    for (auto _ : state) {
        std::unique_ptr<Photofit> const fit = freshFit();
        TimeStamp t = timeNow();
        fit->setupPhotos(uint32_t(inputs.size()), inputs.data());
        setup = elapsedSeconds(t);
        int32_t const code = fit->fitPhotos(53.0f, {}, threads, 0);
        if (code != photofitOk)
            state.SkipWithError("the fit did not succeed");
        times = fit->times;
        t = timeNow();
        Face3 const face = fit->makeResult(true, true, false, threads);
        result = elapsedSeconds(t);
        benchmark::DoNotOptimize(face.detail.data());
    }
    if (showLog)
        outStreams.swapEntries(saved);
    state.counters["setupS"] = setup;
    state.counters["landmarkS"] = times.landmark;
    for (size_t i = 0; i < 3; ++i)
        state.counters["image" + std::to_string(i + 1) + "S"] = times.image[i];
    state.counters["resultS"] = result;
    state.counters["threads"] = double(photofitThreads(threads));
}

// The process's resident memory in MB: now (VmRSS) or its peak since the last reset (VmHWM).
double residentMb(char const * key)
{
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word)
        if (word == key) {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
    return 0.0;
}

// Starts a new peak: the kernel sets VmHWM to the present resident size.
bool resetPeakResident() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

void PhotofitPeakMemory(benchmark::State & state)
{
    ImgRgba8 const small = loadImage(benchDataDir() + "gui/good_front.jpg");
    double const scale = std::sqrt(double(state.range(0)) * 1e5 / double(small.numPixels()));
    uint32_t const w = uint32_t(std::lround(small.width() * scale)), h = uint32_t(std::lround(small.height() * scale));
    ImgRgba8 photo(w, h, Rgba8(0, 0, 0, 255));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            photo.xy(x, y) = small.xy(std::min(small.width() - 1, uint32_t(x / scale)),
                                      std::min(small.height() - 1, uint32_t(y / scale)));
    std::vector<NamedPoint> const pts = loadPointList(benchDataDir() + "gui/points_front.lms.txt");
    std::vector<Vec2I> points;
    for (NamedPoint const & p : pts)
        points.push_back(Vec2I(int32_t(p.pos[0] * float(w) / 300.0f), int32_t(p.pos[1] * float(w) / 300.0f)));
    PhotofitInput const in = photofitInput(&photo, w, h, points);
    benchModel();
    double const base = residentMb("VmRSS:");
    if (!resetPeakResident()) {
        state.SkipWithError("cannot reset the peak resident size (/proc/self/clear_refs)");
        return;
    }
    runFit(state, {in}, 0);
    state.counters["peakMB"] = residentMb("VmHWM:");
    state.counters["baseMB"] = base;
    state.counters["megapixels"] = double(w) * h / 1e6;
}

void PhotofitEndToEnd(benchmark::State & state)
{
    ImgRgba8 const photo = loadImage(benchDataDir() + "gui/good_front.jpg");
    std::vector<NamedPoint> const pts = loadPointList(benchDataDir() + "gui/points_front.lms.txt");
    float const scale = float(photo.width()) / 300.0f; // the guide image is 300 pixels square
    std::vector<Vec2I> points;
    for (NamedPoint const & p : pts)
        points.push_back(Vec2I(int32_t(p.pos[0] * scale), int32_t(p.pos[1] * scale)));
    PhotofitInput const in = photofitInput(&photo, photo.width(), photo.height(), points);
    runFit(state, {in}, uint32_t(state.range(0)));
}

// Three renderings of one known face (front, profile facing left, profile facing right)
// with their projected landmarks.
struct ThreeViews
{
    std::vector<ImgRgba8> images;
    std::vector<std::vector<Vec2I>> points;
};

ThreeViews renderThreeViews()
{
    constexpr uint32_t side = 512;
    constexpr float distance = 53.0f;
    std::unique_ptr<Photofit> const fit = freshFit();
    Vy3PfSam const & sam = fit->sam;
    // Set up with the guide points: the views' kinds and mesh landmarks.
    std::vector<PhotofitInput> const guides = {
        photoInput(nullptr, side, guidePoints("points_front.lms.txt", float(side))),
        photoInput(nullptr, side, guidePoints("points_left.lms.txt", float(side))),
        photoInput(nullptr, side, guidePoints("points_right.lms.txt", float(side)))};
    fit->setupPhotos(3, guides.data());
    VmoSynthModelC truth;
    truth.setup(sam, fit->photos, distance);
    std::mt19937 rng(31);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (float & c : truth.coord.part(0))
        c = 0.7f * normal(rng);
    for (size_t i = 0; i < std::min<size_t>(10, truth.coord.part(1).size()); ++i)
        truth.coord.part(1)[i] = 0.5f * normal(rng);
    for (size_t i = 0; i < std::min<size_t>(10, truth.coord.part(2).size()); ++i)
        truth.coord.part(2)[i] = 0.5f * normal(rng);
    std::vector<Vec3F> verts, normals;
    sam.synthShape(truth.coord.part(0), truth.coord.part(1), verts, normals);
    FixedPlanes zero;
    for (vimImg<int32_t> & p : zero)
        p.resize(int32_t(pfColourSide), int32_t(pfColourSide));
    vimImg<Vec4F> const albedo = sam.modelColourNoGlobal(sam.synthColour(truth.coord.part(2)), zero);

    ThreeViews out;
    Rgba8 const background(120, 130, 140, 255);
    for (size_t v = 0; v < 3; ++v) {
        CamExtParams & e = truth.extrinsics[v];
        e.pan.set(e.pan.get() + 0.05 * double(normal(rng)));
        e.tilt.set(-0.04);
        e.roll.set(0.02);
        e.transX.set(0.5 * double(normal(rng)));
        e.transY.set(0.5 * double(normal(rng)));
        e.transZ.set(double(distance) * 1.05);
        Mat44F const mv = toFloat(modelViewMatrix(e.pose()));
        Mat44F const pr = toFloat(truth.intrinsics.projection(e));
        vimImg<Vec4F> render;
        renderFitFull(0, sam.mesh, verts, normals, albedo, mv, pr, truth.lightings[v].lighting(), render);
        ImgRgba8 img(side, side, background);
        for (size_t i = 0; i < render.pixels.size(); ++i) {
            Vec4F const & p = render.pixels[i];
            float const rest = 1.0f - p[3] / 255.0f;
            Rgba8 & o = img.xy(i % side, i / side);
            for (size_t c = 0; c < 3; ++c)
                o[c] = (unsigned char)std::lround(std::clamp(p[c] + rest * float(background[c]), 0.0f, 255.0f));
        }
        out.images.push_back(std::move(img));
        // The points: where each present feature's mesh landmarks project (their mean).
        SynthPhoto const & ph = fit->photos[v];
        Mat44F const clip = pr * mv;
        std::vector<Vec2I> pts;
        for (size_t k = 0; k < bootFeatureCount; ++k) {
            if (!ph.boot.present[k] || ph.meshLandmarks[k].empty())
                continue;
            Vec3F sum(0, 0, 0);
            for (uint32_t j : ph.meshLandmarks[k])
                sum += sam.mesh.surfacePointPos(j, verts);
            Vec2F const c = projectToClip(clip, sum * (1.0f / float(ph.meshLandmarks[k].size())));
            pts.emplace_back(int(std::lround(((c[0] + 1.0f) * side - 1.0f) * 0.5f)),
                             int(std::lround(((1.0f - c[1]) * side - 1.0f) * 0.5f)));
        }
        out.points.push_back(std::move(pts));
    }
    return out;
}

void PhotofitThreeViews(benchmark::State & state)
{
    static ThreeViews const views = renderThreeViews();
    std::vector<PhotofitInput> inputs;
    for (size_t v = 0; v < views.images.size(); ++v)
        inputs.push_back(photoInput(&views.images[v], views.images[v].width(), views.points[v]));
    runFit(state, inputs, uint32_t(state.range(0)));
}

}
}
using VY_LOCAL::PhotofitEndToEnd;
using VY_LOCAL::PhotofitPeakMemory;
using VY_LOCAL::PhotofitThreeViews;

BENCHMARK(PhotofitEndToEnd)->Arg(1)->Arg(4)->Arg(6)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PhotofitPeakMemory)->Arg(3)->Arg(240)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PhotofitThreeViews)->Arg(1)->Arg(4)->Arg(6)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
