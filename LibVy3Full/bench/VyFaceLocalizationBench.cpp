// Cost of finding the front landmarks by photo size: a 512 x 512 portrait, and the same
// picture enlarged to a 12-megapixel camera photo (4000 x 3000, the face in the middle),
// which is searched in a reduced copy. Needs data/ (the localizer) and the packaged
// photo of .cache/datasrc beside it (scripts/setup.sh). Run with --benchmark_filter=FaceLocal.
#include "localize/VyFaceLocalization.hpp"

#include "image/VyImageIoStb.hpp"
#include "io/VyDataDir.hpp"

#include <benchmark/benchmark.h>

using namespace Vy;

namespace {

ImgRgba8 const & portrait()
{
    static ImgRgba8 const img = loadImage(dataDir() + "../.cache/datasrc/files/astronaut.png");
    return img;
}

// The portrait enlarged 5 times into the middle of a grey 4000 x 3000 photo.
ImgRgba8 const & cameraPhoto()
{
    static ImgRgba8 const img = [] {
        ImgRgba8 const & p = portrait();
        unsigned const k = 5, w = 4000, h = 3000;
        ImgRgba8 out(w, h, Rgba8(120, 120, 120, 255));
        unsigned const x0 = (w - p.width() * k) / 2, y0 = (h - p.height() * k) / 2;
        for (unsigned y = 0; y < p.height() * k; ++y)
            for (unsigned x = 0; x < p.width() * k; ++x)
                out.xy(x0 + x, y0 + y) = p.xy(x / k, y / k);
        return out;
    }();
    return img;
}

void BM_FaceLocalizationPortrait(benchmark::State & state)
{
    ImgRgba8 const & img = portrait();
    detectLandmarks(img); // the detector and the predictor are made once per process
    for (auto _ : state)
        benchmark::DoNotOptimize(detectLandmarks(img));
}
BENCHMARK(BM_FaceLocalizationPortrait)->Unit(benchmark::kMillisecond);

void BM_FaceLocalizationCameraPhoto(benchmark::State & state)
{
    ImgRgba8 const & img = cameraPhoto();
    detectLandmarks(img);
    for (auto _ : state)
        benchmark::DoNotOptimize(detectLandmarks(img));
}
BENCHMARK(BM_FaceLocalizationCameraPhoto)->Unit(benchmark::kMillisecond);

}
