// The Windows implementation of the 3D view pane (Gui3d): one child window drawn by one
// Direct3D renderer. Mouse, touch-gesture and file-drop messages become calls of the view's
// handlers and callbacks; the window keeps the view's viewport input equal to its client
// size, repaints on every update pass, provides the view's capture function, and replaces
// its renderer when Direct3D reports a lost device.
//
// The cursor is confined to the window while a button is held and released when the last
// button goes up, whatever the handlers throw (the message guard releases it too). A window
// whose renderer could not be made paints nothing and ignores sizes until one exists.
// GUI thread only.
#ifndef VY_GUI_3D_WIN_HPP
#define VY_GUI_3D_WIN_HPP

#include "view3d/VyGuiApi3d.hpp"

namespace Vy {

// The factory behind Gui3d::makeImpl on Windows.
GuiImplPtr makeGui3dWin(Gui3d const & pane);

// Registers makeGui3dWin as the GUI host's maker for Gui3d panes. Call before the host
// makes the windows of a tree holding a 3D view.
void installGui3dWin();

}

#endif
