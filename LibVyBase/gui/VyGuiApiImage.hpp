// The image pane: an image held by a dataflow node, drawn pixel for pixel at an offset
// the pane chooses, with mouse input handed to tables of handlers.
//
// Coordinates: window positions are Vec2I pixels of the pane's client area, origin top
// left, y downwards. Unit image coordinates are Vec2F with (0,0) at the image's top-left
// corner and (1,1) at its bottom-right corner, so pixel column i spans [i/w, (i+1)/w).
//
// Mouse state: five flags of each mouse message, left, middle, right, shift, ctrl.
//   mouse index = left + 2 middle + 4 right + 8 shift + 16 ctrl          (0 to 31)
//   click index = button + 3 (shift + 2 ctrl), button 0 left, 1 middle, 2 right (0 to 11)
// The event contract the host honours (GuiImageMouse, gui/VyGuiImageMouse.hpp, is the one
// implementation of it):
// - a press calls downHandlers[mouse index after the press]; its cursor becomes the
//   current one. With exactly one button down after it, a click of that button and the
//   present modifiers becomes pending. The pointer is confined to the window until no
//   button is down.
// - a move with a nonzero delta cancels a pending click and calls moveHandlers[mouse
//   index] with (position, delta) when the flags equal those of the last press, release
//   or move; entry 0 (hovering) sets the cursor at once, others when the buttons are up.
// - a release that leaves no button down calls clickHandlers[click index] when that
//   click is pending and the pointer has not moved since the press.
#ifndef VY_GUI_API_IMAGE_HPP
#define VY_GUI_API_IMAGE_HPP

#include "core/VyValid.hpp"
#include "gui/VyGuiApi.hpp"

#include <array>

namespace Vy {

using GuiDownHandler = std::function<GuiCursor(Vec2I pos)>;
using GuiClickHandler = std::function<void(Vec2I pos)>;
using GuiMoveHandler = std::function<GuiCursor(Vec2I pos, Vec2I delta)>;

struct GuiImage : GuiBase
{
    // What to draw and where: the image (held by a dataflow node; valid until that node
    // is next recomputed; null or empty draws nothing) and the window position of its
    // top-left pixel.
    struct Disp
    {
        ImgRgba8 const * img = nullptr;
        Vec2I imgOffset;
    };

    std::function<Disp(Vec2UI clientSize)> getDisp;
    GuiStretch wantStretch;
    NPT<Vec2UI> minSize;
    std::shared_ptr<DirtyFlag> updateErase;   // dirty: repaint with the background erased
    std::shared_ptr<DirtyFlag> updateNoErase; // dirty: repaint without erasing
    std::array<GuiDownHandler, 32> downHandlers;
    std::array<GuiClickHandler, 12> clickHandlers;
    std::array<GuiMoveHandler, 32> moveHandlers;

    GuiImage() = default;
    // A static picture: the node's image at (0,0), the pane exactly as large as the
    // picture, no stretch, one flag over the node as both update flags, no handlers.
    explicit GuiImage(NPT<ImgRgba8> const & image);

    GuiImplPtr makeImpl() const override;
};

// The mouse index of a state and the click index of a button (0 left, 1 middle, 2 right).
struct GuiMouseState
{
    bool left = false;
    bool middle = false;
    bool right = false;
    bool shift = false;
    bool ctrl = false;

    uint32_t mouseIndex() const { return left + 2 * middle + 4 * right + 8 * shift + 16 * ctrl; }
    uint32_t clickIndex(uint32_t button) const { return button + 3 * (shift + 2 * ctrl); }
    uint32_t buttonsDown() const { return left + middle + right; }
    bool operator==(GuiMouseState const &) const = default;
};

// A static picture (the GuiImage constructor).
GuiPtr guiImageFrom(NPT<ImgRgba8> const & image);

// A static picture whose left click (no modifier) calls onClick with the clicked pixel's
// centre in unit coordinates of the image, ((x + 0.5) / w, (y + 0.5) / h); no range test,
// so a click beside a smaller picture passes 1 or more. A click on an empty image does
// nothing. onClick must be set.
GuiPtr guiImage(NPT<ImgRgba8> const & image, std::function<void(Vec2F)> const & onClick);

}

#endif
