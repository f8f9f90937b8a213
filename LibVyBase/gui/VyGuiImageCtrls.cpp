/*
 * Draws an image at one level of a zoom pyramid and lets the mouse pan it and move marker points
 * on it. A dataflow link turns the image and any ready-made halvings into an ImgPyramid;
 * ImageView::paint settles level and pan for the client size, copies the visible part and marks
 * the points on it. The mouse handlers and zoom functions draw nothing: they change inputs, and
 * the pane's dirty flags watch the image, zoom, point and pan nodes. Handlers convert mouse
 * positions with the offset the last paint stored, so a paint has to come first.
 */
#include "gui/VyGuiImageCtrls.hpp"

#include "image/VyImagePaint.hpp"
#include "image/VyImageResample.hpp"

#include <algorithm>
#include <cmath>

namespace Vy {

Vec2UI ImgPyramid::dims(uint32_t lev) const
{
    // Fails for an empty pyramid at any level, since its levelCount is 0; callers test empty()
    // first.
    VY_ASSERT(lev < levelCount);
    if (lev >= fullLevel)
        return level(lev).dims();
    // Magnified levels exist only as numbers: with fullLevel 2, level 0 has factor 4, so an image
    // 1000 wide counts as 4000 wide.
    unsigned const factor = 1u << (fullLevel - lev);
    return Vec2UI(full->width() * factor, full->height() * factor);
}

ImgRgba8 const & ImgPyramid::level(uint32_t lev) const
{
    VY_ASSERT(lev >= fullLevel && lev < levelCount);
    // stored holds halvings only, not the image itself, so level fullLevel + 1 is at index 0.
    return lev == fullLevel ? *full : (*stored)[lev - fullLevel - 1];
}

namespace {
namespace VY_LOCAL {

// The number of significant bits of the image's smaller side: the halvings down to a
// smaller side of 1 are one fewer.
uint32_t sideBits(ImgRgba8 const & img)
{
    uint32_t bits = 0;
    for (unsigned side = std::min(img.width(), img.height()); side > 0; side >>= 1)
        ++bits;
    return bits;
}

// Each level is halved from the one before, the first from img, which is not put in the list.
std::vector<ImgRgba8> halvingsOf(ImgRgba8 const & img, size_t count)
{
    std::vector<ImgRgba8> levels;
    levels.reserve(count);
    for (size_t ii = 0; ii < count; ++ii)
        levels.push_back(imgShrink2(ii == 0 ? img : levels.back()));
    return levels;
}

}
}

bool ImgHalvings::madeFrom(ImgRgba8 const & img) const
{
    // A default ImgHalvings has null levels and so matches no image; the maker without a halvings
    // argument relies on this.
    return levels && !img.empty() && sourceDims == img.dims() && sourcePixels == img.m_data.data();
}

ImgHalvings imgHalvings(ImgRgba8 const & img)
{
    ImgHalvings made;
    if (img.empty())
        return made;
    made.sourceDims = img.dims();
    made.sourcePixels = img.m_data.data();
    // The early return for an empty image keeps sideBits at 1 or more here, so the subtraction
    // cannot wrap. All halvings are made, as the full level is not known yet.
    made.levels = std::make_shared<std::vector<ImgRgba8> const>(VY_LOCAL::halvingsOf(img, VY_LOCAL::sideBits(img) - 1));
    return made;
}

uint32_t pyramidFullLevel(uint64_t pixels, bool extraZoom)
{
    // A 3000 x 2000 image (6 million pixels) gets 1, so level 0 doubles it; a 2000 x 1000 one gets
    // 2, so level 0 shows it four times as large.
    uint32_t const base = pixels > (uint64_t(1) << 24) ? 0 : (pixels > (uint64_t(1) << 22) ? 1 : 2);
    return base + (extraZoom ? 1 : 0);
}

ImgPyramid imgPyramid(ImgRgba8 const & img, bool extraZoom, ImgHalvings const & made)
{
    ImgPyramid pyr;
    if (img.empty())
        return pyr;
    pyr.fullLevel = pyramidFullLevel(img.numPixels(), extraZoom);
    // For 640 x 480 the smaller side has 9 bits and fullLevel is 2: 9 levels, 6 of them halvings.
    // A 3 x 3 image has only 2 bits, so the maximum raises the count to 3 and no halving is
    // needed.
    pyr.levelCount = std::max(VY_LOCAL::sideBits(img), pyr.fullLevel + 1);
    pyr.full = &img;
    size_t const needed = pyr.levelCount - pyr.fullLevel - 1;
    // Halvings from imgHalvings may be more than needed; the surplus stays in the shared list, out
    // of reach because levelCount bounds every access.
    if (made.madeFrom(img) && made.levels->size() >= needed)
        pyr.stored = made.levels;
    else
        pyr.stored = std::make_shared<std::vector<ImgRgba8> const>(VY_LOCAL::halvingsOf(img, needed));
    return pyr;
}

void imgMagnifyRegion(ImgRgba8 const & img, uint32_t factor, Vec2UI origin, Vec2UI dims, ImgRgba8 & out)
{
    VY_ASSERT(factor > 0);
    // Summed in 64 bits, because origin plus size or width times factor could wrap in 32 bits and
    // pass the test wrongly.
    VY_ASSERT(uint64_t(origin[0]) + dims[0] <= uint64_t(img.width()) * factor);
    VY_ASSERT(uint64_t(origin[1]) + dims[1] <= uint64_t(img.height()) * factor);
    out.m_dims = dims;
    // Old pixels are not cleared, but the loops below write every one. As out is resized before
    // img is read, the two must be different images.
    out.m_data.resize(size_t(dims[0]) * dims[1]);
    for (unsigned y = 0; y < dims[1]; ++y) {
        Rgba8 const * src = img.rowPtr((origin[1] + y) / factor);
        Rgba8 * dst = out.rowPtr(y);
        if (factor == 1)
            std::copy(src + origin[0], src + origin[0] + dims[0], dst);
        else
            for (unsigned x = 0; x < dims[0]; ++x)
                dst[x] = src[(origin[0] + x) / factor];
    }
}

ImgRgba8 imgMagnifyRegion(ImgRgba8 const & img, uint32_t factor, Vec2UI origin, Vec2UI dims)
{
    ImgRgba8 out;
    imgMagnifyRegion(img, factor, origin, dims, out);
    return out;
}

uint32_t fitZoomLevel(ImgPyramid const & pyr, uint32_t level, Vec2UI client)
{
    Vec2UI const dd = pyr.dims(level);
    float const ratio = std::min(float(client[0]) / float(dd[0]), float(client[1]) / float(dd[1]));
    // Written as a negation so that a NaN ratio also keeps the level.
    if (!(ratio > 2.0f))
        return level;
    // A 100 x 100 level in a 500 x 900 client has ratio 5 and drops 2 levels, to 400 x 400, which
    // still fits.
    uint32_t const drop = uint32_t(std::floor(std::log2(ratio)));
    return drop >= level ? 0 : level - drop;
}

// A size of 60 in a client of 100 gives offset 20 and leaves pan as it was. A size of 300 in 100
// gives half 100: pan is held to -100..100 and the offset runs from -200 to 0.
int fitOffsetAxis(int imageSize, int clientSize, int & pan)
{
    int const excess = imageSize - clientSize;
    int const half = excess / 2;
    if (excess <= 0)
        return -half;
    pan = std::clamp(pan, -half, excess - half);
    return -half + pan;
}

GuiImageFit fitPointsView(ImgPyramid const & pyr, uint32_t level, std::vector<Vec2F> const & points, Vec2UI client)
{
    GuiImageFit fit{level, Vec2I(0, 0)};
    if (pyr.empty() || points.empty() || client[0] == 0 || client[1] == 0)
        return fit;
    fit.level = std::min(level, pyr.levelCount - 1);
    // The box starts inside out, so the first point sets both corners; this works because clamped
    // points lie in 0..1.
    Vec2F lo(1.0f, 1.0f), hi(0.0f, 0.0f);
    for (Vec2F const & p : points) {
        Vec2F const q = clampUnit(p);
        for (int axis = 0; axis < 2; ++axis) {
            lo[axis] = std::min(lo[axis], q[axis]);
            hi[axis] = std::max(hi[axis], q[axis]);
        }
    }
    // The view a new image starts with (the level, centred) when it shows every point.
    Vec2UI const start = pyr.dims(fit.level);
    bool allShown = true;
    for (Vec2F const & p : points)
        for (int axis = 0; axis < 2; ++axis) {
            // The point's client position on the centred level, using the same truncated half as
            // fitOffsetAxis so the test agrees with what paint shows.
            int64_t const at = int64_t(std::floor(double(start[axis]) * clampUnit(p)[axis])) -
                               (int64_t(start[axis]) - int64_t(client[axis])) / 2;
            allShown = allShown && at >= guiPointShownMargin && at < int64_t(client[axis]) - guiPointShownMargin;
        }
    if (allShown)
        return fit;
    auto fits = [&](uint32_t lev) {
        Vec2UI const dd = pyr.dims(lev);
        // Points spanning half of a level 800 wide need 400 + 48 pixels and fail in a client of
        // 400; one level coarser they need 200 + 48 and fit.
        for (int axis = 0; axis < 2; ++axis)
            if (double(hi[axis] - lo[axis]) * dd[axis] + 2.0 * guiPointsViewMargin > double(client[axis]))
                return false;
        return true;
    };
    while (!fits(fit.level) && fit.level + 1 < pyr.levelCount)
        ++fit.level;
    Vec2UI const dd = pyr.dims(fit.level);
    for (int axis = 0; axis < 2; ++axis) {
        int64_t const excess = int64_t(dd[axis]) - int64_t(client[axis]);
        double const centre = 0.5 * double(lo[axis] + hi[axis]) * dd[axis];
        // The offset that puts the centre mid-window, as a pan: offset = -excess / 2 + pan.
        int64_t const offset = std::llround(0.5 * double(client[axis]) - centre);
        // With 800 in a client of 400 and the box centred at 0.25, the offset is 0 and the pan
        // 200. A box near an edge can give a pan beyond the limits; fitOffsetAxis clamps it during
        // paint.
        fit.pan[axis] = excess > 0 ? int(offset + excess / 2) : 0;
    }
    return fit;
}

Valid<uint32_t> hoverPoint(std::vector<Vec2F> const & points, Vec2UI dims, Vec2I offset, Vec2I pos)
{
    for (size_t ii = 0; ii < points.size(); ++ii) {
        // Truncation toward zero, in 64 bits so a far point cannot overflow.
        int64_t const dx = int64_t(double(dims[0]) * points[ii][0]) + offset[0] - pos[0];
        int64_t const dy = int64_t(double(dims[1]) * points[ii][1]) + offset[1] - pos[1];
        // Below 17 means at most 16 for whole numbers, a radius of 4 pixels. Where points overlap,
        // the lowest index wins.
        if (dx * dx + dy * dy < 17)
            return Valid<uint32_t>(uint32_t(ii));
    }
    return Valid<uint32_t>();
}

Vec2F clampUnit(Vec2F p)
{
    // NaN needs its own test because std::clamp would return it unchanged.
    auto one = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    return Vec2F(one(p[0]), one(p[1]));
}

void scalePoints(std::vector<Vec2F> & points, int dy)
{
    if (points.empty())
        return;
    // Moving down by 256 spreads the points by e, about 2.72; moving up by 177 halves their
    // distances. Points clamped at an edge lose their spacing, so scaling back does not restore
    // them.
    float const scale = std::exp(float(dy) / 256.0f);
    Vec2F mean(0.0f, 0.0f);
    for (Vec2F const & p : points)
        mean = mean + p;
    mean = mean * (1.0f / float(points.size()));
    for (Vec2F & p : points)
        p = clampUnit(mean + (p - mean) * scale);
}

namespace {
namespace VY_LOCAL {

// Crosshairs this far from the visible part can still reach into it.
int const crosshairMargin = 5;

void paintMarkers(ImgRgba8 & img, std::vector<Vec2F> const & points, Vec2UI levelDims, Vec2I origin)
{
    for (Vec2F const & p : points) {
        int64_t const x = int64_t(std::floor(double(levelDims[0]) * p[0])) - origin[0];
        int64_t const y = int64_t(std::floor(double(levelDims[1]) * p[1])) - origin[1];
        // Negative positions must be skipped before the conversion to unsigned, where they would
        // wrap. The margin at the far end also admits a point at exactly 1, which lands one pixel
        // past the last column or row.
        if (x >= 0 && y >= 0 && x < int64_t(img.width()) + crosshairMargin &&
            y < int64_t(img.height()) + crosshairMargin)
            paintCrosshair(img, Vec2UI(unsigned(x), unsigned(y)));
    }
}

struct ImageView
{
    IPT<std::vector<Vec2F>> points;
    IPT<uint32_t> zoomLevel;
    OPT<ImgPyramid> pyramid;
    IPT<Vec2I> panOffset = makeIPT(Vec2I(0, 0));
    IPT<Vec2I> dispOffset = makeIPT(Vec2I(0, 0));
    // The point under the mouse, written by moveHandlers[0]; moveHandlers[1] takes it as the point
    // to drag.
    IPT<Valid<uint32_t>> hovered;
    std::shared_ptr<ImgRgba8> shownPart = std::make_shared<ImgRgba8>(); // what the last paint showed
    uint32_t startLevel = 0;
    // Set by a new image: the zoom and pan of the one before say nothing about it.
    std::shared_ptr<DirtyFlag> newImage;
    // A new image whose view has not yet been fitted to its points.
    bool fitPending = false;
    // The smallest client side at which the view is fitted to the points: a 100 x 20 client leaves
    // fitPending set for a later paint.
    static constexpr uint32_t minFitClient = 32;

    // The shown level, kept below the level count whatever the input holds.
    uint32_t shownLevel() const
    {
        ImgPyramid const & pyr = pyramid.cref();
        // On an empty pyramid levelCount - 1 wraps and the raw zoom level comes back, so callers
        // test empty() first.
        return std::min(zoomLevel.cref(), pyr.levelCount - 1);
    }

    GuiImage::Disp paint(Vec2UI client)
    {
        // Tested before the empty check, so an empty new image also resets the view; fitPending
        // then waits for a paint with both an image and room.
        if (newImage->checkUpdate()) {
            // A new image is shown as the first one was: from the start level, centred,
            // then (below) moved to show its points.
            if (zoomLevel.cref() != startLevel)
                zoomLevel.set(startLevel);
            if (panOffset.cref() != Vec2I(0, 0))
                panOffset.set(Vec2I(0, 0));
            fitPending = true;
        }
        ImgPyramid const & pyr = pyramid.cref();
        if (pyr.empty())
            return GuiImage::Disp{};
        // At the first paint with room (a page made hidden paints at no size first), every
        // point is brought into view: zoomed out as far as needed and centred on them.
        if (fitPending && client[0] >= minFitClient && client[1] >= minFitClient) {
            fitPending = false;
            GuiImageFit const fit = fitPointsView(pyr, startLevel, points.cref(), client);
            if (fit.level != zoomLevel.cref())
                zoomLevel.set(fit.level);
            if (fit.pan != panOffset.cref())
                panOffset.set(fit.pan);
        }
        uint32_t const level = fitZoomLevel(pyr, shownLevel(), client);
        // The level is stored back so that the handlers and zoom functions work with the one on
        // screen. Inputs are set only on a difference, since repaint flags watch zoom and pan.
        if (level != zoomLevel.cref())
            zoomLevel.set(level);
        Vec2UI const dd = pyr.dims(level);
        // A local copy, because fitOffsetAxis clamps the pan in place; the input is written only
        // if that changed it.
        Vec2I pan = panOffset.cref();
        Vec2I const offset(fitOffsetAxis(int(dd[0]), int(client[0]), pan[0]),
                           fitOffsetAxis(int(dd[1]), int(client[1]), pan[1]));
        if (pan != panOffset.cref())
            panOffset.set(pan);
        if (offset != dispOffset.cref())
            dispOffset.set(offset);
        // Only the part of the level in the window, with a margin for the crosshairs.
        auto span = [&](int axis) {
            // For a level 1000 wide, client 400 and offset -300, columns 295 to 704 are copied and
            // drawn from -5. Using lo as the lower bound of hi keeps the size from going negative.
            int64_t const lo = std::clamp<int64_t>(int64_t(-offset[axis]) - crosshairMargin, 0, dd[axis]);
            int64_t const hi =
                std::clamp<int64_t>(int64_t(-offset[axis]) + client[axis] + crosshairMargin, lo, dd[axis]);
            return std::pair<unsigned, unsigned>(unsigned(lo), unsigned(hi - lo));
        };
        auto const [x0, w] = span(0);
        auto const [y0, h] = span(1);
        // A magnified level is cut from the full image with a factor of up to 8; from fullLevel
        // on, the level's own pixels are copied with factor 1.
        uint32_t const source = std::max(level, pyr.fullLevel);
        imgMagnifyRegion(pyr.level(source), 1u << (source - level), Vec2UI(x0, y0), Vec2UI(w, h), *shownPart);
        paintMarkers(*shownPart, points.cref(), dd, Vec2I(int(x0), int(y0)));
        // The result points into shownPart, which the next paint overwrites.
        return GuiImage::Disp{shownPart.get(), Vec2I(offset[0] + int(x0), offset[1] + int(y0))};
    }

    Vec2UI shownDims() const { return pyramid.cref().dims(shownLevel()); }
};

// The view over an image node whose pyramid the caller links: the two public makers differ
// only in how the image is held.
GuiImg guiImageCtrlsOver(DfgNodePtr const & imageNode, OPT<ImgPyramid> const & pyramid,
                         IPT<std::vector<Vec2F>> const & points, bool extraZoom,
                         std::function<void(Vec2F, Vec2UI)> const & onCtrlClick)
{
    auto view = std::make_shared<ImageView>();
    view->points = points;
    // extraZoom raises the full level by one too, so the first picture is the same size either
    // way: up to 2^22 pixels it is the image itself, above 2^24 it is halved twice.
    view->startLevel = extraZoom ? 3 : 2;
    view->zoomLevel = makeIPT<uint32_t>(view->startLevel);
    view->newImage = makeDirtyFlag(imageNode);
    view->pyramid = pyramid;

    auto pane = std::make_shared<GuiImage>();
    // The zoom functions get only a weak pointer: holding them does not keep the view alive, and
    // after the pane is gone they do nothing.
    std::weak_ptr<ImageView> const weak = view;
    // The pane's closures own the view; the handlers reach it through the same pointer.
    pane->getDisp = [view](Vec2UI client) { return view->paint(client); };
    pane->wantStretch = GuiStretch{true, true};
    pane->minSize = makeIPT(Vec2UI(100, 100));
    pane->updateErase = makeDirtyFlag(DfgNodePtrs{imageNode, view->zoomLevel.node});
    pane->updateNoErase = makeDirtyFlag(DfgNodePtrs{points.node, view->panOffset.node});

    pane->moveHandlers[0] = [view](Vec2I pos, Vec2I) {
        if (view->pyramid.cref().empty())
            return GuiCursor::arrow;
        Valid<uint32_t> const hit = hoverPoint(view->points.cref(), view->shownDims(), view->dispOffset.cref(), pos);
        if (!(hit == view->hovered.cref()))
            view->hovered.set(hit);
        return hit.valid() ? GuiCursor::hand : GuiCursor::arrow;
    };
    pane->downHandlers[1] = [view](Vec2I) {
        return view->hovered.cref().valid() ? GuiCursor::hand : GuiCursor::sizeAll;
    };
    pane->moveHandlers[1] = [view](Vec2I, Vec2I delta) {
        if (view->pyramid.cref().empty())
            return GuiCursor::arrow;
        Valid<uint32_t> const hit = view->hovered.cref();
        // The index is checked again because the caller's list may have shrunk since the hover;
        // the drag then pans instead.
        if (!hit.valid() || hit.val() >= view->points.cref().size()) {
            Vec2I & pan = view->panOffset.ref();
            // No limit is applied here; the next paint clamps the pan.
            pan = Vec2I(pan[0] + delta[0], pan[1] + delta[1]);
            return GuiCursor::arrow;
        }
        Vec2UI const dd = view->shownDims();
        Vec2F & p = view->points.ref()[hit.val()];
        p = clampUnit(Vec2F(p[0] + float(delta[0]) / float(dd[0]), p[1] + float(delta[1]) / float(dd[1])));
        return GuiCursor::arrow;
    };
    pane->downHandlers[4] = [](Vec2I) { return GuiCursor::cross; };
    pane->moveHandlers[4] = [view](Vec2I, Vec2I delta) {
        ImgPyramid const & pyr = view->pyramid.cref();
        if (pyr.empty())
            return GuiCursor::arrow;
        // The drag is measured in pixels of the full image, not of the shown level: 10 mouse
        // pixels move each point by 10 image pixels, which is 40 on screen at magnification 4.
        Vec2UI const full = pyr.dims(pyr.fullLevel);
        for (Vec2F & p : view->points.ref())
            p = clampUnit(Vec2F(p[0] + float(delta[0]) / float(full[0]), p[1] + float(delta[1]) / float(full[1])));
        return GuiCursor::arrow;
    };
    pane->downHandlers[12] = [](Vec2I) { return GuiCursor::sizeNS; };
    pane->moveHandlers[12] = [view](Vec2I, Vec2I delta) {
        scalePoints(view->points.ref(), delta[1]);
        return GuiCursor::arrow;
    };
    if (onCtrlClick)
        pane->clickHandlers[6] = [view, onCtrlClick](Vec2I pos) {
            if (view->pyramid.cref().empty())
                return;
            Vec2UI const dd = view->shownDims();
            Vec2I const off = view->dispOffset.cref();
            // The half aims at the pixel's centre: on a level 100 wide, pixel 0 gives 0.005 and 99
            // gives 0.995, while -1 and 100 fall outside and are ignored.
            double const uu = ((pos[0] - off[0]) + 0.5) / dd[0];
            double const vv = ((pos[1] - off[1]) + 0.5) / dd[1];
            if (std::min(uu, vv) > 0.0 && std::max(uu, vv) < 1.0)
                onCtrlClick(Vec2F(float(uu), float(vv)), dd);
        };

    GuiImg result;
    result.win = pane;
    result.zoomIn = [weak]() {
        auto vv = weak.lock();
        if (!vv || vv->pyramid.cref().empty())
            return;
        uint32_t const level = vv->shownLevel();
        if (level > 0)
            vv->zoomLevel.set(level - 1);
    };
    // The next paint may undo a step: in a 400 x 400 client, going from 300 x 300 to 150 x 150
    // gives ratio 2.67, and fitZoomLevel returns to the larger level.
    result.zoomOut = [weak]() {
        if (auto vv = weak.lock()) {
            ImgPyramid const & pyr = vv->pyramid.cref();
            if (!pyr.empty() && vv->shownLevel() + 1 < pyr.levelCount)
                vv->zoomLevel.set(vv->shownLevel() + 1);
        }
    };
    return result;
}

}
}

GuiImg guiImageCtrls(NPT<ImgRgba8> const & image, IPT<std::vector<Vec2F>> const & points, bool extraZoom,
                     std::function<void(Vec2F, Vec2UI)> const & onCtrlClick)
{
    return guiImageCtrls(image, makeIPT(ImgHalvings{}), points, extraZoom, onCtrlClick);
}

GuiImg guiImageCtrls(NPT<ImgRgba8> const & image, NPT<ImgHalvings> const & halvings,
                     IPT<std::vector<Vec2F>> const & points, bool extraZoom,
                     std::function<void(Vec2F, Vec2UI)> const & onCtrlClick)
{
    OPT<ImgPyramid> const pyramid = link2<ImgPyramid, ImgRgba8, ImgHalvings>(
        image, halvings,
        [extraZoom](ImgRgba8 const & img, ImgHalvings const & made) { return imgPyramid(img, extraZoom, made); });
    // Only the image's node marks a new image, so replacing the halvings alone rebuilds the
    // pyramid but keeps zoom and pan.
    return VY_LOCAL::guiImageCtrlsOver(image.node, pyramid, points, extraZoom, onCtrlClick);
}

GuiImg guiImageCtrls(NPT<SharedImgRgba8> const & image, NPT<ImgHalvings> const & halvings,
                     IPT<std::vector<Vec2F>> const & points, bool extraZoom,
                     std::function<void(Vec2F, Vec2UI)> const & onCtrlClick)
{
    OPT<ImgPyramid> const pyramid = link2<ImgPyramid, SharedImgRgba8, ImgHalvings>(
        image, halvings, [extraZoom](SharedImgRgba8 const & img, ImgHalvings const & made) {
            // This must be a named const object: with a temporary, the conditional below would
            // yield a copy, and the pyramid would keep a pointer to an image already destroyed.
            static ImgRgba8 const none;
            return imgPyramid(img ? *img : none, extraZoom, made);
        });
    return VY_LOCAL::guiImageCtrlsOver(image.node, pyramid, points, extraZoom, onCtrlClick);
}


}
