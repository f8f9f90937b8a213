/*
 * Turns the wizard's photos into one fit run, and the run's outcome into either a new face or a
 * message box. startPhotofit copies the node values on the GUI thread, photofitRequest checks them
 * and converts the points to pixels, the engine then works on the dialog's worker, and
 * photofitCodeMessage words its code. The face nodes are set last, so each early return leaves the
 * face as it was.
 */
#include "app/VyAppPhotoFit.hpp"

#include <cmath>

namespace Vy {

// The first photo with a problem ends the loop, and photos accepted before it stay in the result.
// A caller must therefore test stop before it uses photos.
PhotofitRequest photofitRequest(std::vector<PhotoValues> const & photos, bool onlyPoints)
{
    PhotofitRequest in;
    in.pointsFoundOnFace = true;
    for (PhotoValues const & photo : photos) {
        // Skipped slots leave no gap: with a front and a right photo only, the right one lands at
        // index 1, so an index in the result does not tell the view.
        if (!photo.image || photo.image->empty())
            continue;
        if (photo.placedBy == PointsPlacedBy::programWithoutFace) {
            in.stop = noFacePointsMessage();
            return in;
        }
        // One photo with user-placed points turns this false for the whole run. pointsPlacedBy
        // reports a profile photo as placed by the user, so adding one is enough.
        in.pointsFoundOnFace = in.pointsFoundOnFace && photo.placedBy == PointsPlacedBy::programOnFace;
        // Passing this check also guarantees that the points fit the fixed x and y arrays and that
        // their coordinates are finite, which the conversion to integers below relies on.
        if (std::optional<String8> const problem = photoPointsProblem(photo.view, photo.points)) {
            in.stop =
                AppMessage{"Incorrect number of markers on face photo", *problem + " Hit the 'Reset Points' button."};
            return in;
        }
        Mat<float, 2, 2> const box = pointBounds(photo.points);
        float const minX = box.rc(0, 0), maxX = box.rc(0, 1), minY = box.rc(1, 0), maxY = box.rc(1, 1);
        // The area is a share of the photo, not pixels: on a 1000 x 1000 photo the limit is 10
        // square pixels. Points on one horizontal or vertical line give 0 and stop here.
        if ((maxY - minY) * (maxX - minX) < 1e-5f) {
            in.stop = AppMessage{"Incorrect placement of markers on face photo",
                                 "Hit the 'cancel' button and re-try, following the example images."};
            return in;
        }
        if ((std::min(maxY, 1.0f) - std::max(minY, 0.0f)) * (std::min(maxX, 1.0f) - std::max(minX, 0.0f)) <= 0.0f) {
            in.stop = AppMessage{"All points are off the image", "Hit the 'Reset Points' button"};
            return in;
        }
        PhotofitPhoto out;
        out.width = photo.image->width();
        out.height = photo.image->height();
        out.rowLength = out.width;
        out.pointCount = uint32_t(photo.points.size());
        for (size_t ii = 0; ii < photo.points.size(); ++ii) {
            // The cast drops the fraction: 0.5 on a photo 801 pixels wide gives 400.5 and is
            // stored as 400.
            out.x[ii] = int32_t(photo.points[ii][0] * float(out.width));
            out.y[ii] = int32_t(photo.points[ii][1] * float(out.height));
        }
        // The count was checked against the view above, so 9 points can only mean a profile; the
        // front photo keeps its pixels whatever the option says.
        if (!(onlyPoints && photo.points.size() == photoProfilePoints))
            out.pixels = photo.image;
        in.photos.push_back(out);
    }
    return in;
}

std::optional<AppMessage> photofitCodeMessage(int code, bool pointsFoundOnFace)
{
    // Must stay ahead of the switch, whose own case for -3 tells the user to review their
    // placements.
    if (code == -3 && pointsFoundOnFace)
        return AppMessage{"The face could not be fitted",
                          "A face was found on the photo, and its points are the ones the program placed, but the "
                          "face model could not be fitted to them: the face may be turned far to the side, up or "
                          "down, or partly hidden. Use a photo that shows the face from the front, or check the "
                          "points with 'Adjust Points' and create again."};
    switch (code) {
    case 0:
        return std::nullopt;
    case 1:
        return AppMessage{"No face found", "The photo fit found no face to work on. Check the photo and its points, "
                                           "then create again."};
    case -1:
        return AppMessage{"The photo fit did not converge",
                          "Hit the 'Adjust Points' button, review your placements and create again."};
    case -2:
        return AppMessage{"Not enough memory available", "Try a smaller image or install more RAM"};
    case -3:
        return AppMessage{"Incorrect placement of markers on face photo.",
                          "Hit the 'Adjust Points' button and review your placements."};
    default:
        // A new engine code needs its own case above, or it ends here as an exception instead of a
        // message box.
        throw VyException("Photofit error return code", toStr(code));
    }
}

AppMessage photofitCancelledMessage() { return AppMessage{"Photo fit cancelled", "The face was not changed."}; }

AppMessage noFacePointsMessage()
{
    return AppMessage{"No face found",
                      "No face was found on the front photo, and its points are still the stand-ins put there in "
                      "its place, so there is nothing to fit. Move the points onto the face with 'Adjust Points', "
                      "or load a photo with a larger frontal face. The face was not changed."};
}

void startPhotofit(PhotoArray const & photos, IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail,
                   IPT<bool> const & useDetail, IPT<bool> const & onlyPoints, PhotofitEngine const & engine)
{
    VY_ASSERT_M(!photos[0].image.cref()->empty(), "photo fit without a front photo");
    std::vector<PhotoValues> values;
    // Nodes are read here, before the worker starts. Copying the image pointer shares the pixels
    // and keeps them alive for the whole run.
    for (PhotoData const & photo : photos)
        values.push_back(PhotoValues{photo.view, photo.image.cref(), photo.points.cref(), pointsPlacedBy(photo)});
    PhotofitRequest const in = photofitRequest(values, onlyPoints.cref());
    if (in.stop) {
        showMessageBox(in.stop->caption, in.stop->text);
        return;
    }
    bool const frontOnly = !useDetail.cref();
    // Filled by the worker, read here after the dialog has joined it.
    PhotofitOutcome outcome;
    bool userCancel = false;
    // The engine signals a cancel by an exception. Catching it inside the worker's function turns
    // it into a flag, so that it joins the dialog's own false result in the single message below.
    bool const ran = guiDialogProgress("Analyzing Image", appPhotofitStages(), [&](GuiProgressTick const & tick) {
        try {
            outcome = engine(in.photos, frontOnly, tick);
        }
        catch (VyExceptionUserCancel const &) {
            userCancel = true;
        }
    });
    if (!ran || userCancel) {
        AppMessage const msg = photofitCancelledMessage();
        showMessageBox(msg.caption, msg.text);
        return;
    }
    if (std::optional<AppMessage> const msg = photofitCodeMessage(outcome.code, in.pointsFoundOnFace)) {
        showMessageBox(msg->caption, msg->text);
        return;
    }
    // The check runs before the first set, so an exception from it would leave both nodes
    // untouched.
    vyRecordCheck(outcome.face.coord);
    coord.set(outcome.face.coord);
    detail.set(outcome.face.detail);
}

}
