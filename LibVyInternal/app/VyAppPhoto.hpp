// The "Photo" page of the Create tab: a wizard that makes a face from a frontal photo and
// up to two profile photos. Its main panel loads the photos and shows a thumbnail of each
// face region with its points; each photo has a point page on which the user corrects its
// points; the Create button runs the photo fit. Nothing here is persisted: every build of
// the main window starts with no photos. GUI thread.
#ifndef VY_APP_PHOTO_HPP
#define VY_APP_PHOTO_HPP

#include "app/VyAppPhotoPoints.hpp"
#include "face/Vy3Face.hpp"
#include "gui/VyGuiApi.hpp"

namespace Vy {

// The wizard's state: the page index (0 main panel, 1 + view a point page), the photos
// and the two options shown when a profile photo is loaded.
struct PhotoWizard
{
    IPT<size_t> page;
    PhotoArray photos;
    IPT<bool> onlyPoints;
    IPT<bool> useDetail;
    GuiPtr pane;
};

// 0 without a front photo, 1 with the front photo only, 2 with a profile photo too.
size_t createChoice(ImgRgba8 const & front, ImgRgba8 const & left, ImgRgba8 const & right);

// The point descriptions shown beside the guide image of the view.
String8 pointDescriptions(FaceView view);

// Reads a photo. A file that cannot be read or decoded raises VyExceptionUserError
// with photoNotReadableText (the file's name, what to do); the reader's details go to
// the log.
ImgRgba8 readPhotoFile(String8 const & path);
String8 photoNotReadableText(String8 const & path);

// The title of the progress dialog while a photo is read and its face searched for.
inline constexpr char const * findingFaceTitle = "Finding the face";
// The point page's notice when the face locator found no face on the photo.
inline constexpr char const * noFaceNotice =
    "No face was found on this photo. Move the points onto the face by hand, as in the layout above, or load a "
    "photo with a larger frontal face.";

// Photo actions. loadPhotoFile reads the file and finds the points on the progress
// dialog's worker (a file that decodes to no pixels, or a cancel, changes nothing and
// gives false), then opens the point page. resetPhotoPoints finds the points the same
// way; a cancel keeps the points.
bool loadPhotoFile(PhotoData const & photo, IPT<size_t> const & page, String8 const & path);
void loadPhoto(PhotoData const & photo, IPT<size_t> const & page); // with the file dialog
void clearPhoto(PhotoData const & photo);
void resetPhotoPoints(PhotoData const & photo);
void adjustPhotoPoints(PhotoData const & photo, IPT<size_t> const & page);
// Done on a point page: back to the main panel, saying so when the photo's points are
// still the stand-ins of a face not found.
void finishPhotoPoints(PhotoData const & photo, IPT<size_t> const & page);

// The point page of one photo.
GuiPtr cPfAdjustW(PhotoData const & photo, IPT<size_t> const & page);

// The whole page over the face inputs.
PhotoWizard makePhotoWizard(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail);
GuiPtr guiPhotoTab(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail);

}

#endif
