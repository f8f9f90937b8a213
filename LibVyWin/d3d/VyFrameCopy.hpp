// Showing 3D frames by copying them into the window with GDI, for Wine.
//
// Under Wine 8 a child window that a Direct3D swap chain draws into is rendered offscreen
// (it gets a pixel format), and under an X server without a compositor that copy never
// reaches the screen: the pane stays grey. Even plain GDI drawing into such a child stays
// invisible. So, under Wine, the 3D window gives its swap chain a hidden top-level window
// of the pane's size instead, and on each paint renders, reads the frame back and draws it
// into its own child window with StretchDIBits. On Windows frames are presented normally.
//
// The choice: the environment variable VY_3D_FRAMES_BY_COPY, "1" to copy, "0" to present;
// unset or empty, copy exactly when running under Wine (ntdll.dll exports
// wine_get_version). Another value is ignored with one warning on the log.
//
// GUI thread only.
#ifndef VY_FRAME_COPY_HPP
#define VY_FRAME_COPY_HPP

#include "image/VyImage.hpp"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace Vy {

// True when the process runs under Wine.
bool runningUnderWine();

// The decision for a value of VY_3D_FRAMES_BY_COPY (null: unset). 'valid' is set to false
// when the value is neither empty, "0" nor "1" (the Wine rule applies then).
bool framesByCopyFor(char const * envValue, bool underWine, bool & valid);

// The decision for this process: the environment variable and the Wine check, read on
// every call; the warning for a bad value is written once per process.
bool framesByCopyWanted();

// A hidden top-level window that only holds a swap chain: never shown, never activated.
class HiddenSwapWindow
{
public:
    explicit HiddenSwapWindow(Vec2UI size);
    ~HiddenSwapWindow();
    HiddenSwapWindow(HiddenSwapWindow const &) = delete;
    HiddenSwapWindow & operator=(HiddenSwapWindow const &) = delete;

    HWND handle() const { return m_hwnd; }
    // Gives the window the size of the pane (no move, no activation, stays hidden).
    void resize(Vec2UI size);

private:
    HWND m_hwnd = nullptr;
};

// Draws R, G, B, A frames into a device context at (0, 0), one pixel per pixel, through a
// kept buffer in the B, G, R order of 32-bit device-independent bitmaps.
class FrameBlitter
{
public:
    // The frame's width and height must fit a signed 32-bit integer; an empty frame draws
    // nothing. Returns false when StretchDIBits drew no lines.
    bool draw(HDC dc, ImgRgba8 const & frame);

private:
    std::vector<uint32_t> m_bgra;
};

}

#endif
