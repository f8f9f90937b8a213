// The Windows implementation of the 3D view pane (Gui3d): one child window drawn by one
// Direct3D renderer. Mouse, touch-gesture and file-drop messages become calls of the view's
// handlers and callbacks; the window keeps the view's viewport input equal to its client
// size, repaints on every update pass, provides the view's capture function, and replaces
// its renderer when Direct3D reports a lost device.
//
// Under Wine the swap chain draws into a hidden top-level window and each paint copies the
// frame into the child window with GDI (d3d/VyFrameCopy.hpp); on Windows frames are
// presented into the child window. The child window never gets a pixel format of its own.
//
// The cursor is confined to the window while a button is held and released when the last
// button goes up, whatever the handlers throw (the message guard releases it too). A window
// whose renderer could not be made paints nothing and ignores sizes until one exists.
// GUI thread only.
#ifndef VY_GUI_3D_WIN_HPP
#define VY_GUI_3D_WIN_HPP

#include "view3d/VyGuiApi3d.hpp"

#include <windows.h>

#include <shellapi.h>

struct ID3D11Device;

namespace Vy {

// The factory behind Gui3d::makeImpl on Windows.
GuiImplPtr makeGui3dWin(Gui3d const & pane);

// Registers makeGui3dWin as the GUI host's maker for Gui3d panes. Call before the host
// makes the windows of a tree holding a 3D view.
void installGui3dWin();

// Closes the main window (closeMainWindow) to build it again: the first 3D window destroyed
// meanwhile keeps its renderer (device, shaders, states; d3d/VyDirect3D.hpp, hand-over) and
// the next 3D window made takes it instead of making its own, when it asks for the same
// device and the same way of showing frames (otherwise it is released then). Making a
// device and drawing its first frame held the GUI thread 250-600 ms under Wine.
void closeMainWindowForRebuild();
// Releases a kept renderer that no window took (before the program ends).
void releaseKeptGui3dRenderer();

// What a 3D window implementation (made by makeGui3dWin) shows of itself, for checks.
struct Gui3dWinState
{
    HWND window = nullptr;     // the child window; null before makeWin
    HWND swapWindow = nullptr; // the window of the swap chain: the child, or the hidden one
    bool framesByCopy = false; // frames are copied into the child (see above)
    bool hasRenderer = false;
    Vec2UI targetSize;               // the renderer's render-target size; (0, 0) without one
    ID3D11Device * device = nullptr; // the renderer's Direct3D device; null without one
    uint64_t framesDrawn = 0;        // frames drawn for the window (captures not counted)
};
Gui3dWinState gui3dWinState(GuiBaseImpl const & impl);

// Reads a WM_GESTURE message's information through 'get' and closes the handle through
// 'close' on every path, also when reading fails (the message is handled either way).
// Returns whether the information was read.
using GetGestureInfoFn = BOOL(WINAPI *)(HGESTUREINFO, PGESTUREINFO);
using CloseGestureInfoFn = BOOL(WINAPI *)(HGESTUREINFO);
bool takeGestureInfo(HGESTUREINFO handle, GESTUREINFO & info, GetGestureInfoFn get = &GetGestureInfo,
                     CloseGestureInfoFn close = &CloseGestureInfoHandle);

// The first file of a drop, whatever its length (the length is asked first); empty when
// the drop holds no file or the path cannot be read.
String8 firstDroppedPath(HDROP drop);

}

#endif
