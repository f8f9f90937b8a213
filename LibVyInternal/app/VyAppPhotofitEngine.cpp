/*
 * Carries one fit from loading the model to reading out the face, and turns foreseen failures into
 * codes that the caller words for the user. photofitInputs adapts the photos to the fit's own
 * input type without copying pixels. appPhotofitStages must match the ticks that runPhotofitEngine
 * gives, the last of which comes from this code and not from the fit.
 */
#include "app/VyAppPhotofitEngine.hpp"

#include "io/VyDataDir.hpp"

#include <memory>
#include <new>

namespace Vy {

GuiProgressStages appPhotofitStages()
{
    GuiProgressStages out;
    // Asks for the stages of quality 0, the quality fitPhotos is run with, so that the tick counts
    // suit the run.
    for (PhotofitStage const & stage : photofitStages(0))
        out.push_back(GuiProgressStage{stage.text, stage.ticks});
    out.push_back(GuiProgressStage{"Making the skin detail texture", 1});
    return out;
}

std::vector<PhotofitInput> photofitInputs(std::vector<PhotofitPhoto> const & photos)
{
    std::vector<PhotofitInput> out;
    out.reserve(photos.size());
    for (PhotofitPhoto const & photo : photos) {
        PhotofitInput in;
        in.width = photo.width;
        in.height = photo.height;
        in.stride = photo.rowLength;
        if (photo.pixels) {
            ImgRgba8 const & img = *photo.pixels;
            // The fit gets one pointer and a row length, so a size that differs from the image
            // would make it read the wrong pixels.
            VY_ASSERT_M(img.width() == photo.width && img.height() == photo.height && photo.rowLength == img.width(),
                        "photo-fit photo and its pixels differ in size");
            // Rgba8 is four bytes red, green, blue, alpha: the layout the fit reads.
            static_assert(sizeof(Rgba8) == 4);
            in.pixels = reinterpret_cast<uint32_t const *>(img.rowPtr(0));
        }
        in.count = photo.pointCount;
        in.xs = photo.x;
        in.ys = photo.y;
        out.push_back(in);
    }
    return out;
}

PhotofitOutcome runPhotofitEngine(std::vector<PhotofitPhoto> const & photos, bool frontOnly,
                                  GuiProgressTick const & progress)
{
    // Answered before the model is loaded, which would be wasted work here.
    if (photos.empty())
        return PhotofitOutcome{1, {}};
    try {
        // The fit refers into the object: it stays where it was made.
        auto const fit = std::make_unique<Photofit>();
        fit->loadFitModel(dataDir() + "photofit/");
        // The inputs point into pixels owned by photos, which the caller keeps alive until this
        // function returns.
        std::vector<PhotofitInput> const inputs = photofitInputs(photos);
        if (!fit->setupPhotos(uint32_t(inputs.size()), inputs.data()))
            return PhotofitOutcome{1, {}};
        int32_t const code = fit->fitPhotos(appPhotofitCameraDistance, progress, 0, 0);
        if (code != photofitOk)
            return PhotofitOutcome{code, {}};
        PhotofitOutcome out{0, fit->makeResult(true, frontOnly, false, 0)};
        // The single tick of the detail texture stage, given once makeResult has returned.
        if (progress)
            progress(true);
        return out;
    }
    catch (std::bad_alloc const &) {
        // Only a lack of memory becomes a code; other exceptions, a cancel among them, pass on to
        // the caller.
        return PhotofitOutcome{-2, {}};
    }
}

}
