// A GUI host without windows: the implementation of every windowed pane kind as an
// object that keeps the state a window would show, with the same sizes, layout, state
// files and dataflow protocol as the Windows host, and methods that act as the user
// would (press, click, drag, type, switch tabs). Programs without a display and the
// native tests build and drive pane trees with it. A font is taken as 8 pixels per
// character and 16 per line.
//
// installGuiHeadless() registers its makers and dialogs for the process (replacing any
// other host); GUI thread only.
#ifndef VY_GUI_HEADLESS_HPP
#define VY_GUI_HEADLESS_HPP

#include "gui/VyGuiApiCheckbox.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiApiRadio.hpp"
#include "gui/VyGuiApiSlider.hpp"
#include "gui/VyGuiApiText.hpp"
#include "gui/VyGuiLayout.hpp"

#include <deque>
#include <optional>

namespace Vy {

// Window state common to the headless panes.
struct GuiHeadlessBase : GuiBaseImpl
{
    bool made = false;
    bool shown = false;
    String8 store;
    Vec2I position;
    Vec2UI size;
    unsigned placeCount = 0;

    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    void unmakeWin() override;
    void place(Vec2I pos, Vec2UI sz) override;
    void setShown(bool show) override { shown = show; }
    void refreshIfChanged() override {}
};

struct GuiButtonHeadless : GuiHeadlessBase
{
    GuiButton node;

    explicit GuiButtonHeadless(GuiButton const & pane) : node(pane) {}
    Vec2UI minimumSize() const override { return guiButtonMinSize(); }
    GuiStretch stretchWanted() const override { return GuiStretch{node.wantStretchX, false}; }
    void press();
};

struct GuiCheckboxHeadless : GuiHeadlessBase
{
    GuiCheckbox node;
    bool checked = false; // the mark shown

    explicit GuiCheckboxHeadless(GuiCheckbox const & pane);
    Vec2UI minimumSize() const override { return guiCheckboxMinSize(node.label); }
    GuiStretch stretchWanted() const override { return GuiStretch{}; }
    void refreshIfChanged() override;
    void click();
};

struct GuiRadioHeadless : GuiHeadlessBase
{
    GuiRadio node;
    uint32_t current = 0;       // the checked button
    std::vector<Vec2I> extents; // measured when the window is made

    explicit GuiRadioHeadless(GuiRadio const & pane);
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    Vec2UI minimumSize() const override { return guiRadioMinSize(extents); }
    GuiStretch stretchWanted() const override { return GuiStretch{}; }
    void refreshIfChanged() override;
    void click(uint32_t button);
};

struct GuiSliderHeadless : GuiHeadlessBase
{
    GuiSlider node;
    GuiSliderMap map;
    int32_t thumb = 0;

    explicit GuiSliderHeadless(GuiSlider const & pane) : node(pane), map(pane.range) {}
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    Vec2UI minimumSize() const override { return guiSliderMinSize(node); }
    GuiStretch stretchWanted() const override { return GuiStretch{true, false}; }
    void refreshIfChanged() override;
    // The user moved the thumb to this position (held to 0..1000).
    void moveThumb(int32_t pos);
};

struct GuiTextHeadless : GuiHeadlessBase
{
    GuiText node;
    std::shared_ptr<DirtyFlag> flag;
    String8 text; // shown

    explicit GuiTextHeadless(GuiText const & pane);
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    Vec2UI minimumSize() const override { return guiTextMinSize(node.minWidthChars, node.minHeightLines); }
    GuiStretch stretchWanted() const override { return node.wantStretch; }
    void refreshIfChanged() override;
};

struct GuiTextEditHeadless : GuiHeadlessBase
{
    GuiTextEdit node;
    static constexpr int32_t lineHeight = 16;
    bool editing = false;
    String8 current;     // last shown or typed
    String8 text;        // shown
    GuiTextVerdict told; // what the box said of the last complete text, shown beside it until typing again

    explicit GuiTextEditHeadless(GuiTextEdit const & pane) : node(pane) {}
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    Vec2UI minimumSize() const override { return guiTextEditMinSize(node.minWidth, lineHeight); }
    GuiStretch stretchWanted() const override { return GuiStretch{node.wantStretchX, false}; }
    void refreshIfChanged() override;
    void focus() { editing = true; }
    // The control's text became this (a keystroke, a paste, or the pane setting it).
    void changed(String8 const & newText);
    // Enter pressed in the box.
    void enter();
    void blur();
    // Applies the typed text when complete (Enter, focus leaving) and shows the value held
    // (with the note, when the value differs from the text); a refused text is kept on
    // Enter (leaving false).
    void apply(bool leaving);
};

struct GuiGroupboxHeadless : GuiHeadlessBase
{
    GuiGroupbox node;
    GuiImplPtr contents;

    explicit GuiGroupboxHeadless(GuiGroupbox const & pane);
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    void unmakeWin() override;
    Vec2UI minimumSize() const override { return guiGroupboxMinSize(contents->minimumSize()); }
    GuiStretch stretchWanted() const override { return contents->stretchWanted(); }
    void refreshIfChanged() override { contents->refreshIfChanged(); }
    void place(Vec2I pos, Vec2UI sz) override;
    void setShown(bool show) override;
};

struct GuiTabsHeadless : GuiHeadlessBase
{
    GuiTabs node;
    std::vector<GuiImplPtr> panes;
    uint32_t current = 0;
    static constexpr int32_t tabRow = 37; // the tab row above the display area
    static constexpr uint32_t scrollBarWidth = 16;
    int32_t scrollPos = 0;    // of the selected page, when it scrolls
    bool pageScrolls = false; // the selected page is taller than its area: a scroll bar beside it

    explicit GuiTabsHeadless(GuiTabs const & pane);
    ~GuiTabsHeadless() override; // saves the selection
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    void unmakeWin() override;
    Vec2UI minimumSize() const override;
    GuiStretch stretchWanted() const override;
    void refreshIfChanged() override;
    void place(Vec2I pos, Vec2UI sz) override;
    // The user chose tab i.
    void select(uint32_t tab);
    // The user scrolled the selected page to this position (clamped to its range).
    void scroll(int32_t pos);

private:
    void placeCurrent();
};

struct GuiSplitAdjHeadless : GuiHeadlessBase
{
    GuiSplitAdj node;
    GuiImplPtr first, second;
    double ratio = 0.5;
    bool restoredPending = false; // ratio read from the file, not yet judged at a size

    explicit GuiSplitAdjHeadless(GuiSplitAdj const & pane);
    ~GuiSplitAdjHeadless() override; // saves the ratio
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    void unmakeWin() override;
    Vec2UI minimumSize() const override;
    GuiStretch stretchWanted() const override;
    void refreshIfChanged() override;
    void place(Vec2I pos, Vec2UI sz) override;
    // The user dragged the divider by this many pixels along the split axis.
    void drag(int32_t movement);

private:
    void layout();
};

struct GuiSplitScrollHeadless : GuiHeadlessBase
{
    GuiSplitScroll node;
    std::vector<GuiImplPtr> rows;
    std::vector<bool> rowShown;
    int32_t scrollPos = 0;
    static constexpr uint32_t scrollBarWidth = 16;

    explicit GuiSplitScrollHeadless(GuiSplitScroll const & pane);
    void makeWin(GuiWinHandle parent, unsigned index, String8 const & storePath, uint32_t extStyle,
                 bool visible) override;
    void unmakeWin() override;
    Vec2UI minimumSize() const override;
    GuiStretch stretchWanted() const override;
    void refreshIfChanged() override;
    void place(Vec2I pos, Vec2UI sz) override;
    void scroll(GuiScrollRequest request, int32_t trackPos = 0);

private:
    void buildRows();
    void layout();
};

struct GuiImageHeadless : GuiHeadlessBase
{
    GuiImage node;
    unsigned paintsErasing = 0; // repaints asked for
    unsigned paintsOver = 0;

    explicit GuiImageHeadless(GuiImage const & pane) : node(pane) {}
    Vec2UI minimumSize() const override { return node.minSize.cref(); }
    GuiStretch stretchWanted() const override { return node.wantStretch; }
    void refreshIfChanged() override;
    // What a paint would draw now.
    GuiImage::Disp paint();
};

// What the headless dialogs were asked and will answer.
struct GuiHeadlessDialogs
{
    std::deque<std::optional<String8>> openAnswers; // taken in order; none left: cancel
    std::deque<std::optional<String8>> saveAnswers;
    struct Message
    {
        String8 caption;
        String8 text;
    };
    std::vector<Message> messages;
    std::deque<bool> yesNoAnswers; // taken in order; none left: No
    std::vector<Message> questions;
    uint64_t progressCancelAfterTicks = 0; // 0: never cancel
    std::vector<String8> progressTitles;
    std::vector<String8> progressTexts;   // the stage texts shown, each change once, in order
    std::vector<uint64_t> shownProcesses; // guiShowProcessWindow's processes, in order
    bool processesShowWindows = true;     // its answer
};

GuiHeadlessDialogs & guiHeadlessDialogs();

// Registers the headless implementations and dialogs for the process.
void installGuiHeadless();

// The implementation as its headless kind (an internal error for another kind).
template<class T>
T & guiHeadlessAs(GuiImplPtr const & impl)
{
    T * typed = dynamic_cast<T *>(impl.get());
    VY_ASSERT_M(typed != nullptr, "headless pane of another kind");
    return *typed;
}

}

#endif
