// Image resizing beside stb_image_resize on the same 12-megapixel photo-like image, and
// modulation of a 2048 x 2048 colour map on one thread and on all of them. Items are
// source pixels, so items per second compare directly between the two resizers.
#include "image/VyImage.hpp"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace Vy;

namespace {

// Smooth gradients with fine noise, like a photo.
ImgRgba8 photoLike(unsigned w, unsigned h, uint32_t seed)
{
    std::mt19937 rng{seed};
    std::uniform_int_distribution<int> noise{-12, 12};
    ImgRgba8 img(w, h, Rgba8{});
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            float const fx = float(x) / float(w), fy = float(y) / float(h);
            auto const chan = [&](float v) {
                return static_cast<unsigned char>(std::clamp(int(v * 230.0f) + 12 + noise(rng), 0, 255));
            };
            img.xy(x, y) = Rgba8(chan(fx), chan(fy), chan(0.5f + 0.5f * std::sin(6.0f * fx * fy)), 255);
        }
    return img;
}

ImgRgba8 const & photo12Mp()
{
    static ImgRgba8 const img = photoLike(4000, 3000, 1);
    return img;
}

Vec2UI const resizeTargets[] = {Vec2UI(1000, 750), Vec2UI(1440, 1080), Vec2UI(2000, 1500)};

void BM_ImgResize(benchmark::State & state)
{
    ImgRgba8 const & src = photo12Mp();
    Vec2UI const dims = resizeTargets[state.range(0)];
    ImgRgba8 dst(dims[0], dims[1], Rgba8{});
    for (auto _ : state) {
        imgResize(src, dst);
        benchmark::DoNotOptimize(dst.m_data.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.numPixels()));
    state.SetLabel(std::to_string(dims[0]) + "x" + std::to_string(dims[1]));
}
BENCHMARK(BM_ImgResize)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// stb with the filter it picks itself (Mitchell for reduction), and with its box filter,
// the one that matches the area average of imgResize.
void stbResize(benchmark::State & state, stbir_filter filter, Vec2UI dims)
{
    ImgRgba8 const & src = photo12Mp();
    ImgRgba8 dst(dims[0], dims[1], Rgba8{});
    for (auto _ : state) {
        int const ok = stbir_resize_uint8_generic(&src.m_data[0].m_c[0], int(src.width()), int(src.height()), 0,
                                                  &dst.m_data[0].m_c[0], int(dims[0]), int(dims[1]), 0, 4, 3, 0,
                                                  STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_LINEAR, nullptr);
        if (!ok)
            state.SkipWithError("stb resize failed");
        benchmark::DoNotOptimize(dst.m_data.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.numPixels()));
    state.SetLabel(std::to_string(dims[0]) + "x" + std::to_string(dims[1]));
}

void BM_ImgResizeStbDefault(benchmark::State & state)
{
    stbResize(state, STBIR_FILTER_DEFAULT, resizeTargets[state.range(0)]);
}
BENCHMARK(BM_ImgResizeStbDefault)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ImgResizeStbBox(benchmark::State & state) { stbResize(state, STBIR_FILTER_BOX, resizeTargets[state.range(0)]); }
BENCHMARK(BM_ImgResizeStbBox)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ImgShrink2(benchmark::State & state)
{
    ImgRgba8 const & src = photo12Mp();
    ImgRgba8 dst;
    for (auto _ : state) {
        imgShrink2(src, dst);
        benchmark::DoNotOptimize(dst.m_data.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.numPixels()));
}
BENCHMARK(BM_ImgShrink2)->Unit(benchmark::kMillisecond);

void BM_ImgShrink2StbDefault(benchmark::State & state) { stbResize(state, STBIR_FILTER_DEFAULT, Vec2UI(2000, 1500)); }
BENCHMARK(BM_ImgShrink2StbDefault)->Unit(benchmark::kMillisecond);

void BM_ImgShrink2StbBox(benchmark::State & state) { stbResize(state, STBIR_FILTER_BOX, Vec2UI(2000, 1500)); }
BENCHMARK(BM_ImgShrink2StbBox)->Unit(benchmark::kMillisecond);

// Argument 0: one thread; 1: all hardware threads. The map has the image's size (the
// face colour map and its detail texture) or half of it (sampled bilinearly).
void BM_ImgModulate(benchmark::State & state)
{
    static ImgRgba8 const img = photoLike(2048, 2048, 2);
    static ImgRgba8 const mapSame = photoLike(2048, 2048, 3);
    static ImgRgba8 const mapHalf = photoLike(1024, 1024, 4);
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
