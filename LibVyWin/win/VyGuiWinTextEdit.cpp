// The one-line edit box bound to a getter and a setter. A box that applies when complete
// (a number box) takes its text on Enter, Tab and the focus leaving; it selects its whole
// text when it takes the focus (a click or Tab) and on Ctrl+A, so that a number typed
// replaces the one shown; a text it refuses stays selected with the reason in a balloon
// tip under the box (a tracking tooltip: the common controls of the program's manifest
// have no edit balloon of their own), and a text taken as another value (a number set to
// the nearer end of the range) shows the value held with a balloon saying so. Tab and
// Shift+Tab move between the edit boxes of the window, in reading order.

#include "gui/VyGuiLayout.hpp"
#include "win/VyGuiWinControl.hpp"
#include "win/VyGuiWinPanes.hpp"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Sent by the edit control's subclass to its pane's own window, so that applying the text
// runs inside the pane's window procedure (and its guard): Enter, and Tab (wParam 1 with
// Shift held).
constexpr UINT msgEditEnter = WM_APP + 1;
constexpr UINT msgEditTab = WM_APP + 2;
// The wrapper's timer that hides the balloon.
constexpr UINT_PTR balloonTimer = 1;
constexpr UINT balloonMs = 10000;

// A tooltip is destroyed as it is (destroyWindowOf would clear the window's first extra
// bytes, where the tooltip keeps its own state); one destroyed with its owner is let be.
void destroyBalloon(HWND & balloon)
{
    HWND const doomed = balloon;
    balloon = nullptr;
    if (doomed != nullptr && IsWindow(doomed))
        DestroyWindow(doomed);
}

// The whole text of the edit control selected.
void selectAll(HWND edit) { SendMessageW(edit, EM_SETSEL, 0, -1); }

bool ctrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// The edit control of a box that applies when complete. Enter and Tab are passed to the
// pane, Ctrl+A selects everything, and a click that gives the box the focus selects its
// whole text (unless the press dragged a selection of its own); the characters these keys
// make are swallowed (a single-line edit control would beep). refData points at the flag
// that remembers such a click between the press and the release.
LRESULT CALLBACK numberBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR refData)
{
    bool & clickFocus = *reinterpret_cast<bool *>(refData);
    switch (msg) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            SendMessageW(GetParent(hwnd), msgEditEnter, 0, 0);
            return 0;
        }
        if (wParam == VK_TAB) {
            SendMessageW(GetParent(hwnd), msgEditTab, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
            return 0;
        }
        if (wParam == 'A' && ctrlHeld()) {
            selectAll(hwnd);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\r' || wParam == L'\n' || wParam == L'\t' || wParam == 1) // 1: Ctrl+A
            return 0;
        break;
    case WM_LBUTTONDOWN:
        clickFocus = GetFocus() != hwnd;
        break;
    case WM_LBUTTONUP: {
        LRESULT const res = DefSubclassProc(hwnd, msg, wParam, lParam);
        if (clickFocus) {
            clickFocus = false;
            DWORD start = 0, end = 0;
            SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            if (start == end)
                selectAll(hwnd);
        }
        return res;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, &numberBoxProc, 0);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

BOOL CALLBACK collectEdit(HWND hwnd, LPARAM list)
{
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 15);
    if (_wcsicmp(cls, L"edit") == 0 && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) &&
        (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) == 0)
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(hwnd);
    return TRUE;
}

// The edit box after (or before) 'from' in reading order (top, then left) among the
// shown, enabled, writable edit controls of its top-level window, wrapping around; 'from'
// itself when it is the only one.
HWND neighbourEdit(HWND from, bool backwards)
{
    std::vector<HWND> edits;
    EnumChildWindows(GetAncestor(from, GA_ROOT), &collectEdit, reinterpret_cast<LPARAM>(&edits));
    auto topLeft = [](HWND hwnd) {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return std::make_pair(rect.top, rect.left);
    };
    std::stable_sort(edits.begin(), edits.end(), [&](HWND a, HWND b) { return topLeft(a) < topLeft(b); });
    auto const at = std::find(edits.begin(), edits.end(), from);
    if (at == edits.end())
        return from;
    size_t const ii = size_t(at - edits.begin()), n = edits.size();
    return edits[backwards ? (ii + n - 1) % n : (ii + 1) % n];
}

}
}

struct GuiTextEditWin : GuiControlPane
{
    GuiTextEdit node;
    HWND control = nullptr;
    HWND balloon = nullptr;
    int32_t lineHeight = 16;
    bool editing = false;
    bool clickFocus = false; // see numberBoxProc
    String8 current;

    explicit GuiTextEditWin(GuiTextEdit const & pane) : node(pane) {}
    ~GuiTextEditWin() override { VY_LOCAL::destroyBalloon(balloon); }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        makeWrapper(this, parent, index, extStyle, visible);
    }
    void controlsGone() override
    {
        control = nullptr;
        editing = false;
        VY_LOCAL::destroyBalloon(balloon);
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
    void setShown(bool shown) override
    {
        if (!shown)
            hideBalloon();
        GuiControlPane::setShown(shown);
    }

    void show(String8 const & text)
    {
        if (control != nullptr)
            SetWindowTextW(control, toWide(text).c_str());
    }

    // Applies the complete text: true when it was taken (the box then shows the value
    // held, and the note when that differs from the text). A refused text stays in the
    // box, selected, with the reason shown under it, unless the focus is leaving: then the
    // box shows the value held again, the reason still shown.
    bool apply(bool leaving)
    {
        GuiTextVerdict const said = guiTextEditApply(node, controlText(), current);
        bool const refused = !said.refusal.empty();
        if (refused && !leaving) {
            VY_LOCAL::selectAll(control);
            showBalloon(said);
            return false;
        }
        current = node.getter();
        show(current);
        if (refused || !said.note.empty())
            showBalloon(said);
        return !refused;
    }

    // What the box said in a balloon under its middle: a refusal titled as a warning, a
    // note as information.
    void showBalloon(GuiTextVerdict const & said)
    {
        hideBalloon();
        bool const refused = !said.refusal.empty();
        std::wstring text = toWide(refused ? said.refusal : said.note);
        balloon = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, wrapper, nullptr, guiModuleInstance(), nullptr);
        if (balloon == nullptr)
            return; // the box still keeps the refused text, or shows the value held
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE; // the size the common controls of every version take
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        tool.hwnd = wrapper;
        tool.uId = 1;
        tool.lpszText = text.data();
        SendMessageW(balloon, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(balloon, TTM_SETMAXTIPWIDTH, 0, 320);
        SendMessageW(balloon, TTM_SETTITLEW, refused ? TTI_WARNING : TTI_INFO,
                     reinterpret_cast<LPARAM>(refused ? L"Not taken" : L"Set to the nearest value"));
        RECT box{};
        GetWindowRect(control, &box);
        SendMessageW(balloon, TTM_TRACKPOSITION, 0, MAKELPARAM((box.left + box.right) / 2, box.bottom));
        SendMessageW(balloon, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
        SetTimer(wrapper, VY_LOCAL::balloonTimer, VY_LOCAL::balloonMs, nullptr);
    }

    void hideBalloon()
    {
        if (balloon == nullptr)
            return;
        KillTimer(wrapper, VY_LOCAL::balloonTimer);
        VY_LOCAL::destroyBalloon(balloon);
    }

    String8 controlText() const
    {
        int const len = GetWindowTextLengthW(control);
        std::wstring text(size_t(std::max(len, 0)) + 1, L'\0');
        int const got = GetWindowTextW(control, text.data(), len + 1);
        text.resize(size_t(std::max(got, 0)));
        return fromWide(text);
    }

    void created(HWND hwnd)
    {
        wrapper = hwnd;
        control = createControl(L"edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, hwnd, 1);
        if (node.applyWhenComplete)
            VY_ASSERT_WIN(
                SetWindowSubclass(control, &VY_LOCAL::numberBoxProc, 0, reinterpret_cast<DWORD_PTR>(&clickFocus)));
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
    }

    void command(WORD code)
    {
        switch (code) {
        case EN_CHANGE: {
            if (node.applyWhenComplete) {
                if (editing)
                    hideBalloon(); // typing again
                break;
            }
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
            if (node.applyWhenComplete)
                VY_LOCAL::selectAll(control);
            break;
        case EN_KILLFOCUS:
            editing = false;
            if (node.applyWhenComplete)
                apply(true);
            else
                show(node.getter());
            break;
        default:
            break;
        }
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            created(hwnd);
            return 0;
        case WM_SIZE: {
            Vec2I const sz = sizeOf(lParam);
            if (sz[0] * sz[1] > 0) {
                GuiSpan const vert = guiTextEditVertical(sz[1], lineHeight);
                MoveWindow(control, 0, vert.start, sz[0], int(vert.length), TRUE);
            }
            return 0;
        }
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == control && control != nullptr)
                command(HIWORD(wParam));
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_TIMER:
            if (wParam == VY_LOCAL::balloonTimer)
                hideBalloon();
            return 0;
        case VY_LOCAL::msgEditEnter:
            // Taken: selected, so that the next number typed replaces the one applied.
            if (control != nullptr && apply(false))
                VY_LOCAL::selectAll(control);
            return 0;
        case VY_LOCAL::msgEditTab:
            if (control != nullptr && apply(false)) {
                HWND const next = VY_LOCAL::neighbourEdit(control, wParam != 0);
                if (next == control)
                    VY_LOCAL::selectAll(control);
                else
                    SetFocus(next);
            }
            return 0;
        case WM_DESTROY:
            hideBalloon();
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

GuiImplPtr makeGuiTextEditWin(GuiTextEdit const & pane) { return std::make_shared<GuiTextEditWin>(pane); }

}
