// Reading a photo: loadImage beside stb's own decode of the same file (stbi_load, four
// channels), interleaved, on a 24-megapixel photo-like JPEG and a 12-megapixel PNG. Goal:
// loadImage takes at most 1.1 times stb's time ("xStb" at least 0.91), the checks in front
// of the decoder and the hand-over into an ImgRgba8 included. Before timing, the two
// results are compared pixel for pixel. The files are written once into the system's
// temporary directory.
#include "VyBenchScratch.hpp"
#include "image/VyImageIoStb.hpp"

#include "VyBenchPhoto.hpp"
#include "VyBenchVersus.hpp"

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

std::string const & photoFile(bool jpeg)
{
    static std::string const jpegPath = [] {
        std::string const path = benchScratchDir("image-io") + "photo-24mp.jpg";
        if (!std::filesystem::exists(path))
            saveImage(benchPhotoLike(6000, 4000, 3), path);
        return path;
    }();
    static std::string const pngPath = [] {
        std::string const path = benchScratchDir("image-io") + "photo-12mp.png";
        if (!std::filesystem::exists(path))
            saveImage(benchPhotoLike(4000, 3000, 3), path);
        return path;
    }();
    return jpeg ? jpegPath : pngPath;
}

// Argument 0: 1 the JPEG, 0 the PNG.
void BM_LoadImage(benchmark::State & state)
{
    std::string const & path = photoFile(state.range(0) != 0);
    ImgRgba8 ours = loadImage(path);
    int w = 0, h = 0, n = 0;
    stbi_uc * theirs = stbi_load(path.c_str(), &w, &h, &n, 4);
    bool const same = theirs != nullptr && ours.dims() == Vec2UI(unsigned(w), unsigned(h)) &&
                      std::memcmp(ours.m_data.data(), theirs, ours.m_data.size() * 4) == 0;
    stbi_image_free(theirs);
    if (!benchCheckSameOutput(state, same, "pixels differ"))
        return;
    benchVersus(
        state, "Stb",
        [&] {
            ours = ImgRgba8{}; // a load into a fresh image, as a caller makes one
            loadImage(path, ours);
            benchmark::DoNotOptimize(ours.m_data.data());
        },
        [&] {
            stbi_uc * pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(ours.numPixels()));
    state.SetLabel(state.range(0) != 0 ? "24 MP JPEG" : "12 MP PNG");
}
BENCHMARK(BM_LoadImage)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

}
}
