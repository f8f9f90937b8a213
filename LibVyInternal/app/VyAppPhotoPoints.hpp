// The landmark points of the photo wizard's photos: the three photos with their points,
// the rules a point list must meet before use, finding a photo's points, turning a photo by a quarter turn, and the
// 256 x 256 thumbnail of the face region with the points painted on it.
//
// Points are normalised to their image (x / width, y / height). GUI thread, except the
// pure functions (any thread).
#ifndef VY_APP_PHOTO_POINTS_HPP
#define VY_APP_PHOTO_POINTS_HPP

#include "app/VyAppFaceLocator.hpp"
#include "dataflow/VyDataflow.hpp"
#include "face/VyAnthropometry.hpp"
#include "gui/VyGuiImageCtrls.hpp"
#include "image/VyImage.hpp"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Vy {

// A decoded photo, shared and never changed: the GUI thread hands the pointer, not a copy
// of the pixels, to the workers that read it (the face locator, the photo fit), so that a
// photo of many megapixels holds up nothing. Never null in a PhotoData: no photo is an
// empty image.
using PhotoImage = std::shared_ptr<ImgRgba8 const>;
PhotoImage noPhotoImage(); // an empty image

// One photo of the wizard: its view, the loaded image (no pixels until one is loaded;
// replaced as a whole, never changed in place), its halvings for the point page's view
// (made with the image by the worker that read it; whoever replaces the image sets them
// too, empty when it has none made), its points (empty until then), whether the face
// locator found no face on it (the points are then stand-ins that the user must place)
// and the points as the program placed them (found on the face or stand-ins; turned with
// the photo), which tell whether the user has moved any.
struct PhotoData
{
    FaceView view = FaceView::front;
    IPT<PhotoImage> image;
    IPT<ImgHalvings> halvings;
    IPT<std::vector<Vec2F>> points;
    IPT<bool> noFace;
    IPT<std::vector<Vec2F>> placed;
};
using PhotoArray = std::array<PhotoData, 3>; // front, left, right

// Three photos with empty images and points.
PhotoArray makePhotoArray();

// Who placed a photo's points as they are now: the user (they moved one or more, or the
// photo is a profile, whose points are always the view's defaults to place by hand), the
// program on the face it found, or the program in place of a face it did not find.
enum class PointsPlacedBy
{
    user,
    programOnFace,
    programWithoutFace,
};
PointsPlacedBy pointsPlacedBy(PhotoData const & photo);

inline constexpr uint32_t photoThumbSize = 256;

// Empty when the list suits the view (11 points for the front, 9 for a profile, every
// coordinate finite); otherwise the message that says what is wrong.
std::optional<String8> photoPointsProblem(FaceView view, std::vector<Vec2F> const & points);

// The photo's points: from the face locator when there is one and it gives a list that
// suits the view; otherwise the view's default points (defaultPhotoPoints). An empty image
// has no points. Reads only its arguments and the data directory, so it may run on a
// worker (the GUI thread copies the registered locator for it).
LocatedFace locatePhotoPoints(FaceView view, ImgRgba8 const & image, FaceLocator const & locator);

// A quarter turn of the image and its points, clockwise or anticlockwise.
ImgRgba8 photoQuarterTurn(bool clockwise, ImgRgba8 const & image);
Vec2F pointQuarterTurn(bool clockwise, Vec2F point);
void rotatePhotoValues(bool clockwise, ImgRgba8 & image, std::vector<Vec2F> & points);

// The title of the progress dialog while a photo is turned.
inline constexpr char const * turningPhotoTitle = "Turning the photo";
// Turns the photo and its points by a quarter turn. The turned image and its halvings for
// the point page's view are made on the progress dialog's worker from the shared photo (a
// photo of many megapixels took the GUI thread half a second and more to turn, and as long
// again to halve for the view); the GUI thread then sets the image, its halvings, the
// points and the points as the program placed them, turned alike (turning the photo moves
// no point on the face). A cancel, or a photo without pixels, changes nothing.
void rotatePhoto(bool clockwise, PhotoData const & photo);

// The square face region of the points in pixels (corner, side). Points that do not suit
// the view, or a region of (almost) no size or not overlapping the image, give the square
// around the whole image instead.
struct PhotoRegion
{
    Vec2F corner;
    float side = 0.0f;
};
PhotoRegion photoFaceRegion(FaceView view, Vec2UI dims, std::vector<Vec2F> const & points);

// The 256 x 256 thumbnail: the placeholder "gui/no_photo_small.jpg" resampled when there
// is no photo; else the face region with a crosshair on each point inside it. Halvings
// made from the image (ImgHalvings::madeFrom) are used instead of halving its pixels
// again: the same thumbnail, without the tens of milliseconds a photo of many megapixels
// would otherwise cost the GUI thread; any others are ignored.
ImgRgba8 photoThumbnail(FaceView view, ImgRgba8 const & image, std::vector<Vec2F> const & points,
                        ImgHalvings const & halvings = {});

}

#endif
