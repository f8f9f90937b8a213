/*
 * Saves a text picture of the calling thread's windows from a 100 ms timer on a message-only
 * window. Path, callback and last saved text sit in one shared state, which startWindowDump fills
 * before it sets the timer, as the timer procedure reads them from there. A tick lists the window
 * handles, asks each window for its details and compares the whole text with the last one saved,
 * so an unchanged screen costs no file write. The state has no lock and relies on staying on one
 * thread.
 */
#include "win/VyGuiWinDump.hpp"

#include "io/VyFile.hpp"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <sstream>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 rectText(RECT const & rect)
{
    return toStr(rect.left) + "," + toStr(rect.top) + "," + toStr(rect.right) + "," + toStr(rect.bottom);
}

String8 handleText(HWND hwnd) { return toStr(reinterpret_cast<uintptr_t>(hwnd)); }

}
}

// Works byte by byte: in UTF-8 the bytes of a multi-byte character are all 0x80 or above, so none
// can match the three controls. Left as they are, these would split a window's line or its fields.
String8 dumpFieldText(String8 const & text)
{
    std::string out;
    for (char ch : text.as_utf8()) {
        if (ch == '\n')
            out += "\\n";
        else if (ch == '\r')
            out += "\\r";
        else if (ch == '\t')
            out += "\\t";
        else
            out += ch;
    }
    return String8(std::move(out));
}

namespace {
namespace VY_LOCAL {

void describeWindow(HWND hwnd, std::ostringstream & oss)
{
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 255);
    int const len = GetWindowTextLengthW(hwnd);
    // Room for the text and its terminating null; the resize then cuts it to the count really
    // copied. "OK" takes 3 characters, then 2.
    std::wstring text(size_t(std::max(len, 0)) + 1, L'\0');
    text.resize(size_t(std::max(GetWindowTextW(hwnd, text.data(), len + 1), 0)));
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    String8 const className = fromWide(cls, wcslen(cls));
    // GetAncestor gives the real parent, where GetParent would give the owner of an owned popup.
    oss << "hwnd=" << handleText(hwnd) << "\tparent=" << handleText(GetAncestor(hwnd, GA_PARENT))
        << "\tclass=" << className << "\trect=" << rectText(rect) << "\tvisible=" << (IsWindowVisible(hwnd) ? 1 : 0)
        << "\tenabled=" << (IsWindowEnabled(hwnd) ? 1 : 0) << "\tid=" << GetDlgCtrlID(hwnd);
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL)
        oss << "\tvscroll=1";
    // Class names ignore case and come back as registered, so a control created as "button" may
    // read "Button".
    String8 const lower = toLowerAscii(className);
    if (lower == "button")
        oss << "\tcheck=" << SendMessageW(hwnd, BM_GETCHECK, 0, 0)
            << "\tstyle=" << (GetWindowLongW(hwnd, GWL_STYLE) & 0xF);
    else if (lower == "msctls_trackbar32")
        oss << "\tpos=" << SendMessageW(hwnd, TBM_GETPOS, 0, 0)
            << "\tmax=" << SendMessageW(hwnd, TBM_GETRANGEMAX, 0, 0);
    else if (lower == "msctls_progress32")
        oss << "\tpos=" << SendMessageW(hwnd, PBM_GETPOS, 0, 0)
            << "\tmax=" << SendMessageW(hwnd, PBM_GETRANGE, FALSE, 0);
    else if (lower == "edit") {
        // Read through pointers because the return value of EM_GETSEL has only 16 bits for each
        // end.
        DWORD start = 0, end = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        oss << "\tsel=" << start << "," << end;
    } else if (lower == "systabcontrol32") {
        oss << "\tcursel=" << SendMessageW(hwnd, TCM_GETCURSEL, 0, 0) << "\titems=";
        LRESULT const count = SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT ii = 0; ii < count; ++ii) {
            RECT item{};
            SendMessageW(hwnd, TCM_GETITEMRECT, WPARAM(ii), reinterpret_cast<LPARAM>(&item));
            // Maps the rectangle in place as two points: with the client origin at 100,50 on the
            // screen, a tab at 2,2,60,22 is written as 102,52,160,72.
            MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&item), 2);
            oss << (ii ? ";" : "") << rectText(item).as_utf8();
        }
    }
    oss << "\ttext=" << dumpFieldText(fromWide(text)) << "\n";
}

BOOL CALLBACK collectWindow(HWND hwnd, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(hwnd);
    return TRUE;
}

// Ticks a dump waits at most for the thread's pending paints (2 s at 100 ms a tick).
constexpr int maxPaintWaits = 20;

struct DumpState
{
    String8 path;
    std::function<void()> afterDump;
    String8 last;
    int paintWaits = 0; // ticks skipped in a row while paints were pending
};

// True when a window of the calling thread waits to be painted.
bool paintPending() { return (HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) != 0; }

DumpState & dumpState()
{
    static DumpState state;
    return state;
}

LRESULT CALLBACK dumpTimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_TIMER)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    DumpState & state = dumpState();
    // The timers run between the paints of a burst: a dump written there would tell a script
    // of windows that have not drawn yet, and its screenshot would show them undrawn. So the
    // tick waits for the paints (unless something keeps invalidating for two seconds).
    if (paintPending() && state.paintWaits < maxPaintWaits) {
        // After 20 skipped ticks in a row the next one writes even with paints pending, and the
        // count starts again from 0.
        ++state.paintWaits;
        return 0;
    }
    state.paintWaits = 0;
    try {
        String8 const dump = windowDumpText();
        if (dump != state.last) {
            saveRawString(dump, state.path, false);
            // Reached only when the write did not throw, so after a failure the comparison is
            // still with the text last saved.
            state.last = dump;
        }
    }
    catch (...) {
        // A file the script holds open this moment: the next tick writes it.
    }
    // Runs on each tick that gets past the paint wait, also when the text was unchanged or its
    // write failed. Being outside the try, an exception from it would leave the window procedure.
    if (state.afterDump)
        state.afterDump();
    return 0;
}

}
}

// EnumChildWindows descends through all levels itself, so one call for each top-level window is
// enough.
std::vector<HWND> threadWindows()
{
    std::vector<HWND> tops, all;
    EnumThreadWindows(GetCurrentThreadId(), &VY_LOCAL::collectWindow, reinterpret_cast<LPARAM>(&tops));
    for (HWND top : tops) {
        all.push_back(top);
        EnumChildWindows(top, &VY_LOCAL::collectWindow, reinterpret_cast<LPARAM>(&all));
    }
    return all;
}

String8 windowDumpText()
{
    std::ostringstream oss;
    RECT clip{};
    GetClipCursor(&clip);
    oss << "capture=" << VY_LOCAL::handleText(GetCapture()) << "\tclip=" << VY_LOCAL::rectText(clip)
        << "\tscreen=" << GetSystemMetrics(SM_CXSCREEN) << "," << GetSystemMetrics(SM_CYSCREEN)
        << "\tfocus=" << VY_LOCAL::handleText(GetFocus()) << "\tprocess=" << GetCurrentProcessId()
        << "\tforeground=" << VY_LOCAL::handleText(GetForegroundWindow()) << "\n";
    for (HWND hwnd : threadWindows())
        VY_LOCAL::describeWindow(hwnd, oss);
    return String8(oss.str());
}

void startWindowDump(String8 const & path, std::function<void()> afterDump)
{
    VY_LOCAL::DumpState & state = VY_LOCAL::dumpState();
    state.path = path;
    state.afterDump = std::move(afterDump);
    // The dump text has a head line even without windows, so it differs from this cleared one and
    // the first write is not skipped.
    state.last.clear();
    wchar_t const * const className = L"VyWindowDumpTimer";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &VY_LOCAL::dumpTimerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
    HWND const timer =
        CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetTimer(timer, 1, 100, nullptr);
}

}
