// The image pane: a child window that blits the image its display function returns, at
// the returned offset and pixel for pixel, and hands mouse input to the pane's handler
// tables through GuiImageMouse. While a button is down the pointer is confined to the
// window (and the mouse captured), so the release always arrives here; the confinement
// is released when the last button goes up, and by the message guard when a handler
// throws.

#include "gui/VyGuiImageMouse.hpp"
#include "win/VyGuiWinBase.hpp"
#include "win/VyGuiWinPanes.hpp"

namespace Vy {

// Messages arrive through the raw pointer given to createChildWindow, so the window must be gone
// before this object is; the destructor sees to that.
struct GuiImageWin : GuiBaseImpl
{
    HWND window = nullptr;
    GuiImage node;
    // Kept from the last WM_SIZE. paint passes it to the display function and press builds the
    // confining rectangle from it, so neither asks Windows for the size.
    Vec2UI clientSize{0, 0};
    GuiImageMouse mouse;

    explicit GuiImageWin(GuiImage const & pane) : node(pane) {}
    ~GuiImageWin() override { destroyWindowOf(window); }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        // A second call first removes the earlier window, so one object has at most one window.
        destroyWindowOf(window);
        ChildWindowOptions opts;
        opts.extStyle = extStyle;
        opts.visible = visible;
        window = createChildWindow(static_cast<HWND>(parent), index, this, opts);
    }
    void unmakeWin() override { destroyWindowOf(window); }
    Vec2UI minimumSize() const override { return node.minSize.cref(); }
    GuiStretch stretchWanted() const override { return node.wantStretch; }
    void refreshIfChanged() override
    {
        if (node.updateErase && node.updateErase->checkUpdate()) {
            // Polled for its side effect, with the result unused: the erasing repaint below covers
            // a change that asked for no erase.
            if (node.updateNoErase)
                node.updateNoErase->checkUpdate();
            if (window != nullptr)
                InvalidateRect(window, nullptr, TRUE);
        } else if (node.updateNoErase && node.updateNoErase->checkUpdate() && window != nullptr)
            InvalidateRect(window, nullptr, FALSE);
    }
    // The new size comes back as WM_SIZE, which is where clientSize changes.
    void place(Vec2I pos, Vec2UI size) override
    {
        if (window != nullptr)
            MoveWindow(window, pos[0], pos[1], int(size[0]), int(size[1]), TRUE);
    }
    void setShown(bool shown) override
    {
        if (window != nullptr)
            ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
    }

    void paint(HWND hwnd)
    {
        PaintGuard const guard(hwnd);
        if (!node.getDisp)
            throwBadFunctionCall();
        GuiImage::Disp const disp = node.getDisp(clientSize);
        if (disp.img == nullptr || disp.img->empty())
            return;
        // 32 bits per pixel, top-down, bytes read as red, green, blue; alpha ignored.
        struct
        {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = LONG(disp.img->width());
        info.header.biHeight = -LONG(disp.img->height());
        info.header.biPlanes = 1;
        info.header.biBitCount = 32;
        // With BI_BITFIELDS the three masks must directly follow the header. The bytes 10 20 30 FF
        // in memory form the little-endian value 0xFF302010, from which the mask 0xFF takes the
        // red 0x10.
        info.header.biCompression = BI_BITFIELDS;
        info.masks[0] = 0xFF;
        info.masks[1] = 0xFF00;
        info.masks[2] = 0xFF0000;
        SetDIBitsToDevice(guard.dc(), disp.imgOffset[0], disp.imgOffset[1], disp.img->width(), disp.img->height(), 0, 0,
                          0, disp.img->height(), disp.img->m_data.data(), reinterpret_cast<BITMAPINFO const *>(&info),
                          DIB_RGB_COLORS);
    }

    void press(HWND hwnd, WPARAM wParam, LPARAM lParam)
    {
        // The confinement is in screen coordinates. A client area of 640 by 480 whose corner is at
        // (300, 200) on the screen gives the rectangle (300, 200) to (940, 680).
        POINT origin{0, 0};
        VY_ASSERT_WIN(ClientToScreen(hwnd, &origin));
        RECT const rect{origin.x, origin.y, origin.x + LONG(clientSize[0]), origin.y + LONG(clientSize[1])};
        MouseConfineGuard confine(rect, hwnd);
        mouse.press(node, mouseKeyState(wParam), mousePos(lParam));
        // An exception from the handler skips this line, so the confinement outlives the call only
        // after a press that was handled normally.
        confine.keep(); // released when the last button goes up
        cursorResource(mouse.cursor);
    }

    // 'button' is 0 for left, 1 for middle and 2 for right. The wParam of a release lists the
    // buttons still held: with left and right down, letting go of right leaves one and returns
    // here, and the later release of left reaches the handler with button 0.
    void release(WPARAM wParam, LPARAM lParam, uint32_t button)
    {
        GuiMouseState const state = mouseKeyState(wParam);
        if (state.buttonsDown() > 0)
            return;
        // Done before the handler runs, so the pointer is already free if the handler throws or
        // takes long.
        releaseMouseConfinement();
        mouse.release(node, state, button, mousePos(lParam));
        cursorResource(mouse.cursor);
    }

    LRESULT wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            // Set here because messages can arrive before createChildWindow has returned the
            // handle.
            window = hwnd;
            return 0;
        case WM_SIZE: {
            Vec2I const size = sizeOf(lParam);
            clientSize = Vec2UI(unsigned(size[0]), unsigned(size[1]));
            return 0;
        }
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
            press(hwnd, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            release(wParam, lParam, 0);
            return 0;
        case WM_MBUTTONUP:
            release(wParam, lParam, 1);
            return 0;
        case WM_RBUTTONUP:
            release(wParam, lParam, 2);
            return 0;
        case WM_SETCURSOR:
            // Borders and other non-client parts keep the system's cursors. For the client area,
            // TRUE stops Windows from putting the class cursor back.
            if (LOWORD(lParam) != HTCLIENT)
                return DefWindowProcW(hwnd, msg, wParam, lParam);
            cursorResource(mouse.cursor);
            return TRUE;
        case WM_MOUSEMOVE: {
            GuiCursor const before = mouse.cursor;
            mouse.move(node, mouseKeyState(wParam), mousePos(lParam));
            // Windows sends no WM_SETCURSOR while the mouse is captured, so a cursor changed by
            // the move handler during a drag has to be applied here.
            if (mouse.cursor != before)
                cursorResource(mouse.cursor);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
};

GuiImplPtr makeGuiImageWin(GuiImage const & pane) { return std::make_shared<GuiImageWin>(pane); }

}
