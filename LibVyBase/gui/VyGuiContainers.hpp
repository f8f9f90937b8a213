// The implementations of the panes without a window of their own: grid split, select,
// spacer and dynamic pane. They create their children directly in their parent's window
// and only compute where each child goes, so one implementation serves every host.
// GUI thread only.
#ifndef VY_GUI_CONTAINERS_HPP
#define VY_GUI_CONTAINERS_HPP

#include "gui/VyGuiApi.hpp"

namespace Vy {

// A grid of child panes in rows and columns. Column widths and row heights are the
// largest minimums in them; a column (row) stretches when a child in it does; cells are
// min(8, largest / 10) pixels apart; spare length goes to the stretching cells in
// proportion to their minimums (guiAxisLayout). Child i (row-major) gets index i and the
// store path + "_" + i.
struct GuiSplitWin : GuiBaseImpl
{
    GuiSplit node;
    Img<GuiImplPtr> impls;
    String8 store;
    GuiWinHandle parent = nullptr;
    Vec2I position;
    Vec2UI size;

    explicit GuiSplitWin(GuiSplit const & pane);
    void makeWin(GuiWinHandle parentWin, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    void unmakeWin() override;
    Vec2UI minimumSize() const override;
    GuiStretch stretchWanted() const override;
    void refreshIfChanged() override;
    void place(Vec2I pos, Vec2UI sz) override;
    void setShown(bool shown) override;
};

// Shows the choice whose index is the selection; all choices' implementations exist
// for the pane's life, switching only destroys and makes windows. With keepMade, each
// refresh after the making makes one choice not yet made, hidden, until all are: a choice
// is then only shown and placed when chosen (making a page of many windows when it was
// first chosen held up the GUI thread), and hidden when another is. Its minimum is the
// largest over all choices, or (sizedAsShown) the one of the choice the selection names
// now, before the refresh that shows it, so that the place given just before that refresh
// suits it. An index not below the number of choices is an internal error naming the index.
struct GuiSelectWin : GuiBaseImpl
{
    GuiSelect node;
    std::vector<GuiImplPtr> impls;
    size_t current = 0;
    Vec2I position;
    Vec2UI size;
    String8 store;
    GuiWinHandle parent = nullptr;
    uint32_t extStyle = 0;
    bool made = false;
    std::vector<bool> choiceMade; // with keepMade: which choices' windows exist (hidden unless current)

    explicit GuiSelectWin(GuiSelect const & pane);
    void makeWin(GuiWinHandle parentWin, unsigned index, String8 const & storePath, uint32_t ext,
                 bool visible) override;
    void unmakeWin() override;
    Vec2UI minimumSize() const override;
    GuiStretch stretchWanted() const override;
    void refreshIfChanged() override;
    void place(Vec2I pos, Vec2UI sz) override;
    void setShown(bool shown) override;
    // With keepMade: makes the first choice whose windows do not exist yet, hidden.
    void makeNextHidden();
    // The choice that gives the size when sizedAsShown: the selection's, while in range.
    size_t sizingChoice() const;
};

// Nothing but a fixed minimum size.
struct GuiSpacerWin : GuiBaseImpl
{
    GuiSpacer node;

    explicit GuiSpacerWin(GuiSpacer const & pane) : node(pane) {}
    void makeWin(GuiWinHandle, unsigned, String8 const &, uint32_t, bool) override {}
    void unmakeWin() override {}
    Vec2UI minimumSize() const override { return Vec2UI(node.width, node.height); }
    GuiStretch stretchWanted() const override { return GuiStretch{}; }
    void refreshIfChanged() override {}
    void place(Vec2I, Vec2UI) override {}
    void setShown(bool) override {}
};

// A child made by the pane's maker, made again (new implementation, new windows, same
// place) whenever the update flag reports a change. The child shares the store path.
struct GuiDynamicWin : GuiBaseImpl
{
    GuiDynamic node;
    GuiImplPtr child;
    String8 store;
    GuiWinHandle parent = nullptr;
    Vec2I position;
    Vec2UI size;
    bool made = false;

    explicit GuiDynamicWin(GuiDynamic const & pane);
    void makeWin(GuiWinHandle parentWin, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    void unmakeWin() override;
    Vec2UI minimumSize() const override { return child->minimumSize(); }
    GuiStretch stretchWanted() const override { return child->stretchWanted(); }
    void refreshIfChanged() override;
    void place(Vec2I pos, Vec2UI sz) override;
    void setShown(bool shown) override { child->setShown(shown); }
};

GuiImplPtr makeGuiSplitWin(GuiSplit const & pane);
GuiImplPtr makeGuiSelectWin(GuiSelect const & pane);
GuiImplPtr makeGuiSpacerWin(GuiSpacer const & pane);
GuiImplPtr makeGuiDynamicWin(GuiDynamic const & pane);

// The implementation of a child pane: a null pane is an internal error.
GuiImplPtr makeChildImpl(GuiPtr const & pane);

}

#endif
