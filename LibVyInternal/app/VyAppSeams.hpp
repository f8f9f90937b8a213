// The features that other parts of the program provide to the main window, registered at
// start-up by the program that has them: the face localiser of the photo wizard, the
// photo-fit engine, the Scan page of the Create tab and the Export page of the File tab.
// What is not registered is replaced by a plain fallback: default landmark points, or a
// pane that says in words that this build lacks the feature.
//
// Register before the main window is built; GUI thread.
#ifndef VY_APP_SEAMS_HPP
#define VY_APP_SEAMS_HPP

#include "face/Vy3Face.hpp"
#include "face/VyAnthropometry.hpp"
#include "gui/VyGuiApi.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "image/VyImage.hpp"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Vy {

// The landmark points of a photo, normalised to its size (x / width, y / height): 11 for
// the front view, 9 for a profile, and whether a front photo showed no face (its points
// are then stand-ins for the user to place). Runs for a second or more on a photo:
// called on the progress dialog's worker with a copy reduced to at most 1024 pixels on
// its longer side, so it must touch no dataflow node or window.
struct LocatedFace
{
    std::vector<Vec2F> points;
    bool noFaceFound = false;
};
using FaceLocator = std::function<LocatedFace(FaceView view, ImgRgba8 const & image)>;
void setFaceLocator(FaceLocator locator);
FaceLocator const & faceLocator(); // empty when none is registered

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

// Runs on the progress dialog's worker: reads only its arguments and the data directory;
// ticks the progress through appPhotofitStages(); raises VyExceptionUserCancel when the
// tick says cancelled.
using PhotofitEngine = std::function<PhotofitOutcome(std::vector<PhotofitPhoto> const & photos, bool frontOnly,
                                                     GuiProgressTick const & progress)>;
void setPhotofitEngine(PhotofitEngine engine);
PhotofitEngine const & photofitEngine(); // empty when none is registered

// The Scan page: the face coordinate and the store prefix give the pane.
using ScanPaneMaker = std::function<GuiPtr(IPT<Sam3Coord> const & coord, String8 const & store)>;
void setScanPaneMaker(ScanPaneMaker maker);
GuiPtr makeScanPane(IPT<Sam3Coord> const & coord, String8 const & store);

// The Export page of the File tab.
using ExportPaneMaker = std::function<GuiPtr(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                                             String8 const & store)>;
void setExportPaneMaker(ExportPaneMaker maker);
GuiPtr makeExportPane(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, String8 const & store);

// The texts of the panes shown in place of a missing feature.
inline constexpr char const * noScanText = "This build of the program cannot make a face from a 3D scan yet.";
inline constexpr char const * noExportText = "This build of the program cannot export to Daz Studio yet.";
inline constexpr char const * noPhotofitCaption = "Photo fit not available";
inline constexpr char const * noPhotofitText = "This build of the program cannot make a face from photos yet.";

}

#endif
