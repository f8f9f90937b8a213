// The image view on a 24-megapixel photo (6000 x 4000): building its zoom pyramid, and
// the first redraw of the view (pyramid, marked level and paint step), beside the plain
// imgShrink2 chain over the same photo; the photo page's 256-pixel thumbnail of a face
// region of that photo (imgResampleRegion), which the GUI thread makes whenever the
// photo or its points change, from the photo's pixels and from the halvings its reader
// made on a worker. Memory: the heap bytes the result holds
// (glibc's mallinfo2, taken before and after with the result alive); nothing of the
// build is freed on the way, so that is also its peak above the photo.
#include "gui/VyGuiImageCtrls.hpp"
#include "image/VyImageResample.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

ImgRgba8 const & photo24()
{
    static ImgRgba8 const img = [] {
        ImgRgba8 out(6000, 4000, Rgba8{});
        uint32_t state = 12345;
        for (Rgba8 & px : out.m_data) {
            state = state * 1664525u + 1013904223u;
            px = Rgba8((unsigned char)(state >> 24), (unsigned char)(state >> 16), (unsigned char)(state >> 8), 255);
        }
        return out;
    }();
    return img;
}

double heapBytes()
{
    struct mallinfo2 const mi = mallinfo2();
    return double(mi.uordblks) + double(mi.hblkhd);
}

void reportHeld(benchmark::State & state, double before, double after)
{
    state.counters["heldMB"] = (after - before) / (1024.0 * 1024.0);
    state.counters["photoMB"] = double(photo24().numPixels() * 4) / (1024.0 * 1024.0);
}

// The yardstick: the photo halved until its smaller side is 1, each level kept.
void BM_ImgShrink2Chain24MP(benchmark::State & state)
{
    ImgRgba8 const & img = photo24();
    double before = 0, after = 0;
    for (auto _ : state) {
        before = heapBytes();
        std::vector<ImgRgba8> levels;
        levels.push_back(imgShrink2(img));
        while (std::min(levels.back().width(), levels.back().height()) > 1)
            levels.push_back(imgShrink2(levels.back()));
        after = heapBytes();
        benchmark::DoNotOptimize(levels.data());
    }
    reportHeld(state, before, after);
}
BENCHMARK(BM_ImgShrink2Chain24MP)->Unit(benchmark::kMillisecond);

// A face region a third of the photo's height wide, off the centre, as a 256-pixel square.
void BM_ImgResampleRegionThumb24MP(benchmark::State & state)
{
    ImgRgba8 const & img = photo24();
    for (auto _ : state) {
        ImgRgba8 const thumb = imgResampleRegion(img, Vec2F(2311.5f, 1207.25f), 1333.0f, 256);
        benchmark::DoNotOptimize(thumb.m_data.data());
    }
}
BENCHMARK(BM_ImgResampleRegionThumb24MP)->Unit(benchmark::kMillisecond);

// The same region cut from the halvings made beforehand (as the photo page does).
void BM_ImgResampleRegionThumbFromHalvings24MP(benchmark::State & state)
{
    ImgRgba8 const & img = photo24();
    ImgHalvings const halvings = imgHalvings(img);
    for (auto _ : state) {
        ImgRgba8 const thumb = imgResampleRegion(img, Vec2F(2311.5f, 1207.25f), 1333.0f, 256, halvings.levels.get());
        benchmark::DoNotOptimize(thumb.m_data.data());
    }
}
BENCHMARK(BM_ImgResampleRegionThumbFromHalvings24MP)->Unit(benchmark::kMillisecond);

// The view's pyramid: the photo itself as the full level (a copy) and the same chain.
void BM_ImgPyramid24MP(benchmark::State & state)
{
    ImgRgba8 const & img = photo24();
    double before = 0, after = 0;
    for (auto _ : state) {
        before = heapBytes();
        ImgPyramid const pyr = imgPyramid(img, state.range(0) != 0);
        after = heapBytes();
        benchmark::DoNotOptimize(pyr.stored.get());
    }
    reportHeld(state, before, after);
}
BENCHMARK(BM_ImgPyramid24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A new photo in the view and its first redraw in a 1600 x 1000 window: pyramid, the
// shown level with two markers, and the paint step. With Arg 1 the view has extra zoom
// and is then zoomed to its most magnified level (2x) and redrawn: that level is built
// for the window only.
void BM_ImageViewNewPhotoRedraw24MP(benchmark::State & state)
{
    bool const extraZoom = state.range(0) != 0;
    double before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IPT<ImgRgba8> image = makeIPT(ImgRgba8{});
        IPT<std::vector<Vec2F>> points = makeIPT(std::vector<Vec2F>{Vec2F(0.4f, 0.5f), Vec2F(0.6f, 0.5f)});
        GuiImg const view = guiImageCtrls(image, points, extraZoom, {});
        GuiImage const & pane = dynamic_cast<GuiImage const &>(*view.win);
        image.set(photo24());
        before = heapBytes();
        state.ResumeTiming();
        GuiImage::Disp disp = pane.getDisp(Vec2UI(1600, 1000));
        if (extraZoom) {
            for (int ii = 0; ii < 4; ++ii)
                view.zoomIn();
            disp = pane.getDisp(Vec2UI(1600, 1000));
        }
        benchmark::DoNotOptimize(disp.img);
        state.PauseTiming();
        after = heapBytes();
        state.ResumeTiming();
    }
    reportHeld(state, before, after);
}
BENCHMARK(BM_ImageViewNewPhotoRedraw24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One redraw after a pan of the magnified 2x level (extra zoom): the window's part only.
void BM_ImageViewPanRedraw24MPZoomed(benchmark::State & state)
{
    IPT<ImgRgba8> image = makeIPT(photo24());
    IPT<std::vector<Vec2F>> points = makeIPT(std::vector<Vec2F>{Vec2F(0.4f, 0.5f), Vec2F(0.6f, 0.5f)});
    GuiImg const view = guiImageCtrls(image, points, true, {});
    GuiImage const & pane = dynamic_cast<GuiImage const &>(*view.win);
    pane.getDisp(Vec2UI(1600, 1000));
    for (int ii = 0; ii < 4; ++ii)
        view.zoomIn();
    int step = 0;
    for (auto _ : state) {
        // A left drag on no point pans.
        pane.moveHandlers[1](Vec2I(5, 5), Vec2I((step++ % 2) ? 7 : -7, 3));
        benchmark::DoNotOptimize(pane.getDisp(Vec2UI(1600, 1000)).img);
    }
}
BENCHMARK(BM_ImageViewPanRedraw24MPZoomed)->Unit(benchmark::kMillisecond);

}
}
