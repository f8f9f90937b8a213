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
#include "photofit/VmoSynthModel.hpp"

#include <array>
#include <cstdint>
#include <functional>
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

// The long-job callback: called with true for a tick of progress, false to poll;
// returns true when the user cancelled.
using PhotofitProgress = std::function<bool(bool tick)>;

// Return codes of fitPhotos.
inline constexpr int32_t photofitOk = 0;
inline constexpr int32_t photofitMarkersUnmet = -3;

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

    Photofit();
    Photofit(Photofit const &) = delete;
    Photofit & operator=(Photofit const &) = delete;

    // dir: the data directory followed by "photofit/". Reads the appearance model, the
    // fade and the mask images. Model file errors raise a VyException naming the file.
    bool loadFitModel(String8 const & dir);
    // Prepares the photos; false when one has zero width or height.
    bool setupPhotos(uint32_t count, PhotofitInput const * inputs);
    // Runs the fit; 0 on success, photofitMarkersUnmet when the landmark stage cannot
    // meet the points. A cancel from the progress callback raises VyExceptionUserCancel.
    int32_t fitPhotos(float cameraDistance, PhotofitProgress const & progress, uint32_t threads, int32_t quality);
    // The fitted face: coordinate and detail texture (JPEG).
    Face3 makeResult(bool withoutGlobalBasis, bool firstPhotoOnly, bool mirrorSecond, uint32_t threads);
};

}

#endif
