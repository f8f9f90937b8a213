// What every Win32 pane implementation shares: the process-wide state of the GUI host,
// the window procedure thunk that routes a window's messages to its object through the
// message exception guard, child windows and their classes, cursors, mouse state, text
// in UTF-16, and scope guards that release what a handler took whatever it throws.
// GUI thread only.
#ifndef VY_GUI_WIN_BASE_HPP
#define VY_GUI_WIN_BASE_HPP

#include "core/VyTypeName.hpp"
#include "gui/VyGuiApiImage.hpp"
#include "gui/VyGuiDialogs.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace Vy {

// ---- Process-wide host state ----

HINSTANCE guiModuleInstance();
// The main window, null whenever none exists; the owner of every dialog.
HWND mainWindowHandle();
void setMainWindowHandle(HWND hwnd);

// A predefined system cursor (IDC_ARROW, ...).
inline HCURSOR systemCursor(LPCSTR id) { return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(id)); }

// ---- Text ----

std::wstring toWide(String8 const & text);
String8 fromWide(wchar_t const * text, size_t len);
String8 fromWide(std::wstring const & text);
// The program's command-line arguments, the program's own name first.
std::vector<String8> commandLineArgs();

// The font every control of the host uses: the system's message font.
HFONT guiFont();
// Gives a control the host's font.
void setGuiFont(HWND control);

// ---- The message exception guard ----

// Runs the message handler of 'window' (null for a handler of no window); returns its
// result, or 0 when it raised (VyGuiWinCatch.cpp). When it raised, the mouse capture and
// the cursor clip are released if 'window' holds the capture, and always before a box
// shows; a capture that another window holds (a button being pressed) is otherwise left
// alone. A user cancellation ends there; a user error is shown in a plain message box,
// without a report; any other failure is an internal fault: the error box shows it
// unless the same failure is being shown or was shown moments ago, and the report hook
// gets it on a thread of its own.
LRESULT winCallCatch(std::function<LRESULT()> const & handler, String8 const & typeName, HWND window = nullptr);

// ---- Window procedures and child windows ----

// The window procedure of class T: WM_NCCREATE stores the creation parameter (the T
// object) in the window's first extra pointer; every later message goes to
// T::wndProc through winCallCatch; messages before that, or after the object detached
// itself, go to the default procedure.
template<class T>
LRESULT CALLBACK windowProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, 0,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    T * obj = reinterpret_cast<T *>(GetWindowLongPtrW(hwnd, 0));
    if (obj == nullptr)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, 0, 0);
    static String8 const name = typeNameOf<T>();
    return winCallCatch([=]() { return obj->wndProc(hwnd, msg, wParam, lParam); }, name, hwnd);
}

struct ChildWindowOptions
{
    uint32_t style = 0; // added to WS_CHILD (and WS_VISIBLE)
    uint32_t extStyle = 0;
    bool fillBackground = true; // the class paints the button-face colour
    HCURSOR cursor = nullptr;   // null: the arrow
    bool visible = true;
};

// The window class of T for this cursor and fill (registered once), named by T's type
// name, the cursor handle and the fill flag.
std::wstring childClassName(String8 const & typeName, HCURSOR cursor, bool fill);
void registerChildClass(std::wstring const & className, WNDPROC proc, HCURSOR cursor, bool fill);

// Creates a child window of 'parent' with the index as its identifier, whose messages
// go to obj->wndProc. A failure is an internal error with the system's error.
template<class T>
HWND createChildWindow(HWND parent, unsigned index, T * obj, ChildWindowOptions const & opts)
{
    HCURSOR const cursor = opts.cursor ? opts.cursor : systemCursor(IDC_ARROW);
    std::wstring const className = childClassName(typeNameOf<T>(), cursor, opts.fillBackground);
    registerChildClass(className, &windowProcThunk<T>, cursor, opts.fillBackground);
    SetLastError(0); // a refusal without a system error is not shown with an earlier call's code
    HWND const hwnd = CreateWindowExW(opts.extStyle, className.c_str(), L"",
                                      WS_CHILD | (opts.visible ? WS_VISIBLE : 0) | opts.style, 0, 0, 0, 0, parent,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(index)), guiModuleInstance(), obj);
    VY_ASSERT_WIN(hwnd != nullptr);
    return hwnd;
}

// Creates a standard control (class "button", "edit", ...) as a child of 'parent' with
// the host's font. A failure is an internal error with the system's error.
HWND createControl(wchar_t const * className, String8 const & text, DWORD style, DWORD extStyle, HWND parent,
                   UINT_PTR id);

// Whether the window has a non-client part (an edge, a scroll bar): its window rectangle
// is larger than its client area.
bool hasFrame(HWND hwnd);

// Destroys the window if it exists and first detaches it from its object, so no message
// of its destruction reaches an object that is going away; sets the handle to null.
void destroyWindowOf(HWND & hwnd);

// ---- Mouse and cursor ----

// Sets the system cursor of the kind; a value outside the list is an internal error.
void cursorResource(GuiCursor cursor);
// The buttons and keys of a mouse message's wParam.
GuiMouseState mouseKeyState(WPARAM wParam);
// The point of a mouse message (signed 16-bit words) in screen coordinates.
POINT clientToScreen(HWND hwnd, LPARAM lParam);
// The point of a mouse message in client coordinates.
Vec2I mousePos(LPARAM lParam);

// Releases the mouse capture and the cursor clip (both harmless when not taken).
void releaseMouseConfinement();

// Confines the cursor to a screen rectangle (and optionally captures the mouse for a
// window); unless kept with keep(), the destructor releases both, so a handler that
// throws between taking and handing over never leaves the pointer trapped.
class MouseConfineGuard
{
public:
    MouseConfineGuard(RECT const & screenRect, HWND captureFor = nullptr);
    ~MouseConfineGuard();
    void keep() { m_keep = true; }
    MouseConfineGuard(MouseConfineGuard const &) = delete;
    MouseConfineGuard & operator=(MouseConfineGuard const &) = delete;

private:
    bool m_keep = false;
};

// BeginPaint in the constructor, EndPaint in the destructor, whatever happens between:
// a paint handler that throws still validates the window, so the failure is not
// repeated by a WM_PAINT flood.
class PaintGuard
{
public:
    explicit PaintGuard(HWND hwnd);
    ~PaintGuard();
    HDC dc() const { return m_dc; }
    PAINTSTRUCT const & paint() const { return m_ps; }
    PaintGuard(PaintGuard const &) = delete;
    PaintGuard & operator=(PaintGuard const &) = delete;

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_dc = nullptr;
};

// The low and high words of a size message as unsigned 16-bit values.
inline Vec2I sizeOf(LPARAM lParam) { return Vec2I(int(LOWORD(lParam)), int(HIWORD(lParam))); }

}

#endif
