// The photo-fit engine of the application: one fit run of the photo wizard's photos with
// the photo-fit model of the data directory, in the order the program always uses:
// load the model from the data directory's "photofit/" folder, prepare the photos, fit
// at camera distance 53 with one worker per hardware thread and quality 0, and on
// success read out the face with the detail texture from the front photo alone
// (frontOnly) or from all photos.
//
// Runs on the progress dialog's worker; reads only its arguments and the data directory.
// The progress moves through appPhotofitStages() in many small ticks and is polled during
// every evaluation: a cancel raises VyExceptionUserCancel within one evaluation. Model files that are
// missing or damaged, and points the fit cannot use, raise a VyException naming the
// file or the photo before the fit starts.
#ifndef VY_APP_PHOTOFIT_ENGINE_HPP
#define VY_APP_PHOTOFIT_ENGINE_HPP

#include "face/Vy3Face.hpp"
#include "face/VyAnthropometry.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "image/VyImage.hpp"
#include "photofit/Vy3Photofit.hpp"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Vy {

// One photo handed to the fit: pixel points (the first pointCount of x and y) and the
// image, or none when the photo takes part by its points only.
struct PhotofitPhoto
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowLength = 0;
    std::shared_ptr<ImgRgba8 const> pixels;
    uint32_t pointCount = 0;
    std::array<int32_t, photoPointCapacity> x{};
    std::array<int32_t, photoPointCapacity> y{};
};

// The fit's code (0 success, 1 nothing to do, -2 out of memory, -3 too poor a landmark fit,
// other codes are failures) and, on success, the fitted face.
struct PhotofitOutcome
{
    int code = 0;
    Face3 face;
};

// The expected distance from the camera to the face, in model units.
inline constexpr float appPhotofitCameraDistance = 53.0f;

// The stages of one run as the progress dialog names them: the fit's (quality 0), then
// the detail texture (one tick, given when the face has been read out).
GuiProgressStages appPhotofitStages();

// The fit's view of the photos: sizes, pixels (none for a photo of points only) and
// points; the inputs borrow the photos' pixels, which must outlive them.
std::vector<PhotofitInput> photofitInputs(std::vector<PhotofitPhoto> const & photos);

// One fit run, on the progress dialog's worker. Codes: 0 with the face, -3 when the
// points cannot be met, 1 when no photo could be prepared (one of zero size), -2 when
// memory ran out.
PhotofitOutcome runPhotofitEngine(std::vector<PhotofitPhoto> const & photos, bool frontOnly,
                                  GuiProgressTick const & progress);

// A fit run as the photo wizard calls it: runPhotofitEngine, or a stand-in in tests.
using PhotofitEngine = std::function<PhotofitOutcome(std::vector<PhotofitPhoto> const & photos, bool frontOnly,
                                                     GuiProgressTick const & progress)>;

}

#endif
