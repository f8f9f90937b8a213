// The read-only text pane: text following a dataflow string, in a Rich Edit 2.0 control
// with clickable links or a plain multi-line edit control.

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

GuiImplPtr makeGuiTextWin(GuiText const & pane) { return std::make_shared<GuiTextWin>(pane); }

}
