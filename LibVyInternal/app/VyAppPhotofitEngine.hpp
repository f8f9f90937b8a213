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

#include "app/VyAppSeams.hpp"
#include "photofit/Vy3Photofit.hpp"

#include <vector>

namespace Vy {

// The expected distance from the camera to the face, in model units.
inline constexpr float appPhotofitCameraDistance = 53.0f;

// The stages of one run as the progress dialog names them: the fit's (quality 0), then
// the detail texture (one tick, given when the face has been read out).
GuiProgressStages appPhotofitStages();

// The fit's view of the photos: sizes, pixels (none for a photo of points only) and
// points; the inputs borrow the photos' pixels, which must outlive them.
std::vector<PhotofitInput> photofitInputs(std::vector<PhotofitPhoto> const & photos);

// The engine registered with setPhotofitEngine. Codes: 0 with the face, -3 when the
// points cannot be met, 1 when no photo could be prepared (one of zero size), -2 when
// memory ran out.
PhotofitOutcome runPhotofitEngine(std::vector<PhotofitPhoto> const & photos, bool frontOnly,
                                  GuiProgressTick const & progress);

}

#endif
