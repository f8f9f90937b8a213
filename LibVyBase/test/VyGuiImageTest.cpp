#include "gui/VyGuiImageCtrls.hpp"
#include "gui/VyGuiImageMouse.hpp"
#include "image/VyImageResample.hpp"

#include <gtest/gtest.h>

using namespace Vy;

namespace {
namespace VY_LOCAL {

ImgRgba8 picture(unsigned w, unsigned h)
{
    ImgRgba8 img(w, h, Rgba8{});
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            img.xy(x, y) = Rgba8((unsigned char)(x), (unsigned char)(y), 7, 255);
    return img;
}

GuiImage const & paneOf(GuiImg const & gi) { return dynamic_cast<GuiImage const &>(*gi.win); }

}
}

TEST(GuiImagePyramid, LevelsAndSizes)
{
    EXPECT_EQ(pyramidFullLevel(3'000'000, false), 2u);
    EXPECT_EQ(pyramidFullLevel(6'000'000, false), 1u);
    EXPECT_EQ(pyramidFullLevel(20'000'000, false), 0u);
    EXPECT_EQ(pyramidFullLevel(4'194'304, false), 2u);
    EXPECT_EQ(pyramidFullLevel(4'194'305, false), 1u);
    EXPECT_EQ(pyramidFullLevel(16'777'217, true), 1u);

    ImgRgba8 const photo = VY_LOCAL::picture(2000, 1500);
    ImgPyramid const pyr = imgPyramid(photo, false);
    EXPECT_EQ(pyr.fullLevel, 2u);
    EXPECT_EQ(pyr.levelCount, 11u);
    EXPECT_EQ(pyr.dims(0), Vec2UI(8000, 6000));
    EXPECT_EQ(pyr.dims(1), Vec2UI(4000, 3000));
    EXPECT_EQ(pyr.dims(2), Vec2UI(2000, 1500));
    EXPECT_EQ(pyr.dims(10), Vec2UI(7, 5));
    EXPECT_EQ(pyr.stored->size(), 8u); // neither the magnified levels nor the image itself are stored
    EXPECT_EQ(&pyr.level(2), pyr.full);
    EXPECT_EQ(pyr.level(3), imgShrink2(pyr.level(2)));

    // A smaller side below the start size: the image is still a level, nothing past it.
    ImgRgba8 const tinyImg = VY_LOCAL::picture(3, 2);
    ImgPyramid const tiny = imgPyramid(tinyImg, true);
    EXPECT_EQ(tiny.fullLevel, 3u);
    EXPECT_EQ(tiny.levelCount, 4u);
    EXPECT_EQ(tiny.dims(0), Vec2UI(24, 16));
    EXPECT_TRUE(imgPyramid(ImgRgba8{}, false).empty());
}

TEST(GuiImagePyramid, HalvingsMadeBeforehandAreSharedWithTheirOwnImageOnly)
{
    ImgRgba8 const photo = VY_LOCAL::picture(600, 400);
    ImgHalvings const made = imgHalvings(photo);
    ASSERT_TRUE(made.levels);
    ASSERT_EQ(made.levels->size(), 8u); // down to 2 x 1
    EXPECT_EQ(made.levels->back().dims(), Vec2UI(2, 1));
    EXPECT_EQ(made.levels->front(), imgShrink2(photo));
    EXPECT_FALSE(imgHalvings(ImgRgba8{}).levels);

    ImgPyramid const shared = imgPyramid(photo, false, made);
    EXPECT_EQ(shared.stored, made.levels);
    EXPECT_EQ(shared.levelCount, 9u);
    // A copy of the image has pixels of its own: its pyramid is made anew, and the same.
    ImgRgba8 const copy = photo;
    ImgPyramid const own = imgPyramid(copy, false, made);
    EXPECT_NE(own.stored, made.levels);
    EXPECT_EQ(own.level(3), shared.level(3));
}

TEST(GuiImageView, ShowsTheHalvingsHandedWithItsImage)
{
    // Halvings handed with the image are what its halved levels show (here marked by a
    // colour of their own); halvings of another image are not.
    ImgRgba8 img = VY_LOCAL::picture(64, 64);
    auto const marked = [](Rgba8 const * pixels) {
        ImgHalvings made;
        made.sourceDims = Vec2UI(64, 64);
        made.sourcePixels = pixels;
        std::vector<ImgRgba8> levels;
        for (unsigned side = 32; side > 0; side /= 2)
            levels.emplace_back(side, side, Rgba8(1, 2, 3, 255));
        made.levels = std::make_shared<std::vector<ImgRgba8> const>(std::move(levels));
        return made;
    };
    ImgHalvings const made = marked(img.m_data.data());
    IPT<ImgRgba8> image = makeIPT(ImgRgba8());
    image.ref() = std::move(img); // moved: the pixels keep their address
    IPT<ImgHalvings> halvings = makeIPT(made);
    IPT<std::vector<Vec2F>> points = makeIPT(std::vector<Vec2F>());
    GuiImg const gi = guiImageCtrls(image, halvings, points, false, {});
    GuiImage const & pane = VY_LOCAL::paneOf(gi);
    auto const halvedCentre = [&](unsigned side) {
        pane.getDisp(Vec2UI(40, 40));
        gi.zoomOut();
        GuiImage::Disp const disp = pane.getDisp(Vec2UI(40, 40));
        EXPECT_NE(disp.img, nullptr);
        EXPECT_EQ(disp.img->dims(), Vec2UI(side, side));
        return disp.img->xy(side / 2, side / 2);
    };
    EXPECT_EQ(halvedCentre(32), Rgba8(1, 2, 3, 255));

    // Another image with the old halvings: halved by the view itself.
    image.set(VY_LOCAL::picture(48, 48));
    EXPECT_EQ(halvedCentre(24), imgShrink2(VY_LOCAL::picture(48, 48)).xy(12, 12));
}

TEST(GuiImagePyramid, MagnifiedRegionIsNearestNeighbour)
{
    ImgRgba8 const img = VY_LOCAL::picture(4, 3);
    ImgRgba8 const part = imgMagnifyRegion(img, 4, Vec2UI(3, 5), Vec2UI(6, 2));
    ASSERT_EQ(part.dims(), Vec2UI(6, 2));
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 6; ++x)
            EXPECT_EQ(part.xy(x, y), img.xy((3 + x) / 4, (5 + y) / 4));
}

TEST(GuiImageView, ZoomFitAndPanClamps)
{
    ImgRgba8 const square = VY_LOCAL::picture(800, 800);
    ImgPyramid const pyr = imgPyramid(square, false); // levels 800, 400, 200, ...
    EXPECT_EQ(pyr.dims(4), Vec2UI(200, 200));
    EXPECT_EQ(fitZoomLevel(pyr, 4, Vec2UI(1000, 1000)), 2u); // r = 5: down by 2
    EXPECT_EQ(fitZoomLevel(pyr, 1, Vec2UI(10000, 10000)), 0u);
    EXPECT_EQ(fitZoomLevel(pyr, 4, Vec2UI(400, 1000)), 4u); // r = 2 is not above 2

    struct Case
    {
        int image, client, pan, offset, panAfter;
    };
    for (Case const & c : {Case{111, 100, -9, -10, -5}, Case{111, 100, 9, 1, 6}, Case{110, 100, 9, 0, 5},
                           Case{110, 100, -9, -10, -5}, Case{93, 100, 40, 3, 40}, Case{100, 100, 3, 0, 3}}) {
        int pan = c.pan;
        EXPECT_EQ(fitOffsetAxis(c.image, c.client, pan), c.offset) << c.image << " " << c.pan;
        EXPECT_EQ(pan, c.panAfter);
    }
}

TEST(GuiImageView, ANewImageIsShownWithEveryPointInView)
{
    ImgRgba8 const square = VY_LOCAL::picture(800, 800); // the pyramid refers to it
    ImgPyramid const pyr = imgPyramid(square, false);    // levels 800, 400, 200, ...
    std::vector<Vec2F> const low{Vec2F(0.375f, 0.625f), Vec2F(0.625f, 0.9375f)};
    struct Case
    {
        std::vector<Vec2F> points;
        Vec2UI client;
        uint32_t level;
        Vec2I pan;
    };
    // Every point shown by the start level, centred: kept. The box fits at the start level
    // but a point lies outside (750 - 50 in 700): kept, centred on the box (the pan is
    // clamped later). Too tall for 280 pixels at 800 (250 + 2 x 24): one level out. No
    // room at any level: the coarsest. No points or no client: the start level, no pan.
    for (Case const & c :
         {Case{{Vec2F(0.375f, 0.625f), Vec2F(0.625f, 0.5f)}, Vec2UI(700, 700), 2, Vec2I(0, 0)},
          Case{low, Vec2UI(700, 700), 2, Vec2I(0, -225)}, Case{low, Vec2UI(280, 280), 3, Vec2I(0, -113)},
          Case{{Vec2F(0, 0), Vec2F(1, 1)}, Vec2UI(40, 40), pyr.levelCount - 1, Vec2I(0, 0)},
          Case{{}, Vec2UI(300, 300), 2, Vec2I(0, 0)}, Case{low, Vec2UI(0, 300), 2, Vec2I(0, 0)}}) {
        GuiImageFit const fit = fitPointsView(pyr, 2, c.points, c.client);
        EXPECT_EQ(fit.level, c.level) << c.client[0] << " x " << c.client[1];
        EXPECT_EQ(fit.pan, c.pan) << c.client[0] << " x " << c.client[1];
    }

    // Painted: both crosshairs inside a 280 x 280 window (at the image's own size, centred,
    // the lower one was 210 pixels below it).
    IPT<ImgRgba8> const image = makeIPT(VY_LOCAL::picture(800, 800));
    IPT<std::vector<Vec2F>> const points = makeIPT(low);
    GuiImg const gi = guiImageCtrls(image, points, false, {});
    GuiImage const & pane = VY_LOCAL::paneOf(gi);
    GuiImage::Disp const first = pane.getDisp(Vec2UI(0, 0)); // made hidden: no fit yet
    (void)first;
    GuiImage::Disp const disp = pane.getDisp(Vec2UI(280, 280));
    ASSERT_NE(disp.img, nullptr);
    // Level 3 (400 x 400) with the offset (-60, -120) clamped from the pan.
    for (Vec2F const & p : low) {
        Vec2I const screen(int(400 * p[0]) - 60, int(400 * p[1]) - 120);
        ASSERT_TRUE(screen[0] >= 0 && screen[0] < 280 && screen[1] >= 0 && screen[1] < 280);
        EXPECT_EQ(disp.img->xy(unsigned(screen[0] - disp.imgOffset[0]), unsigned(screen[1] - disp.imgOffset[1])),
                  Rgba8(0, 150, 200, 255));
    }
}

TEST(GuiImageView, HoverDistanceRule)
{
    std::vector<Vec2F> const pts{Vec2F(14 / 64.0f, 11 / 64.0f), Vec2F(13 / 64.0f, 12 / 64.0f)};
    // Level 64 x 64 at offset (5, 5): point 0 at (19, 16), point 1 at (18, 17).
    Vec2UI const dims(64, 64);
    Vec2I const off(5, 5);
    EXPECT_FALSE(hoverPoint({pts[0]}, dims, off, Vec2I(15, 15)).valid()); // (4, 1): 17
    EXPECT_EQ(hoverPoint({pts[0]}, dims, off, Vec2I(16, 14)).val(), 0u);  // (3, 2): 13
    EXPECT_EQ(hoverPoint(pts, dims, off, Vec2I(18, 17)).val(), 0u);       // first one wins
    EXPECT_EQ(hoverPoint(pts, dims, off, Vec2I(15, 19)).val(), 1u);       // (4, -3) from the first: 25
}

TEST(GuiImageView, PaintDragScaleAndZoom)
{
    IPT<ImgRgba8> image = makeIPT(VY_LOCAL::picture(640, 480));
    IPT<std::vector<Vec2F>> points = makeIPT(std::vector<Vec2F>{Vec2F(0.5f, 0.5f), Vec2F(0.25f, 0.75f)});
    std::vector<std::pair<Vec2F, Vec2UI>> clicks;
    GuiImg const gi = guiImageCtrls(image, points, false, [&](Vec2F uv, Vec2UI dd) { clicks.push_back({uv, dd}); });
    GuiImage const & pane = VY_LOCAL::paneOf(gi);

    // Start at the image itself (level 2), centred in a larger window.
    GuiImage::Disp disp = pane.getDisp(Vec2UI(700, 500));
    ASSERT_NE(disp.img, nullptr);
    EXPECT_EQ(disp.img->dims(), Vec2UI(640, 480));
    EXPECT_EQ(disp.imgOffset, Vec2I(30, 10));
    EXPECT_EQ(disp.img->xy(320, 240), Rgba8(0, 150, 200, 255)); // crosshair centre
    EXPECT_EQ(disp.img->xy(321, 241), Rgba8(0, 255, 0, 255));

    // Hover over point 0, drag it by (10, -4): 1/64 and -1/120 of the image.
    GuiImageMouse mouse;
    GuiMouseState none, left;
    left.left = true;
    mouse.move(pane, none, Vec2I(351, 251));
    EXPECT_EQ(mouse.cursor, GuiCursor::hand);
    mouse.press(pane, left, Vec2I(351, 251));
    EXPECT_EQ(mouse.cursor, GuiCursor::hand);
    mouse.move(pane, left, Vec2I(361, 247));
    EXPECT_TRUE(mouse.release(pane, none, 0, Vec2I(361, 247)));
    EXPECT_FLOAT_EQ(points.cref()[0][0], 0.5f + 10.0f / 640.0f);
    EXPECT_FLOAT_EQ(points.cref()[0][1], 0.5f - 4.0f / 480.0f);

    // Dragged outside the image: clamped to it.
    mouse.move(pane, none, Vec2I(361, 247));
    mouse.press(pane, left, Vec2I(361, 247));
    mouse.move(pane, left, Vec2I(1361, -3000));
    mouse.release(pane, none, 0, Vec2I(1361, -3000));
    EXPECT_EQ(points.cref()[0], Vec2F(1.0f, 0.0f));

    // Right drag moves all points by full-resolution pixels; shift + right scales.
    points.set({Vec2F(0.5f, 0.5f), Vec2F(0.25f, 0.75f)});
    GuiMouseState right, shiftRight;
    right.right = true;
    shiftRight.right = shiftRight.shift = true;
    mouse.move(pane, none, Vec2I(100, 100));
    mouse.press(pane, right, Vec2I(100, 100));
    EXPECT_EQ(mouse.cursor, GuiCursor::cross);
    mouse.move(pane, right, Vec2I(164, 148));
    mouse.release(pane, none, 2, Vec2I(164, 148));
    EXPECT_FLOAT_EQ(points.cref()[1][0], 0.35f);
    EXPECT_FLOAT_EQ(points.cref()[1][1], 0.85f);
    mouse.press(pane, shiftRight, Vec2I(164, 148));
    EXPECT_EQ(mouse.cursor, GuiCursor::sizeNS);
    mouse.move(pane, shiftRight, Vec2I(164, 148 + 256));
    mouse.release(pane, none, 2, Vec2I(164, 404));
    float const e = std::exp(1.0f);
    EXPECT_NEAR(points.cref()[1][0], 0.475f + (0.35f - 0.475f) * e, 1e-5f);
    EXPECT_NEAR(points.cref()[0][1], 0.725f + (0.6f - 0.725f) * e, 1e-5f);

    // Zoom in to the magnified level 1 (1280 x 960): only the visible part is built.
    points.set({Vec2F(0.5f, 0.5f)});
    gi.zoomIn();
    disp = pane.getDisp(Vec2UI(700, 500));
    ASSERT_NE(disp.img, nullptr);
    EXPECT_LE(disp.img->width(), 700u + 10u);
    EXPECT_LE(disp.img->height(), 500u + 10u);
    // The point's pixel (640, 480) of the level appears at offset + 640 in the window.
    Vec2I const atWindow(-290 + 640, -230 + 480);
    EXPECT_EQ(disp.img->xy(atWindow[0] - disp.imgOffset[0], atWindow[1] - disp.imgOffset[1]), Rgba8(0, 150, 200, 255));
    // Pan with a left drag away from the points; clamped to the level.
    mouse.move(pane, none, Vec2I(10, 10));
    mouse.press(pane, left, Vec2I(10, 10));
    EXPECT_EQ(mouse.cursor, GuiCursor::sizeAll);
    mouse.move(pane, left, Vec2I(5000, 30));
    mouse.release(pane, none, 0, Vec2I(5000, 30));
    disp = pane.getDisp(Vec2UI(700, 500));
    // The pan stops at its upper clamp 290: the level's left edge at the window's.
    EXPECT_EQ(disp.imgOffset, Vec2I(0, -5)); // offset -210, the part from row 205
    EXPECT_EQ(disp.img->width(), 705u);
    // Ctrl + left click on the first column of the level, and one pixel left of it.
    GuiMouseState ctrlLeft, ctrl;
    ctrlLeft.left = ctrlLeft.ctrl = true;
    ctrl.ctrl = true;
    for (int x : {0, -1, 1279, 1280}) {
        mouse.press(pane, ctrlLeft, Vec2I(x, 200));
        mouse.release(pane, ctrl, 0, Vec2I(x, 200));
    }
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].first, Vec2F(float(0.5 / 1280), float(410.5 / 960)));
    EXPECT_EQ(clicks[0].second, Vec2UI(1280, 960));
    EXPECT_EQ(clicks[1].first[0], float(1279.5 / 1280));

    // Zooming in at level 0 changes nothing; zooming out stops at the last level.
    gi.zoomIn();
    gi.zoomIn();
    gi.zoomIn();
    pane.getDisp(Vec2UI(700, 500));
    for (int ii = 0; ii < 20; ++ii)
        gi.zoomOut();
    disp = pane.getDisp(Vec2UI(10, 10));
    EXPECT_EQ(disp.img->dims(), Vec2UI(10, 7)); // 640 x 480 halved 6 times, the last of 9 levels
}

TEST(GuiImageMouse, PressClickAndDragRules)
{
    GuiImage pane;
    std::vector<std::string> calls;
    for (uint32_t ii = 0; ii < 32; ++ii) {
        pane.downHandlers[ii] = [&calls, ii](Vec2I) {
            calls.push_back("down" + std::to_string(ii));
            return GuiCursor::cross;
        };
        pane.moveHandlers[ii] = [&calls, ii](Vec2I, Vec2I d) {
            calls.push_back("move" + std::to_string(ii) + "(" + std::to_string(d[0]) + ")");
            return ii == 0 ? GuiCursor::hand : GuiCursor::sizeNS;
        };
    }
    for (uint32_t ii = 0; ii < 12; ++ii)
        pane.clickHandlers[ii] = [&calls, ii](Vec2I) { calls.push_back("click" + std::to_string(ii)); };

    GuiMouseState none, left, ctrl, ctrlLeft, both, shift;
    left.left = true;
    ctrl.ctrl = ctrlLeft.ctrl = ctrlLeft.left = true;
    both.left = both.right = true;
    shift.shift = true;

    GuiImageMouse mm;
    mm.press(pane, left, Vec2I(5, 5));
    EXPECT_TRUE(mm.release(pane, none, 0, Vec2I(5, 5)));
    mm.press(pane, ctrlLeft, Vec2I(5, 5));
    mm.release(pane, ctrl, 0, Vec2I(5, 5));
    EXPECT_EQ(calls, (std::vector<std::string>{"down1", "click0", "down17", "click6"}));

    calls.clear();
    GuiImageMouse drag;
    drag.press(pane, left, Vec2I(0, 0));
    drag.move(pane, left, Vec2I(3, 0));
    drag.move(pane, left, Vec2I(3, 0)); // same position: nothing
    drag.move(pane, left, Vec2I(5, 0));
    drag.release(pane, none, 0, Vec2I(5, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"down1", "move1(3)", "move1(2)"}));
    EXPECT_EQ(drag.cursor, GuiCursor::sizeNS); // the drag cursor, at release

    calls.clear();
    GuiImageMouse two;
    two.press(pane, left, Vec2I(0, 0));
    two.press(pane, both, Vec2I(0, 0));
    EXPECT_FALSE(two.release(pane, left, 2, Vec2I(0, 0))); // a button is still down
    EXPECT_TRUE(two.release(pane, none, 0, Vec2I(0, 0)));
    EXPECT_EQ(calls, (std::vector<std::string>{"down1", "down5"}));

    calls.clear();
    GuiImageMouse hover;
    hover.move(pane, none, Vec2I(1, 0));
    EXPECT_EQ(hover.cursor, GuiCursor::hand);
    hover.move(pane, shift, Vec2I(2, 0)); // new state: skipped once
    hover.move(pane, shift, Vec2I(4, 0));
    EXPECT_EQ(hover.cursor, GuiCursor::hand); // only the drag cursor changes
    EXPECT_EQ(hover.dragCursor, GuiCursor::sizeNS);
    EXPECT_EQ(calls, (std::vector<std::string>{"move0(1)", "move8(2)"}));
}

TEST(GuiImageMouse, PressRecordsItsPosition)
{
    GuiImage pane;
    std::vector<Vec2I> moves;
    int clicks = 0;
    pane.moveHandlers[1] = [&moves](Vec2I, Vec2I d) {
        moves.push_back(d);
        return GuiCursor::sizeNS;
    };
    pane.clickHandlers[0] = [&clicks](Vec2I) { ++clicks; };
    GuiMouseState none, left;
    left.left = true;

    // Hovering far away, then press at (5, 5) and move to (8, 5): the step is (3, 0).
    GuiImageMouse drag;
    drag.move(pane, none, Vec2I(485, 97));
    drag.press(pane, left, Vec2I(5, 5));
    drag.move(pane, left, Vec2I(8, 5));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], Vec2I(3, 0));
    drag.release(pane, none, 0, Vec2I(8, 5));
    EXPECT_EQ(clicks, 0);

    // A press after hovering elsewhere, a move message at the press position and a
    // release there: still a click, and no movement was reported.
    GuiImageMouse click;
    click.move(pane, none, Vec2I(485, 97));
    click.press(pane, left, Vec2I(5, 5));
    click.move(pane, left, Vec2I(5, 5));
    click.release(pane, none, 0, Vec2I(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(moves.size(), 1u);
}

TEST(GuiImageView, NewImageStartsFromTheFirstZoomCentred)
{
    // A small image is magnified to fit (level 1, 2x); panned and zoomed further in.
    IPT<ImgRgba8> image = makeIPT(VY_LOCAL::picture(200, 150));
    IPT<std::vector<Vec2F>> points = makeIPT(std::vector<Vec2F>{Vec2F(0.5f, 0.5f)});
    GuiImg const gi = guiImageCtrls(image, points, false, {});
    GuiImage const & pane = VY_LOCAL::paneOf(gi);
    GuiImage::Disp disp = pane.getDisp(Vec2UI(500, 400));
    ASSERT_NE(disp.img, nullptr);
    EXPECT_EQ(disp.imgOffset, Vec2I(50, 50)); // 400 x 300 centred
    gi.zoomIn();
    GuiImageMouse mouse;
    GuiMouseState none, left;
    left.left = true;
    mouse.move(pane, none, Vec2I(5, 5));
    mouse.press(pane, left, Vec2I(5, 5));
    mouse.move(pane, left, Vec2I(5000, 5000));
    mouse.release(pane, none, 0, Vec2I(5000, 5000));
    disp = pane.getDisp(Vec2UI(500, 400));
    EXPECT_EQ(disp.imgOffset, Vec2I(0, 0)); // 800 x 600 panned to its top-left corner

    // A 640 x 480 image is shown whole and centred, as it would be first.
    image.set(VY_LOCAL::picture(640, 480));
    disp = pane.getDisp(Vec2UI(700, 500));
    ASSERT_NE(disp.img, nullptr);
    EXPECT_EQ(disp.img->dims(), Vec2UI(640, 480));
    EXPECT_EQ(disp.imgOffset, Vec2I(30, 10));
    // Points moving alone keep the view.
    gi.zoomIn();
    points.set({Vec2F(0.25f, 0.25f)});
    disp = pane.getDisp(Vec2UI(700, 500));
    EXPECT_GT(disp.img->width(), 640u); // level 1 (1280 x 960), the shown part of it
}
