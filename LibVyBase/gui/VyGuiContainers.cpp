/*
 * Arranges child implementations inside the parent's window and passes making, placing, refreshing
 * and hiding on to them. Split, select and dynamic panes build their child implementations in the
 * constructor, so sizes can be asked before there are windows; makeWin then creates the windows
 * and place positions them. Select and dynamic panes can also make windows during a refresh, so
 * they keep the parent, store path and last place from the earlier calls.
 */
#include "gui/VyGuiContainers.hpp"

#include "gui/VyGuiLayout.hpp"

namespace Vy {

GuiImplPtr makeChildImpl(GuiPtr const & pane)
{
    VY_ASSERT_M(pane, "null child pane");
    return pane->makeImpl();
}

// ---- Grid split ----

GuiSplitWin::GuiSplitWin(GuiSplit const & pane) : node(pane)
{
    std::vector<GuiImplPtr> list;
    list.reserve(node.panes.numPixels());
    // The list keeps the order of m_data, so a flat index names the same cell in panes and impls.
    for (GuiPtr const & child : node.panes.m_data)
        list.push_back(makeChildImpl(child));
    impls = Img<GuiImplPtr>(node.panes.dims(), std::move(list));
}

void GuiSplitWin::makeWin(GuiWinHandle parentWin, unsigned, String8 const & storePath, uint32_t, bool visible)
{
    store = storePath;
    parent = parentWin;
    // Children are numbered from 0 within this split. Nested splits extend the path: under "p",
    // the first child of a split in cell 1 gets "p_1_0".
    for (size_t ii = 0; ii < impls.numPixels(); ++ii)
        impls.m_data[ii]->makeWin(parentWin, unsigned(ii), storePath + "_" + toStr(ii), 0, visible);
}

void GuiSplitWin::unmakeWin()
{
    for (GuiImplPtr const & impl : impls.m_data)
        impl->unmakeWin();
}

namespace {
namespace VY_LOCAL {

struct GridMetrics
{
    std::vector<uint32_t> colWidths, rowHeights;
    std::vector<bool> colStretch, rowStretch;
};

GridMetrics gridMetrics(Img<GuiImplPtr> const & impls)
{
    // Everything starts at 0 or false because the loop only raises values. Two cells in one column
    // with minimum widths 100 and 60 give that column 100.
    GridMetrics gm;
    gm.colWidths.assign(impls.width(), 0);
    gm.rowHeights.assign(impls.height(), 0);
    gm.colStretch.assign(impls.width(), false);
    gm.rowStretch.assign(impls.height(), false);
    for (size_t yy = 0; yy < impls.height(); ++yy)
        for (size_t xx = 0; xx < impls.width(); ++xx) {
            GuiBaseImpl const & impl = *impls.xy(xx, yy);
            Vec2UI const mins = impl.minimumSize();
            GuiStretch const st = impl.stretchWanted();
            gm.colWidths[xx] = std::max(gm.colWidths[xx], mins[0]);
            gm.rowHeights[yy] = std::max(gm.rowHeights[yy], mins[1]);
            if (st.x)
                gm.colStretch[xx] = true;
            if (st.y)
                gm.rowStretch[yy] = true;
        }
    return gm;
}

}
}

Vec2UI GuiSplitWin::minimumSize() const
{
    if (impls.empty())
        return Vec2UI(0, 0);
    VY_LOCAL::GridMetrics const gm = VY_LOCAL::gridMetrics(impls);
    return Vec2UI(guiAxisMinLength(gm.colWidths), guiAxisMinLength(gm.rowHeights));
}

GuiStretch GuiSplitWin::stretchWanted() const
{
    GuiStretch ret;
    // One stretching child is enough to make the whole split stretch along that axis.
    for (GuiImplPtr const & impl : impls.m_data) {
        GuiStretch const st = impl->stretchWanted();
        ret.x = ret.x || st.x;
        ret.y = ret.y || st.y;
    }
    return ret;
}

void GuiSplitWin::refreshIfChanged()
{
    for (GuiImplPtr const & impl : impls.m_data)
        impl->refreshIfChanged();
}

void GuiSplitWin::place(Vec2I pos, Vec2UI sz)
{
    position = pos;
    size = sz;
    // The product is taken in 64 bits because 70000 x 70000 no longer fits in 32. With no area the
    // children stay where they were.
    if (int64_t(sz[0]) * int64_t(sz[1]) <= 0 || impls.empty())
        return;
    // Measured anew at each placement, since the minimum of a select or dynamic child can change
    // with a refresh.
    VY_LOCAL::GridMetrics const gm = VY_LOCAL::gridMetrics(impls);
    // Without the limit, a size above INT32_MAX would turn negative in the cast.
    std::vector<GuiSpan> const cols =
        guiAxisLayout(gm.colWidths, gm.colStretch, int32_t(std::min<uint32_t>(sz[0], INT32_MAX)));
    std::vector<GuiSpan> const rows =
        guiAxisLayout(gm.rowHeights, gm.rowStretch, int32_t(std::min<uint32_t>(sz[1], INT32_MAX)));
    // Spans count from the split's own corner, but the children sit in the parent's window, so the
    // split's position is added: a column starting at 108 in a split at x = 20 is placed at 128.
    for (size_t yy = 0; yy < impls.height(); ++yy)
        for (size_t xx = 0; xx < impls.width(); ++xx)
            impls.xy(xx, yy)->place(Vec2I(pos[0] + cols[xx].start, pos[1] + rows[yy].start),
                                    Vec2UI(cols[xx].length, rows[yy].length));
}

void GuiSplitWin::setShown(bool shown)
{
    for (GuiImplPtr const & impl : impls.m_data)
        impl->setShown(shown);
}

GuiImplPtr makeGuiSplitWin(GuiSplit const & pane) { return std::make_shared<GuiSplitWin>(pane); }

// ---- Select ----

GuiSelectWin::GuiSelectWin(GuiSelect const & pane) : node(pane)
{
    // current starts at 0 and is used as an index without a check, so at least one choice has to
    // exist.
    VY_ASSERT_M(!node.panes.empty(), "select pane without choices");
    for (GuiPtr const & choice : node.panes)
        impls.push_back(makeChildImpl(choice));
    choiceMade.assign(impls.size(), false);
}

void GuiSelectWin::makeWin(GuiWinHandle parentWin, unsigned, String8 const & storePath, uint32_t ext, bool visible)
{
    store = storePath;
    parent = parentWin;
    extStyle = ext;
    // The flag's answer is dropped: the selection is read just below, so a change reported here
    // needs no switch.
    if (node.updateFlag)
        node.updateFlag->checkUpdate();
    size_t const sel = node.selection.cref();
    VY_ASSERT_M(sel < impls.size(), toStr(sel));
    current = sel;
    impls[current]->makeWin(parent, unsigned(current), store + "_" + toStr(current), extStyle, visible);
    // Marked only after makeWin has returned, so unmakeWin skips a choice whose making threw.
    choiceMade[current] = true;
    made = true;
}

void GuiSelectWin::unmakeWin()
{
    // With keepMade several choices may have windows, hidden ones included. Clearing the marks
    // lets a later makeWin start afresh.
    for (size_t ii = 0; ii < impls.size(); ++ii)
        if (choiceMade[ii]) {
            impls[ii]->unmakeWin();
            choiceMade[ii] = false;
        }
    made = false;
}

size_t GuiSelectWin::sizingChoice() const
{
    size_t const sel = node.selection.cref();
    // Measuring falls back to the current choice on an index out of range; the assertion is left
    // to refreshIfChanged.
    return sel < impls.size() ? sel : current;
}

Vec2UI GuiSelectWin::minimumSize() const
{
    if (node.sizedAsShown)
        return impls[sizingChoice()]->minimumSize();
    // Measuring every choice makes the minimum independent of the selection, so the pane does not
    // ask for more room when it switches to a larger choice.
    std::vector<Vec2UI> mins;
    for (GuiImplPtr const & impl : impls)
        mins.push_back(impl->minimumSize());
    return guiLargestMinSize(mins);
}

GuiStretch GuiSelectWin::stretchWanted() const
{
    if (node.sizedAsShown)
        return impls[sizingChoice()]->stretchWanted();
    GuiStretch ret;
    for (GuiImplPtr const & impl : impls) {
        GuiStretch const st = impl->stretchWanted();
        ret.x = ret.x || st.x;
        ret.y = ret.y || st.y;
    }
    return ret;
}

void GuiSelectWin::refreshIfChanged()
{
    if (node.updateFlag && node.updateFlag->checkUpdate()) {
        size_t const sel = node.selection.cref();
        // A reported change may leave the index as it was, and then the windows are kept.
        if (sel != current) {
            VY_ASSERT_M(sel < impls.size(), toStr(sel));
            // Before makeWin there are no windows to swap, so only the index moves.
            if (made) {
                if (node.keepMade)
                    impls[current]->setShown(false);
                else {
                    impls[current]->unmakeWin();
                    choiceMade[current] = false;
                }
                current = sel;
                // With keepMade, going from 0 to an unmade 2 hides 0 and makes 2. Going back then
                // hides 2 and only shows 0 again.
                if (choiceMade[current])
                    impls[current]->setShown(true);
                else
                    impls[current]->makeWin(parent, unsigned(current), store + "_" + toStr(current), extStyle, true);
                choiceMade[current] = true;
                // Needed on both paths: new windows have no place yet, and a choice that was
                // hidden missed the place calls made meanwhile, since those go to the current
                // choice alone.
                impls[current]->place(position, size);
            } else
                current = sel;
        }
    }
    // Hidden choices are not refreshed. One that was just switched to catches up here, in the same
    // pass.
    impls[current]->refreshIfChanged();
    if (made && node.keepMade)
        makeNextHidden();
}

void GuiSelectWin::makeNextHidden()
{
    // The current choice is already marked and is passed over: with four choices and 2 current,
    // three refreshes make 0, 1 and 3. After that the loop finds nothing to do.
    for (size_t ii = 0; ii < impls.size(); ++ii)
        if (!choiceMade[ii]) {
            impls[ii]->makeWin(parent, unsigned(ii), store + "_" + toStr(ii), extStyle, false);
            choiceMade[ii] = true;
            return;
        }
}

void GuiSelectWin::place(Vec2I pos, Vec2UI sz)
{
    // Returns before storing, so the last place with an area remains for a choice switched to
    // later.
    if (int64_t(sz[0]) * int64_t(sz[1]) <= 0)
        return;
    position = pos;
    size = sz;
    impls[current]->place(pos, sz);
}

// Goes to the current choice only; passing it to all would bring up the choices that keepMade
// holds hidden.
void GuiSelectWin::setShown(bool shown) { impls[current]->setShown(shown); }

GuiImplPtr makeGuiSelectWin(GuiSelect const & pane) { return std::make_shared<GuiSelectWin>(pane); }

GuiImplPtr makeGuiSpacerWin(GuiSpacer const & pane) { return std::make_shared<GuiSpacerWin>(pane); }

// ---- Dynamic pane ----

namespace {
namespace VY_LOCAL {

GuiImplPtr makeDynamicChild(GuiDynamic const & node)
{
    if (!node.makePane)
        throwBadFunctionCall();
    // This reference to the pane ends on return, so the implementation must not count on the pane
    // staying alive. The containers here copy their node for that reason.
    GuiPtr const pane = node.makePane();
    return makeChildImpl(pane);
}

}
}

// The child has to exist from construction on, because minimumSize and stretchWanted use it
// without a null test.
GuiDynamicWin::GuiDynamicWin(GuiDynamic const & pane) : node(pane) { child = VY_LOCAL::makeDynamicChild(node); }

void GuiDynamicWin::makeWin(GuiWinHandle parentWin, unsigned, String8 const & storePath, uint32_t, bool visible)
{
    store = storePath;
    parent = parentWin;
    VY_ASSERT_M(node.makePane, "dynamic pane without a maker");
    child->makeWin(parent, 0, store, 0, visible);
    made = true;
}

void GuiDynamicWin::unmakeWin()
{
    child->unmakeWin();
    made = false;
}

void GuiDynamicWin::refreshIfChanged()
{
    if (node.updateFlag && node.updateFlag->checkUpdate()) {
        if (made)
            child->unmakeWin();
        // When the maker fails, the old child stays with its windows gone; the next
        // change of the inputs tries again.
        child = VY_LOCAL::makeDynamicChild(node);
        // The new windows have no place of their own yet and get the last one stored. Before
        // makeWin only the child is replaced, and makeWin creates its windows later.
        if (made) {
            child->makeWin(parent, 0, store, 0, true);
            child->place(position, size);
        }
    }
    child->refreshIfChanged();
}

void GuiDynamicWin::place(Vec2I pos, Vec2UI sz)
{
    // Stored for refreshIfChanged, which places a newly made child without waiting for the parent
    // to lay out again.
    position = pos;
    size = sz;
    child->place(pos, sz);
}

GuiImplPtr makeGuiDynamicWin(GuiDynamic const & pane) { return std::make_shared<GuiDynamicWin>(pane); }

}
