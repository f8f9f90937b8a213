// The face localiser of the photo wizard, registered at start-up by the program, which
// links the face detector (a library this one does not link). Without one the wizard
// starts every photo from the view's default landmark points.
//
// Register before the main window is built; GUI thread.
#ifndef VY_APP_FACE_LOCATOR_HPP
#define VY_APP_FACE_LOCATOR_HPP

#include "face/VyAnthropometry.hpp"
#include "image/VyImage.hpp"

#include <functional>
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

}

#endif
