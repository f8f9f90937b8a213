// Photofit: makes a face from one to three photos. One object serves one run: load the
// photofit model from the data directory, prepare the photos and their points, fit the
// synthesis model (a landmark stage, then three image stages), and read out the face
// coordinate with an encoded detail texture.
//
// Threads: every operation runs on the caller's thread (the progress dialog's worker);
// the evaluation graphs and the texture reconstruction start and join threads of their
// own. The object is neither copied nor moved: the synthesis model refers into it.
#ifndef VY3_PHOTOFIT_HPP
#define VY3_PHOTOFIT_HPP

#include "face/Vy3Face.hpp"
#include "face/Vy3Scm.hpp"
#include "photofit/VmoSynthModel.hpp"
#include "photofit/Vy3PhotofitProgress.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Vy {

// One photo as the caller hands it over. pixels: 4 bytes per pixel (red, green, blue,
// alpha), rows 'stride' pixels apart; null means only the photo's points take part.
// Points in pixels (x to the right, y down); the first 'count' are used (11 front, 9
// profile; 5 and 6 are accepted too).
struct PhotofitInput
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    uint32_t const * pixels = nullptr;
    uint64_t count = 0;
    std::array<int32_t, photoPointCapacity> xs{};
    std::array<int32_t, photoPointCapacity> ys{};
};

// A photo record of width x height pixels over img's pixels (rows width pixels apart), or
// over none (null: points only) with these points in pixels. At most photoPointCapacity
// points are copied; count keeps the list's length, so that setupPhotos refuses a longer
// list instead of fitting part of it.
PhotofitInput photofitInput(ImgRgba8 const * img, uint32_t width, uint32_t height, std::vector<Vec2I> const & points);


// Return codes of fitPhotos.
inline constexpr int32_t photofitOk = 0;
inline constexpr int32_t photofitMarkersUnmet = -3;

// The landmark stage's merit per photo above which the points are taken as misplaced.
inline constexpr double photofitMaxLandmarkMerit = 67.0;

// The environment variable that lets fitPhotos read the image stage's starting steps
// from the file "bootStep<N>" of the working directory (N the parameter count), a
// debugging aid; without it (or set to "0") no such file is looked at.
inline constexpr char const * photofitBootStepsEnv = "VY_PHOTOFIT_BOOT_STEPS";
// The n steps of that file: none unless the variable asks for it and the file opens; raw
// native doubles, a short file leaving the remaining steps 0 (which the fit basis then
// raises to its smallest step).
std::optional<std::vector<double>> photofitBootSteps(uint32_t n);

// The files of the photo-fit model in a data directory's "photofit/" folder, in reading
// order: ko.tri, ko.bmp, ko.egm, ko.egt, koH.egt, koF.egt, koP.egt, koFade.bmp, koMask.bmp.
inline constexpr size_t photofitModelFileCount = 9;
std::array<String8, photofitModelFileCount> photofitModelPaths(String8 const & dir);

// A worker count: 0 means one per usable core, and at least one when the platform
// cannot tell.
uint32_t photofitThreads(uint32_t threads);

// The power to which the detail texture raises the photos' ratio to the model colour, so
// that the view draws what the photos see as it draws a model colour of that value. The
// fit's model colour is a colour map byte value b through the response curve,
// b^pfResponseExponent (over 255); the view shows b as b^(scmColourTone / gamma) and a
// detail value d as (d / 64)^(scmDetailTone / gamma) times that. A colour r times the
// model colour in the fit's terms is the byte value b r^(1 / pfResponseExponent), which the
// view shows r^(scmColourTone / pfResponseExponent / gamma) times as bright: the detail
// holds r to this power (about 1.22, whatever the gamma). Held at r itself, the view drew
// only 0.82 of r's log: a skin darker than the model colour lighter than the photos show
// it, a lighter one darker, every detail with less contrast.
inline constexpr double photofitDetailExponent = scmColourTone / (pfResponseExponent * scmDetailTone);

// The detail texture of a fit: the model colour C (8-bit RGBA) enlarged to the
// residual R (power-of-two sides, a whole multiple of C's), each colour channel
// 64 max(0, 1 + o R_c / t)^photofitDetailExponent with t = max(C_c, 10) and o = 1 /
// max(R alpha / 255, 1); a texel whose largest channel would pass 255 has all three scaled
// by the same factor to bring it to 255 (the photo's hue kept); alpha that of C. 64 is the
// neutral detail.
vimImg<Rgba8> detailFromResidual(vimImg<Rgba8> const & colour, vimImg<Vec4F> const & residual);

// The factor by which a detail value multiplies the fit's model colour (the inverse of
// detailFromResidual's power): (d / 64)^(1 / photofitDetailExponent), 1 at 64.
float photofitDetailFactor(unsigned char d);

// Seconds spent in the stages of the last fitPhotos (0 for a stage that did not run).
struct PhotofitStageTimes
{
    double landmark = 0.0;
    std::array<double, 3> image{};
};

class Photofit
{
public:
    Vy3PfSam sam;
    vimImg<unsigned char> fade;
    vimImg<unsigned char> mask;
    std::vector<SynthPhoto> photos;
    std::vector<vimImg<Rgba8>> crops;
    std::vector<std::array<float, 4>> cropXforms; // {sx, ox, sy, oy}: x = sx u + ox, y = sy v + oy
    VmoSynthModelC synth;
    PhotofitStageTimes times;                  // of the last fitPhotos, for diagnostics and benchmarks
    VmoSynthModelC landmarkFit;                // the landmark stage's result of the last fitPhotos, for diagnostics
    double landmarkMerit = 0.0;                // its merit over the photo count, which photofitMaxLandmarkMerit limits
    std::array<double, 3> shapePriorWeights{}; // each image stage's (synthShapePriorWeight; 0: not run)

    Photofit();
    Photofit(Photofit const &) = delete;
    Photofit & operator=(Photofit const &) = delete;

    // dir: the data directory followed by "photofit/". Reads the appearance model, the
    // fade and the mask images and returns true. Every file is checked to exist before
    // any is read; a missing or damaged one raises a VyException naming it and leaves
    // the object's model as it was (never partly loaded).
    bool loadFitModel(String8 const & dir);
    // Prepares the photos; false when one has zero width or height. A point count that
    // is not 5, 6, 9 or 11 (checked before any point is read), or points on one
    // horizontal line, raise VyExceptionUserError naming the photo.
    bool setupPhotos(uint32_t count, PhotofitInput const * inputs);
    // Runs the fit; 0 on success, photofitMarkersUnmet when the landmark stage cannot
    // meet the points. A cancel from the progress callback (polled during every
    // evaluation) raises VyExceptionUserCancel. threads 0: one per hardware thread.
    // quality -1..2 (0 is the program's). Progress ticks through the stages of
    // photofitStages(quality), in many small steps (see PhotofitTicker); a complete fit
    // gives all their ticks.
    int32_t fitPhotos(float cameraDistance, PhotofitProgress const & progress, uint32_t threads, int32_t quality);
    // The fitted face: coordinate and detail texture (JPEG). The photos' texture crops
    // (the largest images the object keeps) are released once their textures are made:
    // another result needs the photos set up again.
    Face3 makeResult(bool withoutGlobalBasis, bool firstPhotoOnly, bool mirrorSecond, uint32_t threads);
};

}

#endif
