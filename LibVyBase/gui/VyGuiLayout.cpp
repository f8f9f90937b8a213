/*
 * Turns sizes, ratios and scroll positions into pixel spans and rectangles for the panes, and
 * reads, checks and writes the window state kept in files. The layout functions hold no state of
 * their own; what must last between calls, such as a split ratio or its pending flag, belongs to
 * the caller. Many sums are formed in 64 bits and narrowed by helpers that saturate. Restored text
 * first passes a parser that turns failure into an empty optional; split ratios and the main
 * rectangle are then judged again against real sizes, because a well-formed value may still not
 * fit.
 */
#include "gui/VyGuiLayout.hpp"

#include "core/VyNumberText.hpp"
#include "core/VyOut.hpp"
#include "io/VyFile.hpp"
#include "io/VyReflect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 numText(double val) { return toStrGeneral(val, 6); }

}
}

namespace {
namespace VY_LOCAL {

// Saturates where a plain cast would wrap: 3000000000 gives 2147483647. guiParseMainDims compares
// the result with its input to detect numbers that do not fit.
int32_t toInt32(int64_t val)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(val, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A negative length becomes 0; cast directly, -5 would turn into 4294967291.
uint32_t toUint32(int64_t val)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(val, 0, std::numeric_limits<uint32_t>::max()));
}

// Nearest integer, halves away from zero, of a finite value within int64 range.
int64_t roundAway(double val) { return static_cast<int64_t>(std::llround(val)); }

// The number a reflection text holds, or none (any failure, or not a number).
std::optional<double> parseNumberText(String8 const & text)
{
    // A parse that throws and a text holding another type end the same way, as none. The pointer
    // form of any_cast returns null on a type mismatch, so that case needs no exception.
    try {
        RflNode const node = textToRfl(text);
        if (double const * num = std::any_cast<double>(&node))
            return *num;
    }
    catch (...) {
    }
    return std::nullopt;
}

}
}

// ---- Grid split ----

uint32_t guiGridGap(uint32_t largest) { return std::min<uint32_t>(8, largest / 10); }

// Two passes: the first finds the largest minimum and the sums, the second places the cells. With
// mins 100, 50, 50, the last two stretching, and length 316, the gap is 8, the spare is 316 - 16 -
// 100 = 200, and the cells start at 0, 108 and 216, each 100 long.
std::vector<GuiSpan> guiAxisLayout(std::vector<uint32_t> const & mins, std::vector<bool> const & stretch,
                                   int32_t length)
{
    VY_ASSERT_M(mins.size() == stretch.size(), "cells " + toStr(mins.size()) + " flags " + toStr(stretch.size()));
    size_t const count = mins.size();
    uint32_t largest = 0;
    uint64_t fixedSum = 0, stretchSum = 0;
    size_t stretchCount = 0;
    for (size_t ii = 0; ii < count; ++ii) {
        largest = std::max(largest, mins[ii]);
        if (stretch[ii]) {
            stretchSum += mins[ii];
            ++stretchCount;
        } else
            fixedSum += mins[ii];
    }
    int64_t const gap = guiGridGap(largest);
    int64_t const gaps = count > 0 ? int64_t(count - 1) * gap : 0;
    // In a length too short for the fixed cells, those still keep their minimums and run past the
    // end, while the stretching cells shrink to 0.
    int64_t const spare = std::max<int64_t>(0, int64_t(length) - gaps - int64_t(fixedSum));
    std::vector<GuiSpan> spans(count);
    int64_t pos = 0;
    for (size_t ii = 0; ii < count; ++ii) {
        int64_t len = mins[ii];
        if (stretch[ii]) {
            // A zero sum cannot be a divisor. The equal share divides by stretchCount, which is at
            // least 1 here because this cell stretches.
            if (stretchSum > 0)
                len = VY_LOCAL::roundAway(double(mins[ii]) / double(stretchSum) * double(spare));
            else
                len = VY_LOCAL::roundAway(double(spare) / double(stretchCount));
        }
        spans[ii] = GuiSpan{VY_LOCAL::toInt32(pos), VY_LOCAL::toUint32(len)};
        // Advancing by the rounded length keeps every gap exact, but the rounding can add up: two
        // equal stretching cells sharing 101 pixels get 51 each, ending one pixel past the length.
        pos += len + gap;
    }
    return spans;
}

// Must use the same gap rule as guiAxisLayout, so that this length gives stretching cells just
// their minimums: 100, 50 and 50 need 216, and laying them out in 216 with the last two stretching
// leaves 100 to share, 50 each.
uint32_t guiAxisMinLength(std::vector<uint32_t> const & mins)
{
    if (mins.empty())
        return 0;
    uint64_t sum = 0;
    uint32_t largest = 0;
    for (uint32_t mm : mins) {
        sum += mm;
        largest = std::max(largest, mm);
    }
    sum += uint64_t(mins.size() - 1) * guiGridGap(largest);
    // Capped while still unsigned, so the conversion to int64_t cannot turn negative.
    return VY_LOCAL::toUint32(int64_t(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max())));
}

// ---- Adjustable split ----

Vec2UI guiSplitAdjMinSize(bool horizontal, Vec2UI min0, Vec2UI min1)
{
    // Sizes are (width, height), so index 0 is the split axis of a horizontal split and 1 that of
    // a vertical one.
    size_t const along = horizontal ? 0 : 1;
    size_t const across = 1 - along;
    Vec2UI ret;
    // Widths 100 and 80 give 104 + 84 + 3 = 191, the shortest split in which guiSplitAdjLayout can
    // grant both panes their minimum plus 4.
    ret[along] = VY_LOCAL::toUint32(int64_t(min0[along]) + 4 + int64_t(min1[along]) + 4 + guiDividerThickness);
    ret[across] = VY_LOCAL::toUint32(std::max(int64_t(min0[across]), int64_t(min1[across])) + 4);
    return ret;
}

GuiSplitAdjLayout guiSplitAdjLayout(int32_t along, double ratio, uint32_t min0Along, uint32_t min1Along)
{
    GuiSplitAdjLayout lay;
    int64_t const shared = int64_t(along) - guiDividerThickness;
    if (shared <= 0) {
        // No room for the panes: the divider takes what there is, the ratio is kept.
        lay.dividerLength = VY_LOCAL::toUint32(std::min<int64_t>(along, guiDividerThickness));
        // Both pane lengths stay at their default of 0. With 2 pixels, the divider covers them and
        // the second pane starts at 2.
        lay.second = VY_LOCAL::toInt32(std::max<int64_t>(along, 0));
        return lay;
    }
    // Only NaN differs from itself. It has to go before the clamp, which would pass it on to a
    // rounding with no defined result.
    if (!(ratio == ratio))
        ratio = 0.5;
    ratio = std::clamp(ratio, 0.0, 1.0);
    int64_t split = VY_LOCAL::roundAway(double(shared) * ratio);
    int64_t const least0 = int64_t(min0Along) + 4;
    int64_t const least1 = int64_t(min1Along) + 4;
    // The order of these two tests decides who yields. With 200 shared pixels, ratio 0.3 and
    // minimums 80 and 100, the split moves from 60 to 84 and the second pane keeps 116. With a
    // second minimum of 120, the next test pulls it back to 76, below the first pane's 84.
    if (split < least0)
        split = least0;
    if (shared - split < least1)
        split = shared - least1;
    // When the second pane needs more than the shared length, the split is negative by now: 50
    // shared less 104 is -54, held to 0.
    split = std::clamp<int64_t>(split, 0, shared);
    lay.first = VY_LOCAL::toUint32(split);
    lay.divider = VY_LOCAL::toInt32(split);
    lay.dividerLength = guiDividerThickness;
    lay.second = VY_LOCAL::toInt32(split + guiDividerThickness);
    lay.secondLength = VY_LOCAL::toUint32(shared - split);
    // Taken from the final split, not the requested ratio, so it records where the divider really
    // is: a request of 0.3 moved to 84 of 200 pixels yields 0.42.
    if (split > 0 && split < shared)
        lay.ratio = double(split) / double(shared);
    return lay;
}

double guiSplitAdjDragged(double ratio, int32_t movement, int32_t along)
{
    int64_t const shared = int64_t(along) - guiDividerThickness;
    if (shared <= 0)
        return ratio;
    // Not clamped here: dragging past an end gives a ratio outside 0 to 1, which guiSplitAdjLayout
    // brings back. Moving 20 pixels in a split of 203 adds 20 / 200 = 0.1.
    return ratio + double(movement) / double(shared);
}

GuiRect guiSplitAdjClip(bool horizontal, Vec2I client, uint32_t min0Along, uint32_t min1Along)
{
    size_t const along = horizontal ? 0 : 1;
    size_t const across = 1 - along;
    int32_t const lo = VY_LOCAL::toInt32(int64_t(min0Along) + 4);
    // A client too short for both minimums gives a range of no length instead of an inverted one:
    // with 100 pixels and minimums of 80, lo is 84 and the raw hi of 16 is raised to 84.
    int32_t const hi = std::max(lo, VY_LOCAL::toInt32(int64_t(client[along]) - int64_t(min1Along) - 4));
    int32_t const acrossLo = 2;
    int32_t const acrossHi = std::max(acrossLo, client[across] - 2);
    if (horizontal)
        return GuiRect{lo, acrossLo, hi, acrossHi};
    return GuiRect{acrossLo, lo, acrossHi, hi};
}

std::optional<double> guiParseSplitRatio(String8 const & text)
{
    std::optional<double> const num = VY_LOCAL::parseNumberText(text);
    // NaN fails both comparisons and is refused along with 0 and 1.
    if (num && *num > 0 && *num < 1)
        return num;
    return std::nullopt;
}

double guiSplitAdjCheckRestored(bool & pending, double ratio, double defaultRatio, int32_t along, uint32_t min0Along,
                                uint32_t min1Along, String8 const & path)
{
    if (!pending)
        return ratio;
    int64_t const shared = int64_t(along) - guiDividerThickness;
    int64_t const least0 = int64_t(min0Along) + 4;
    int64_t const least1 = int64_t(min1Along) + 4;
    if (shared < least0 + least1)
        return ratio; // too small to tell: every ratio squeezes a pane here
    pending = false;
    // Rounded as guiSplitAdjLayout rounds, so the verdict concerns the pixel split that function
    // starts from. At 200 shared pixels, 0.3 gives 60, which fails a first pane needing 84.
    int64_t const split = VY_LOCAL::roundAway(double(shared) * std::clamp(ratio, 0.0, 1.0));
    if (split >= least0 && shared - split >= least1)
        return ratio;
    guiWarnBadState(path);
    return defaultRatio;
}

// ---- Scrolling split ----

std::vector<GuiScrollRow> guiScrollRows(std::vector<uint32_t> const & heights, uint32_t spacing, int32_t pos,
                                        int32_t clientHeight)
{
    std::vector<GuiScrollRow> rows;
    rows.reserve(heights.size());
    // Scrolling down moves the rows up: with spacing 10, position 30 and heights of 40, the tops
    // are -20 and 30.
    int64_t top = int64_t(spacing) - pos;
    for (uint32_t hh : heights) {
        // A row that merely touches the top or bottom edge also counts as shown.
        bool const shown = !(top > clientHeight || top + int64_t(hh) < 0);
        rows.push_back(GuiScrollRow{VY_LOCAL::toInt32(top), shown});
        top += int64_t(hh) + spacing;
    }
    return rows;
}

// Equals the bottom of the last row at scroll position 0, since the spacing lies above the rows:
// two rows of 40 with spacing 10 give 100.
int32_t guiScrollRangeMax(std::vector<uint32_t> const & heights, uint32_t spacing)
{
    int64_t sum = 0;
    for (uint32_t hh : heights)
        sum += int64_t(hh) + spacing;
    return VY_LOCAL::toInt32(sum);
}

int32_t guiScrollClamp(int32_t pos, int32_t page, int32_t rangeMax)
{
    // A range maximum of 100 and a page of 60 allow positions 0 to 41. A page of 0 or less takes
    // nothing off, leaving the whole range reachable.
    int64_t const last = std::max<int64_t>(0, int64_t(rangeMax) - std::max<int64_t>(int64_t(page) - 1, 0));
    return VY_LOCAL::toInt32(std::clamp<int64_t>(pos, 0, last));
}

int32_t guiScrollTarget(GuiScrollRequest request, int32_t pos, int32_t page, int32_t trackPos, int32_t rangeMax)
{
    // Starting from the current position means that 'other' moves nothing, yet the position is
    // still clamped below, which matters after the page or range has changed.
    int64_t target = pos;
    switch (request) {
    case GuiScrollRequest::lineUp:
        target = int64_t(pos) - 20;
        break;
    case GuiScrollRequest::lineDown:
        target = int64_t(pos) + 20;
        break;
    case GuiScrollRequest::pageUp:
        target = int64_t(pos) - page;
        break;
    case GuiScrollRequest::pageDown:
        target = int64_t(pos) + page;
        break;
    case GuiScrollRequest::thumbTrack:
        target = trackPos;
        break;
    case GuiScrollRequest::top:
        target = 0;
        break;
    case GuiScrollRequest::bottom:
        // Beyond the last valid position whenever the page exceeds 1; the final clamp brings it
        // back.
        target = rangeMax;
        break;
    case GuiScrollRequest::other:
        break;
    }
    return guiScrollClamp(VY_LOCAL::toInt32(target), page, rangeMax);
}

// ---- Slider ----

GuiSliderMap::GuiSliderMap(Mat<double, 1, 2> range)
{
    double const lo = range[0], hi = range[1];
    VY_ASSERT_M(std::isfinite(lo) && std::isfinite(hi) && lo != hi,
                "slider range " + VY_LOCAL::numText(lo) + " to " + VY_LOCAL::numText(hi));
    // The range 10 to 20 gives scale 100 and offset -1000, so 15 maps to 500 and position 250
    // reads back as 12.5. A descending range works too, with a negative scale: for 20 to 10, the
    // value 20 sits at position 0.
    scale = 1000.0 / (hi - lo);
    offset = -scale * lo;
}

int32_t GuiSliderMap::position(double val) const
{
    double const pos = val * scale + offset;
    // NaN would pass through the clamp into lround. Infinite values need no such test, as the
    // clamp holds them to an end.
    if (!(pos == pos))
        return 0;
    return static_cast<int32_t>(std::lround(std::clamp(pos, 0.0, 1000.0)));
}

uint32_t guiSliderTopRow(GuiSlider const & slider)
{
    // A caption and labels above the track share this one band; their heights are not added.
    if (!slider.tickLabelsAbove.empty())
        return 20;
    return slider.label.empty() ? 0 : 15;
}

Vec2UI guiSliderMinSize(GuiSlider const & slider)
{
    int64_t const width = 2 * int64_t(slider.sideMargin) + (slider.label.empty() ? 220 : 300);
    // The 30 is the track's band, and guiSliderTextBoxes starts the lower labels right beneath it.
    // A caption with labels below needs 15 + 30 + 20 = 65.
    uint32_t const height = guiSliderTopRow(slider) + 30 + (slider.tickLabels.empty() ? 0 : 20);
    return Vec2UI(VY_LOCAL::toUint32(width), height);
}

int32_t guiSliderTickFrequency(GuiSlider const & slider)
{
    double const span = slider.range[1] - slider.range[0];
    // The absolute value covers descending ranges and negative spacings, and the added 0.5 makes
    // the later truncation round: a spacing of 2.5 over 0 to 10 gives 250.5, hence 250.
    double const freq = std::abs(slider.tickSpacing / span) * 1000.0 + 0.5;
    // A spacing of 0 (or not a number) would ask the control for ticks every 0 positions.
    if (!(freq >= 1.0) || freq > 1000.0)
        return 1000;
    return static_cast<int32_t>(freq);
}

std::vector<GuiTextBox> guiSliderTextBoxes(GuiSlider const & slider, int32_t clientWidth)
{
    std::vector<GuiTextBox> boxes;
    int32_t const margin = VY_LOCAL::toInt32(slider.sideMargin);
    int32_t const top = VY_LOCAL::toInt32(guiSliderTopRow(slider));
    if (!slider.label.empty())
        boxes.push_back(GuiTextBox{GuiRect{margin, 0, clientWidth - margin, top}, slider.label});
    double const lo = slider.range[0], hi = slider.range[1];
    double const pixLo = double(margin) + 14.0;
    double const pixSpan = double(clientWidth) - 2.0 * pixLo;
    // With margin 10 and width 300, the ends lie at 24 and 276. A tick halfway is centred at 150,
    // its box running from 105 to 195. A value outside the range is placed beyond the ends, not
    // dropped.
    auto boxAt = [&](GuiTickLabel const & tick, int32_t boxTop, int32_t boxBottom) {
        double frac = (tick.value - lo) / (hi - lo);
        // An infinite or NaN tick value puts the label at the low end.
        if (!std::isfinite(frac))
            frac = 0;
        // The limit keeps the rounding defined and leaves room to add 90 without overflowing 32
        // bits.
        double const centre = std::clamp(pixLo + frac * pixSpan, -1e9, 1e9);
        int32_t const left = VY_LOCAL::toInt32(VY_LOCAL::roundAway(centre - 45.0));
        boxes.push_back(GuiTextBox{GuiRect{left, boxTop, left + 90, boxBottom}, tick.label});
    };
    for (GuiTickLabel const & tick : slider.tickLabelsAbove)
        boxAt(tick, 0, top);
    for (GuiTickLabel const & tick : slider.tickLabels)
        boxAt(tick, top + 30, top + 50);
    return boxes;
}

// ---- Small panes ----

GuiSpan guiButtonVertical(int32_t height)
{
    // A cell of 40 gives a 24-pixel button starting at 8; a cell of 10 is filled from 0, and a
    // negative height gives an empty span.
    int32_t const hh = std::clamp(height, 0, 24);
    return GuiSpan{(std::max(height, 0) - hh) / 2, uint32_t(hh)};
}

Vec2UI guiCheckboxMinSize(String8 const & label)
{
    int64_t const chars = int64_t(lengthInCodepoints(label));
    // Division rounding up: 50 code points make (50 + 47) / 48 = 2 rows, so the box is 406 by 40.
    // An empty label would come to 0 rows and is raised to 1.
    int64_t const rows = std::max<int64_t>(1, (chars + guiCheckboxWrapChars - 1) / guiCheckboxWrapChars);
    return Vec2UI(VY_LOCAL::toUint32(std::min<int64_t>(chars, guiCheckboxWrapChars) * 8 + 22),
                  VY_LOCAL::toUint32(24 + (rows - 1) * 16));
}

Vec2UI guiTextMinSize(uint32_t widthChars, uint32_t heightLines)
{
    return Vec2UI(VY_LOCAL::toUint32(int64_t(widthChars) * 8 + 3), VY_LOCAL::toUint32(int64_t(heightLines) * 16 + 1));
}

Vec2UI guiTextEditMinSize(uint32_t minWidth, int32_t lineHeight)
{
    return Vec2UI(minWidth, VY_LOCAL::toUint32(int64_t(lineHeight) + 6));
}

GuiSpan guiTextEditVertical(int32_t height, int32_t lineHeight)
{
    int32_t const want = std::max(lineHeight + 6, 0);
    // A line height of 16 wants 22 pixels, so in 30 the control starts at 4. With no room to spare
    // it fills the client from 0.
    if (want < height)
        return GuiSpan{(height - want) / 2, uint32_t(want)};
    return GuiSpan{0, uint32_t(std::max(height, 0))};
}

Vec2UI guiGroupboxMinSize(Vec2UI contents)
{
    return Vec2UI(VY_LOCAL::toUint32(int64_t(contents[0]) + 16), VY_LOCAL::toUint32(int64_t(contents[1]) + 25));
}

void guiGroupboxContents(Vec2I pos, Vec2UI size, Vec2I & contentsPos, Vec2UI & contentsSize)
{
    // The frame takes 8 pixels on either side, 20 above and the remaining 5 of the 25 below. These
    // figures must match guiGroupboxMinSize, or contents at their minimum would not fit. A frame
    // smaller than its borders yields a size of 0.
    contentsPos = Vec2I(pos[0] + 8, pos[1] + 20);
    contentsSize = Vec2UI(guiSizeLess(size[0], 16), guiSizeLess(size[1], 25));
}

Vec2UI guiRadioMinSize(std::vector<Vec2I> const & extents)
{
    int64_t widest = 0, height = 0;
    for (Vec2I const & ext : extents) {
        widest = std::max<int64_t>(widest, ext[0]);
        height += int64_t(ext[1]) + 12;
    }
    return Vec2UI(VY_LOCAL::toUint32(widest + 40), VY_LOCAL::toUint32(height));
}

std::vector<int32_t> guiRadioTops(std::vector<Vec2I> const & extents)
{
    std::vector<int32_t> tops;
    int64_t top = 0;
    for (Vec2I const & ext : extents) {
        tops.push_back(VY_LOCAL::toInt32(top));
        // The same step as in guiRadioMinSize; changing one alone would push buttons out of the
        // pane or leave a gap. Two labels 16 high have tops 0 and 28 and need 56.
        top += int64_t(ext[1]) + 12;
    }
    return tops;
}

Vec2UI guiLargestMinSize(std::vector<Vec2UI> const & mins)
{
    Vec2UI ret;
    for (Vec2UI const & mm : mins)
        ret = Vec2UI(std::max(ret[0], mm[0]), std::max(ret[1], mm[1]));
    return ret;
}

// ---- Tabs ----

Vec2UI guiTabsMinSize(std::vector<GuiTabDef> const & tabs, std::vector<GuiTabPageMin> const & pages,
                      uint32_t scrollBarWidth)
{
    VY_ASSERT_M(tabs.size() == pages.size(), "tabs " + toStr(tabs.size()) + " panes " + toStr(pages.size()));
    int64_t width = 0, height = 0;
    for (size_t ii = 0; ii < tabs.size(); ++ii) {
        GuiTabDef const & tab = tabs[ii];
        Vec2UI const min = pages[ii].min;
        // A scrolling page of 200 by 400 with margins of 5 and a 17-pixel bar needs 227 by 5 + 5 +
        // 256 + 37 = 303. At exactly 256 high, no bar is counted.
        bool const scrolls = pages[ii].mayScroll && min[1] > guiTabPageScrollHeight;
        uint32_t const pageHeight = pages[ii].mayScroll ? std::min(min[1], guiTabPageScrollHeight) : min[1];
        width = std::max(width, int64_t(tab.padLeft) + tab.padRight + min[0] + (scrolls ? scrollBarWidth : 0));
        height = std::max(height, int64_t(tab.padTop) + tab.padBottom + pageHeight);
    }
    return Vec2UI(VY_LOCAL::toUint32(width), VY_LOCAL::toUint32(height + 37));
}

GuiTabPageLayout guiTabPageLayout(uint32_t pageMinHeight, int32_t clientHeight, int32_t scrollPos)
{
    GuiTabPageLayout lay;
    int32_t const client = std::max(clientHeight, 0);
    // A page that fits goes back to scroll position 0 through the defaults, whatever position was
    // passed in.
    if (int64_t(pageMinHeight) <= client) {
        lay.height = uint32_t(client);
        return lay;
    }
    lay.scrolls = true;
    lay.height = pageMinHeight;
    // The early return above ensures the upper limit is positive. A page of 500 in 300 pixels
    // asked for position 250 gets 200, and its top is -200.
    lay.scrollPos = VY_LOCAL::toInt32(std::clamp<int64_t>(scrollPos, 0, int64_t(pageMinHeight) - client));
    lay.top = -lay.scrollPos;
    return lay;
}

void guiTabPanePlace(GuiRect display, GuiTabDef const & tab, Vec2I & pos, Vec2UI & size)
{
    pos = Vec2I(VY_LOCAL::toInt32(int64_t(display.left) + tab.padLeft),
                VY_LOCAL::toInt32(int64_t(display.top) + tab.padTop));
    // Uses the position just computed, so pos must be set first. A display from 0 to 200 with
    // margins 10 and 15 gives position 10 and width 175; margins wider than the display give 0.
    size = Vec2UI(guiSizeLess(int64_t(display.right) - tab.padRight, pos[0]),
                  guiSizeLess(int64_t(display.bottom) - tab.padBottom, pos[1]));
}

std::optional<uint32_t> guiParseTabIndex(String8 const & text, size_t count)
{
    std::optional<double> const num = VY_LOCAL::parseNumberText(text);
    // Written as negated comparisons so that NaN is refused. With 3 tabs, 2.9 selects tab 2 while
    // 3 and -0.5 give none; with no tabs, nothing passes.
    if (!num || !(*num >= 0) || !(*num < double(count)))
        return std::nullopt;
    return static_cast<uint32_t>(*num);
}

// ---- Pane state files ----

std::optional<String8> guiLoadStateFile(String8 const & path)
{
    try {
        return loadRawString(path);
    }
    catch (...) {
    }
    return std::nullopt;
}

void guiWarnBadState(String8 const & path) { outputWarning("Window state out of range, default used", path); }

void guiSaveStateFile(String8 const & path, String8 const & text)
{
    String8 reason;
    // Success returns from inside the try, so the warning below is reached only through a handler,
    // each of which sets the reason.
    try {
        saveRawString(text, path, true);
        return;
    }
    catch (VyException const & exc) {
        // Calling front() on an empty list is undefined, hence the test.
        reason = exc.contexts.empty() ? String8("unknown failure") : exc.contexts.front().msg;
    }
    catch (std::exception const & exc) {
        reason = String8(exc.what());
    }
    catch (...) {
        reason = "unknown failure";
    }
    outputWarning("Window state not saved", path + ": " + reason);
}

// Stored as a double because that is the type parseNumberText looks for when the text is read
// back.
String8 guiNumberText(double num) { return rflToText(RflNode(num)); }

// ---- Main window state ----

std::optional<GuiRect> guiParseMainDims(String8 const & text)
{
    try {
        RflNode const node = textToRfl(text);
        RflStruct const * rec = std::any_cast<RflStruct>(&node);
        if (rec == nullptr || rec->members.empty())
            return std::nullopt;
        // The member is taken by position; its name is not compared.
        RflArray const * arr = std::any_cast<RflArray>(&rec->members.front().value);
        if (arr == nullptr || arr->elems.size() != 4)
            return std::nullopt;
        int32_t nums[4];
        for (size_t ii = 0; ii < 4; ++ii) {
            double const * num = std::any_cast<double>(&arr->elems[ii]);
            // The limits lie one past the 32-bit range because the cast drops the fraction:
            // 2147483647.5 still fits as 2147483647. Casting a number beyond them would be
            // undefined.
            if (num == nullptr || !std::isfinite(*num) || *num <= -2147483649.0 || *num >= 2147483648.0)
                return std::nullopt;
            nums[ii] = static_cast<int32_t>(*num);
        }
        // The list alternates position and size per axis: 100, 800, 50, 600 is a rectangle from
        // (100, 50) to (900, 650). An edge that does not fit 32 bits differs from its saturated
        // value and refuses the whole record.
        int64_t const right = int64_t(nums[0]) + nums[1], bottom = int64_t(nums[2]) + nums[3];
        if (right != VY_LOCAL::toInt32(right) || bottom != VY_LOCAL::toInt32(bottom))
            return std::nullopt;
        return GuiRect{nums[0], nums[2], VY_LOCAL::toInt32(right), VY_LOCAL::toInt32(bottom)};
    }
    catch (...) {
    }
    return std::nullopt;
}

String8 guiMainDimsText(GuiRect const & rect)
{
    RflArray arr;
    // The order must match what guiParseMainDims reads, and the numbers go in as doubles because
    // it accepts no other type.
    for (int32_t num : {rect.left, rect.width(), rect.top, rect.height()})
        arr.elems.push_back(RflNode(double(num)));
    RflStruct rec;
    rec.members.push_back(RflMember{"m", RflNode(std::move(arr))});
    return rflToText(RflNode(std::move(rec)));
}

std::optional<bool> guiParseBool(String8 const & text)
{
    try {
        RflNode const node = textToRfl(text);
        // A node holding a number is not converted to a bool; it counts as none.
        if (bool const * val = std::any_cast<bool>(&node))
            return *val;
    }
    catch (...) {
    }
    return std::nullopt;
}

namespace {
namespace VY_LOCAL {

// The floor of 0 matters to the caller, which multiplies two of these: a rectangle apart on both
// axes would otherwise have two negative lengths and a positive area.
int64_t overlapLength(int32_t aLo, int32_t aHi, int32_t bLo, int32_t bHi)
{
    return std::max<int64_t>(0, int64_t(std::min(aHi, bHi)) - std::max(aLo, bLo));
}


}
}

std::optional<GuiRect> guiRestoreMainRect(std::optional<GuiRect> saved, Vec2UI minSize,
                                          std::vector<GuiRect> const & monitors)
{
    if (!saved)
        return std::nullopt;
    GuiRect rect = *saved;
    int64_t const width = rect.width(), height = rect.height();
    // A saved size below the minimum is refused, not enlarged, so the caller falls back to its
    // default placement.
    if (!(std::abs(int64_t(rect.left)) < 32000 && std::abs(int64_t(rect.top)) < 32000 && width >= minSize[0] &&
          width < 32000 && height >= minSize[1] && height < 32000))
        return std::nullopt;
    if (monitors.empty())
        return rect;
    // The monitor it lies on most, or the primary one (the first) when it is on none.
    GuiRect const * area = &monitors.front();
    int64_t most = 0;
    for (GuiRect const & mon : monitors) {
        int64_t const overlap = VY_LOCAL::overlapLength(rect.left, rect.right, mon.left, mon.right) *
                                VY_LOCAL::overlapLength(rect.top, rect.bottom, mon.top, mon.bottom);
        // Strictly greater, so on equal overlaps the earlier monitor stays chosen, and with no
        // overlap at all the first one does.
        if (overlap > most) {
            most = overlap;
            area = &mon;
        }
    }
    // Wholly inside that work area: smaller when larger than it (never below the minimum),
    // then moved in, its top-left corner kept inside when it is still larger.
    int64_t const w = std::max<int64_t>(std::min<int64_t>(width, int64_t(area->right) - area->left), minSize[0]);
    int64_t const h = std::max<int64_t>(std::min<int64_t>(height, int64_t(area->bottom) - area->top), minSize[1]);
    // The inner maximum keeps the clamp's bounds in order when the window is wider than the area.
    // In an area from 0 to 1920, a window 800 wide at 1500 moves to 1120.
    int64_t const left = std::clamp<int64_t>(rect.left, area->left, std::max<int64_t>(area->left, area->right - w));
    int64_t const top = std::clamp<int64_t>(rect.top, area->top, std::max<int64_t>(area->top, area->bottom - h));
    return GuiRect{VY_LOCAL::toInt32(left), VY_LOCAL::toInt32(top), VY_LOCAL::toInt32(left + w),
                   VY_LOCAL::toInt32(top + h)};
}

GuiRect guiFirstMainRect(Vec2UI defaultSize, Vec2UI minSize, GuiRect const & workArea)
{
    int64_t const areaW = std::max<int64_t>(0, int64_t(workArea.right) - workArea.left);
    int64_t const areaH = std::max<int64_t>(0, int64_t(workArea.bottom) - workArea.top);
    // The minimum is applied last and so wins over the work area.
    int64_t const width = std::max<int64_t>(std::min<int64_t>(defaultSize[0], areaW), minSize[0]);
    int64_t const height = std::max<int64_t>(std::min<int64_t>(defaultSize[1], areaH), minSize[1]);
    // A 1200-pixel window in a 1920-pixel area starts 360 from its left edge. For a window wider
    // than the area the difference is negative, and the 0 keeps its left edge at the area's.
    int64_t const left = workArea.left + std::max<int64_t>(0, (areaW - width) / 2);
    int64_t const top = workArea.top + std::max<int64_t>(0, (areaH - height) / 2);
    return GuiRect{VY_LOCAL::toInt32(left), VY_LOCAL::toInt32(top), VY_LOCAL::toInt32(left + width),
                   VY_LOCAL::toInt32(top + height)};
}

}
