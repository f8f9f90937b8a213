// The text panes: read-only text following a dataflow string (a Rich Edit 2.0 control
// with clickable links, or a plain multi-line edit control), and the one-line edit box
// bound to a getter and a setter.

#include "gui/VyGuiLayout.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinPanes.hpp"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Loaded once per process, never unloaded; a failure leaves the plain controls.
void loadRichEdit()
{
    static std::once_flag once;
    std::call_once(once, []() { LoadLibraryW(L"RichEd20.dll"); });
}

}
}

struct GuiTextWin : GuiControlPane
{
    GuiText node;
    HWND control = nullptr;
    // Whether the control has had a size since it was made (see WM_SIZE).
    bool sized = false;
    std::shared_ptr<DirtyFlag> flag;

    explicit GuiTextWin(GuiText const & pane) : node(pane)
    {
        VY_ASSERT_M(node.minWidthChars > 0 && node.minHeightLines > 0, "text pane of zero size");
        VY_LOCAL::loadRichEdit();
        flag = makeDirtyFlag(node.content.node);
    }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override
    {
        control = nullptr;
        sized = false;
    }
    Vec2UI minimumSize() const override { return guiTextMinSize(node.minWidthChars, node.minHeightLines); }
    GuiStretch stretchWanted() const override { return node.wantStretch; }
    void refreshIfChanged() override
    {
        if (flag->checkUpdate())
            showContent();
    }

    void showContent()
    {
        String8 const & text = node.content.cref();
        if (control != nullptr)
            VY_ASSERT_WIN(SetWindowTextW(control, toWide(text).c_str()));
    }

    // Opens the link under a click with the shell, leaving the caret at its start.
    void openLink(ENLINK const & link)
    {
        CHARRANGE range = link.chrg;
        SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        std::wstring target(size_t(std::max<LONG>(0, range.cpMax - range.cpMin)) + 1, L'\0');
        SendMessageW(control, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(target.data()));
        CHARRANGE const caret{range.cpMin, range.cpMin};
        SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
        ShellExecuteW(wrapper, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            wrapper = hwnd;
            control = createControl(node.rich ? L"RichEdit20W" : L"edit", "",
                                    WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE, 0, hwnd, 1);
            SendMessageW(control, EM_SETBKGNDCOLOR, 0, LPARAM(GetSysColor(COLOR_BTNFACE)));
            SendMessageW(control, EM_AUTOURLDETECT, TRUE, 0);
            SendMessageW(control, EM_SETEVENTMASK, 0, ENM_LINK);
            showContent();
            return 0;
        case WM_SIZE: {
            Vec2I const sz = sizeOf(lParam);
            if (sz[0] * sz[1] > 0) {
                MoveWindow(control, 0, 0, sz[0], sz[1], TRUE);
                // Wine's Rich Edit control draws nothing when its text was set while it had
                // no size and the text is not set again: a pane made anew (a page shown a
                // second time, whose text has not changed) stayed blank. Setting the text
                // repaints only the lines it fills: the rest of a control made visible at no
                // size and then sized kept the tab page's white, so a page's first showing
                // drew the band under its text only as deep as the text, and a later showing
                // (everything repainted) drew it over the whole pane. The whole control is
                // drawn again.
                if (!sized) {
                    sized = true;
                    showContent();
                    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
                }
            }
            return 0;
        }
        case WM_NOTIFY: {
            NMHDR const * hdr = reinterpret_cast<NMHDR const *>(lParam);
            if (node.rich && hdr->hwndFrom == control && hdr->code == EN_LINK) {
                ENLINK const & link = *reinterpret_cast<ENLINK const *>(lParam);
                if (link.msg == WM_LBUTTONDOWN) {
                    openLink(link);
                    return 1;
                }
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

namespace {
namespace VY_LOCAL {

// Sent by the edit control's subclass to its pane's own window when Enter is pressed,
// so that applying the text runs inside the pane's window procedure (and its guard).
constexpr UINT msgEditEnter = WM_APP + 1;

// The edit control of a box that applies when complete: Enter is passed to the pane;
// the character it makes is swallowed (a single-line edit control would beep).
LRESULT CALLBACK editEnterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        SendMessageW(GetParent(hwnd), msgEditEnter, 0, 0);
        return 0;
    }
    if (msg == WM_CHAR && (wParam == L'\r' || wParam == L'\n'))
        return 0;
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, &editEnterProc, 0);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}
}

struct GuiTextEditWin : GuiControlPane
{
    GuiTextEdit node;
    HWND control = nullptr;
    int32_t lineHeight = 16;
    bool editing = false;
    String8 current;

    explicit GuiTextEditWin(GuiTextEdit const & pane) : node(pane) {}

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override
    {
        control = nullptr;
        editing = false;
    }
    Vec2UI minimumSize() const override { return guiTextEditMinSize(node.minWidth, lineHeight); }
    GuiStretch stretchWanted() const override { return GuiStretch{node.wantStretchX, false}; }
    void refreshIfChanged() override
    {
        if (editing || !node.updateFlag || !node.updateFlag->checkUpdate())
            return;
        String8 const now = node.getter();
        if (now != current) {
            current = now;
            show(current);
        }
    }

    void show(String8 const & text)
    {
        if (control != nullptr)
            SetWindowTextW(control, toWide(text).c_str());
    }

    // A box that applies when complete: the typed text goes to the setter when it differs
    // from the text shown last (the setter refuses what is not a number), then the box
    // shows the value held.
    void apply()
    {
        String8 const typed = controlText();
        if (typed != current) {
            if (!node.setter)
                throwBadFunctionCall();
            node.setter(typed);
        }
        current = node.getter();
        show(current);
    }

    String8 controlText() const
    {
        int const len = GetWindowTextLengthW(control);
        std::wstring text(size_t(std::max(len, 0)) + 1, L'\0');
        int const got = GetWindowTextW(control, text.data(), len + 1);
        text.resize(size_t(std::max(got, 0)));
        return fromWide(text);
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE: {
            wrapper = hwnd;
            control = createControl(L"edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, hwnd, 1);
            if (node.applyWhenComplete)
                VY_ASSERT_WIN(SetWindowSubclass(control, &VY_LOCAL::editEnterProc, 0, 0));
            HDC const dc = GetDC(hwnd);
            HGDIOBJ const oldFont = SelectObject(dc, guiFont());
            TEXTMETRICW metrics{};
            if (GetTextMetricsW(dc, &metrics))
                lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
            SelectObject(dc, oldFont);
            ReleaseDC(hwnd, dc);
            if (!node.getter)
                throwBadFunctionCall();
            current = node.getter();
            if (node.updateFlag)
                node.updateFlag->checkUpdate();
            show(current);
            return 0;
        }
        case WM_SIZE: {
            Vec2I const sz = sizeOf(lParam);
            if (sz[0] * sz[1] > 0) {
                GuiSpan const vert = guiTextEditVertical(sz[1], lineHeight);
                MoveWindow(control, 0, vert.start, sz[0], int(vert.length), TRUE);
            }
            return 0;
        }
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == control && control != nullptr) {
                switch (HIWORD(wParam)) {
                case EN_CHANGE: {
                    if (node.applyWhenComplete)
                        break;
                    String8 const text = controlText();
                    if (text != current) {
                        current = text;
                        if (!node.setter)
                            throwBadFunctionCall();
                        node.setter(text);
                    }
                    break;
                }
                case EN_SETFOCUS:
                    editing = true;
                    break;
                case EN_KILLFOCUS:
                    editing = false;
                    if (node.applyWhenComplete)
                        apply();
                    else
                        show(node.getter());
                    break;
                default:
                    break;
                }
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case VY_LOCAL::msgEditEnter:
            if (control != nullptr) {
                apply();
                // Selected, so that the next number typed replaces the one applied.
                SendMessageW(control, EM_SETSEL, 0, -1);
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

GuiImplPtr makeGuiTextWin(GuiText const & pane) { return std::make_shared<GuiTextWin>(pane); }
GuiImplPtr makeGuiTextEditWin(GuiTextEdit const & pane) { return std::make_shared<GuiTextEditWin>(pane); }

}
