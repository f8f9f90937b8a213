// Reading a photo: loadImage beside stb's own decode of the same file (stbi_load, four
// channels), interleaved, on photo-like JPEG and PNG files of 0.3 and 24 megapixels.
// Goal: loadImage takes at most 1.1 times stb's time ("xStb" and "xStbCpu" at least
// 0.91), reading the file, the checks in front of the decoder and the hand-over into an
// ImgRgba8 included. Before timing, the two results are compared pixel for pixel. The
// files are written once into the system's temporary directory.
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

struct PhotoCase
{
    char const * file;
    unsigned width;
    unsigned height;
    char const * label;
};

// Argument 0: 1 a JPEG, 0 a PNG; argument 1: 1 the 24-megapixel photo, 0 the small one.
PhotoCase const & photoCase(int64_t jpeg, int64_t large)
{
    static PhotoCase const cases[2][2] = {
        {{"photo-small.png", 640, 480, "0.3 MP PNG"}, {"photo-24mp.png", 6000, 4000, "24 MP PNG"}},
        {{"photo-small.jpg", 640, 480, "0.3 MP JPEG"}, {"photo-24mp.jpg", 6000, 4000, "24 MP JPEG"}},
    };
    return cases[jpeg != 0][large != 0];
}

std::string photoFile(PhotoCase const & photo)
{
    std::string const path = benchScratchDir("image-io") + photo.file;
    if (!std::filesystem::exists(path))
        saveImage(benchPhotoLike(photo.width, photo.height, 3), path);
    return path;
}

void BM_LoadImage(benchmark::State & state)
{
    PhotoCase const & photo = photoCase(state.range(0), state.range(1));
    std::string const path = photoFile(photo);
    ImgRgba8 ours = loadImage(path);
    int w = 0, h = 0, n = 0;
    stbi_uc * theirs = stbi_load(path.c_str(), &w, &h, &n, 4);
    bool const same = theirs != nullptr && ours.dims() == Vec2UI(unsigned(w), unsigned(h)) &&
                      std::memcmp(ours.m_data.data(), theirs, ours.m_data.size() * 4) == 0;
    if (!benchCheckSameOutput(state, same, "pixels differ")) {
        stbi_image_free(theirs);
        return;
    }
    // Each side frees its previous result at the start of its turn and keeps the new one
    // through the other side's turn, as a caller keeps a loaded image: the allocator then
    // meets both sides with the same blocks alive.
    benchVersus(
        state, "Stb",
        [&] {
            ours = ImgRgba8{}; // a load into a fresh image, as a caller makes one
            loadImage(path, ours);
            benchmark::DoNotOptimize(ours.m_data.data());
        },
        [&] {
            stbi_image_free(theirs);
            theirs = stbi_load(path.c_str(), &w, &h, &n, 4);
            benchmark::DoNotOptimize(theirs);
        });
    stbi_image_free(theirs);
    state.SetItemsProcessed(state.iterations() * int64_t(ours.numPixels()));
    state.SetLabel(photo.label);
}
// The small photos take many iterations on their own; a large one gets four, so that
// each side goes first as often as the other.
BENCHMARK(BM_LoadImage)
    ->Args({1, 0})
    ->Args({0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(BM_LoadImage)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
}
}
