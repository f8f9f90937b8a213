// Frames shown by copy: the Wine check, the hidden swap-chain window and the GDI copy.

#include "d3d/VyFrameCopy.hpp"

#include "core/VyException.hpp"
#include "core/VyOut.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>

namespace Vy {

// Wine's ntdll exports wine_get_version and the one of Windows does not, so finding the export is
// the test. GetModuleHandleW adds no reference, so there is nothing to release.
bool runningUnderWine()
{
    HMODULE const ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Only the exact texts "1" and "0" override the Wine default. Unset and empty follow underWine and
// count as valid; other text, such as "yes" or "01", follows it too but sets valid to false so
// that the caller can warn.
bool framesByCopyFor(char const * envValue, bool underWine, bool & valid)
{
    valid = true;
    if (envValue == nullptr || envValue[0] == '\0')
        return underWine;
    if (std::strcmp(envValue, "1") == 0)
        return true;
    if (std::strcmp(envValue, "0") == 0)
        return false;
    valid = false;
    return underWine;
}

namespace {
namespace VY_LOCAL {

std::atomic<bool> badValueNoted{false};

wchar_t const swapWindowClass[] = L"VyHiddenSwapWindow";

}
}

bool framesByCopyWanted()
{
    wchar_t buffer[16] = {};
    DWORD const len = GetEnvironmentVariableW(L"VY_3D_FRAMES_BY_COPY", buffer, 16);
    std::string value;
    bool set = false;
    // A value that fits returns its length without the terminator, at most 15 here; a longer one
    // returns the size needed, 16 or more. Zero leaves set false, so the Wine check decides.
    if (len > 0 && len < 16) {
        set = true;
        for (DWORD i = 0; i < len; ++i)
            value.push_back(buffer[i] < 128 ? char(buffer[i]) : '?');
    } else if (len >= 16) {
        set = true;
        value = "(too long)";
    }
    bool valid = true;
    bool const copy = framesByCopyFor(set ? value.c_str() : nullptr, runningUnderWine(), valid);
    // The exchange lets a single caller per process warn, even when several threads arrive
    // together.
    if (!valid && !VY_LOCAL::badValueNoted.exchange(true))
        outputWarning("VY_3D_FRAMES_BY_COPY is neither 0 nor 1; ignored", String8(value));
    return copy;
}

HiddenSwapWindow::HiddenSwapWindow(Vec2UI size)
{
    // The static runs the registration once per process; a class that already exists counts as
    // success.
    static bool const registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = VY_LOCAL::swapWindowClass;
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    VY_ASSERT_WIN(registered);
    // Popup, tool and no-activate: the window never appears in a task list or takes focus.
    m_hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, VY_LOCAL::swapWindowClass, L"", WS_POPUP, 0, 0,
                             int(std::max(size[0], 1u)), int(std::max(size[1], 1u)), nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    VY_ASSERT_WIN(m_hwnd != nullptr);
}

// DestroyWindow works only on the thread that created the window, so destroy this object there.
HiddenSwapWindow::~HiddenSwapWindow()
{
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

// A zero side becomes 1, so 0 x 300 gives a 1 x 300 window.
void HiddenSwapWindow::resize(Vec2UI size)
{
    SetWindowPos(m_hwnd, nullptr, 0, 0, int(std::max(size[0], 1u)), int(std::max(size[1], 1u)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// An empty frame counts as drawn and leaves dc untouched.
bool FrameBlitter::draw(HDC dc, ImgRgba8 const & frame)
{
    uint32_t const w = frame.width(), h = frame.height();
    if (w == 0 || h == 0)
        return true;
    VY_ASSERT_M(w <= uint32_t(std::numeric_limits<int32_t>::max()) &&
                    h <= uint32_t(std::numeric_limits<int32_t>::max()),
                "frame too large to draw");
    m_bgra.resize(size_t(w) * h);
    uint32_t * out = m_bgra.data();
    for (uint32_t y = 0; y < h; ++y) {
        Rgba8 const * row = frame.rowPtr(y);
        for (uint32_t x = 0; x < w; ++x) {
            // Packs to 0xAARRGGBB, which lies in memory as B, G, R, A, the order of a 32-bit DIB:
            // (255, 128, 0, 255) becomes 0xFFFF8000. Four-byte pixels need no row padding.
            Rgba8 const p = row[x];
            *out++ = uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16) | (uint32_t(p[3]) << 24);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(w);
    info.bmiHeader.biHeight = -LONG(h); // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    int const lines =
        StretchDIBits(dc, 0, 0, int(w), int(h), 0, 0, int(w), int(h), m_bgra.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    return lines > 0;
}

}
