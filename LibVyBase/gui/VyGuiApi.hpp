// The platform-neutral description of the user interface: a tree of panes bound to
// the dataflow graph, which a GUI host turns into windows.
//
// A pane is built once, bottom-up, by a maker function and never changed afterwards:
// its labels and sizes are fixed values, and everything that changes while the program
// runs is reached through dataflow handles or through function objects bound to them.
// Panes are plain copyable structures held by shared_ptr<GuiBase>; a maker shares the
// child panes and handles it is given. Panes are built, copied and released on the GUI
// thread only.
//
// GuiBase::makeImpl makes the pane's implementation (a GuiBaseImpl) through the maker
// that the running host registered for the pane's kind (setGuiImplMaker): the Windows
// host registers its window classes, the headless host (VyGuiHeadless.hpp) windowless
// stand-ins. The kinds without a window of their own (grid split, select, spacer,
// dynamic pane) have one implementation for every host (VyGuiContainers.hpp).
//
// This header: GuiBase, GuiBaseImpl, the registry, and the layout kinds with their
// makers. Text panes: VyGuiApiText.hpp; slider: VyGuiApiSlider.hpp; check boxes and
// the load button: VyGuiApiCheckbox.hpp; radio buttons: VyGuiApiRadio.hpp; image
// panes: VyGuiApiImage.hpp.
#ifndef VY_GUI_API_HPP
#define VY_GUI_API_HPP

#include "core/VyString.hpp"
#include "dataflow/VyDataflow.hpp"
#include "image/VyImage.hpp"
#include "math/VyMatrixC.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace Vy {

// A native window handle as the host knows it (an HWND on Windows); null for none.
using GuiWinHandle = void *;

// Whether a pane wants spare width (x) and spare height (y).
struct GuiStretch
{
    bool x = false;
    bool y = false;

    bool operator==(GuiStretch const &) const = default;
};

// The cursor shapes that pane handlers ask for; each is the system cursor of that kind.
enum class GuiCursor : uint32_t
{
    arrow = 0,
    wait = 1,
    sizeAll = 2,
    hand = 3,
    sizeNS = 4,
    no = 5,
    cross = 6,
};

// The implementation of one pane on one host. It holds its own copy of its pane
// (strings, numbers and function objects copied; child panes and handles shared) and,
// once made, the pane's windows. A container makes its children's implementations when
// it is constructed, so makeImpl on the root builds the whole tree before any window.
// Positions and sizes are pixels of the parent window's client area.
struct GuiBaseImpl
{
    virtual ~GuiBaseImpl() = default;
    // Creates the pane's windows in 'parent' (hidden unless visible); 'index' becomes the
    // child-window identifier; 'store' is the prefix of the pane's state files (empty:
    // no state). Panes with saved state read it here.
    virtual void makeWin(GuiWinHandle parent, unsigned index, String8 const & store, uint32_t extStyle,
                         bool visible) = 0;
    // Destroys the pane's windows; the object stays and can make them again.
    virtual void unmakeWin() = 0;
    // The smallest client area the pane can use; containers add their children's.
    virtual Vec2UI minimumSize() const = 0;
    virtual GuiStretch stretchWanted() const = 0;
    // Pulls the shown values from the dataflow graph when they changed and forwards to
    // the children that are shown.
    virtual void refreshIfChanged() = 0;
    // Moves and sizes the pane's windows, or lays out its children.
    virtual void place(Vec2I pos, Vec2UI size) = 0;
    virtual void setShown(bool shown) = 0;
};

using GuiImplPtr = std::shared_ptr<GuiBaseImpl>;

// One pane of the description. Every call of makeImpl yields a fresh implementation.
struct GuiBase
{
    virtual ~GuiBase() = default;
    virtual GuiImplPtr makeImpl() const = 0;
};

using GuiPtr = std::shared_ptr<GuiBase>;
using GuiPtrs = std::vector<GuiPtr>;
// A grid of panes: width = columns, height = rows, row by row.
using GuiGrid = Img<GuiPtr>;

// ---- The registry of implementation makers ----

// Makes the implementation of a pane of one kind (the argument is of that kind).
using GuiImplMaker = std::function<GuiImplPtr(GuiBase const &)>;

// Registers (or replaces, or with an empty maker removes) the maker for the pane kind.
void setGuiImplMaker(std::type_index kind, GuiImplMaker maker);

template<class Pane>
void setGuiImplMaker(std::function<GuiImplPtr(Pane const &)> maker)
{
    if (!maker)
        setGuiImplMaker(std::type_index(typeid(Pane)), GuiImplMaker());
    else
        setGuiImplMaker(std::type_index(typeid(Pane)),
                        [maker](GuiBase const & pane) { return maker(static_cast<Pane const &>(pane)); });
}

// The implementation of the pane by the maker registered for its dynamic kind; a kind
// without a maker is an internal error naming the kind ("no GUI host installed").
GuiImplPtr makeGuiImplOf(GuiBase const & pane);

// Removes every registered maker.
void clearGuiImplMakers();

// ---- Layout kinds ----

// A push button; 'action' runs when it is pressed. It may grow horizontally when
// wantStretchX, never vertically.
struct GuiButton : GuiBase
{
    String8 label;
    std::function<void()> action;
    bool wantStretchX = false;

    GuiImplPtr makeImpl() const override;
};

// A titled frame around exactly one pane, which must not be null.
struct GuiGroupbox : GuiBase
{
    String8 title;
    GuiPtr contents;

    GuiImplPtr makeImpl() const override;
};

// Shows the one of 'panes' (never empty) whose index is the value of 'selection'
// (always less than the number of panes); updateFlag is made over 'selection' alone. The
// pane left is destroyed and the one chosen made, unless keepMade: then the panes not
// shown are made hidden, one per refresh after the select's making, or when first chosen
// if that comes sooner, and a pane is only hidden when another is chosen (a switch between
// pages of many windows then costs a show and a hide, not their destruction and making).
struct GuiSelect : GuiBase
{
    GuiPtrs panes;
    NPT<size_t> selection;
    std::shared_ptr<DirtyFlag> updateFlag;
    bool keepMade = false;
    // The minimum size and stretch are those of the choice the selection names, not the
    // largest of all: a choice that is mostly an empty spacer leaves no empty band. The
    // parent lays the select out anew only when it is placed (a page shown, a resize), so a
    // selection changed while the select is shown keeps the place of the choice before.
    bool sizedAsShown = false;

    GuiImplPtr makeImpl() const override;
};

// An empty pane of minimum size width x height pixels that never stretches.
struct GuiSpacer : GuiBase
{
    uint32_t width = 0;
    uint32_t height = 0;

    GuiImplPtr makeImpl() const override;
};

// One tab of a GuiTabs: caption, pane, and the pixels kept free around the pane.
struct GuiTabDef
{
    String8 label;
    GuiPtr node;
    uint32_t padLeft = 0;
    uint32_t padRight = 0;
    uint32_t padTop = 0;
    uint32_t padBottom = 0;
};

// One tab per definition, in list order; the list is never empty.
struct GuiTabs : GuiBase
{
    std::vector<GuiTabDef> tabs;

    GuiImplPtr makeImpl() const override;
};

// A grid of panes in rows and columns; holds at least two panes when made by guiSplit.
struct GuiSplit : GuiBase
{
    GuiGrid panes;

    GuiImplPtr makeImpl() const override;
};

// Two panes with a divider the user drags: side by side (pane0 left) when horizontal,
// else stacked (pane0 on top).
struct GuiSplitAdj : GuiBase
{
    bool horizontal = true;
    GuiPtr pane0;
    GuiPtr pane1;
    double ratio = 0.5; // pane0's share of the length until the user drags or a saved one is read

    GuiImplPtr makeImpl() const override;
};

// A vertical list of panes in a scrolling window. The host calls getPanes when the
// implementation is made and again whenever updateFlag is dirty, rebuilding the rows;
// 'spacing' pixels stand above each row.
struct GuiSplitScroll : GuiBase
{
    std::shared_ptr<DirtyFlag> updateFlag;
    std::function<GuiPtrs()> getPanes;
    uint32_t spacing = 0;

    GuiImplPtr makeImpl() const override;
};

// A pane whose single child comes from makePane (never null), made again whenever
// updateFlag is dirty.
struct GuiDynamic : GuiBase
{
    std::function<GuiPtr()> makePane;
    std::shared_ptr<DirtyFlag> updateFlag;

    GuiImplPtr makeImpl() const override;
};

// ---- Makers ----

GuiPtr guiButton(String8 const & label, std::function<void()> const & action, bool wantStretchX = false);
GuiPtr guiGroupbox(String8 const & title, GuiPtr const & contents);
// updateFlag is made over 'selection' alone.
GuiPtr guiSelect(NPT<size_t> const & selection, GuiPtrs const & panes, bool keepMade = false);
// guiSelect, sized as the choice shown (sizedAsShown).
GuiPtr guiSelectSizedAsShown(NPT<size_t> const & selection, GuiPtrs const & panes);
GuiPtr guiSpacer(uint32_t width, uint32_t height);
// Margins (left, right, top, bottom) are (5, 5, 10, 0) when padded, else all 0.
GuiTabDef guiTab(String8 const & label, GuiPtr const & node, bool padded);
// An empty list is an internal error.
GuiPtr guiTabs(std::vector<GuiTabDef> const & tabs);
// An empty grid gives a 0 x 0 spacer, a grid of one pane that pane itself (the same
// pointer), otherwise a new GuiSplit sharing the panes.
GuiPtr guiSplit(GuiGrid const & grid);
// The panes side by side, left to right (a grid n wide, 1 high), through guiSplit.
GuiPtr guiSplitH(GuiPtrs const & panes);
// The panes stacked, top to bottom (a grid 1 wide, n high), through guiSplit.
GuiPtr guiSplitV(GuiPtrs const & panes);
// ratio: pane0's first share of the length, strictly between 0 and 1.
GuiPtr guiSplitAdj(bool horizontal, GuiPtr const & pane0, GuiPtr const & pane1, double ratio = 0.5);
// A scrolling list over a fixed list of panes.
GuiPtr guiSplitScroll(GuiPtrs const & panes, uint32_t spacing = 0);
// A scrolling list whose rows are the grid's rows, each guiSplitH of its panes; spacing 0.
GuiPtr guiSplitScrollRows(GuiGrid const & grid);
GuiPtr guiDynamic(std::function<GuiPtr()> const & makePane, std::shared_ptr<DirtyFlag> const & updateFlag);

// A grid of one pane; joined with imgJoinRight, imgJoinBelow and imgStack (VyImgGrid.hpp).
GuiGrid guiCell(GuiPtr const & pane);

}

#endif
