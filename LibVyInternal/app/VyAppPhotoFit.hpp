// The photo-fit run behind the wizard's Create buttons: checks the photos' points, runs
// the photo-fit engine (VyAppPhotofitEngine.hpp) on the progress dialog's worker ("Analyzing Image", with a
// line naming the fit's stage) and applies the result to the face on the GUI thread
// after the dialog has closed.
//
// The worker gets only values (copies of the photos and points); it touches no dataflow
// node and no window. Every outcome other than success is told in one message box; the
// face changes only on success. GUI thread.
#ifndef VY_APP_PHOTO_FIT_HPP
#define VY_APP_PHOTO_FIT_HPP

#include "app/VyAppPhotoPoints.hpp"
#include "app/VyAppPhotofitEngine.hpp"

#include <optional>

namespace Vy {

// A message box to show: caption and text.
struct AppMessage
{
    String8 caption;
    String8 text;
    bool operator==(AppMessage const &) const = default;
};

// The photos to fit, from the images and points (one entry per photo with pixels, in
// array order), or the message that stops the fit: points of a photo that span (almost)
// no area, that lie all off the photo, or whose count does not suit the photo's view.
// With onlyPoints a profile photo (9 points) is given without its pixels.
struct PhotofitRequest
{
    std::vector<PhotofitPhoto> photos;
    std::optional<AppMessage> stop;
};
struct PhotoValues
{
    FaceView view = FaceView::front;
    std::shared_ptr<ImgRgba8 const> image;
    std::vector<Vec2F> points;
};
PhotofitRequest photofitRequest(std::vector<PhotoValues> const & photos, bool onlyPoints);

// The message for a fit code other than 0; empty for 0. Codes without a meaning raise
// "Photofit error return code" with the code.
std::optional<AppMessage> photofitCodeMessage(int code);
AppMessage photofitCancelledMessage();

// The Create buttons' action: front image required (an internal error otherwise). The
// engine is runPhotofitEngine except in tests of the wizard's handling of its outcomes.
void startPhotofit(PhotoArray const & photos, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                   IPT<bool> const & useDetail, IPT<bool> const & onlyPoints,
                   PhotofitEngine const & engine = runPhotofitEngine);

}

#endif
