/*
 * Builds the layout panes and finds the implementation for a pane. The maker functions fill a pane
 * structure and return it as a GuiPtr; rows, columns and scrolled grid rows all pass through
 * guiSplit. When makeImpl is called later, select, spacer, grid split and dynamic panes each go to
 * one fixed function, while the other kinds look up a maker in a process-wide table guarded by a
 * mutex. A host must therefore register its makers before makeImpl runs on a pane of those other
 * kinds.
 */
#include "gui/VyGuiApi.hpp"

#include "gui/VyGuiContainers.hpp"

#include <mutex>
#include <unordered_map>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct ImplMakers
{
    std::mutex mutex;
    // Hashed, not ordered: MinGW's type_info::before does not order types of internal
    // linkage consistently against others, which breaks an ordered map's lookups.
    std::unordered_map<std::type_index, GuiImplMaker> makers;
};

ImplMakers & implMakers()
{
    // Constructed on the first call, so a registration made during static initialisation of
    // another source file already finds a usable table. The language makes this first construction
    // thread-safe; later access needs the mutex.
    static ImplMakers makers;
    return makers;
}

}
}

void setGuiImplMaker(std::type_index kind, GuiImplMaker maker)
{
    VY_LOCAL::ImplMakers & reg = VY_LOCAL::implMakers();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (maker)
        reg.makers[kind] = std::move(maker);
    else
        reg.makers.erase(kind);
}

GuiImplPtr makeGuiImplOf(GuiBase const & pane)
{
    // The maker is copied out so that it can run after the lock is released. A container's maker
    // makes its children's implementations, which come back into this function, and locking the
    // same std::mutex twice on one thread would deadlock.
    GuiImplMaker maker;
    {
        VY_LOCAL::ImplMakers & reg = VY_LOCAL::implMakers();
        std::lock_guard<std::mutex> lock(reg.mutex);
        // GuiBase is polymorphic, so typeid gives the dynamic type: a GuiTabs passed as GuiBase
        // finds the GuiTabs entry. The match is exact, so a type derived from GuiTabs would need a
        // maker of its own.
        auto it = reg.makers.find(std::type_index(typeid(pane)));
        if (it != reg.makers.end())
            maker = it->second;
    }
    VY_ASSERT_M(maker, "no GUI host installed for " + dfgTypeName(typeid(pane)));
    GuiImplPtr impl = maker(pane);
    // A maker that returns null is stopped here, where the pane's kind can still be named.
    VY_ASSERT_M(impl, "GUI host made no implementation for " + dfgTypeName(typeid(pane)));
    return impl;
}

void clearGuiImplMakers()
{
    VY_LOCAL::ImplMakers & reg = VY_LOCAL::implMakers();
    // Implementations already made are not touched; only later lookups fail, until makers are
    // registered again.
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.makers.clear();
}

GuiImplPtr GuiButton::makeImpl() const { return makeGuiImplOf(*this); }
GuiImplPtr GuiGroupbox::makeImpl() const { return makeGuiImplOf(*this); }
GuiImplPtr GuiSelect::makeImpl() const { return makeGuiSelectWin(*this); }
GuiImplPtr GuiSpacer::makeImpl() const { return makeGuiSpacerWin(*this); }
GuiImplPtr GuiTabs::makeImpl() const { return makeGuiImplOf(*this); }
GuiImplPtr GuiSplit::makeImpl() const { return makeGuiSplitWin(*this); }
GuiImplPtr GuiSplitAdj::makeImpl() const { return makeGuiImplOf(*this); }
GuiImplPtr GuiSplitScroll::makeImpl() const { return makeGuiImplOf(*this); }
GuiImplPtr GuiDynamic::makeImpl() const { return makeGuiDynamicWin(*this); }

GuiPtr guiButton(String8 const & label, std::function<void()> const & action, bool wantStretchX)
{
    auto pane = std::make_shared<GuiButton>();
    pane->label = label;
    pane->action = action;
    pane->wantStretchX = wantStretchX;
    return pane;
}

GuiPtr guiGroupbox(String8 const & title, GuiPtr const & contents)
{
    auto pane = std::make_shared<GuiGroupbox>();
    pane->title = title;
    pane->contents = contents;
    return pane;
}

namespace {
namespace VY_LOCAL {

// Common part of both select makers. The flag is made from the same node the pane stores, and each
// caller then sets the one option it stands for.
std::shared_ptr<GuiSelect> makeSelect(NPT<size_t> const & selection, GuiPtrs const & panes)
{
    auto pane = std::make_shared<GuiSelect>();
    pane->panes = panes;
    pane->selection = selection;
    pane->updateFlag = makeDirtyFlag(selection.node);
    return pane;
}

}
}

GuiPtr guiSelect(NPT<size_t> const & selection, GuiPtrs const & panes, bool keepMade)
{
    std::shared_ptr<GuiSelect> const pane = VY_LOCAL::makeSelect(selection, panes);
    pane->keepMade = keepMade;
    return pane;
}

GuiPtr guiSelectSizedAsShown(NPT<size_t> const & selection, GuiPtrs const & panes)
{
    std::shared_ptr<GuiSelect> const pane = VY_LOCAL::makeSelect(selection, panes);
    pane->sizedAsShown = true;
    return pane;
}

GuiPtr guiSpacer(uint32_t width, uint32_t height)
{
    auto pane = std::make_shared<GuiSpacer>();
    pane->width = width;
    pane->height = height;
    return pane;
}

GuiTabDef guiTab(String8 const & label, GuiPtr const & node, bool padded)
{
    GuiTabDef tab;
    tab.label = label;
    tab.node = node;
    if (padded) {
        tab.padLeft = 5;
        tab.padRight = 5;
        tab.padTop = 10;
        tab.padBottom = 0;
    }
    return tab;
}

GuiPtr guiTabs(std::vector<GuiTabDef> const & tabs)
{
    VY_ASSERT(!tabs.empty());
    auto pane = std::make_shared<GuiTabs>();
    pane->tabs = tabs;
    return pane;
}

GuiPtr guiSplit(GuiGrid const & grid)
{
    if (grid.empty())
        return guiSpacer(0, 0);
    if (grid.numPixels() == 1)
        return grid.m_data.front();
    auto pane = std::make_shared<GuiSplit>();
    pane->panes = grid;
    return pane;
}

GuiPtr guiSplitH(GuiPtrs const & panes)
{
    // The height falls to 0 with an empty list so that the grid's area equals the pane count:
    // three panes give 3 x 1, none give 0 x 0, which guiSplit turns into a spacer.
    return guiSplit(GuiGrid(static_cast<unsigned>(panes.size()), panes.empty() ? 0u : 1u, panes));
}

GuiPtr guiSplitV(GuiPtrs const & panes)
{
    return guiSplit(GuiGrid(panes.empty() ? 0u : 1u, static_cast<unsigned>(panes.size()), panes));
}

GuiPtr guiSplitAdj(bool horizontal, GuiPtr const & pane0, GuiPtr const & pane1, double ratio)
{
    // Written as two comparisons that must hold, so a NaN ratio fails as well as 0 and 1.
    VY_ASSERT_M(ratio > 0.0 && ratio < 1.0, "split ratio outside (0, 1)");
    auto pane = std::make_shared<GuiSplitAdj>();
    pane->ratio = ratio;
    pane->horizontal = horizontal;
    pane->pane0 = pane0;
    pane->pane1 = pane1;
    return pane;
}

GuiPtr guiSplitScroll(GuiPtrs const & panes, uint32_t spacing)
{
    // Nothing else refers to this input, so the flag is dirty only from its creation
    // until the host's first check: the list never changes.
    IPT<int32_t> const never = makeIPT<int32_t>(0);
    auto pane = std::make_shared<GuiSplitScroll>();
    pane->updateFlag = makeDirtyFlag(never.node);
    // The lambda owns a copy of the list, so later changes to the caller's vector have no effect,
    // though the panes themselves are shared.
    pane->getPanes = [panes]() { return panes; };
    pane->spacing = spacing;
    return pane;
}

GuiPtr guiSplitScrollRows(GuiGrid const & grid)
{
    GuiPtrs rows;
    // A grid 2 wide and 3 high gives three rows of two panes. In a grid one pane wide, each row is
    // the pane itself, as guiSplit adds no wrapper.
    for (size_t yy = 0; yy < grid.height(); ++yy)
        rows.push_back(guiSplitH(GuiPtrs(grid.rowPtr(yy), grid.rowPtr(yy) + grid.width())));
    return guiSplitScroll(rows, 0);
}

GuiPtr guiDynamic(std::function<GuiPtr()> const & makePane, std::shared_ptr<DirtyFlag> const & updateFlag)
{
    auto pane = std::make_shared<GuiDynamic>();
    pane->makePane = makePane;
    pane->updateFlag = updateFlag;
    return pane;
}

GuiGrid guiCell(GuiPtr const & pane) { return GuiGrid(1, 1, GuiPtrs{pane}); }

}
