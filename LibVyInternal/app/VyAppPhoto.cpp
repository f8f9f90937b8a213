#include "app/VyAppPhoto.hpp"

#include "app/VyAppPhotoFit.hpp"
#include "core/VyOut.hpp"
#include "core/VyPath.hpp"
#include "face/VyGuidePoints.hpp"
#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "gui/VyGuiImageCtrls.hpp"
#include "image/VyImageIoStb.hpp"
#include "image/VyImagePaint.hpp"
#include "image/VyImageResample.hpp"
#include "io/VyDataDir.hpp"

#include <functional>
#include <optional>

namespace Vy {

namespace {
namespace VY_LOCAL {

GuiPtr dataImage(String8 const & name) { return guiImageFrom(makeIPT(loadImage(dataDir() + "gui/" + name))); }

// A data image reduced to at most 'width' pixels wide, its shape kept.
GuiPtr dataImageReduced(String8 const & name, uint32_t width)
{
    ImgRgba8 const img = loadImage(dataDir() + "gui/" + name);
    if (img.width() <= width || img.empty())
        return guiImageFrom(makeIPT(img));
    uint32_t const height = std::max(1u, uint32_t((uint64_t(img.height()) * width + img.width() / 2) / img.width()));
    ImgRgba8 small(width, height, Rgba8(0, 0, 0, 255));
    imgResize(img, small);
    return guiImageFrom(makeIPT(small));
}

// The bad examples side by side, each this wide, so that the page fits the tab column.
constexpr uint32_t badExampleWidth = 104;
// The point page's guide image, this wide.
constexpr uint32_t guideWidth = 176;

// U+21B6 and U+21B7, the anticlockwise and clockwise top semicircle arrows, in UTF-8.
char const * const arrowAnticlockwise = "\xE2\x86\xB6";
char const * const arrowClockwise = "\xE2\x86\xB7";

GuiPtr cPfMainPhotoW(PhotoData const & photo, IPT<size_t> const & page, String8 const & title, String8 const & example)
{
    OPT<size_t> const has = link1<PhotoImage, size_t>(
        photo.image, [](PhotoImage const & img) { return img->empty() ? size_t(0) : size_t(1); });
    FaceView const view = photo.view;
    OPT<ImgRgba8> const thumb = link3<ImgRgba8, PhotoImage, ImgHalvings, std::vector<Vec2F>>(
        photo.image, photo.halvings, photo.points,
        [view](PhotoImage const & img, ImgHalvings const & halvings, std::vector<Vec2F> const & pts) {
            return photoThumbnail(view, *img, pts, halvings);
        });
    GuiPtr const load = guiButton("Load Image", [photo, page]() { loadPhoto(photo, page); });
    GuiPtr const buttons = guiSelect(
        has, {load, guiSplitV({load, guiButton("Clear Image", [photo]() { clearPhoto(photo); }),
                               guiButton("Adjust Points", [photo, page]() { adjustPhotoPoints(photo, page); }),
                               guiButton("Reset Points", [photo]() { resetPhotoPoints(photo); })})});
    GuiPtr const thumbPane = guiImage(thumb, [photo, page](Vec2F) { adjustPhotoPoints(photo, page); });
    return guiGroupbox(title, guiSplitH({guiSplitV({dataImage(example), buttons}), thumbPane}));
}

GuiPtr cPfMainW(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail, IPT<size_t> const & page,
                PhotoArray const & photos, IPT<bool> const & onlyPoints, IPT<bool> const & useDetail)
{
    GuiPtr const front = cPfMainPhotoW(photos[0], page, "Good", "good_front.jpg");
    GuiPtr const right = cPfMainPhotoW(photos[2], page, "Optional: Right", "good_right.jpg");
    GuiPtr const left = cPfMainPhotoW(photos[1], page, "Optional: Left", "good_left.jpg");
    GuiPtr const bad =
        guiGroupbox("Bad", guiSplitV({guiSplitH({dataImageReduced("bad_light.jpg", badExampleWidth),
                                                 dataImageReduced("bad_smile.jpg", badExampleWidth),
                                                 dataImageReduced("bad_glasses.jpg", badExampleWidth),
                                                 dataImageReduced("bad_downward.jpg", badExampleWidth)}),
                                      guiText("Guidelines:\nhttps://veyrane.example/tavrin/manual/photos")}));
    // One column, so that the page is as narrow as one photo panel and the 3D view keeps
    // most of the window; the panels in reading order of a two-by-two grid.
    GuiGrid grid(1, 4, GuiPtr());
    grid.xy(0, 0) = front;
    grid.xy(0, 1) = bad;
    grid.xy(0, 2) = right;
    grid.xy(0, 3) = left;
    OPT<size_t> const choice = link3<size_t, PhotoImage, PhotoImage, PhotoImage>(
        photos[0].image, photos[1].image, photos[2].image,
        [](PhotoImage const & front, PhotoImage const & left, PhotoImage const & right) {
            return createChoice(*front, *left, *right);
        });
    auto const create = [photos, coord, detail, useDetail, onlyPoints]() {
        startPhotofit(photos, coord, detail, useDetail, onlyPoints);
    };
    GuiPtr const createArea = guiSelect(
        choice,
        {guiSpacer(0, 0), guiButton("Create from photo", create, true),
         guiSplitV(
             {guiCheckbox("Only use points from profile photo(s). Useful if lighting differs from frontal", onlyPoints),
              guiCheckbox("Use detail from profile photo(s). Sometimes results in artifacts.", useDetail),
              guiButton("Create from photos", create, true)})});
    return guiSplitScroll({guiSplit(grid), createArea}, 0);
}

}
}

size_t createChoice(ImgRgba8 const & front, ImgRgba8 const & left, ImgRgba8 const & right)
{
    if (front.empty())
        return 0;
    return left.empty() && right.empty() ? 1 : 2;
}

String8 pointDescriptions(FaceView view)
{
    if (view == FaceView::front)
        return "eye centres\nouter edges of cheekbones\nouter edges of nose flaps\nmouth corners\njawbone outer "
               "corners\nbottom edge of the chin";
    return "sellion\nouter corner of the eye\nbridge of the nose\ntip of the nose\nbase of the nose\nouter edge of "
           "the upper lip\nouter edge of the lower lip\nforward tip of the chin\nlower edge of the jaw";
}

namespace {
namespace VY_LOCAL {

// A photo, its halvings for the point page's view and its points as found by the worker
// of locateInBackground.
struct LocatedPhoto
{
    PhotoImage image;
    ImgHalvings halvings;
    LocatedFace face;
};

// Reads a photo (readImage) and finds its points on the progress dialog's worker, so that
// the window keeps answering while the face detector runs (a second or more, several the
// first time, when it reads its predictor); with 'halve', the worker also makes the
// photo's halvings for the point page's view, which would otherwise hold up the GUI thread
// when the page first shows a photo of many megapixels. The worker gets values only: the
// view, the reading function (which returns the shared photo; a photo already loaded is
// handed over by its pointer, never copied) and a copy of the registered locator; the
// caller applies the result on the GUI thread. Nothing when the user cancelled; the job's
// failure is raised here.
std::optional<LocatedPhoto> locateInBackground(FaceView view, std::function<PhotoImage()> readImage, bool halve)
{
    FaceLocator const locator = faceLocator();
    LocatedPhoto out;
    bool const ran = guiDialogProgress(findingFaceTitle, 1, [&](GuiProgressTick const & tick) {
        out.image = readImage();
        if (!out.image->empty()) {
            if (halve)
                out.halvings = imgHalvings(*out.image);
            out.face = locatePhotoPoints(view, *out.image, locator);
        }
        tick(true);
    });
    if (!ran)
        return std::nullopt;
    return out;
}

void setLocated(PhotoData const & photo, LocatedFace const & face)
{
    photo.placed.set(face.points);
    photo.points.set(face.points);
    photo.noFace.set(face.noFaceFound);
}

}
}

ImgRgba8 readPhotoFile(String8 const & path)
{
    try {
        return loadImage(path);
    }
    catch (VyExceptionUserError const &) {
        throw;
    }
    catch (VyException const & exc) {
        // The decoder's own words mean nothing to the user; they go to the log.
        outStreams << outEndl << "Photo not loaded: " << exc.englishMessage();
        throw VyExceptionUserError(photoNotReadableText(path));
    }
}

String8 photoNotReadableText(String8 const & path)
{
    return "The file \"" + pathToName(path) +
           "\" is not a readable image.\nChoose a photo saved as JPEG, PNG, BMP or TGA.";
}

bool loadPhotoFile(PhotoData const & photo, IPT<size_t> const & page, String8 const & path)
{
    std::optional<VY_LOCAL::LocatedPhoto> found = VY_LOCAL::locateInBackground(
        photo.view, [path]() { return std::make_shared<ImgRgba8 const>(readPhotoFile(path)); }, true);
    if (!found || found->image->empty())
        return false;
    // The worker's photo itself, whose pixels the halvings know by their address.
    photo.image.set(found->image);
    photo.halvings.set(std::move(found->halvings));
    VY_LOCAL::setLocated(photo, found->face);
    page.set(1 + size_t(photo.view));
    return true;
}

void loadPhoto(PhotoData const & photo, IPT<size_t> const & page)
{
    std::optional<String8> const path = openFileDialog("Image", imgFileExtensions(), String8());
    if (path)
        loadPhotoFile(photo, page, *path);
}

void clearPhoto(PhotoData const & photo)
{
    photo.image.set(noPhotoImage());
    photo.halvings.set(ImgHalvings{});
    photo.points.set(std::vector<Vec2F>());
    photo.placed.set(std::vector<Vec2F>());
    photo.noFace.set(false);
}

void resetPhotoPoints(PhotoData const & photo)
{
    if (photo.image.cref()->empty())
        return;
    std::optional<VY_LOCAL::LocatedPhoto> const found = VY_LOCAL::locateInBackground(
        photo.view, [image = photo.image.cref()]() { return image; }, false);
    if (found)
        VY_LOCAL::setLocated(photo, found->face);
}

void finishPhotoPoints(PhotoData const & photo, IPT<size_t> const & page)
{
    page.set(0);
    if (pointsPlacedBy(photo) == PointsPlacedBy::programWithoutFace) {
        AppMessage const msg = noFacePointsMessage();
        showMessageBox(msg.caption, msg.text);
    }
}

void adjustPhotoPoints(PhotoData const & photo, IPT<size_t> const & page)
{
    if (!photo.image.cref()->empty())
        page.set(1 + size_t(photo.view));
}

GuiPtr cPfAdjustW(PhotoData const & photo, IPT<size_t> const & page)
{
    GuidePoints const full = loadGuidePoints(photo.view);
    // The guide is shown reduced so that the page fits the tab column; its points are in
    // the full image's pixels.
    float const scale =
        full.image.width() > VY_LOCAL::guideWidth ? float(VY_LOCAL::guideWidth) / float(full.image.width()) : 1.0f;
    ImgRgba8 guide = full.image;
    if (scale < 1.0f) {
        guide = ImgRgba8(VY_LOCAL::guideWidth, std::max(1u, uint32_t(float(full.image.height()) * scale + 0.5f)),
                         Rgba8(0, 0, 0, 255));
        imgResize(full.image, guide);
    }
    for (Vec2F const & p : full.points)
        if (p[0] >= 0.0f && p[1] >= 0.0f)
            paintCrosshair(guide, Vec2UI(uint32_t(p[0] * scale), uint32_t(p[1] * scale)));
    GuiImg const view = guiImageCtrls(photo.image, photo.halvings, photo.points, false, {});
    GuiGrid controls(3, 2, GuiPtr());
    controls.xy(0, 0) = guiText("Zoom:");
    controls.xy(1, 0) = guiButton("+", view.zoomIn);
    controls.xy(2, 0) = guiButton("-", view.zoomOut);
    controls.xy(0, 1) = guiText("Rotate:");
    controls.xy(1, 1) = guiButton(VY_LOCAL::arrowAnticlockwise, [photo]() { rotatePhoto(false, photo); });
    controls.xy(2, 1) = guiButton(VY_LOCAL::arrowClockwise, [photo]() { rotatePhoto(true, photo); });
    GuiPtr const instructions =
        guiText("Adjust points below to match this layout:\n\nMove photo: left-click-drag\nMove point: "
                "left-click-drag point\nMove all points: right-click-drag\nScale all points: shift-right-click-drag");
    GuiPtr const top = guiSplitH({guiSplitV({instructions, guiSplit(controls), guiText(pointDescriptions(photo.view))}),
                                  guiImageFrom(makeIPT(guide))});
    // Without a face found the points are stand-ins: the page says so above the photo. The
    // row is as high as the choice shown (no empty band above the photo with a face found).
    OPT<size_t> const noFace =
        link1<bool, size_t>(photo.noFace, [](bool none) { return none ? size_t(1) : size_t(0); });
    GuiPtr const notice = guiSelectSizedAsShown(noFace, {guiSpacer(0, 0), guiText(noFaceNotice)});
    return guiSplitV({top, notice, view.win, guiButton("Done", [photo, page]() { finishPhotoPoints(photo, page); })});
}

PhotoWizard makePhotoWizard(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail)
{
    PhotoWizard wiz;
    wiz.page = makeIPT(size_t(0));
    wiz.photos = makePhotoArray();
    wiz.onlyPoints = makeIPT(false);
    wiz.useDetail = makeIPT(false);
    GuiPtrs pages{VY_LOCAL::cPfMainW(coord, detail, wiz.page, wiz.photos, wiz.onlyPoints, wiz.useDetail)};
    for (PhotoData const & photo : wiz.photos)
        pages.push_back(cPfAdjustW(photo, wiz.page));
    // The pages are made once and then hidden and shown: going to a point page and back
    // destroys and makes no windows, which took the GUI thread a tenth of a second or more.
    wiz.pane = guiSelect(wiz.page, pages, true);
    return wiz;
}

GuiPtr guiPhotoTab(IPT<Sam3Coord> const & coord, IPT<std::vector<uint8_t>> const & detail)
{
    return makePhotoWizard(coord, detail).pane;
}

}
