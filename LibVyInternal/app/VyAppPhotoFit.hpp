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
// no area, that lie all off the photo, whose count does not suit the photo's view, or
// that are still the stand-ins of a face not found (noFacePointsMessage). With onlyPoints
// a profile photo (9 points) is given without its pixels. pointsFoundOnFace: every photo
// fitted has the points the program found on its face, unmoved.
struct PhotofitRequest
{
    std::vector<PhotofitPhoto> photos;
    std::optional<AppMessage> stop;
    bool pointsFoundOnFace = false;
};
struct PhotoValues
{
    FaceView view = FaceView::front;
    std::shared_ptr<ImgRgba8 const> image;
    std::vector<Vec2F> points;
    PointsPlacedBy placedBy = PointsPlacedBy::user;
};
PhotofitRequest photofitRequest(std::vector<PhotoValues> const & photos, bool onlyPoints);

// The message for a fit code other than 0; empty for 0. Codes without a meaning raise
// "Photofit error return code" with the code. With pointsFoundOnFace the points are the
// program's own: a landmark fit too poor (-3) does not blame the user's markers but says
// that the face found could not be fitted, and what to do.
std::optional<AppMessage> photofitCodeMessage(int code, bool pointsFoundOnFace = false);
AppMessage photofitCancelledMessage();
// Done on a point page, or Create, while the front photo's points are still the
// stand-ins of a face not found: nothing is fitted, and the user is told why.
AppMessage noFacePointsMessage();

// The Create buttons' action: front image required (an internal error otherwise). The
// engine is runPhotofitEngine except in tests of the wizard's handling of its outcomes.
void startPhotofit(PhotoArray const & photos, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                   IPT<bool> const & useDetail, IPT<bool> const & onlyPoints,
                   PhotofitEngine const & engine = runPhotofitEngine);

}

#endif
