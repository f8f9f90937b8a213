// Push buttons, check boxes and radio buttons. The marks of check boxes and radio
// buttons are never set by a click: a click calls the pane's toggle or setter, and
// the mark follows the getter at the next update pass.

#include "gui/VyGuiLayout.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinPanes.hpp"

namespace Vy {

// The wrapper window holds the real button as its child, because a standard control sends
// WM_COMMAND to its parent: a click arrives in this wndProc. The control handle exists from
// WM_CREATE until controlsGone clears it.
struct GuiButtonWin : GuiControlPane
{
    GuiButton node;
    HWND control = nullptr;

    explicit GuiButtonWin(GuiButton const & pane) : node(pane) {}

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override { control = nullptr; }
    Vec2UI minimumSize() const override { return guiButtonMinSize(); }
    GuiStretch stretchWanted() const override { return GuiStretch{node.wantStretchX, false}; }
    void refreshIfChanged() override {}

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            wrapper = hwnd;
            control = createControl(L"button", node.label, WS_CHILD | WS_VISIBLE, 0, hwnd, 0);
            return 0;
        case WM_SIZE: {
            Vec2I const sz = sizeOf(lParam);
            if (sz[0] * sz[1] > 0) {
                // The button takes the full width, but its top and height come from
                // guiButtonVertical, so in a tall pane it need not fill the height.
                GuiSpan const vert = guiButtonVertical(sz[1]);
                MoveWindow(control, 0, vert.start, sz[0], int(vert.length), TRUE);
            }
            return 0;
        }
        case WM_COMMAND:
            // The high word is the notification code and BN_CLICKED is 0, so any other
            // notification ends here without running the action.
            if (HIWORD(wParam) != 0)
                return 0;
            VY_ASSERT_M(LOWORD(wParam) == 0, "button command from control " + toStr(LOWORD(wParam)));
            // Tested at the click and not at construction: a button without an action can be built
            // and shown, and raises only when pressed.
            if (!node.action)
                throwBadFunctionCall();
            node.action();
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

struct GuiCheckboxWin : GuiControlPane
{
    GuiCheckbox node;
    // The getter's value last taken over; refreshIfChanged compares against it, so the control
    // gets a message only when the state really changed.
    bool cached = false;
    HWND control = nullptr;

    explicit GuiCheckboxWin(GuiCheckbox const & pane) : node(pane)
    {
        // The getter is tested once here because refreshIfChanged and WM_CREATE call it without a
        // test.
        if (!node.getter)
            throwBadFunctionCall();
        cached = node.getter();
    }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override { control = nullptr; }
    Vec2UI minimumSize() const override { return guiCheckboxMinSize(node.label); }
    GuiStretch stretchWanted() const override { return GuiStretch{}; }
    void refreshIfChanged() override
    {
        bool const now = node.getter();
        if (now != cached) {
            // Stored even while no control exists. Nothing is lost by that, since WM_CREATE reads
            // the getter again and sets the mark itself.
            cached = now;
            if (control != nullptr)
                SendMessageW(control, BM_SETCHECK, cached ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            wrapper = hwnd;
            // BS_CHECKBOX, unlike BS_AUTOCHECKBOX, leaves the mark alone when clicked, which is
            // what lets the getter decide it. BS_MULTILINE lets a long label wrap.
            control =
                createControl(L"button", node.label, WS_CHILD | WS_VISIBLE | BS_CHECKBOX | BS_MULTILINE, 0, hwnd, 0);
            cached = node.getter();
            SendMessageW(control, BM_SETCHECK, cached ? BST_CHECKED : BST_UNCHECKED, 0);
            return 0;
        case WM_SIZE: {
            Vec2I const sz = sizeOf(lParam);
            if (sz[0] * sz[1] > 0)
                MoveWindow(control, 0, 0, sz[0], sz[1], TRUE);
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) != 0)
                return 0;
            VY_ASSERT_M(LOWORD(wParam) == 0, "check box command from control " + toStr(LOWORD(wParam)));
            if (!node.toggle)
                throwBadFunctionCall();
            // Neither cached nor the mark is touched here. If toggle turns the getter from false
            // to true, the next refreshIfChanged finds cached still false and sends BST_CHECKED;
            // if toggle declines the change, the mark stays right.
            node.toggle();
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

// The position of a label in node.labels is at once the index into buttons and extents, the
// control identifier and the value exchanged with the getter and setter, so these must stay in the
// same order.
struct GuiRadioWin : GuiControlPane
{
    GuiRadio node;
    uint32_t current = 0;
    std::vector<HWND> buttons;
    // Text sizes of the labels in pixels, measured in WM_CREATE. They outlive the controls, as
    // controlsGone clears only buttons; before the first creation the list is empty and
    // minimumSize works from no rows.
    std::vector<Vec2I> extents;

    explicit GuiRadioWin(GuiRadio const & pane) : node(pane)
    {
        if (!node.getter)
            throwBadFunctionCall();
        current = node.getter();
    }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override { buttons.clear(); }
    Vec2UI minimumSize() const override { return guiRadioMinSize(extents); }
    GuiStretch stretchWanted() const override { return GuiStretch{}; }
    void refreshIfChanged() override
    {
        if (node.getter() != current)
            updateMarks();
    }

    void updateMarks()
    {
        current = node.getter();
        // Every button is set, not just the two that changed, so exactly one mark remains when
        // current is a valid index. A value past the last label clears all of them.
        for (size_t ii = 0; ii < buttons.size(); ++ii)
            SendMessageW(buttons[ii], BM_SETCHECK, ii == current ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE: {
            wrapper = hwnd;
            // The window can be created more than once for the same object; handles and sizes of
            // an earlier creation must not stay in front of the new ones.
            buttons.clear();
            extents.clear();
            HDC const dc = GetDC(hwnd);
            // A fresh device context has the system's default font selected. The labels must be
            // measured in the font that createControl gives the buttons, or the widths would not
            // match the drawn text.
            HGDIOBJ const oldFont = SelectObject(dc, guiFont());
            for (size_t ii = 0; ii < node.labels.size(); ++ii) {
                buttons.push_back(
                    createControl(L"button", node.labels[ii], WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON, 0, hwnd, ii));
                std::wstring const text = toWide(node.labels[ii]);
                SIZE ext{0, 0};
                GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &ext);
                extents.push_back(Vec2I(ext.cx, ext.cy));
            }
            SelectObject(dc, oldFont);
            ReleaseDC(hwnd, dc);
            updateMarks();
            return 0;
        }
        case WM_SIZE: {
            Vec2I const sz = sizeOf(lParam);
            if (sz[0] * sz[1] > 0) {
                // The buttons get the pane's minimum width, not the window's, so spare room on the
                // right does not react to clicks.
                int const width = int(minimumSize()[0]);
                std::vector<int32_t> const tops = guiRadioTops(extents);
                // Each button is 12 pixels higher than its text: a label 16 pixels high gets a
                // button of 28.
                for (size_t ii = 0; ii < buttons.size(); ++ii)
                    MoveWindow(buttons[ii], 0, tops[ii], width, extents[ii][1] + 12, TRUE);
            }
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                uint32_t idx = LOWORD(wParam);
                // An identifier outside the labels is taken as the first entry, so with three
                // labels the setter sees only 0, 1 or 2.
                if (idx >= node.labels.size())
                    idx = 0;
                if (!node.setter)
                    throwBadFunctionCall();
                node.setter(idx);
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

// The pane description is copied into the object, so the caller's need not outlive the call. The
// check box and radio constructors also run the getter, and whatever it throws reaches the caller
// of the factory.
GuiImplPtr makeGuiButtonWin(GuiButton const & pane) { return std::make_shared<GuiButtonWin>(pane); }
GuiImplPtr makeGuiCheckboxWin(GuiCheckbox const & pane) { return std::make_shared<GuiCheckboxWin>(pane); }
GuiImplPtr makeGuiRadioWin(GuiRadio const & pane) { return std::make_shared<GuiRadioWin>(pane); }

}
