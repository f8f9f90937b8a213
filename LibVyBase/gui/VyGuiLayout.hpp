// The pixel arithmetic of the pane implementations, free of any window system so that
// every host shares it and the native tests check it: minimum sizes, grid and split
// layouts, scrolling, slider mapping and tick boxes, and the validation of the window
// state restored from files.
//
// Sizes are pixels; positions are pixels of a parent's client area, origin top left,
// y downwards. No function here yields a negative size, whatever size it is given.
#ifndef VY_GUI_LAYOUT_HPP
#define VY_GUI_LAYOUT_HPP

#include "gui/VyGuiApi.hpp"
#include "gui/VyGuiApiSlider.hpp"

#include <optional>

namespace Vy {

// One cell along one axis.
struct GuiSpan
{
    int32_t start = 0;
    uint32_t length = 0;

    bool operator==(GuiSpan const &) const = default;
};

// A rectangle by its edges (right and bottom exclusive).
struct GuiRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(GuiRect const &) const = default;
};

// Non-negative difference a - b of sizes.
inline uint32_t guiSizeLess(int64_t aa, int64_t bb) { return aa > bb ? static_cast<uint32_t>(aa - bb) : 0u; }

// ---- Grid split ----

// The gap between neighbouring cells along an axis whose largest cell is 'largest'
// long: min(8, largest / 10).
uint32_t guiGridGap(uint32_t largest);

// Lays out cells of minimum lengths 'mins' along 'length' pixels with the gap of the
// largest minimum between them: cells that do not stretch keep their minimum; the
// stretching ones share what remains (never below 0) in proportion to their minimums,
// each rounded by itself (halves away from zero). When every stretching cell has a
// minimum of 0 they share it equally. mins and stretch must have one length.
std::vector<GuiSpan> guiAxisLayout(std::vector<uint32_t> const & mins, std::vector<bool> const & stretch,
                                   int32_t length);

// The minimum length of cells laid out along an axis: their sum plus the gaps.
uint32_t guiAxisMinLength(std::vector<uint32_t> const & mins);

// ---- Adjustable split ----

// The divider's thickness along the split axis.
inline constexpr int32_t guiDividerThickness = 3;

// Both panes' minimums grown by 4 each way; along the axis their sum plus the divider,
// across the larger one. min0 and min1 are (width, height).
Vec2UI guiSplitAdjMinSize(bool horizontal, Vec2UI min0, Vec2UI min1);

struct GuiSplitAdjLayout
{
    uint32_t first = 0;  // length of the first pane along the axis, at 0
    int32_t divider = 0; // start of the divider along the axis
    uint32_t dividerLength = 0;
    int32_t second = 0; // start of the second pane along the axis
    uint32_t secondLength = 0;
    std::optional<double> ratio; // the ratio to keep; none keeps the previous one
};

// Divides 'along' pixels at ratio of the shared length (along - 3), keeping the first
// pane at least min0 + 4 and then the second at least min1 + 4 long (the second wins),
// and never below 0 or past the shared length. The new ratio is given only when it lies
// strictly between 0 and 1, so a ratio kept from a split of 3 pixels or less, or one
// squeezed to an end, stays a number the settings file accepts.
GuiSplitAdjLayout guiSplitAdjLayout(int32_t along, double ratio, uint32_t min0Along, uint32_t min1Along);

// The ratio after the divider was dragged by 'movement' pixels along a split 'along'
// pixels long (unchanged for a split of 3 pixels or less).
double guiSplitAdjDragged(double ratio, int32_t movement, int32_t along);

// The rectangle (client coordinates of the split) the cursor is confined to while the
// divider is dragged: along from min0 + 4 to along - (min1 + 4), across from 2 to
// across - 2, never inverted.
GuiRect guiSplitAdjClip(bool horizontal, Vec2I client, uint32_t min0Along, uint32_t min1Along);

// A saved ratio: one number strictly between 0 and 1, else none.
std::optional<double> guiParseSplitRatio(String8 const & text);

// A ratio read from a file is judged at the first size of the split that holds both panes'
// minimums (+ 4 each and the divider): a ratio that leaves either pane shorter than that
// (one saved while the window was squeezed, say) would keep it squeezed at every size
// until the divider is dragged. Until such a size comes, 'pending' stays set and the
// ratio is kept. Once judged, 'pending' is cleared; a ratio that does not fit gives
// 'defaultRatio' and one warning naming 'path'. Returns the ratio to use.
double guiSplitAdjCheckRestored(bool & pending, double ratio, double defaultRatio, int32_t along, uint32_t min0Along,
                                uint32_t min1Along, String8 const & path);

// ---- Scrolling split ----

struct GuiScrollRow
{
    int32_t top = 0;
    bool shown = false; // at least partly inside the client height
};

// Rows of these heights, 'spacing' above each, scrolled by 'pos', in a window of
// 'clientHeight'.
std::vector<GuiScrollRow> guiScrollRows(std::vector<uint32_t> const & heights, uint32_t spacing, int32_t pos,
                                        int32_t clientHeight);
// The scroll range's maximum: the sum of (height + spacing).
int32_t guiScrollRangeMax(std::vector<uint32_t> const & heights, uint32_t spacing);

enum class GuiScrollRequest
{
    lineUp,
    lineDown,
    pageUp,
    pageDown,
    thumbTrack,
    top,
    bottom,
    other,
};
// The position a scroll request asks for (lines 20 pixels, pages one page), clamped as
// a scroll bar clamps it: to [0, max(0, rangeMax - page + 1)].
int32_t guiScrollTarget(GuiScrollRequest request, int32_t pos, int32_t page, int32_t trackPos, int32_t rangeMax);
int32_t guiScrollClamp(int32_t pos, int32_t page, int32_t rangeMax);

// ---- Slider ----

// Track positions 0 to 1000 mapped linearly onto the slider's range. Equal ends, or
// ends that are not finite, are an internal error.
struct GuiSliderMap
{
    double scale = 1;
    double offset = 0;

    explicit GuiSliderMap(Mat<double, 1, 2> range);
    // The value's position rounded (halves away from zero) and held to 0..1000; NaN is 0.
    int32_t position(double value) const;
    double value(int32_t position) const { return (position - offset) / scale; }
};

// The height of the band above the track: 20 with ticks above, else 15 with a label, else 0.
uint32_t guiSliderTopRow(GuiSlider const & slider);
Vec2UI guiSliderMinSize(GuiSlider const & slider);
// Positions between tick marks on the track (at least 1, at most 1000).
int32_t guiSliderTickFrequency(GuiSlider const & slider);

struct GuiTextBox
{
    GuiRect rect;
    String8 text;
};
// The caption box and every tick label's box, centred on its value mapped onto the
// pixels P + 14 to W - P - 14 (P the side margin, W the client width), 90 pixels wide.
// Ticks above lie in the top band, ticks below in the 20 pixels under the track.
std::vector<GuiTextBox> guiSliderTextBoxes(GuiSlider const & slider, int32_t clientWidth);

// ---- Small panes ----

inline Vec2UI guiButtonMinSize() { return Vec2UI(90, 24); }
// The button control inside a cell 'height' high: at most 24 high, centred.
GuiSpan guiButtonVertical(int32_t height);
// The widest a check box's label sizes itself, in code points; a longer label wraps.
inline constexpr int64_t guiCheckboxWrapChars = 48;
// 8 pixels per code point of the label (at most guiCheckboxWrapChars) plus 22, by 24
// and 16 more for every further guiCheckboxWrapChars code points begun.
Vec2UI guiCheckboxMinSize(String8 const & label);
// 8 pixels per character plus 3 by 16 per line plus 1.
Vec2UI guiTextMinSize(uint32_t widthChars, uint32_t heightLines);
// (minWidth, lineHeight + 6).
Vec2UI guiTextEditMinSize(uint32_t minWidth, int32_t lineHeight);
// The edit control inside a client 'height' high: lineHeight + 6 high at most, centred.
GuiSpan guiTextEditVertical(int32_t height, int32_t lineHeight);
// Contents plus 16 x 25.
Vec2UI guiGroupboxMinSize(Vec2UI contents);
// The contents' place inside a frame at pos of size: pos + (8, 20), size - (16, 25).
void guiGroupboxContents(Vec2I pos, Vec2UI size, Vec2I & contentsPos, Vec2UI & contentsSize);
// Labels measured (width, height): the widest plus 40, by the sum of (height + 12).
Vec2UI guiRadioMinSize(std::vector<Vec2I> const & extents);
// Tops of the radio buttons: each below the ones before it.
std::vector<int32_t> guiRadioTops(std::vector<Vec2I> const & extents);
// The largest minimum per axis.
Vec2UI guiLargestMinSize(std::vector<Vec2UI> const & mins);

// ---- Tabs ----

// A tab's page scrolls vertically when the space under the tab row is less than its
// minimum height, so a tabs pane needs at most guiTabPageScrollHeight of page height for a
// page that scrolls (and the page's own height otherwise): a window on a small screen keeps
// every page reachable. A page that is itself a tabs pane does not scroll (its own pages
// do): it counts with its whole height, and needs no room for a scroll bar.
inline constexpr uint32_t guiTabPageScrollHeight = 256;
struct GuiTabPageMin
{
    Vec2UI min;
    bool mayScroll = true;
};
// The widest (margins + page, + the scroll bar's width for a page that may scroll and is
// taller than guiTabPageScrollHeight) by the tallest (margins + the page's height, at most
// guiTabPageScrollHeight for a page that may scroll) plus 37 for the tab row.
Vec2UI guiTabsMinSize(std::vector<GuiTabDef> const & tabs, std::vector<GuiTabPageMin> const & pages,
                      uint32_t scrollBarWidth);
// The selected page's area: the display area shrunk by the tab's margins.
void guiTabPanePlace(GuiRect display, GuiTabDef const & tab, Vec2I & pos, Vec2UI & size);
// A page in an area of 'clientHeight' (less a scroll bar when it scrolls), scrolled by
// 'scrollPos': it fills the area when its minimum height fits, else it keeps that height
// and scrolls. 'pos' is clamped to the scroll range.
struct GuiTabPageLayout
{
    bool scrolls = false;
    int32_t top = 0;     // the page's top in the area: minus the scroll position
    uint32_t height = 0; // the page's height
    int32_t scrollPos = 0;
};
GuiTabPageLayout guiTabPageLayout(uint32_t pageMinHeight, int32_t clientHeight, int32_t scrollPos);
// A saved tab index: a number whose truncation is below 'count'; negative, NaN, out of
// range or not a number gives none.
std::optional<uint32_t> guiParseTabIndex(String8 const & text, size_t count);

// ---- Pane state files ----

// The whole text of a pane's state file, or none when it cannot be read.
std::optional<String8> guiLoadStateFile(String8 const & path);
// The one warning of a state file whose value is unusable ("Window state out of range,
// default used", naming the file); the caller uses the default.
void guiWarnBadState(String8 const & path);
// A pane's saved value: 'parse' of its state file's text. None when there is no readable
// file (a first start: silently) or when 'parse' refuses the text (with the warning above).
template<class Parse>
auto guiRestoreState(String8 const & path, Parse const & parse) -> decltype(parse(String8()))
{
    std::optional<String8> const text = guiLoadStateFile(path);
    if (!text)
        return std::nullopt;
    auto value = parse(*text);
    if (!value)
        guiWarnBadState(path);
    return value;
}
// Writes the text when it differs from the file's. A failure keeps the old file and logs
// one warning naming it; nothing is raised.
void guiSaveStateFile(String8 const & path, String8 const & text);
// The reflection text of one number (17 significant digits) as state files hold it.
String8 guiNumberText(double num);

// ---- Main window state ----

// "main-dims.txt": a record whose one member is the list x, width, y, height. None
// unless it holds exactly four finite numbers that fit 32-bit integers.
std::optional<GuiRect> guiParseMainDims(String8 const & text);
String8 guiMainDimsText(GuiRect const & rect);
// "main-maximized.txt": one bool, else none.
std::optional<bool> guiParseBool(String8 const & text);

// The restored window rectangle, or none for the default position and size: the saved
// one when |x| and |y| are below 32000 and the size at least minSize (the window's, frame
// included) and below 32000, moved wholly into the work area of the monitor it lies on
// most, or of the primary monitor (the first of 'monitors') when it lies on none; made
// smaller where it is larger than that area, never below minSize (its top-left corner then
// kept inside the area).
std::optional<GuiRect> guiRestoreMainRect(std::optional<GuiRect> saved, Vec2UI minSize,
                                          std::vector<GuiRect> const & monitors);

// The first window's rectangle, when no saved placement is used: the default size,
// reduced to the work area (the screen less the task bar) but never below minSize, and
// centred on the work area (its top-left corner kept inside it when larger).
GuiRect guiFirstMainRect(Vec2UI defaultSize, Vec2UI minSize, GuiRect const & workArea);

}

#endif
