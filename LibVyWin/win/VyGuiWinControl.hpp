// The pattern of the control panes: an own wrapper window made with createChildWindow,
// holding standard controls that report to it; placing, showing and unmaking act on
// the wrapper. The wrapper is destroyed (detached first) when the pane goes.
#ifndef VY_GUI_WIN_CONTROL_HPP
#define VY_GUI_WIN_CONTROL_HPP

#include "win/VyGuiWinBase.hpp"

namespace Vy {

struct GuiControlPane : GuiBaseImpl
{
    HWND wrapper = nullptr;
    bool repaintOnPlace = false;

    ~GuiControlPane() override { destroyWindowOf(wrapper); }

    // The wrapper of object 'obj' (this pane) under the parent, as makeWin asks.
    template<class T>
    void makeWrapper(T * obj, GuiWinHandle parent, unsigned index, uint32_t extStyle, bool visible,
                     HCURSOR cursor = nullptr)
    {
        destroyWindowOf(wrapper);
        ChildWindowOptions opts;
        opts.extStyle = extStyle;
        opts.visible = visible;
        opts.cursor = cursor;
        wrapper = createChildWindow(static_cast<HWND>(parent), index, obj, opts);
    }

    void unmakeWin() override
    {
        destroyWindowOf(wrapper);
        controlsGone();
    }
    // Forgets the handles of the controls that went with the wrapper.
    virtual void controlsGone() {}
    void place(Vec2I pos, Vec2UI size) override
    {
        if (wrapper == nullptr)
            return;
        RECT before{};
        GetWindowRect(wrapper, &before);
        MoveWindow(wrapper, pos[0], pos[1], int(size[0]), int(size[1]), repaintOnPlace);
        // Moved without repainting, a wrapper with a frame of its own (the sunken edge of a
        // split's pane) keeps the frame as last painted, at a size from the middle of a
        // window drag: its edge stops short of the new right side. The frame is drawn again
        // at the new size; the client is left to the controls, which repaint themselves.
        bool const resized = before.right - before.left != int(size[0]) || before.bottom - before.top != int(size[1]);
        if (!repaintOnPlace && resized && hasFrame(wrapper))
            RedrawWindow(wrapper, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
    }
    void setShown(bool shown) override
    {
        if (wrapper != nullptr)
            ShowWindow(wrapper, shown ? SW_SHOW : SW_HIDE);
    }
};

}

#endif
