/*
 * Runs the GUI panes without windows: each pane implementation keeps in plain members what a
 * window would show, and the dialog services take their answers from queues and record what they
 * were asked. A pane is constructed, made with makeWin, laid out by place and kept current by
 * refreshIfChanged; containers pass these calls on to their children. Calls such as press, click,
 * moveThumb, drag and scroll play the user's part and reach the model through the node's
 * callbacks. Tabs and adjustable splits also restore their state when first made and save it on
 * destruction. installGuiHeadless must run first, as it registers the implementations and the
 * dialog host.
 */
#include "gui/VyGuiHeadless.hpp"

#include "gui/VyGuiContainers.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "gui/VyGuiProgress.hpp"

#include <algorithm>

namespace Vy {

// Setting store matters beyond the path itself: tabs and adjustable splits take an empty store to
// mean "not made yet", so they must test it before they call this.
void GuiHeadlessBase::makeWin(GuiWinHandle, unsigned, String8 const & storePath, uint32_t, bool visible)
{
    made = true;
    shown = visible;
    store = storePath;
}

// store, position and size are kept, so a pane made again is not taken for a new one and its
// destructor still knows where to save.
void GuiHeadlessBase::unmakeWin()
{
    made = false;
    shown = false;
}

// placeCount rises on every call, even when position and size stay the same.
void GuiHeadlessBase::place(Vec2I pos, Vec2UI sz)
{
    position = pos;
    size = sz;
    ++placeCount;
}

// ---- Button, check box, radio ----

void GuiButtonHeadless::press()
{
    if (!node.action)
        throwBadFunctionCall();
    node.action();
}

// The getter is checked once here; refreshIfChanged then calls it without a check.
GuiCheckboxHeadless::GuiCheckboxHeadless(GuiCheckbox const & pane) : node(pane)
{
    if (!node.getter)
        throwBadFunctionCall();
    checked = node.getter();
}

void GuiCheckboxHeadless::refreshIfChanged()
{
    bool const now = node.getter();
    if (now != checked)
        checked = now;
}

// Leaves 'checked' alone. The new state arrives through the getter at the next refreshIfChanged,
// so a toggle that the model ignores does not show.
void GuiCheckboxHeadless::click()
{
    if (!node.toggle)
        throwBadFunctionCall();
    node.toggle();
}

GuiRadioHeadless::GuiRadioHeadless(GuiRadio const & pane) : node(pane)
{
    if (!node.getter)
        throwBadFunctionCall();
    current = node.getter();
}

void GuiRadioHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                               bool visible)
{
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    // makeWin can run more than once, and the extents must stay one per label.
    extents.clear();
    // Uses a fixed cell of 8 by 16 pixels per code point in place of font metrics: a label of 5
    // code points measures 40 by 16.
    for (String8 const & label : node.labels)
        extents.push_back(Vec2I(int32_t(lengthInCodepoints(label) * 8), 16));
    current = node.getter();
}

void GuiRadioHeadless::refreshIfChanged()
{
    uint32_t const now = node.getter();
    if (now != current)
        current = now;
}

void GuiRadioHeadless::click(uint32_t button)
{
    if (!node.setter)
        throwBadFunctionCall();
    // An index past the last label selects button 0: with three labels, click(5) sets 0. 'current'
    // follows at the next refresh.
    node.setter(button < node.labels.size() ? button : 0);
}

// ---- Slider ----

void GuiSliderHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                                bool visible)
{
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    if (!node.getter)
        throwBadFunctionCall();
    // The thumb is an integer position; map converts between it and the model's value.
    thumb = map.position(node.getter());
}

void GuiSliderHeadless::refreshIfChanged()
{
    // Without an update flag the thumb does not follow the model after makeWin; only moveThumb
    // changes it.
    if (!node.updateFlag || !node.updateFlag->checkUpdate())
        return;
    double const val = node.getter();
    // Compares values, not positions. When the setter has stored map.value(thumb) unchanged, the
    // two are equal and the thumb stays exactly where the user put it, whatever map.position would
    // round to.
    if (val != map.value(thumb))
        thumb = map.position(val);
}

void GuiSliderHeadless::moveThumb(int32_t pos)
{
    // Positions run from 0 to 1000, so 1250 becomes 1000. The clamp comes before the comparison,
    // so pushing further against an end does not call the setter again.
    pos = std::clamp(pos, 0, 1000);
    if (pos == thumb)
        return;
    thumb = pos;
    if (!node.setter)
        throwBadFunctionCall();
    node.setter(map.value(pos));
}

// ---- Text panes ----

GuiTextHeadless::GuiTextHeadless(GuiText const & pane) : node(pane)
{
    VY_ASSERT_M(node.minWidthChars > 0 && node.minHeightLines > 0, "text pane of zero size");
    // The flag watches the content's node, so refreshIfChanged copies the text only after a
    // change.
    flag = makeDirtyFlag(node.content.node);
}

void GuiTextHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                              bool visible)
{
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    text = node.content.cref();
}

void GuiTextHeadless::refreshIfChanged()
{
    if (flag->checkUpdate())
        text = node.content.cref();
}

void GuiTextEditHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                                  bool visible)
{
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    if (!node.getter)
        throwBadFunctionCall();
    // 'current' is set before changed() runs, so the comparison there finds no difference and
    // making the pane does not write the value back through the setter.
    current = node.getter();
    // The value has just been read, so an update already pending is used up here instead of
    // causing another read at the next refresh.
    if (node.updateFlag)
        node.updateFlag->checkUpdate();
    changed(current);
}

void GuiTextEditHeadless::refreshIfChanged()
{
    // 'editing' is tested first: during an edit the flag is not queried, so the model's change
    // stays pending and is picked up by a refresh after the edit instead of overwriting the user's
    // text.
    if (editing || !node.updateFlag || !node.updateFlag->checkUpdate())
        return;
    String8 const now = node.getter();
    if (now != current) {
        // As in makeWin, 'current' is updated first so that a change coming from the model is not
        // sent back to it.
        current = now;
        changed(now);
    }
}

// Takes a new text for the box, whether typed or read from the model. With applyWhenComplete the
// text only waits here for enter() or blur(); otherwise a text that differs from 'current' goes to
// the setter at once.
void GuiTextEditHeadless::changed(String8 const & newText)
{
    text = newText;
    // The outcome of the last apply belongs to the old text, so any refusal shown is dropped.
    told = {};
    if (node.applyWhenComplete)
        return;
    if (text != current) {
        current = text;
        if (!node.setter)
            throwBadFunctionCall();
        node.setter(text);
    }
}

// Without applyWhenComplete there is nothing left to do, because changed() has already passed the
// text on.
void GuiTextEditHeadless::enter()
{
    if (node.applyWhenComplete)
        apply(false);
}

void GuiTextEditHeadless::blur()
{
    // Cleared first, so that later refreshes follow the model again.
    editing = false;
    if (node.applyWhenComplete)
        apply(true);
    else
        changed(node.getter());
}

// Offers the text to the node and keeps the outcome in 'told'. 'leaving' separates blur() from
// enter(), which differ only when the text is refused.
void GuiTextEditHeadless::apply(bool leaving)
{
    told = guiTextEditApply(node, text, current);
    // Refused on Enter: the text stays (selected) beside the reason. Leaving the box shows
    // the value held again, the reason still shown.
    if (!told.refusal.empty() && !leaving)
        return;
    // Read back instead of keeping the typed text, since the model may hold the value in another
    // form; 'current' and 'text' then agree again.
    current = text = node.getter();
}

// ---- Group box ----

GuiGroupboxHeadless::GuiGroupboxHeadless(GuiGroupbox const & pane) : node(pane)
{
    contents = makeChildImpl(node.contents);
}

void GuiGroupboxHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                                  bool visible)
{
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    // The contents are made under the group box's own parent, not under the box, which is why
    // place() hands them a position worked out from the box's position. They share its store path,
    // as the box saves nothing itself.
    contents->makeWin(parent, 1, storePath, extStyle, visible);
}

void GuiGroupboxHeadless::unmakeWin()
{
    GuiHeadlessBase::unmakeWin();
    contents->unmakeWin();
}

void GuiGroupboxHeadless::place(Vec2I pos, Vec2UI sz)
{
    // For an empty area the previous position and size stay in force, for the box and its contents
    // alike.
    if (int64_t(sz[0]) * int64_t(sz[1]) <= 0)
        return;
    GuiHeadlessBase::place(pos, sz);
    Vec2I cpos;
    Vec2UI csize;
    guiGroupboxContents(pos, sz, cpos, csize);
    contents->place(cpos, csize);
}

void GuiGroupboxHeadless::setShown(bool show)
{
    GuiHeadlessBase::setShown(show);
    contents->setShown(show);
}

// ---- Tabs ----

GuiTabsHeadless::GuiTabsHeadless(GuiTabs const & pane) : node(pane)
{
    // panes[current] is used without a check throughout, starting with index 0, so at least one
    // tab must exist.
    VY_ASSERT_M(!node.tabs.empty(), "tabs pane without tabs");
    for (GuiTabDef const & tab : node.tabs)
        panes.push_back(makeChildImpl(tab.node));
}

// store is empty if the pane was never made or was made without a path; then nothing is written.
GuiTabsHeadless::~GuiTabsHeadless()
{
    if (!store.empty())
        guiSaveStateFile(store + "currPane.txt", guiNumberText(current));
}

void GuiTabsHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                              bool visible)
{
    // The saved tab is read at the first making only, so a pane made again stays on the tab
    // selected since. This has to precede the base call, which fills store.
    if (store.empty() && !storePath.empty()) {
        size_t const count = node.tabs.size();
        // The parser is given the number of tabs because the saved index goes straight into
        // panes[current].
        if (std::optional<uint32_t> const idx = guiRestoreState(
                storePath + "currPane.txt", [count](String8 const & text) { return guiParseTabIndex(text, count); }))
            current = *idx;
    }
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    // Only the current page is made. Each page has its own store prefix: with store "main", page 2
    // gets "main_2".
    panes[current]->makeWin(this, current + 1, store + "_" + toStr(current), 0, visible);
}

void GuiTabsHeadless::unmakeWin()
{
    GuiHeadlessBase::unmakeWin();
    panes[current]->unmakeWin();
}

// Takes in all pages, not just the current one, so that switching tabs does not change the size
// asked for. The flag of each entry is false for a page that is itself a tabs pane.
Vec2UI GuiTabsHeadless::minimumSize() const
{
    std::vector<GuiTabPageMin> pages;
    for (GuiImplPtr const & pane : panes)
        pages.push_back(
            GuiTabPageMin{pane->minimumSize(), dynamic_cast<GuiTabsHeadless const *>(pane.get()) == nullptr});
    return guiTabsMinSize(node.tabs, pages, scrollBarWidth);
}

GuiStretch GuiTabsHeadless::stretchWanted() const
{
    // Height is always welcome; width only if at least one page wants it.
    GuiStretch ret{false, true};
    for (GuiImplPtr const & pane : panes)
        ret.x = ret.x || pane->stretchWanted().x;
    return ret;
}

// The other pages are not made; select() refreshes a page when it comes up.
void GuiTabsHeadless::refreshIfChanged() { panes[current]->refreshIfChanged(); }

void GuiTabsHeadless::placeCurrent()
{
    // The display area: below the tab row, inside the control's 2-pixel border.
    GuiRect const display{2, tabRow, int32_t(size[0]) - 2, int32_t(size[1]) - 2};
    Vec2I pos;
    Vec2UI sz;
    guiTabPanePlace(display, node.tabs[current], pos, sz);
    // Compares the page's minimum height with the height available and returns the scroll position
    // to use, which is stored back so that scrollPos matches what is laid out.
    GuiTabPageLayout const lay = guiTabPageLayout(panes[current]->minimumSize()[1], int32_t(sz[1]), scrollPos);
    scrollPos = lay.scrollPos;
    pageScrolls = lay.scrolls;
    // lay.top shifts the page by the scroll position, and a page that scrolls gives up the width
    // of the scroll bar.
    panes[current]->place(Vec2I(pos[0], pos[1] + lay.top),
                          Vec2UI(lay.scrolls ? guiSizeLess(sz[0], scrollBarWidth) : sz[0], lay.height));
}

void GuiTabsHeadless::scroll(int32_t pos)
{
    // Taken as given; placeCurrent replaces it with the position the page layout returns.
    scrollPos = pos;
    placeCurrent();
}

void GuiTabsHeadless::place(Vec2I pos, Vec2UI sz)
{
    GuiHeadlessBase::place(pos, sz);
    if (int64_t(sz[0]) * int64_t(sz[1]) > 0)
        placeCurrent();
}

void GuiTabsHeadless::select(uint32_t tab)
{
    if (tab >= node.tabs.size() || tab == current)
        return;
    // Must come before 'current' changes, while the index still names the old page.
    panes[current]->unmakeWin();
    current = tab;
    // The old page's scroll position means nothing for the new page.
    scrollPos = 0;
    // A page is made, then placed, then refreshed: it was not refreshed while another tab was
    // showing, and its size may date from an earlier layout.
    panes[current]->makeWin(this, current + 1, store + "_" + toStr(current), 0, true);
    placeCurrent();
    panes[current]->refreshIfChanged();
}

// ---- Adjustable split ----

GuiSplitAdjHeadless::GuiSplitAdjHeadless(GuiSplitAdj const & pane) : node(pane), ratio(pane.ratio)
{
    first = makeChildImpl(node.pane0);
    second = makeChildImpl(node.pane1);
}

// Saves the ratio last in force, including changes made by drags and by layout().
GuiSplitAdjHeadless::~GuiSplitAdjHeadless()
{
    if (!store.empty())
        guiSaveStateFile(store + "split.txt", guiNumberText(ratio));
}

void GuiSplitAdjHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                                  bool visible)
{
    // Read at the first making only: a pane made again keeps the ratio it had (a drag
    // since is not undone, and a bad file warns once).
    if (store.empty() && !storePath.empty())
        if (std::optional<double> const saved = guiRestoreState(storePath + "split.txt", &guiParseSplitRatio)) {
            ratio = *saved;
            restoredPending = true;
        }
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    // Both halves have this pane as parent, so layout() places them relative to its corner. Their
    // store prefixes end in "_0" and "_1", which keeps nested splits from sharing one file.
    first->makeWin(this, 0, store + "_0", 0, true);
    second->makeWin(this, 1, store + "_1", 0, true);
}

void GuiSplitAdjHeadless::unmakeWin()
{
    GuiHeadlessBase::unmakeWin();
    first->unmakeWin();
    second->unmakeWin();
}

Vec2UI GuiSplitAdjHeadless::minimumSize() const
{
    return guiSplitAdjMinSize(node.horizontal, first->minimumSize(), second->minimumSize());
}

GuiStretch GuiSplitAdjHeadless::stretchWanted() const
{
    GuiStretch const aa = first->stretchWanted(), bb = second->stretchWanted();
    return GuiStretch{aa.x || bb.x, aa.y || bb.y};
}

void GuiSplitAdjHeadless::refreshIfChanged()
{
    first->refreshIfChanged();
    second->refreshIfChanged();
}

// Divides the pane's length between the two halves. 'along' is the axis that is split, 0 for x and
// 1 for y, and 1 - along is the other axis.
void GuiSplitAdjHeadless::layout()
{
    size_t const along = node.horizontal ? 0 : 1;
    // A restored ratio can be judged only here, as it takes the real length and the minimum sizes
    // of both halves; node.ratio is passed along as the pane's default.
    ratio = guiSplitAdjCheckRestored(restoredPending, ratio, node.ratio, int32_t(size[along]),
                                     first->minimumSize()[along], second->minimumSize()[along], store + "split.txt");
    GuiSplitAdjLayout const lay =
        guiSplitAdjLayout(int32_t(size[along]), ratio, first->minimumSize()[along], second->minimumSize()[along]);
    if (lay.ratio && !restoredPending) // a restored ratio is kept until judged
        ratio = *lay.ratio;
    // Both halves get the full extent across the split: a horizontal split of 300 by 200 shares
    // out the 300 and gives each half a height of 200.
    uint32_t const across = size[1 - along];
    if (node.horizontal) {
        first->place(Vec2I(0, 0), Vec2UI(lay.first, across));
        second->place(Vec2I(lay.second, 0), Vec2UI(lay.secondLength, across));
    } else {
        first->place(Vec2I(0, 0), Vec2UI(across, lay.first));
        second->place(Vec2I(0, lay.second), Vec2UI(across, lay.secondLength));
    }
}

void GuiSplitAdjHeadless::place(Vec2I pos, Vec2UI sz)
{
    GuiHeadlessBase::place(pos, sz);
    if (int64_t(sz[0]) * int64_t(sz[1]) > 0)
        layout();
}

void GuiSplitAdjHeadless::drag(int32_t movement)
{
    if (movement == 0)
        return;
    size_t const along = node.horizontal ? 0 : 1;
    restoredPending = false; // the user's own choice from now on
    // Kept as the fallback for a drag that yields no usable ratio.
    double const before = ratio;
    ratio = guiSplitAdjDragged(ratio, movement, int32_t(size[along]));
    GuiSplitAdjLayout const lay =
        guiSplitAdjLayout(int32_t(size[along]), ratio, first->minimumSize()[along], second->minimumSize()[along]);
    // The layout may hand back a ratio that differs from the dragged one; if it hands back none,
    // the drag is undone. layout() then places both halves by the result.
    ratio = lay.ratio.value_or(before);
    layout();
}

// ---- Scrolling split ----

GuiSplitScrollHeadless::GuiSplitScrollHeadless(GuiSplitScroll const & pane) : node(pane) { buildRows(); }

// Replaces all rows with fresh, unmade ones. The constructor calls this too, so that minimumSize
// works before makeWin.
void GuiSplitScrollHeadless::buildRows()
{
    if (!node.getPanes)
        throwBadFunctionCall();
    // Fetched before the old rows are dropped, so an exception from the callback leaves them in
    // place.
    GuiPtrs const panes = node.getPanes();
    rows.clear();
    rowShown.clear();
    for (GuiPtr const & pane : panes) {
        rows.push_back(makeChildImpl(pane));
        // Starting as not shown makes layout() refresh the row when it first comes into view.
        rowShown.push_back(false);
    }
}

void GuiSplitScrollHeadless::makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                                     bool visible)
{
    GuiHeadlessBase::makeWin(parent, index, storePath, extStyle, visible);
    // Old rows are dropped before the new ones are made: tabs and splits among them save their
    // state on destruction, and the new row at the same index reads it back from the same store
    // path.
    buildRows();
    // Made hidden; layout() decides which rows show.
    for (size_t ii = 0; ii < rows.size(); ++ii)
        rows[ii]->makeWin(this, unsigned(ii), store + "_" + toStr(ii), 0, false);
    // The rows are fresh, so a pending update is used up here to spare the next refresh a second
    // rebuild.
    if (node.updateFlag)
        node.updateFlag->checkUpdate();
}

void GuiSplitScrollHeadless::unmakeWin()
{
    GuiHeadlessBase::unmakeWin();
    for (GuiImplPtr const & row : rows)
        row->unmakeWin();
}

Vec2UI GuiSplitScrollHeadless::minimumSize() const
{
    uint32_t widest = 0;
    for (GuiImplPtr const & row : rows)
        widest = std::max(widest, row->minimumSize()[0]);
    // The height is a fixed 256, whatever the rows need, because they scroll.
    return Vec2UI(widest + scrollBarWidth, 256);
}

GuiStretch GuiSplitScrollHeadless::stretchWanted() const
{
    GuiStretch ret{false, true};
    for (GuiImplPtr const & row : rows)
        ret.x = ret.x || row->stretchWanted().x;
    return ret;
}

void GuiSplitScrollHeadless::layout()
{
    int32_t const width = int32_t(size[0]) - int32_t(scrollBarWidth);
    int32_t const height = int32_t(size[1]);
    // Without height no row can be judged visible, so rows and scroll position stay as they are.
    if (height <= 0)
        return;
    std::vector<uint32_t> heights;
    for (GuiImplPtr const & row : rows)
        heights.push_back(row->minimumSize()[1]);
    int32_t const rangeMax = guiScrollRangeMax(heights, node.spacing);
    // Clamped on every layout, since the rows may have shrunk or the pane grown since the last
    // scroll.
    scrollPos = guiScrollClamp(scrollPos, height, rangeMax);
    std::vector<GuiScrollRow> const places = guiScrollRows(heights, node.spacing, scrollPos, height);
    for (size_t ii = 0; ii < rows.size(); ++ii) {
        // A row out of view is hidden and not placed; it keeps its old position until it comes
        // back.
        if (!places[ii].shown) {
            rows[ii]->setShown(false);
            rowShown[ii] = false;
            continue;
        }
        rows[ii]->place(Vec2I(0, places[ii].top), Vec2UI(guiSizeLess(width, 5), heights[ii]));
        // refreshIfChanged passes over hidden rows, so a row coming into view may be out of date
        // and is refreshed before it is shown.
        if (!rowShown[ii])
            rows[ii]->refreshIfChanged();
        rows[ii]->setShown(true);
        rowShown[ii] = true;
    }
}

void GuiSplitScrollHeadless::refreshIfChanged()
{
    if (node.updateFlag && node.updateFlag->checkUpdate()) {
        // The old rows must be unmade while 'rows' still holds them; buildRows clears the list.
        for (GuiImplPtr const & row : rows)
            row->unmakeWin();
        buildRows();
        for (size_t ii = 0; ii < rows.size(); ++ii)
            rows[ii]->makeWin(this, unsigned(ii), store + "_" + toStr(ii), 0, false);
        // The new rows are hidden and unplaced until this runs.
        layout();
    }
    for (size_t ii = 0; ii < rows.size(); ++ii)
        if (rowShown[ii])
            rows[ii]->refreshIfChanged();
}

void GuiSplitScrollHeadless::place(Vec2I pos, Vec2UI sz)
{
    GuiHeadlessBase::place(pos, sz);
    if (int64_t(sz[0]) * int64_t(sz[1]) > 0)
        layout();
}

void GuiSplitScrollHeadless::scroll(GuiScrollRequest request, int32_t trackPos)
{
    std::vector<uint32_t> heights;
    for (GuiImplPtr const & row : rows)
        heights.push_back(row->minimumSize()[1]);
    // Remembered so that a request that moves nothing, such as one at the end of the range, costs
    // no layout.
    int32_t const before = scrollPos;
    scrollPos =
        guiScrollTarget(request, scrollPos, int32_t(size[1]), trackPos, guiScrollRangeMax(heights, node.spacing));
    if (scrollPos != before)
        layout();
}

// ---- Image ----

void GuiImageHeadless::refreshIfChanged()
{
    // When both flags are set, the second is used up as well, so one refresh counts one erasing
    // paint; otherwise the next refresh would count a further paint over the old picture.
    if (node.updateErase && node.updateErase->checkUpdate()) {
        if (node.updateNoErase)
            node.updateNoErase->checkUpdate();
        ++paintsErasing;
    } else if (node.updateNoErase && node.updateNoErase->checkUpdate())
        ++paintsOver;
}

GuiImage::Disp GuiImageHeadless::paint()
{
    if (!node.getDisp)
        throwBadFunctionCall();
    // Asks for the picture at the size last given to place().
    return node.getDisp(size);
}

// ---- Dialogs and installation ----

GuiHeadlessDialogs & guiHeadlessDialogs()
{
    static GuiHeadlessDialogs dialogs;
    return dialogs;
}

namespace {
namespace VY_LOCAL {

// Sets the maker for one pane type, so that a Pane node is implemented by Impl.
template<class Impl, class Pane>
void registerHeadless()
{
    setGuiImplMaker<Pane>([](Pane const & pane) -> GuiImplPtr { return std::make_shared<Impl>(pane); });
}

}
}

void installGuiHeadless()
{
    VY_LOCAL::registerHeadless<GuiButtonHeadless, GuiButton>();
    VY_LOCAL::registerHeadless<GuiCheckboxHeadless, GuiCheckbox>();
    VY_LOCAL::registerHeadless<GuiRadioHeadless, GuiRadio>();
    VY_LOCAL::registerHeadless<GuiSliderHeadless, GuiSlider>();
    VY_LOCAL::registerHeadless<GuiTextHeadless, GuiText>();
    VY_LOCAL::registerHeadless<GuiTextEditHeadless, GuiTextEdit>();
    VY_LOCAL::registerHeadless<GuiGroupboxHeadless, GuiGroupbox>();
    VY_LOCAL::registerHeadless<GuiTabsHeadless, GuiTabs>();
    VY_LOCAL::registerHeadless<GuiSplitAdjHeadless, GuiSplitAdj>();
    VY_LOCAL::registerHeadless<GuiSplitScrollHeadless, GuiSplitScroll>();
    VY_LOCAL::registerHeadless<GuiImageHeadless, GuiImage>();

    GuiDialogHost host;
    host.openFile = [](String8 const &, std::vector<String8> const &, String8 const &) {
        std::deque<std::optional<String8>> & answers = guiHeadlessDialogs().openAnswers;
        // With no answer queued the dialog behaves as if the user had cancelled; a queued empty
        // optional does the same for one chosen call.
        if (answers.empty())
            return std::optional<String8>();
        std::optional<String8> const answer = answers.front();
        answers.pop_front();
        return answer;
    };
    host.saveFile = [](String8 const &, String8 const &) {
        std::deque<std::optional<String8>> & answers = guiHeadlessDialogs().saveAnswers;
        if (answers.empty())
            return std::optional<String8>();
        std::optional<String8> const answer = answers.front();
        answers.pop_front();
        return answer;
    };
    host.messageBox = [](String8 const & caption, String8 const & text) {
        guiHeadlessDialogs().messages.push_back(GuiHeadlessDialogs::Message{caption, text});
    };
    host.askYesNo = [](String8 const & caption, String8 const & text) {
        GuiHeadlessDialogs & dialogs = guiHeadlessDialogs();
        // Recorded even when no answer is queued, in which case the reply is No.
        dialogs.questions.push_back(GuiHeadlessDialogs::Message{caption, text});
        if (dialogs.yesNoAnswers.empty())
            return false;
        bool const answer = dialogs.yesNoAnswers.front();
        dialogs.yesNoAnswers.pop_front();
        return answer;
    };
    host.progress = [](String8 const & title, uint32_t, GuiProgressStages const & stages,
                       GuiProgressWork const & work) {
        guiHeadlessDialogs().progressTitles.push_back(title);
        // Records a stage text only when it differs from the last one recorded. Stages of 2 and 3
        // ticks thus leave two entries, not one per tick. The list carries on across dialogs, so a
        // dialog that starts with the text the previous one ended with adds no entry for it.
        auto const show = [&stages](uint64_t ticks) {
            std::vector<String8> & texts = guiHeadlessDialogs().progressTexts;
            String8 const text = guiProgressStageText(stages, ticks);
            if (!stages.empty() && (texts.empty() || texts.back() != text))
                texts.push_back(text);
        };
        // Records the first stage before the job starts, so it appears even if the job never
        // ticks.
        show(0);
        return guiProgressHeadless(work, guiHeadlessDialogs().progressCancelAfterTicks, show);
    };
    // Installed though it does nothing, so that every member of the host is filled.
    host.waitCursor = []() {};
    host.showProcessWindow = [](uint64_t processId) {
        guiHeadlessDialogs().shownProcesses.push_back(processId);
        // The reply is preset and the same for every process id.
        return guiHeadlessDialogs().processesShowWindows;
    };
    // Replaces the whole table, including callbacks of a host installed earlier.
    setGuiDialogHost(host);
}

}
