// The pixel arithmetic of the panes with the numbers the layouts must give.
#include "gui/VyGuiLayout.hpp"

#include "VyTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vy;

using Spans = std::vector<GuiSpan>;

TEST(GuiLayout, GridGapAndAxisLayout)
{
    EXPECT_EQ(guiGridGap(0), 0u);
    EXPECT_EQ(guiGridGap(50), 5u);
    EXPECT_EQ(guiGridGap(79), 7u);
    EXPECT_EQ(guiGridGap(80), 8u);
    EXPECT_EQ(guiGridGap(5000), 8u);

    // Two stretching columns share the whole remaining length in proportion.
    EXPECT_EQ(guiAxisLayout({100, 300}, {true, true}, 808), (Spans{{0, 200}, {208, 600}}));
    // Not stretching: packed from the start with the gap, the rest left empty.
    EXPECT_EQ(guiAxisLayout({50, 30}, {false, false}, 500), (Spans{{0, 50}, {55, 30}}));
    // Too short for the fixed cells and gaps: stretching cells get 0, fixed ones overflow.
    EXPECT_EQ(guiAxisLayout({100, 100}, {false, true}, 90), (Spans{{0, 100}, {108, 0}}));
    // Between that and the full minimum: less than the minimums, in proportion.
    EXPECT_EQ(guiAxisLayout({40, 100, 300}, {false, true, true}, 256), (Spans{{0, 40}, {48, 50}, {106, 150}}));
    // Stretching cells of minimum 0 share the space equally rather than dividing by 0.
    EXPECT_EQ(guiAxisLayout({0, 0, 20}, {true, true, false}, 104), (Spans{{0, 40}, {42, 40}, {84, 20}}));
    EXPECT_EQ(guiAxisLayout({}, {}, 100), Spans{});
    EXPECT_EQ(guiAxisLayout({10}, {true}, -50), (Spans{{0, 0}}));
    EXPECT_INTERNAL_CHECK_IN(guiAxisLayout({1, 2}, {true}, 10), "VyGuiLayout.cpp");

    EXPECT_EQ(guiAxisMinLength({}), 0u);
    EXPECT_EQ(guiAxisMinLength({50, 20, 10}), 90u);
    EXPECT_EQ(guiAxisMinLength({100, 300}), 408u);
}

TEST(GuiLayout, AdjustableSplit)
{
    EXPECT_EQ(guiSplitAdjMinSize(true, Vec2UI(100, 50), Vec2UI(200, 80)), Vec2UI(311, 84));
    EXPECT_EQ(guiSplitAdjMinSize(false, Vec2UI(100, 50), Vec2UI(200, 80)), Vec2UI(204, 141));

    // Plenty of room: the ratio decides, and is kept as it is.
    GuiSplitAdjLayout lay = guiSplitAdjLayout(403, 0.25, 10, 10);
    EXPECT_EQ(lay.first, 100u);
    EXPECT_EQ(lay.divider, 100);
    EXPECT_EQ(lay.dividerLength, 3u);
    EXPECT_EQ(lay.second, 103);
    EXPECT_EQ(lay.secondLength, 300u);
    EXPECT_EQ(lay.ratio, 0.25);
    // The first pane's minimum (+4) raises the division; the saved ratio is the clamped one.
    lay = guiSplitAdjLayout(403, 0.1, 96, 10);
    EXPECT_EQ(lay.first, 100u);
    EXPECT_EQ(lay.ratio, 0.25);
    // The second pane's minimum wins over the first's.
    lay = guiSplitAdjLayout(403, 0.5, 200, 246);
    EXPECT_EQ(lay.secondLength, 250u);
    EXPECT_EQ(lay.first, 150u);
    // Narrower than the second pane's minimum: the first gets nothing, never a negative
    // length, and the ratio is kept so the saved file stays valid.
    lay = guiSplitAdjLayout(103, 0.5, 10, 200);
    EXPECT_EQ(lay.first, 0u);
    EXPECT_EQ(lay.second, 3);
    EXPECT_EQ(lay.secondLength, 100u);
    EXPECT_FALSE(lay.ratio);
    // Splits of 3 pixels or less (or nothing, or less) divide by nothing.
    for (int32_t along : {-5, 0, 1, 2, 3}) {
        lay = guiSplitAdjLayout(along, 0.5, 10, 10);
        EXPECT_EQ(lay.first, 0u) << along;
        EXPECT_EQ(lay.secondLength, 0u) << along;
        EXPECT_LE(lay.dividerLength, 3u) << along;
        EXPECT_FALSE(lay.ratio) << along;
        double const dragged = guiSplitAdjDragged(0.5, 40, along);
        EXPECT_EQ(dragged, 0.5) << along;
    }
    EXPECT_DOUBLE_EQ(guiSplitAdjDragged(0.5, 40, 403), 0.6);
    // A ratio dragged past an end is held by the minimums.
    lay = guiSplitAdjLayout(403, -3.0, 10, 10);
    EXPECT_EQ(lay.first, 14u);
    lay = guiSplitAdjLayout(403, std::nan(""), 10, 10);
    EXPECT_EQ(lay.first, 200u);

    EXPECT_EQ(guiSplitAdjClip(true, Vec2I(400, 300), 96, 46), (GuiRect{100, 2, 350, 298}));
    EXPECT_EQ(guiSplitAdjClip(false, Vec2I(400, 300), 96, 46), (GuiRect{2, 100, 398, 250}));
    GuiRect const tiny = guiSplitAdjClip(true, Vec2I(2, 1), 96, 46);
    EXPECT_GE(tiny.right, tiny.left);
    EXPECT_GE(tiny.bottom, tiny.top);

    EXPECT_EQ(guiParseSplitRatio("0.25"), 0.25);
    for (char const * bad : {"0", "1", "-0.5", "1.5", "abc", "", "nan", "inf", "[0.5]"})
        EXPECT_FALSE(guiParseSplitRatio(bad)) << bad;
    EXPECT_EQ(guiParseSplitRatio(guiNumberText(0.1)), 0.1);
}

TEST(GuiLayout, ScrollRowsAndRequests)
{
    std::vector<uint32_t> const heights{30, 40, 50};
    EXPECT_EQ(guiScrollRangeMax(heights, 10), 150);
    std::vector<GuiScrollRow> rows = guiScrollRows(heights, 10, 0, 200);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].top, 10);
    EXPECT_EQ(rows[1].top, 50);
    EXPECT_EQ(rows[2].top, 100);
    EXPECT_TRUE(rows[0].shown && rows[1].shown && rows[2].shown);
    // Scrolled by 45: the first row (10..40) is above the top, the second partly in view.
    rows = guiScrollRows(heights, 10, 45, 40);
    EXPECT_FALSE(rows[0].shown);
    EXPECT_TRUE(rows[1].shown);
    EXPECT_EQ(rows[1].top, 5);
    EXPECT_FALSE(rows[2].shown); // top 55 is below 40

    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::lineDown, 0, 100, 0, 1000), 20);
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::lineUp, 10, 100, 0, 1000), 0);
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::pageDown, 0, 200, 0, 1000), 200);
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::pageDown, 700, 200, 0, 1000), 801);
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::bottom, 0, 200, 0, 1000), 801);
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::top, 300, 200, 0, 1000), 0);
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::thumbTrack, 300, 200, 123, 1000), 123);
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::other, 300, 200, 0, 1000), 300);
    // Everything fits: no scrolling.
    EXPECT_EQ(guiScrollTarget(GuiScrollRequest::pageDown, 0, 400, 0, 150), 0);
}

TEST(GuiLayout, SliderMappingSizesAndTicks)
{
    GuiSliderMap const map(Mat<double, 1, 2>(-1.0, 1.0));
    EXPECT_EQ(map.position(-1), 0);
    EXPECT_EQ(map.position(0), 500);
    EXPECT_EQ(map.position(1), 1000);
    EXPECT_EQ(map.value(750), 0.5);
    EXPECT_EQ(map.position(-7), 0); // outside the range: the nearer end
    EXPECT_EQ(map.position(7), 1000);
    EXPECT_EQ(map.position(std::nan("")), 0);
    EXPECT_EQ(GuiSliderMap(Mat<double, 1, 2>(0.0, 1000.0)).position(0.5), 1); // halves away from zero
    EXPECT_INTERNAL_CHECK_IN(GuiSliderMap(Mat<double, 1, 2>(2.0, 2.0)), "VyGuiLayout.cpp");

    GuiSlider bare;
    bare.range = Mat<double, 1, 2>(0.0, 10.0);
    bare.tickSpacing = 2;
    EXPECT_EQ(guiSliderTickFrequency(bare), 200);
    EXPECT_EQ(guiSliderMinSize(bare), Vec2UI(230, 30));
    bare.tickSpacing = 0;
    EXPECT_EQ(guiSliderTickFrequency(bare), 1000);
    GuiSlider full = bare;
    full.label = "Age";
    full.tickLabels = {{0, "0"}, {10, "10"}};
    full.tickLabelsAbove = {{5, "5"}};
    EXPECT_EQ(guiSliderMinSize(full), Vec2UI(310, 70));
    EXPECT_EQ(guiSliderTopRow(full), 20u);
    GuiSlider labelled = bare;
    labelled.label = "Age";
    EXPECT_EQ(guiSliderMinSize(labelled), Vec2UI(310, 45));
    labelled.tickLabels = full.tickLabels;
    labelled.sideMargin = 10;
    EXPECT_EQ(guiSliderMinSize(labelled), Vec2UI(320, 65));

    // Width 328, margin 5: values map onto 19..309; each box is 90 wide, centred.
    std::vector<GuiTextBox> const boxes = guiSliderTextBoxes(full, 328);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].rect, (GuiRect{5, 0, 323, 20}));
    EXPECT_EQ(boxes[0].text, String8("Age"));
    EXPECT_EQ(boxes[1].rect, (GuiRect{119, 0, 209, 20})); // 5 maps to 164
    EXPECT_EQ(boxes[2].rect, (GuiRect{-26, 50, 64, 70}));
    EXPECT_EQ(boxes[3].rect, (GuiRect{264, 50, 354, 70}));
    // A client exactly 2 (P + 14) wide: degenerate, still drawn.
    EXPECT_EQ(guiSliderTextBoxes(full, 38).size(), 4u);
}

TEST(GuiLayout, SmallPanes)
{
    EXPECT_EQ(guiButtonMinSize(), Vec2UI(90, 24));
    EXPECT_EQ(guiButtonVertical(40), (GuiSpan{8, 24}));
    EXPECT_EQ(guiButtonVertical(16), (GuiSpan{0, 16}));
    EXPECT_EQ(guiCheckboxMinSize("0123456789"), Vec2UI(102, 24));
    EXPECT_EQ(guiCheckboxMinSize(""), Vec2UI(22, 24));
    EXPECT_EQ(guiCheckboxMinSize("\xc3\xa9t\xc3\xa9"), Vec2UI(46, 24));
    // A long label wraps: at most 48 code points wide, one more row per 48 begun.
    EXPECT_EQ(guiCheckboxMinSize(String8(std::string(48, 'x'))), Vec2UI(406, 24));
    EXPECT_EQ(guiCheckboxMinSize(String8(std::string(49, 'x'))), Vec2UI(406, 40));
    EXPECT_EQ(guiCheckboxMinSize(String8(std::string(97, 'x'))), Vec2UI(406, 56));
    EXPECT_EQ(guiTextMinSize(40, 3), Vec2UI(323, 49));
    EXPECT_EQ(guiTextEditMinSize(100, 16), Vec2UI(100, 22));
    EXPECT_EQ(guiTextEditVertical(40, 16), (GuiSpan{9, 22}));
    EXPECT_EQ(guiTextEditVertical(10, 16), (GuiSpan{0, 10}));
    EXPECT_EQ(guiGroupboxMinSize(Vec2UI(100, 50)), Vec2UI(116, 75));
    Vec2I cpos;
    Vec2UI csize;
    guiGroupboxContents(Vec2I(10, 20), Vec2UI(116, 75), cpos, csize);
    EXPECT_EQ(cpos, Vec2I(18, 40));
    EXPECT_EQ(csize, Vec2UI(100, 50));
    guiGroupboxContents(Vec2I(0, 0), Vec2UI(10, 10), cpos, csize);
    EXPECT_EQ(csize, Vec2UI(0, 0));
    std::vector<Vec2I> const extents{Vec2I(60, 16), Vec2I(90, 16)};
    EXPECT_EQ(guiRadioMinSize(extents), Vec2UI(130, 56));
    EXPECT_EQ(guiRadioTops(extents), (std::vector<int32_t>{0, 28}));
    EXPECT_EQ(guiRadioMinSize({}), Vec2UI(40, 0));
    EXPECT_EQ(guiLargestMinSize({Vec2UI(100, 20), Vec2UI(40, 60)}), Vec2UI(100, 60));
}

TEST(GuiLayout, TabsSizePlaceAndRestore)
{
    GuiTabDef padded;
    padded.padLeft = 5;
    padded.padRight = 5;
    padded.padTop = 10;
    EXPECT_EQ(guiTabsMinSize({padded, padded}, {{Vec2UI(300, 100)}, {Vec2UI(200, 200)}}, 17), Vec2UI(310, 247));
    // A page taller than guiTabPageScrollHeight scrolls: it needs only that height, and
    // room for the scroll bar beside it; a page that is a tabs pane needs its whole height.
    EXPECT_EQ(guiTabsMinSize({padded, padded}, {{Vec2UI(300, 100)}, {Vec2UI(300, 900)}}, 17), Vec2UI(327, 303));
    EXPECT_EQ(guiTabsMinSize({padded}, {{Vec2UI(300, 257)}}, 17), Vec2UI(327, 303));
    EXPECT_EQ(guiTabsMinSize({padded}, {{Vec2UI(300, 256)}}, 17), Vec2UI(310, 303));
    EXPECT_EQ(guiTabsMinSize({padded}, {{Vec2UI(300, 400), false}}, 17), Vec2UI(310, 447));
    struct PageCase
    {
        uint32_t pageMin;
        int32_t client, pos;
        bool scrolls;
        int32_t top;
        uint32_t height;
    };
    for (PageCase const & pc : {PageCase{300, 500, 0, false, 0, 500}, PageCase{300, 500, 40, false, 0, 500},
                                PageCase{500, 500, 0, false, 0, 500}, PageCase{700, 500, 0, true, 0, 700},
                                PageCase{700, 500, 150, true, -150, 700}, PageCase{700, 500, 900, true, -200, 700},
                                PageCase{700, 500, -5, true, 0, 700}, PageCase{700, -3, 900, true, -700, 700}}) {
        GuiTabPageLayout const lay = guiTabPageLayout(pc.pageMin, pc.client, pc.pos);
        EXPECT_EQ(lay.scrolls, pc.scrolls) << pc.pageMin << " in " << pc.client;
        EXPECT_EQ(lay.top, pc.top) << pc.pageMin << " in " << pc.client << " at " << pc.pos;
        EXPECT_EQ(lay.height, pc.height) << pc.pageMin << " in " << pc.client;
        EXPECT_EQ(lay.scrollPos, -pc.top);
    }
    Vec2I pos;
    Vec2UI size;
    guiTabPanePlace(GuiRect{4, 30, 404, 330}, padded, pos, size);
    EXPECT_EQ(pos, Vec2I(9, 40));
    EXPECT_EQ(size, Vec2UI(390, 290));
    guiTabPanePlace(GuiRect{4, 30, 8, 32}, padded, pos, size);
    EXPECT_EQ(size, Vec2UI(0, 0));

    EXPECT_EQ(guiParseTabIndex("2", 3), 2u);
    EXPECT_EQ(guiParseTabIndex("2.7", 3), 2u);
    for (char const * bad : {"3", "-1", "-0.5", "nan", "abc", "", "true", "1e300"})
        EXPECT_FALSE(guiParseTabIndex(bad, 3)) << bad;
}

TEST(GuiLayout, MainWindowPlacement)
{
    GuiRect const rect{100, 50, 1300, 800};
    String8 const text = guiMainDimsText(rect);
    EXPECT_EQ(guiParseMainDims(text), rect);
    for (char const * bad : {"{ m [ 1 2 3 ] }", "{ m [ 1 2 3 4 5 ] }", "{ m [ 1 2 x 4 ] }", "[ 1 2 3 4 ]", "",
                             "{ m [ 1 2 3 nan ] }", "{ m [ 1 3e9 3 4 ] }", "{ m [ 2147483000 2000 0 10 ] }"})
        EXPECT_FALSE(guiParseMainDims(bad)) << bad;
    EXPECT_EQ(guiParseBool("true"), true);
    EXPECT_EQ(guiParseBool("false"), false);
    EXPECT_FALSE(guiParseBool("1"));

    std::vector<GuiRect> const monitors{GuiRect{0, 0, 1920, 1040}, GuiRect{1920, 0, 3200, 1024}};
    Vec2UI const minSize(400, 300);
    EXPECT_EQ(guiRestoreMainRect(rect, minSize, monitors), rect);
    EXPECT_FALSE(guiRestoreMainRect(std::nullopt, minSize, monitors));
    // Too small, too large, too far: the default placement.
    EXPECT_FALSE(guiRestoreMainRect(GuiRect{0, 0, 399, 600}, minSize, monitors));
    EXPECT_FALSE(guiRestoreMainRect(GuiRect{0, 0, 32000, 600}, minSize, monitors));
    EXPECT_FALSE(guiRestoreMainRect(GuiRect{32000, 0, 33000, 600}, minSize, monitors));
    EXPECT_FALSE(guiRestoreMainRect(GuiRect{0, -32000, 1000, -31000}, minSize, monitors));
    // Partly on a monitor: moved wholly into the work area of the one it lies on most.
    EXPECT_EQ(guiRestoreMainRect(GuiRect{3000, 900, 4000, 1500}, minSize, monitors), (GuiRect{2200, 424, 3200, 1024}));
    EXPECT_EQ(guiRestoreMainRect(GuiRect{1300, 100, 2300, 700}, minSize, monitors), (GuiRect{920, 100, 1920, 700}));
    EXPECT_EQ(guiRestoreMainRect(GuiRect{1800, 100, 2800, 700}, minSize, monitors), (GuiRect{1920, 100, 2920, 700}));
    // 90 pixels past the bottom of a 1024 x 700 screen: moved up.
    std::vector<GuiRect> const small{GuiRect{0, 0, 1024, 700}};
    EXPECT_EQ(guiRestoreMainRect(GuiRect{0, 90, 1024, 790}, Vec2UI(700, 500), small), (GuiRect{0, 0, 1024, 700}));
    // Larger than the work area: as large as it, not below the minimum.
    EXPECT_EQ(guiRestoreMainRect(GuiRect{-50, -50, 1150, 850}, Vec2UI(700, 500), small), (GuiRect{0, 0, 1024, 700}));
    EXPECT_EQ(guiRestoreMainRect(GuiRect{100, 100, 1300, 900}, Vec2UI(1100, 500), small), (GuiRect{0, 0, 1100, 700}));
    // Off every monitor (a monitor since unplugged): moved onto the primary one.
    EXPECT_EQ(guiRestoreMainRect(GuiRect{5000, 100, 6000, 700}, minSize, monitors), (GuiRect{920, 100, 1920, 700}));
    EXPECT_EQ(guiRestoreMainRect(GuiRect{-3000, -2000, -2000, -1200}, minSize, monitors), (GuiRect{0, 0, 1000, 800}));
}

TEST(GuiLayout, FirstWindowFitsTheWorkArea)
{
    Vec2UI const wanted(1240, 860), minSize(700, 500);
    // A large screen: the default size, centred on the work area.
    EXPECT_EQ(guiFirstMainRect(wanted, minSize, GuiRect{0, 0, 1920, 1040}), (GuiRect{340, 90, 1580, 950}));
    // 1024 x 700 less a task bar of 40: reduced to the work area, inside it.
    EXPECT_EQ(guiFirstMainRect(wanted, minSize, GuiRect{0, 0, 1024, 660}), (GuiRect{0, 0, 1024, 660}));
    // Only one side too large; a work area that does not start at 0 (task bar at the top).
    EXPECT_EQ(guiFirstMainRect(wanted, minSize, GuiRect{0, 40, 1280, 768}), (GuiRect{20, 40, 1260, 768}));
    // Smaller than the pane tree needs: the minimum, from the work area's corner.
    EXPECT_EQ(guiFirstMainRect(wanted, minSize, GuiRect{100, 50, 740, 530}), (GuiRect{100, 50, 800, 550}));
    EXPECT_EQ(guiFirstMainRect(wanted, minSize, GuiRect{}), (GuiRect{0, 0, 700, 500}));
}
