// The zoomable, pannable image view with editable marker points (guiImageCtrls), its
// zoom pyramid and the arithmetic of its paint step and mouse handlers.
//
// Zooming chooses a level of the pyramid; nothing is resampled at paint time. Level
// `fullLevel` is the image itself (referenced, not copied), levels above it are
// successive imgShrink2 halvings, levels below it are magnifications by 2, 4, ...
// (nearest neighbour). Magnified levels are never stored: the paint step copies only the
// part of the shown level that the window shows (plus a margin for the crosshairs) and
// paints the markers on it, so memory stays at a third of the image above the image
// itself whatever the zoom, and editing a point copies no more than the window.
// Zooming out stops at the last level. The halvings may be built beforehand, off the GUI
// thread (imgHalvings on the worker that read the photo), and handed to the view with the
// image: a photo of many megapixels then shows without the GUI thread halving it. A new
// image (the input changed) starts again
// from the first zoom level, centred: a small photo magnified to fit does not leave the
// next, larger one magnified with only a corner in view.
//
// All view state lives in dataflow inputs owned by the view; the caller's point list
// (unit image coordinates, (0,0) top-left corner, (1,1) bottom-right corner) is edited in
// place and every edited point is kept inside the image. GUI thread only, except
// imgHalvings (any thread; it reads only its argument).
#ifndef VY_GUI_IMAGE_CTRLS_HPP
#define VY_GUI_IMAGE_CTRLS_HPP

#include "gui/VyGuiApiImage.hpp"

#include <memory>
#include <vector>

namespace Vy {

using ImgLevels = std::shared_ptr<std::vector<ImgRgba8> const>;

// Successive imgShrink2 halvings of an image, down to a smaller side of 1, with the
// identity of the image they were made from: its size and the address of its pixels. The
// image must be moved, not copied, to where the view reads it (a move keeps the pixels'
// address), and whoever then changes that image replaces the halvings too: an image
// assigned over another of the same size may keep its storage. Halvings of another size
// or address are ignored (the view halves the image itself), so a copied image or missing
// halvings cost time, not a wrong picture.
struct ImgHalvings
{
    Vec2UI sourceDims;
    Rgba8 const * sourcePixels = nullptr;
    ImgLevels levels; // null: none made

    bool madeFrom(ImgRgba8 const & img) const;
};
ImgHalvings imgHalvings(ImgRgba8 const & img);

struct ImgPyramid
{
    uint32_t fullLevel = 0;          // the level that is the image itself
    uint32_t levelCount = 0;         // 0 for an empty image
    ImgRgba8 const * full = nullptr; // the image: it must outlive the pyramid unchanged
    ImgLevels stored;                // levels fullLevel + 1 .. levelCount-1 (and maybe more), shared

    bool empty() const { return levelCount == 0; }
    // The dimensions of a level (magnified ones included); level < levelCount.
    Vec2UI dims(uint32_t level) const;
    // The stored image of a level >= fullLevel.
    ImgRgba8 const & level(uint32_t level) const;
};

// The full-resolution level for an image of this many pixels: 2 up to 2^22 pixels, 1 up
// to 2^24, else 0; one more with extraZoom.
uint32_t pyramidFullLevel(uint64_t pixels, bool extraZoom);
// The pyramid: the full level as above; level count the number of significant bits of
// the smaller side, but at least fullLevel + 1 so the image itself is always a level.
// The pyramid refers to img (a dataflow link's pyramid is recomputed whenever its image
// changes, before anyone reads it). Halvings made from img are shared, not made again.
ImgPyramid imgPyramid(ImgRgba8 const & img, bool extraZoom, ImgHalvings const & made = {});

// The part of the image magnified by 'factor' (nearest neighbour; 1 is a plain crop)
// whose top-left corner is 'origin' and whose size is 'dims', both in pixels of the
// magnified image; the part must lie inside it. 'out' keeps its storage when it has the
// size already.
void imgMagnifyRegion(ImgRgba8 const & img, uint32_t factor, Vec2UI origin, Vec2UI dims, ImgRgba8 & out);
ImgRgba8 imgMagnifyRegion(ImgRgba8 const & img, uint32_t factor, Vec2UI origin, Vec2UI dims);

// Paint step arithmetic. The level to show in a window of client size s: when the
// shown level fits more than twice in both directions, it drops by floor(log2 r), never
// below 0.
uint32_t fitZoomLevel(ImgPyramid const & pyr, uint32_t level, Vec2UI client);
// One axis of the offset: the picture is centred when it fits (the pan is ignored);
// otherwise the pan is clamped to [-half, excess - half] (in place) and the offset is
// -half + pan, with half = excess / 2 truncated.
int fitOffsetAxis(int imageSize, int clientSize, int & pan);
// The view that shows every point: 'level' centred (no pan) when every point lies there at
// least guiPointShownMargin pixels inside the client; otherwise from 'level' up (coarser)
// the first level at which the points' box with a margin of guiPointsViewMargin pixels on
// each side fits the client (the coarsest level when none does), and the pan (as
// fitOffsetAxis takes it) that centres the box. The level and no pan when there are no
// points or no client area.
inline constexpr int32_t guiPointsViewMargin = 24;
inline constexpr int32_t guiPointShownMargin = 8;
struct GuiImageFit
{
    uint32_t level = 0;
    Vec2I pan;
};
GuiImageFit fitPointsView(ImgPyramid const & pyr, uint32_t level, std::vector<Vec2F> const & points, Vec2UI client);
// The first point within squared distance 16 of pos on the shown level (dims, offset).
Valid<uint32_t> hoverPoint(std::vector<Vec2F> const & points, Vec2UI dims, Vec2I offset, Vec2I pos);
// A point clamped into the image, [0, 1] on both axes (NaN becomes 0).
Vec2F clampUnit(Vec2F p);
// Scales the points about their mean by exp(dy / 256), each clamped into the image.
void scalePoints(std::vector<Vec2F> & points, int dy);

struct GuiImg
{
    GuiPtr win;
    std::function<void()> zoomIn;  // one magnification step, none below level 0
    std::function<void()> zoomOut; // one halving step, none past the last level
};

// onCtrlClick (may be empty) gets the unit position and the shown level's dimensions of a
// ctrl + left click inside the picture. 'halvings' are the image's, made beforehand (see
// ImgHalvings); the view without them halves the image itself when it first shows it.
GuiImg guiImageCtrls(NPT<ImgRgba8> const & image, IPT<std::vector<Vec2F>> const & points, bool extraZoom,
                     std::function<void(Vec2F, Vec2UI)> const & onCtrlClick);
GuiImg guiImageCtrls(NPT<ImgRgba8> const & image, NPT<ImgHalvings> const & halvings,
                     IPT<std::vector<Vec2F>> const & points, bool extraZoom,
                     std::function<void(Vec2F, Vec2UI)> const & onCtrlClick);
// The same over an image shared with other readers (workers among them): the node's
// pointer is replaced, the image it points to never changed; a null pointer shows nothing.
using SharedImgRgba8 = std::shared_ptr<ImgRgba8 const>;
GuiImg guiImageCtrls(NPT<SharedImgRgba8> const & image, NPT<ImgHalvings> const & halvings,
                     IPT<std::vector<Vec2F>> const & points, bool extraZoom,
                     std::function<void(Vec2F, Vec2UI)> const & onCtrlClick);

}

#endif
