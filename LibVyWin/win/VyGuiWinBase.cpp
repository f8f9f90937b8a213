/*
 * Helpers that the Win32 windows and controls share: UTF-8/UTF-16 text conversion, the GUI font,
 * window class registration, creating and destroying windows, and mouse, cursor and paint
 * handling. A child window's class is named by childClassName and registered under that name by
 * registerChildClass, which reserves one pointer-sized slot per window; destroyWindowOf clears
 * that slot before the window goes. The main window handle and the font are process-wide state
 * kept without locks.
 */
#include "win/VyGuiWinBase.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>
#include <memory>
#include <mutex>
#include <set>

namespace Vy {

namespace {
namespace VY_LOCAL {

// Null until guiStartImpl has created the window, and again once its scope ends; during WM_CREATE
// it is not set yet.
HWND g_mainWindow = nullptr;

}
}

HINSTANCE guiModuleInstance() { return GetModuleHandleW(nullptr); }

HWND mainWindowHandle() { return VY_LOCAL::g_mainWindow; }

void setMainWindowHandle(HWND hwnd) { VY_LOCAL::g_mainWindow = hwnd; }

std::wstring toWide(String8 const & text)
{
    // wchar_t is 16 bits on Windows, so each UTF-16 unit, surrogates included, is copied one to
    // one.
    std::u16string const wide = utf8ToWide(text);
    return std::wstring(wide.begin(), wide.end());
}

String8 fromWide(wchar_t const * text, size_t len)
{
    return wideToUtf8(std::u16string(reinterpret_cast<char16_t const *>(text), len));
}

String8 fromWide(std::wstring const & text) { return fromWide(text.c_str(), text.size()); }

std::vector<String8> commandLineArgs()
{
    struct LocalFreer
    {
        void operator()(LPWSTR * mem) const noexcept { LocalFree(mem); }
    };
    int argc = 0;
    // The system's array is freed however this function ends.
    std::unique_ptr<LPWSTR, LocalFreer> const argv{CommandLineToArgvW(GetCommandLineW(), &argc)};
    std::vector<String8> args;
    for (int i = 0; argv && i < argc; ++i)
        args.push_back(fromWide(argv.get()[i], wcslen(argv.get()[i])));
    return args;
}

HFONT guiFont()
{
    // Made on the first call and kept for the life of the process. The controls share this handle
    // and do not own it, so no caller may delete it.
    static HFONT font = []() {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
            if (HFONT made = CreateFontIndirectW(&metrics.lfMessageFont))
                return made;
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

void setGuiFont(HWND control) { SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont()), FALSE); }

// Cursor and background belong to the window class, not the window, so both go into the name: type
// "Pane" with cursor handle 65539 and fill gives "Pane65539_1".
std::wstring childClassName(String8 const & typeName, HCURSOR cursor, bool fill)
{
    String8 const name =
        typeName + toStr(reinterpret_cast<uintptr_t>(cursor)) + "_" + (fill ? String8("1") : String8("0"));
    std::wstring const wide = toWide(name);
    VY_ASSERT_M(wide.size() < 256, "window class name too long: " + name);
    return wide;
}

void registerChildClass(std::wstring const & className, WNDPROC proc, HCURSOR cursor, bool fill)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(guiModuleInstance(), className.c_str(), &existing))
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hInstance = guiModuleInstance();
    wc.hCursor = cursor;
    wc.hbrBackground = fill ? reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1) : nullptr;
    wc.lpszClassName = className.c_str();
    VY_ASSERT_WIN(RegisterClassExW(&wc) != 0);
}

HWND createControl(wchar_t const * className, String8 const & text, DWORD style, DWORD extStyle, HWND parent,
                   UINT_PTR id)
{
    SetLastError(0); // a refusal without a system error is not shown with an earlier call's code
    // For a child window the menu argument carries the control's id. The control starts with zero
    // size and must be placed afterwards.
    HWND const hwnd = CreateWindowExW(extStyle, className, toWide(text).c_str(), style, 0, 0, 0, 0, parent,
                                      reinterpret_cast<HMENU>(id), guiModuleInstance(), nullptr);
    VY_ASSERT_WIN(hwnd != nullptr);
    setGuiFont(hwnd);
    return hwnd;
}

bool hasFrame(HWND hwnd)
{
    RECT win{}, client{};
    if (!GetWindowRect(hwnd, &win) || !GetClientRect(hwnd, &client))
        return false;
    // A client rectangle starts at 0,0, so its right and bottom are its width and height.
    return win.right - win.left != client.right || win.bottom - win.top != client.bottom;
}

void destroyWindowOf(HWND & hwnd)
{
    if (hwnd == nullptr)
        return;
    // DestroyWindow sends messages before it returns, so the caller's handle is nulled first: a
    // nested call on the same variable then does nothing.
    HWND const doomed = hwnd;
    hwnd = nullptr;
    if (IsWindow(doomed)) {
        SetWindowLongPtrW(doomed, 0, 0);
        DestroyWindow(doomed);
    }
}

void cursorResource(GuiCursor cursor)
{
    // Indexed by the numeric value of GuiCursor, so the order must match the enumerators, and the
    // bound below must grow with the table.
    static LPCSTR const ids[] = {IDC_ARROW, IDC_WAIT, IDC_SIZEALL, IDC_HAND, IDC_SIZENS, IDC_NO, IDC_CROSS};
    uint32_t const idx = static_cast<uint32_t>(cursor);
    VY_ASSERT_M(idx < 7, "cursor " + toStr(idx));
    SetCursor(systemCursor(ids[idx]));
}

GuiMouseState mouseKeyState(WPARAM wParam)
{
    GuiMouseState st;
    st.left = (wParam & MK_LBUTTON) != 0;
    st.middle = (wParam & MK_MBUTTON) != 0;
    st.right = (wParam & MK_RBUTTON) != 0;
    st.shift = (wParam & MK_SHIFT) != 0;
    st.ctrl = (wParam & MK_CONTROL) != 0;
    return st;
}

// The coordinates are signed: a low word of 0xFFFB is x = -5, as when a captured mouse is left of
// the window.
Vec2I mousePos(LPARAM lParam) { return Vec2I(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); }

POINT clientToScreen(HWND hwnd, LPARAM lParam)
{
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    VY_ASSERT_WIN(ClientToScreen(hwnd, &pt));
    return pt;
}

void releaseMouseConfinement()
{
    if (GetCapture() != nullptr)
        ReleaseCapture();
    ClipCursor(nullptr);
}

MouseConfineGuard::MouseConfineGuard(RECT const & screenRect, HWND captureFor)
{
    if (captureFor != nullptr)
        SetCapture(captureFor);
    if (!ClipCursor(&screenRect)) {
        // The destructor does not run when a constructor throws, so the capture taken above is
        // given back here.
        releaseMouseConfinement();
        failAssertionWin(__FILE__, __LINE__);
    }
}

MouseConfineGuard::~MouseConfineGuard()
{
    // With m_keep set, capture and clipping outlive the guard until releaseMouseConfinement is
    // called.
    if (!m_keep)
        releaseMouseConfinement();
}

// BeginPaint also validates the update region; without it WM_PAINT would keep coming.
PaintGuard::PaintGuard(HWND hwnd) : m_hwnd(hwnd) { m_dc = BeginPaint(hwnd, &m_ps); }

PaintGuard::~PaintGuard() { EndPaint(m_hwnd, &m_ps); }

}
