#include "gui/VyGuiImageMouse.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

uint32_t pressedButton(GuiMouseState const & state) { return state.left ? 0 : (state.middle ? 1 : 2); }

}
}

void GuiImageMouse::press(GuiImage const & pane, GuiMouseState state, Vec2I pos)
{
    if (GuiDownHandler const & handler = pane.downHandlers[state.mouseIndex()])
        cursor = handler(pos);
    if (state.buttonsDown() == 1)
        pendingClick = state.clickIndex(VY_LOCAL::pressedButton(state));
    else
        pendingClick.invalidate();
    still = true;
    lastState = state;
    // The next movement is measured from here, not from the last hover position: a drag's
    // first move is its true step, and a move message at the press position (which some
    // systems send right after the press) does not cancel the click.
    lastPos = pos;
}

bool GuiImageMouse::release(GuiImage const & pane, GuiMouseState state, uint32_t button, Vec2I pos)
{
    if (state.buttonsDown() > 0)
        return false;
    uint32_t const click = state.clickIndex(button);
    bool const complete = pendingClick.valid() && pendingClick.val() == click && still;
    pendingClick.invalidate();
    cursor = dragCursor;
    lastState = state;
    if (complete && click < pane.clickHandlers.size())
        if (GuiClickHandler const & handler = pane.clickHandlers[click])
            handler(pos);
    return true;
}

void GuiImageMouse::move(GuiImage const & pane, GuiMouseState state, Vec2I pos)
{
    Vec2I const delta(pos[0] - lastPos[0], pos[1] - lastPos[1]);
    lastPos = pos;
    if (delta[0] == 0 && delta[1] == 0)
        return;
    if (state == lastState) {
        uint32_t const index = state.mouseIndex();
        if (GuiMoveHandler const & handler = pane.moveHandlers[index]) {
            dragCursor = handler(pos, delta);
            if (index == 0)
                cursor = dragCursor;
        }
    }
    lastState = state;
    still = false;
}

}
