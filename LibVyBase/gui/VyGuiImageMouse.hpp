// The mouse gestures of an image pane: turns presses, releases and moves into calls of
// the pane's handler tables (GuiImage, VyGuiApiImage.hpp) and tracks the cursor shapes.
// The host feeds it the mouse state after each message and does the window work it
// asks for (confining the pointer on a press, freeing it when the last button is up).
// Kept free of any window system so its rules are tested natively. GUI thread only.
#ifndef VY_GUI_IMAGE_MOUSE_HPP
#define VY_GUI_IMAGE_MOUSE_HPP

#include "gui/VyGuiApiImage.hpp"

namespace Vy {

struct GuiImageMouse
{
    GuiCursor cursor = GuiCursor::arrow;     // shown whenever the system asks
    GuiCursor dragCursor = GuiCursor::arrow; // from the last move handler; shown at release
    Valid<uint32_t> pendingClick;            // click index the next release may complete
    Vec2I lastPos{0, 0};                     // position of the last press or move message
    GuiMouseState lastState;                 // of the last press, release or move handled
    bool still = false;                      // no movement since the last press

    // A button went down; 'state' includes it. The host confines the pointer first.
    void press(GuiImage const & pane, GuiMouseState state, Vec2I pos);
    // A button (0 left, 1 middle, 2 right) went up; 'state' is after the release.
    // Returns true when no button remains down: the host frees the pointer.
    bool release(GuiImage const & pane, GuiMouseState state, uint32_t button, Vec2I pos);
    // The pointer moved to pos (a move to the same position does nothing).
    void move(GuiImage const & pane, GuiMouseState state, Vec2I pos);
};

}

#endif
