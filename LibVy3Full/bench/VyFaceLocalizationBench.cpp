// Cost of finding the front landmarks by photo size: a 512 x 512 portrait, and the same
// picture enlarged to a 12-megapixel camera photo (4000 x 3000, the face in the middle),
// which is searched in a reduced copy; and a 24-megapixel photo (6000 x 4000), searched by
// the program in a reduced copy and by dlib's detector and predictor directly at full
// size, with the difference of their points. Needs data/ (the localizer) and the packaged
// photo of .cache/datasrc beside it (scripts/setup.sh). Run with --benchmark_filter=FaceLocal.
#include "localize/VyFaceLocalization.hpp"

#include "image/VyImageIoStb.hpp"
#include "image/VyImageResample.hpp"
#include "io/VyDataDir.hpp"
#include "platform/VyFileSys.hpp"

#include <benchmark/benchmark.h>
#include <dlib/array2d.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <cmath>
#include <fstream>

using namespace Vy;

namespace {
namespace VY_LOCAL {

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
}

namespace {
namespace VY_LOCAL {

// A 24-megapixel photo (6000 x 4000): the portrait enlarged to 4000 x 4000 (bilinear)
// in the middle of a grey frame.
ImgRgba8 const & photo24Mp()
{
    static ImgRgba8 const img = [] {
        ImgRgba8 big(4000, 4000, Rgba8());
        imgResize(portrait(), big);
        ImgRgba8 out(6000, 4000, Rgba8(120, 120, 120, 255));
        for (unsigned y = 0; y < 4000; ++y)
            for (unsigned x = 0; x < 4000; ++x)
                out.xy(1000 + x, y) = big.xy(x, y);
        return out;
    }();
    return img;
}

struct DlibLocalizer
{
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
    DlibLocalizer()
    {
        std::ifstream in(toFsPath(dataDir() + "photofit/localizer"), std::ios::binary);
        dlib::deserialize(predictor, in);
    }
};

// dlib's detector and predictor on the whole photo, the largest face: its 68 points.
std::array<Vec2F, 68> dlibDirect(DlibLocalizer & l, dlib::array2d<dlib::rgb_pixel> const & rgb)
{
    std::vector<dlib::rectangle> const faces = l.detector(rgb, 0.0);
    std::array<Vec2F, 68> out{};
    if (faces.empty())
        return out;
    dlib::rectangle best = faces[0];
    for (dlib::rectangle const & f : faces)
        if (f.area() > best.area())
            best = f;
    dlib::full_object_detection const shape = l.predictor(rgb, best);
    for (unsigned i = 0; i < 68; ++i)
        out[i] = Vec2F(float(shape.part(i).x()), float(shape.part(i).y()));
    return out;
}

dlib::array2d<dlib::rgb_pixel> const & photo24MpRgb()
{
    static dlib::array2d<dlib::rgb_pixel> const rgb = [] {
        ImgRgba8 const & img = photo24Mp();
        dlib::array2d<dlib::rgb_pixel> out(long(img.height()), long(img.width()));
        for (unsigned y = 0; y < img.height(); ++y)
            for (unsigned x = 0; x < img.width(); ++x) {
                Rgba8 const p = img.xy(x, y);
                out[long(y)][long(x)] = dlib::rgb_pixel(p.r(), p.g(), p.b());
            }
        return out;
    }();
    return rgb;
}

// The program's localisation of the 24-megapixel photo (searched in a reduced copy).
// Counters: the mean and the largest distance of its 68 points from those of dlib run
// directly on the full photo, in full-photo pixels, and the face's pupil distance.
void BM_FaceLocalization24Mp(benchmark::State & state)
{
    ImgRgba8 const & img = photo24Mp();
    FaceShape68 shape = detectShape68(img);
    for (auto _ : state)
        benchmark::DoNotOptimize(shape = detectShape68(img));
    DlibLocalizer direct;
    std::array<Vec2F, 68> const full = dlibDirect(direct, photo24MpRgb());
    double sum = 0.0, worst = 0.0;
    for (size_t i = 0; i < 68; ++i) {
        Vec2F const d = shape.parts[i] - full[i];
        double const dist = std::hypot(double(d[0]), double(d[1]));
        sum += dist;
        worst = std::max(worst, dist);
    }
    Vec2F const eyes = full[42] - full[39];
    state.counters["found"] = shape.found ? 1 : 0;
    state.counters["meanDiffPx"] = sum / 68.0;
    state.counters["maxDiffPx"] = worst;
    state.counters["innerEyeCornersPx"] = std::hypot(double(eyes[0]), double(eyes[1]));
}
BENCHMARK(BM_FaceLocalization24Mp)->Unit(benchmark::kMillisecond);

// dlib's detector and predictor called directly on the full 24-megapixel photo (the RGB
// copy made beforehand).
void BM_DlibDirect24Mp(benchmark::State & state)
{
    DlibLocalizer direct;
    dlib::array2d<dlib::rgb_pixel> const & rgb = photo24MpRgb();
    for (auto _ : state)
        benchmark::DoNotOptimize(dlibDirect(direct, rgb));
}
BENCHMARK(BM_DlibDirect24Mp)->Unit(benchmark::kMillisecond)->Iterations(2);

}
}
