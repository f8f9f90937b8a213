/*
 * Keeps the three photos' nodes and does the geometry on their points: placing, checking, turning,
 * cropping to the face and painting the thumbnail. Points stay normalised in the nodes and are
 * multiplied by the image size only where pixels are needed. A photo's placed list mirrors its
 * points as the program set them, and pointsPlacedBy compares the two exactly, so code that
 * transforms one must transform the other in the same way. photoPointsProblem is the shared test
 * for a usable list, applied to the locator's result and before a face box is computed.
 */
#include "app/VyAppPhotoPoints.hpp"

#include "app/VyAppFaceLocator.hpp"
#include "core/VyOut.hpp"
#include "face/VyGuidePoints.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"
#include "image/VyImageResample.hpp"
#include "io/VyDataDir.hpp"

#include <cmath>

namespace Vy {

PhotoImage noPhotoImage() { return std::make_shared<ImgRgba8 const>(); }

PhotoArray makePhotoArray()
{
    PhotoArray photos;
    for (size_t ii = 0; ii < 3; ++ii) {
        // The slot index doubles as the view's value, so the enumerators must keep the order
        // front, left, right, counted from 0.
        photos[ii].view = FaceView(ii);
        photos[ii].image = makeIPT(noPhotoImage());
        photos[ii].halvings = makeIPT(ImgHalvings{});
        photos[ii].points = makeIPT(std::vector<Vec2F>());
        photos[ii].noFace = makeIPT(false);
        photos[ii].placed = makeIPT(std::vector<Vec2F>());
    }
    return photos;
}

PointsPlacedBy pointsPlacedBy(PhotoData const & photo)
{
    std::vector<Vec2F> const & points = photo.points.cref();
    // The comparison is exact: the smallest change to one coordinate makes the points the user's.
    // A photo without points also counts as the user's, so it is never reported as a face found.
    if (photo.view != FaceView::front || points.empty() || points != photo.placed.cref())
        return PointsPlacedBy::user;
    return photo.noFace.cref() ? PointsPlacedBy::programWithoutFace : PointsPlacedBy::programOnFace;
}

std::optional<String8> photoPointsProblem(FaceView view, std::vector<Vec2F> const & points)
{
    size_t const wanted = photoPointCount(view);
    // Tested before the exact count, so that a list too long for the fit's fixed arrays is told
    // the general limit rather than the view's count.
    if (points.size() > photoPointCapacity)
        return String8("A photo takes at most " + toStr(photoPointCapacity) + " points; this one has " +
                       toStr(points.size()) + ".");
    if (points.size() != wanted)
        return String8("A " + String8(faceViewName(view)) + " photo takes " + toStr(wanted) + " points; this one has " +
                       toStr(points.size()) + ".");
    // photofitRequest casts scaled coordinates to integers, which C++ leaves undefined for
    // infinities and NaN.
    for (Vec2F const & p : points)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return String8("A point of this photo is not a number.");
    return std::nullopt;
}

LocatedFace locatePhotoPoints(FaceView view, ImgRgba8 const & image, FaceLocator const & locator)
{
    if (image.empty())
        return {};
    if (locator) {
        LocatedFace found = locator(view, image);
        // A suitable list is returned together with the locator's own verdict on the face. An
        // unsuitable one is logged and dropped whole, not repaired.
        if (!photoPointsProblem(view, found.points))
            return found;
        outStreams << outEndl << "WARNING face localisation gave " << found.points.size() << " points for the "
                   << faceViewName(view) << " photo; using the default points";
    }
    return LocatedFace{defaultPhotoPoints(view, image.width(), image.height()), false};
}

ImgRgba8 photoQuarterTurn(bool clockwise, ImgRgba8 const & image)
{
    size_t const ww = image.width();
    size_t const hh = image.height();
    std::vector<Rgba8> data(image.m_data.size());
    // Width and height swap, so a new row is hh pixels long. For a 3 x 2 image turned clockwise,
    // the new top left pixel (ii 0, jj 0) is read from x 0, y 1, the old bottom left.
    for (size_t ii = 0; ii < ww; ++ii)     // new row
        for (size_t jj = 0; jj < hh; ++jj) // new column
            data[ii * hh + jj] = clockwise ? image.xy(ii, hh - 1 - jj) : image.xy(ww - 1 - ii, jj);
    return ImgRgba8(unsigned(hh), unsigned(ww), std::move(data));
}

// Normalised points need no image size to turn. Clockwise, (0.25, 0.1) becomes (0.9, 0.25), and an
// anticlockwise turn brings it back, apart from rounding.
Vec2F pointQuarterTurn(bool clockwise, Vec2F point)
{
    return clockwise ? Vec2F(1.0f - point[1], point[0]) : Vec2F(point[1], 1.0f - point[0]);
}

void rotatePhotoValues(bool clockwise, ImgRgba8 & image, std::vector<Vec2F> & points)
{
    image = photoQuarterTurn(clockwise, image);
    for (Vec2F & p : points)
        p = pointQuarterTurn(clockwise, p);
}

void rotatePhoto(bool clockwise, PhotoData const & photo)
{
    // This copy of the pointer keeps the old pixels alive while the worker reads them.
    PhotoImage const image = photo.image.cref();
    if (image->empty())
        return;
    PhotoImage turned;
    ImgHalvings halvings;
    bool const ran = guiDialogProgress(turningPhotoTitle, 1, [&](GuiProgressTick const & tick) {
        turned = std::make_shared<ImgRgba8 const>(photoQuarterTurn(clockwise, *image));
        // Made from the shared image itself, whose pixels the halvings know by their address.
        halvings = imgHalvings(*turned);
        tick(true);
    });
    if (!ran)
        return;
    // Both lists go through the same function, so coordinates that were equal before the turn are
    // still equal after it and pointsPlacedBy gives the same answer.
    std::vector<Vec2F> pts = photo.points.cref();
    std::vector<Vec2F> placed = photo.placed.cref();
    for (Vec2F & p : pts)
        p = pointQuarterTurn(clockwise, p);
    // The program's points turn with the photo: turning it moves no point on the face.
    for (Vec2F & p : placed)
        p = pointQuarterTurn(clockwise, p);
    // Between these calls the nodes disagree for a moment. Halvings of the former image do no harm
    // in photoThumbnail, which asks madeFrom before using them.
    photo.image.set(turned);
    photo.halvings.set(std::move(halvings));
    photo.placed.set(placed);
    photo.points.set(pts);
}

PhotoRegion photoFaceRegion(FaceView view, Vec2UI dims, std::vector<Vec2F> const & points)
{
    float const ww = float(dims[0]);
    float const hh = float(dims[1]);
    // The square takes the longer side: an 800 x 600 photo gives side 800 from the top left
    // corner, so its lowest 200 rows lie below the image.
    PhotoRegion const whole{Vec2F(0.0f, 0.0f), std::max(ww, hh)};
    if (photoPointsProblem(view, points))
        return whole;
    std::vector<Vec2F> pixels;
    // The box is square in pixels; computed from normalised points it would be stretched on a
    // photo that is not square.
    for (Vec2F const & p : points)
        pixels.push_back(Vec2F(p[0] * ww, p[1] * hh));
    FaceBox const box = view == FaceView::front  ? faceBoxFront(pixels)
                        : view == FaceView::left ? faceBoxLeft(pixels)
                                                 : faceBoxRight(pixels);
    // All points on one line give a box of no size: the thumbnail then shows the whole photo.
    if (!(box.size >= 1.0f) || !std::isfinite(box.left) || !std::isfinite(box.top))
        return whole;
    // Only a box wholly outside is refused. One with left -50 and size 300 is kept, so the region
    // may reach past the image's edge.
    if (box.left >= ww || box.top >= hh || box.left + box.size <= 0.0f || box.top + box.size <= 0.0f)
        return whole;
    return PhotoRegion{Vec2F(box.left, box.top), box.size};
}

ImgRgba8 photoThumbnail(FaceView view, ImgRgba8 const & image, std::vector<Vec2F> const & points,
                        ImgHalvings const & halvings)
{
    if (image.empty()) {
        ImgRgba8 const placeholder = loadImage(dataDir() + "gui/no_photo_small.jpg");
        ImgRgba8 thumb(photoThumbSize, photoThumbSize, Rgba8(0, 0, 0, 255));
        imgResize(placeholder, thumb);
        return thumb;
    }
    PhotoRegion const region = photoFaceRegion(view, image.dims(), points);
    ImgRgba8 thumb = imgResampleRegion(image, region.corner, region.side, photoThumbSize,
                                       halvings.madeFrom(image) ? halvings.levels.get() : nullptr);
    float const scale = float(photoThumbSize) / region.side;
    for (Vec2F const & p : points) {
        // With a region side of 512 the scale is 0.5, so a point at pixel 300 with the corner at
        // 100 lands in column 100. Rounding down, not towards zero, turns -0.4 into -1, which
        // keeps a point just outside the region from being painted in column 0.
        float const xx = std::floor((p[0] * float(image.width()) - region.corner[0]) * scale);
        float const yy = std::floor((p[1] * float(image.height()) - region.corner[1]) * scale);
        // Tested while still in floats, since a negative value must not reach the unsigned cast.
        // NaN fails every comparison and is skipped too, which matters because the list may not
        // have passed photoPointsProblem.
        if (xx >= 0.0f && yy >= 0.0f && xx < float(photoThumbSize) && yy < float(photoThumbSize))
            paintCrosshair(thumb, Vec2UI(uint32_t(xx), uint32_t(yy)));
    }
    return thumb;
}

}
