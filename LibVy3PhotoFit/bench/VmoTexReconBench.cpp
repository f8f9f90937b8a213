// The texture reconstruction of one frontal photo into a 4096 x 4096 map (the largest
// texture-resolution crop a photo fit makes), on one worker, on six, and on one per
// hardware thread (thread argument 0); a 256 x 256 map shows the fixed cost of a photo
// (its two renders and the grids), which does not spread over the workers. The model is
// the generated one of data/ (scripts/gen-data.sh); the photo is the model itself
// rendered through the photo's camera and enlarged to 4096.
// Run with --benchmark_filter=TexRecon.
#include "core/VyUsableCores.hpp"
#include "face/VyBootPoints.hpp"
#include "io/VyDataDir.hpp"
#include "legacy/VyVimImgOps.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "render/Vy3SoftRender.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <thread>

using namespace Vy;

namespace {
namespace VY_LOCAL {

constexpr int32_t cropSide = 4096;

// Processor time of the whole process, all threads: beside the real time it shows how
// much of the machine the workers got.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct TexReconScene
{
    Vy3PfSam sam;
    std::vector<SynthPhoto> photos;
    VmoSynthModelC synth;
    std::vector<vimImg<Rgba8>> crops;
    vimImg<unsigned char> fileMask;

    explicit TexReconScene(String8 const & data)
    {
        String8 const d = data + "photofit/";
        sam.load(d + "ko.tri", d + "ko.bmp", d + "ko.egm", d + "ko.egt", d + "koH.egt", d + "koF.egt", d + "koP.egt");
        BootPoints boot;
        boot.viewKind = bootViewFront11;
        vimImg<Rgba8> blank;
        blank.resize(synthPhotoSide, synthPhotoSide, Rgba8(0, 0, 0, 0));
        photos.emplace_back(blank, std::vector<Vec2F>(bootFeatureCount, Vec2F(0.5f, 0.5f)), boot, sam, false);
        synth.setup(sam, photos, 53.0f);
        synth.extrinsics[0].pan.set(0.2);

        // The photo: the mean face as the camera sees it, opaque, enlarged to the map size.
        std::vector<Vec3F> verts, normals;
        sam.synthShape(synth.coord.part(0), synth.coord.part(1), verts, normals);
        FloatPlanes const planes = sam.synthColour(synth.coord.part(2));
        vimImg<Vec4F> const albedo =
            sam.modelColour(planes, sam.synthBasisDelta(0, synth.detailCoeffs.pixels),
                            sam.synthBasisDelta(uint32_t(synth.photoBasis[0]), synth.photoDetailCoeffs[0].pixels));
        vimImg<Vec4F> render;
        renderFitFull(0, sam.mesh, verts, normals, albedo, synth.modelView(0), synth.projection(0),
                      synth.lightings[0].lighting(), render);
        for (Vec4F & px : render.pixels)
            px[3] = 255.0f;
        vimImg<Rgba8> photo, crop;
        vimToBytes(render, photo);
        vimExpandPow2(cropSide / synthPhotoSide, photo, crop);
        crops.push_back(std::move(crop));

        fileMask = loadFadeMask(d + "koFade.bmp", d + "koMask.bmp").mask;
    }

    // The mask enlarged to the map's side, as the photo fit enlarges it.
    vimImg<unsigned char> mask(int32_t side) const
    {
        vimImg<unsigned char> m;
        vimExpandPow2(side / fileMask.width, fileMask, m);
        return m;
    }
};

void BM_TexRecon(benchmark::State & state)
{
    String8 const data = dataDir(false); // found upwards from the executable
    if (data.empty()) {
        state.SkipWithError("data/ not generated (scripts/gen-data.sh)");
        return;
    }
    static std::unique_ptr<TexReconScene> const scene = std::make_unique<TexReconScene>(data);
    int32_t const side = int32_t(state.range(0));
    uint32_t const threads = uint32_t(state.range(1));
    vimImg<unsigned char> const mask = scene->mask(side);
    std::vector<vimImg<Rgba8>> textures;
    double const cpuStart = processCpuSeconds();
    for (auto _ : state) {
        scene->synth.reconstructPhotoTextures(mask, scene->crops, textures, threads);
        benchmark::DoNotOptimize(textures[0].pixels.data());
    }
    state.counters["processCpuMs"] =
        benchmark::Counter(1e3 * (processCpuSeconds() - cpuStart) / double(state.iterations()));
    uint64_t seen = 0;
    for (Rgba8 const & t : textures[0].pixels)
        seen += t[3] > 0 ? 1 : 0;
    uint32_t const workers = threads == 0 ? usableCoreCount() : threads;
    state.SetLabel((toStr(workers) + " workers, " + toStr(seen) + " texels seen").as_utf8());
    state.counters["texels/s"] =
        benchmark::Counter(double(side) * double(side) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexRecon)
    ->Args({4096, 1})
    ->Args({4096, 6})
    ->Args({4096, 0})
    ->Args({256, 1})
    ->Args({256, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}
}
