// Photofit: loading the photo-fit model, the fit's stages and the result. The photo
// set-up is in Vy3PhotoSetup.cpp.
#include "photofit/Vy3Photofit.hpp"
#include "core/VyUsableCores.hpp"

#include "core/VyOut.hpp"
#include "core/VyScratchPool.hpp"
#include "core/VyTime.hpp"
#include "fit/Vy3FitBasis.hpp"
#include "fit/Vy3FitFuncObs.hpp"
#include "fit/Vy3FitFuncObsBpt.hpp"
#include "fit/Vy3FitFuncObsImg.hpp"
#include "fit/Vy3Fitter.hpp"
#include "image/VyImageIoStb.hpp"
#include "io/VyFile.hpp"
#include "io/VyFileOps.hpp"
#include "legacy/VyVimImgOps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

namespace Vy {

namespace {
namespace VY_LOCAL {

using LandmarkFit = Vy3FitFuncObs<Vy3FitFuncObsBpt<VmoSynthModelC>>;
using ImageFit = Vy3FitFuncObs<Vy3FitFuncObsImg<VmoSynthModelC>>;

bool isPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The image stages' shape prior weight, set on every model of the fit: the axis models
// convert the fitter's standardised values with it too.
void setShapePriorWeight(ImageFit & fit, double weight)
{
    fit.modelInput().imageShapePriorWeight = weight;
    for (uint32_t a = 0; a < fit.numDofs(); ++a)
        for (uint32_t const node : fit.axisNodes(a))
            fit.graph().inputAs<VmoSynthModelC>(node).imageShapePriorWeight = weight;
}

ImgRgba8 toImg(vimImg<Rgba8> const & img) { return ImgRgba8(unsigned(img.width), unsigned(img.height), img.pixels); }

}
}

std::optional<std::vector<double>> photofitBootSteps(uint32_t n)
{
    char const * const flag = std::getenv(photofitBootStepsEnv);
    if (flag == nullptr || flag[0] == '\0' || std::strcmp(flag, "0") == 0)
        return std::nullopt;
    String8 const path = String8("bootStep") + toStr(n);
    if (!fileReadable(path))
        return std::nullopt;
    std::vector<uint8_t> const bytes = loadRaw(path);
    std::vector<double> steps(n, 0.0);
    if (!bytes.empty())
        std::memcpy(steps.data(), bytes.data(), std::min(bytes.size(), size_t(n) * sizeof(double)));
    outStreams << outEndl << "Image-stage steps read from " << path;
    return steps;
}

PhotofitInput photofitInput(ImgRgba8 const * img, uint32_t width, uint32_t height, std::vector<Vec2I> const & points)
{
    PhotofitInput in;
    in.width = width;
    in.height = height;
    in.stride = width;
    if (img != nullptr)
        in.pixels = reinterpret_cast<uint32_t const *>(img->rowPtr(0));
    in.count = points.size();
    for (size_t i = 0; i < points.size() && i < photoPointCapacity; ++i) {
        in.xs[i] = points[i][0];
        in.ys[i] = points[i][1];
    }
    return in;
}

uint32_t photofitThreads(uint32_t threads)
{
    if (threads != 0)
        return threads;
    return usableCoreCount();
}

std::array<String8, photofitModelFileCount> photofitModelPaths(String8 const & dir)
{
    return {dir + "ko.tri",  dir + "ko.bmp",  dir + "ko.egm",     dir + "ko.egt",    dir + "koH.egt",
            dir + "koF.egt", dir + "koP.egt", dir + "koFade.bmp", dir + "koMask.bmp"};
}

Photofit::Photofit() = default;

bool Photofit::loadFitModel(String8 const & dir)
{
    outStreams << outEndl << "Loading fit model ... ";
    std::array<String8, photofitModelFileCount> const p = photofitModelPaths(dir);
    // Every file must be there before any is read, so that a missing one is named at once
    // and nothing is loaded part way.
    for (String8 const & path : p)
        if (!pathExists(path)) {
            VyException exc("Unable to read file", path);
            exc.addContext("The photo-fit model is incomplete", dir);
            throw exc;
        }
    // Read into locals; the object changes only when everything was read and checked.
    Vy3PfSam loaded;
    loaded.load(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    PfFadeMask fm = loadFadeMask(p[7], p[8]);
    sam = std::move(loaded);
    fade = std::move(fm.fade);
    mask = std::move(fm.mask);
    outStreams << outEndl << "Fit Modes Geo: " << sam.modeCount(0, 0) << "," << sam.modeCount(0, 1)
               << " Fit Modes Tex: " << sam.modeCount(1, 0);
    return true;
}

int32_t Photofit::fitPhotos(float cameraDistance, PhotofitProgress const & progress, uint32_t threads, int32_t quality)
{
    VY_ASSERT_M(!photos.empty(), "photo fit without prepared photos");
    VY_ASSERT_M(quality >= -1 && quality <= 2, "photo fit quality " + toStr(quality));
    threads = photofitThreads(threads);
    // The evaluations keep their images in scratch pools (a set per worker thread, tens of
    // MB each) and in the image merit's memo: freed when the fit ends, however it ends.
    struct ReleaseScratch
    {
        Photofit & fit;
        ~ReleaseScratch()
        {
            fit.synth.forgetMerits();
            fit.landmarkFit.forgetMerits();
            releaseIdleScratch();
        }
    } const releaseScratch{*this};
    times = {};
    shapePriorWeights = {};
    landmarkMerit = 0.0;
    landmarkFit = VmoSynthModelC();
    synth = VmoSynthModelC();
    synth.setup(sam, photos, cameraDistance);

    // The evaluation graphs poll this during every evaluation, so a cancel ends the fit
    // within one evaluation.
    VyDepGraphMt::CancelFunc cancelCheck;
    if (progress)
        cancelCheck = [&progress]() { return progress(false); };

    // The bar moves through the planned stages; the evaluation graphs only poll.
    PhotofitTicker ticker(progress);
    std::vector<PhotofitStage> const stages = photofitStages(quality);
    std::vector<uint32_t> const iterations = photofitImageIterations(quality);

    // Landmark stage: camera poses and shape against the user's points, a tick per iteration.
    TimeStamp const stageStart = timeNow();
    ticker.beginStage(stages[0].ticks);
    VY_LOCAL::LandmarkFit landmarkStage(synth, cancelCheck, threads);
    Vy3FitBasis landmarkBasis(landmarkStage);
    FitOptions landmarkOptions;
    landmarkOptions.meritTol = 0.1;
    landmarkOptions.maxIters = std::numeric_limits<uint32_t>::max();
    if (progress)
        landmarkOptions.cancel = [&ticker]() { return ticker.tick(); };
    FitResult const landmarkResult = fitNewton(landmarkBasis, landmarkOptions, MatV<double>());
    times.landmark = elapsedSeconds(stageStart);
    outStreams << outEndl << "Landmark stage: " << times.landmark << "s, merit " << landmarkResult.merit;
    landmarkMerit = landmarkResult.merit / double(photos.size());
    if (landmarkMerit > photofitMaxLandmarkMerit)
        return photofitMarkersUnmet;
    if (ticker.endStage())
        throw VyExceptionUserCancel();
    TimeStamp const start = timeNow();

    // Image stages: everything against the photos' pixels, coarse to fine. The fitter
    // works through a function that ticks as the evaluations of each iteration are done.
    landmarkFit = landmarkStage.currentModel();
    VY_LOCAL::ImageFit imageFit(landmarkFit, cancelCheck, threads);
    PhotofitTickingFunc tickingFit(imageFit, ticker);
    Vy3FitBasis imageBasis(tickingFit);
    imageFit.kind().setLevel(3);
    imageFit.modelInput();
    imageFit.kind().setVariance(20000.0);
    imageFit.modelInput();
    FitOptions options;
    options.meritTol = 3.0;
    if (progress)
        options.cancel = [&ticker]() { return ticker.endSpan(); };
    if (std::optional<std::vector<double>> const steps = photofitBootSteps(imageFit.numDofs()))
        imageBasis.setSteps(*steps);

    auto const run = [&](size_t stage) {
        TimeStamp const t = timeNow();
        ticker.beginStage(stages[stage + 1].ticks);
        options.maxIters = iterations[stage];
        // The shape prior as firm as the photos' evidence asks: how much they still differ
        // from the model's renderings of them, measured only where the rule weighs it.
        int32_t const level = imageFit.kind().imageLevel();
        double const noise = stage > 0 && photos.size() > 1 ? imageFit.currentModel().imageNoise(level) : std::nan("");
        shapePriorWeights[stage] = synthShapePriorWeight(noise, level, stage, photos.size());
        VY_LOCAL::setShapePriorWeight(imageFit, shapePriorWeights[stage]);
        outStreams << outEndl << "Image stage " << stage + 1 << ": noise " << noise << ", shape prior weight "
                   << shapePriorWeights[stage];
        fitNewton(imageBasis, options, MatV<double>());
        if (ticker.endStage())
            throw VyExceptionUserCancel();
        times.image[stage] = elapsedSeconds(t);
        outStreams << outEndl << "Image stage " << stage + 1 << ": " << times.image[stage] << "s";
    };
    run(0);
    imageFit.kind().setVariance(2000.0);
    imageFit.modelInput();
    run(1);
    if (iterations.size() > 2) {
        imageFit.kind().setLevel(2);
        imageFit.modelInput();
        run(2);
    }
    synth = imageFit.currentModel();
    outStreams << outEndl << "Fitting time: " << elapsedSeconds(start) << "s";
    return photofitOk;
}

vimImg<Rgba8> detailFromResidual(vimImg<Rgba8> const & colour, vimImg<Vec4F> const & residual)
{
    VY_ASSERT_M(VY_LOCAL::isPow2(residual.width) && VY_LOCAL::isPow2(residual.height),
                "detail map: residual sides not powers of 2");
    VY_ASSERT_M(colour.width > 0 && colour.height > 0, "detail map: empty model colour");
    int32_t const k = residual.width / colour.width;
    VY_ASSERT_M(k != 0, "detail map: residual smaller than the model colour");
    VY_ASSERT_M(residual.height / colour.height == k, "detail map: residual and model colour differ in shape");
    vimImg<Rgba8> out;
    VY_ASSERT_M(vimExpandPow2(k, colour, out), "detail map: enlargement factor not a power of 2");
    VY_ASSERT_M(out.width == residual.width && out.height == residual.height, "detail map: sizes differ");
    float const exponent = float(photofitDetailExponent);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        Vec4F const & r = residual.pixels[i];
        Rgba8 & d = out.pixels[i];
        float const o = 1.0f / std::max(r[3] / 255.0f, 1.0f);
        std::array<float, 3> v{};
        for (size_t c = 0; c < 3; ++c) {
            float const t = std::max(float(d[c]), 10.0f);
            float const ratio = std::max(0.0f, (o * r[c] + t) / t);
            // In single precision, and not at all where no photo adds anything: at the
            // largest texture this runs 50 million times.
            v[c] = ratio == 1.0f ? 64.0f : 64.0f * std::pow(ratio, exponent);
        }
        // A photo far brighter than the model colour (the model's dark pupil on the photo's
        // eyelid) needs more than the detail's range: all three channels are scaled down
        // together, so that the texel keeps the photo's hue (darker) instead of each channel
        // stopping at 255 and leaving the model colour's hue (an orange streak).
        float const top = std::max({v[0], v[1], v[2]});
        float const scale = top > 255.0f ? 255.0f / top : 1.0f;
        for (size_t c = 0; c < 3; ++c)
            d[c] = (unsigned char)(int(std::min(v[c] * scale, 255.0f) + 0.5f));
    }
    return out;
}

float photofitDetailFactor(unsigned char d) { return float(std::pow(double(d) / 64.0, 1.0 / photofitDetailExponent)); }

Face3 Photofit::makeResult(bool withoutGlobalBasis, bool firstPhotoOnly, bool mirrorSecond, uint32_t threads)
{
    Face3 out;
    VY_ASSERT_M(!synth.extrinsics.empty(), "photo-fit result before a fit");
    for (size_t k = 0; k < 3; ++k)
        out.coord.part(k) = synth.coord.part(k);
    out.coord.part(3).clear();
    threads = photofitThreads(threads);

    VY_ASSERT_M(!crops.empty(), "photo-fit result without photo crops");
    VY_ASSERT_M(!mask.empty() && mask.width == mask.height, "photo-fit mask missing or not square");
    int32_t maxSide = 0;
    for (vimImg<Rgba8> const & c : crops)
        maxSide = std::max(maxSide, c.width);
    VY_ASSERT_M(maxSide % mask.width == 0, "photo-fit mask does not divide the crops");
    // At the largest texture (4096) the crops and each texture take 64 MB, the mask 16 MB
    // and the residual 256 MB: the mask and the crops are freed once the textures are
    // made, before the residual is, so that they do not add to the peak.
    std::vector<vimImg<Rgba8>> textures;
    {
        vimImg<unsigned char> bigMask;
        VY_ASSERT_M(vimExpandPow2(maxSide / mask.width, mask, bigMask), "photo-fit mask factor not a power of 2");
        synth.reconstructPhotoTextures(bigMask, crops, textures, threads);
    }
    crops = {};
    vimImg<Rgba8> colour;
    vimImg<Vec4F> residual;
    synth.textureResidual(std::move(textures), colour, residual, withoutGlobalBasis, firstPhotoOnly, mirrorSecond);

    // Weights scaled so that the best-covered texel has full weight; a reconstruction
    // without any weight stays as it is.
    float const m = vimMaxAlpha(0.0f, residual);
    if (m > 0.0f && m < 255.0f)
        vimScale(residual, 255.0f / m);
    // Weights limited by the fade image, where its size fits.
    if (fade.width > 0 && residual.width % fade.width == 0) {
        int32_t const f = residual.width / fade.width;
        VY_ASSERT_M(fade.height > 0 && residual.height % fade.height == 0 && residual.height / fade.height == f,
                    "photo-fit fade image and reconstruction differ in shape");
        vimImg<unsigned char> bigFade;
        VY_ASSERT_M(vimExpandPow2(f, fade, bigFade), "photo-fit fade factor not a power of 2");
        vimClampAlpha(bigFade, residual);
    }
    vimImg<Rgba8> detail = detailFromResidual(colour, residual);
    residual = vimImg<Vec4F>(); // four times the detail map's size, freed before it is encoded
    out.detail = encodeJpeg(VY_LOCAL::toImg(detail), 100);
    return out;
}

}
