// The 3D window: messages, frames, captures and renderer replacement.

#include "d3d/VyGui3dWin.hpp"

#include "d3d/VyDirect3D.hpp"
#include "win/VyGuiWinBase.hpp"

#include <shellapi.h>

#include <array>
#include <memory>

namespace Vy {

namespace {

// Releases the cursor clip when the last mouse button goes up, whatever the handler throws.
struct ReleaseWhenNoButton
{
    WPARAM keys;
    ~ReleaseWhenNoButton()
    {
        if ((keys & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0)
            ClipCursor(nullptr);
    }
};

// Closes a gesture-information handle on every path.
struct GestureHandleCloser
{
    HGESTUREINFO handle;
    ~GestureHandleCloser() { CloseGestureInfoHandle(handle); }
};

}

struct Gui3dWin : GuiBaseImpl
{
    HWND hwnd = nullptr;
    Gui3d gui3d;
    Vec2UI windowSize;
    HDC deviceContext = nullptr;
    Vec2I lastMousePos;
    std::array<Vec2I, 3> buttonDownPos{};
    uint64_t lastGestureArg = 0;
    std::shared_ptr<DirtyFlag> backgroundDirty;
    Mat44F worldToClip;
    std::unique_ptr<D3d> d3d;
    std::array<bool, 3> buttonDown{};

    explicit Gui3dWin(Gui3d const & pane) : gui3d(pane)
    {
        backgroundDirty = makeDirtyFlag(gui3d.background.image.node);
        gui3d.gpuDescription.set(joinWith(listGpus(), "\n"));
    }

    ~Gui3dWin() override { destroy(); }

    // The renderer and the device context go before the window, whose destruction no longer
    // reaches this object (destroyWindowOf detaches it first).
    void destroy()
    {
        d3d.reset();
        if (deviceContext) {
            ReleaseDC(hwnd, deviceContext);
            deviceContext = nullptr;
        }
        destroyWindowOf(hwnd);
    }

    void makeWin(GuiWinHandle parent, unsigned index, String8 const &, uint32_t extStyle, bool visible) override
    {
        ChildWindowOptions opts;
        opts.extStyle = extStyle;
        opts.fillBackground = false;
        opts.visible = visible;
        createChildWindow(static_cast<HWND>(parent), index, this, opts);
    }
    void unmakeWin() override { destroy(); }
    Vec2UI minimumSize() const override { return Vec2UI(256, 256); }
    GuiStretch stretchWanted() const override { return GuiStretch{true, true}; }
    void refreshIfChanged() override
    {
        if (hwnd)
            InvalidateRect(hwnd, nullptr, FALSE);
    }
    void place(Vec2I pos, Vec2UI size) override
    {
        if (hwnd)
            MoveWindow(hwnd, pos[0], pos[1], int(size[0]), int(size[1]), TRUE);
    }
    void setShown(bool shown) override
    {
        if (hwnd)
            ShowWindow(hwnd, shown ? SW_SHOW : SW_HIDE);
    }

    void makeRenderer()
    {
        std::unique_ptr<D3d> fresh;
        // The old renderer goes first: its destructor empties the caches the new one fills.
        d3d.reset();
        fresh = std::make_unique<D3d>(hwnd, gui3d.meshes, gui3d.logRelScale, gui3d.useD3d11_1);
        d3d = std::move(fresh);
    }

    void replaceLostRenderer()
    {
        makeRenderer();
        if (windowSize[0] * windowSize[1] != 0)
            d3d->resize(windowSize);
    }

    void render(bool transparentBackground)
    {
        if (backgroundDirty->checkUpdate())
            d3d->updateBackground(gui3d.background);
        Camera const & cam = gui3d.camera.cref();
        Mat44F const modelView = d3dModelView(cam);
        Mat44F const projection = d3dProjection(cam);
        worldToClip = projection * modelView;
        RendOptions const options = gui3d.rendOptions.cref();
        float const detailStrength = float(gui3d.detailStrength.cref());
        Lighting const lighting = gui3d.lighting.cref();
        d3d->render(gui3d.background, lighting, modelView, projection, windowSize, options, detailStrength,
                    transparentBackground);
    }

    // Renders the view at another size into an image. A lost device raises (the renderer is
    // replaced at the next paint); it never yields an empty picture as a capture.
    ImgRgba8 capture(Vec2UI size, bool transparentBackground)
    {
        VY_ASSERT_M(d3d != nullptr, "3D view capture without a renderer");
        VY_ASSERT_M(size[0] > 0 && size[1] > 0, "3D view capture of an empty size");
        ImgRgba8 img;
        try {
            d3d->resize(size);
            gui3d.viewport.set(size);
            render(transparentBackground);
            img = d3d->capture(size);
            if (windowSize[0] * windowSize[1] != 0) {
                gui3d.viewport.set(windowSize);
                d3d->resize(windowSize);
            }
        }
        catch (ExceptD3dDeviceRemoved const &) {
            if (windowSize[0] * windowSize[1] != 0)
                gui3d.viewport.set(windowSize);
            throw;
        }
        return img;
    }

    void confineCursor()
    {
        POINT origin{0, 0};
        VY_ASSERT_WIN(ClientToScreen(hwnd, &origin));
        RECT const rect{origin.x, origin.y, origin.x + LONG(windowSize[0]), origin.y + LONG(windowSize[1])};
        VY_ASSERT_WIN(ClipCursor(&rect));
    }

    void buttonPress(size_t button, WPARAM wParam, LPARAM lParam)
    {
        Vec2I const p = mousePos(lParam);
        buttonDown[button] = true;
        buttonDownPos[button] = p;
        if (wParam & MK_CONTROL)
            gui3d.grabVertex(windowSize, p, worldToClip);
        confineCursor();
    }

    void buttonRelease(size_t button, WPARAM wParam, LPARAM lParam)
    {
        ReleaseWhenNoButton const release{wParam};
        if (!buttonDown[button])
            return;
        buttonDown[button] = false;
        Vec2I const p = mousePos(lParam);
        if (p == buttonDownPos[button]) {
            uint32_t const idx =
                clickActionIndex(uint32_t(button), (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0);
            if (gui3d.clickActions[idx])
                gui3d.clickActions[idx](windowSize, p, worldToClip);
        }
    }

    void mouseMove(WPARAM wParam, LPARAM lParam)
    {
        Vec2I const p = mousePos(lParam);
        Vec2I const d = p - lastMousePos;
        switch (wParam) {
        case MK_LBUTTON:
            if (buttonDown[0])
                gui3d.rotate(d);
            break;
        case MK_RBUTTON:
            gui3d.zoom(d[1]);
            break;
        case MK_LBUTTON | MK_RBUTTON:
            if (gui3d.twoButtonDragFn)
                gui3d.twoButtonDragFn(false, d);
            break;
        case MK_LBUTTON | MK_SHIFT:
        case MK_MBUTTON:
            gui3d.translate(d);
            break;
        case MK_RBUTTON | MK_SHIFT:
            if (gui3d.shiftRightDragFn)
                gui3d.shiftRightDragFn(windowSize, p, worldToClip);
            break;
        case MK_LBUTTON | MK_RBUTTON | MK_SHIFT:
            if (gui3d.twoButtonDragFn)
                gui3d.twoButtonDragFn(true, d);
            break;
        case MK_LBUTTON | MK_CONTROL:
            if (gui3d.vertexDragFn)
                gui3d.dragVertex(true, windowSize, d, worldToClip);
            break;
        case MK_RBUTTON | MK_CONTROL:
            if (gui3d.vertexDragFn)
                gui3d.dragVertex(false, windowSize, d, worldToClip);
            break;
        case MK_LBUTTON | MK_SHIFT | MK_CONTROL:
            gui3d.moveBackground(windowSize, d);
            break;
        case MK_RBUTTON | MK_SHIFT | MK_CONTROL:
            gui3d.scaleBackground(windowSize, d);
            break;
        case MK_MBUTTON | MK_SHIFT | MK_CONTROL:
            if (gui3d.ctrlShiftMiddleDragFn)
                gui3d.ctrlShiftMiddleDragFn(windowSize, p, worldToClip);
            break;
        default:
            break;
        }
        lastMousePos = p;
    }

    void gesture(LPARAM lParam)
    {
        GESTUREINFO info{};
        info.cbSize = sizeof(info);
        HGESTUREINFO const handle = reinterpret_cast<HGESTUREINFO>(lParam);
        if (!GetGestureInfo(handle, &info))
            return;
        GestureHandleCloser const closer{handle};
        if (info.dwFlags & GF_BEGIN) {
            lastGestureArg = 0;
            return;
        }
        if (info.dwID == GID_ZOOM) {
            if (lastGestureArg != 0)
                gui3d.zoom(int32_t(uint32_t(info.ullArguments - lastGestureArg)));
            lastGestureArg = info.ullArguments;
        } else if (info.dwID == GID_ROTATE) {
            if (lastGestureArg != 0)
                gui3d.roll(int32_t(uint32_t(info.ullArguments - lastGestureArg)) / 32);
            lastGestureArg = info.ullArguments;
        }
    }

    void dropFiles(WPARAM wParam)
    {
        HDROP const drop = reinterpret_cast<HDROP>(wParam);
        struct Finish
        {
            HDROP drop;
            ~Finish() { DragFinish(drop); }
        } const finish{drop};
        if (!gui3d.dropFileFn)
            return;
        wchar_t path[512] = {};
        UINT const len = DragQueryFileW(drop, 0, path, 511);
        if (len > 0)
            gui3d.dropFileFn(fromWide(path, std::min<size_t>(len, 511)));
    }

    void create(HWND window)
    {
        hwnd = window;
        deviceContext = GetDC(hwnd);
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof(pfd);
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 32;
        pfd.cAlphaBits = 8;
        pfd.cDepthBits = 24;
        pfd.cStencilBits = 8;
        int const format = ChoosePixelFormat(deviceContext, &pfd);
        VY_ASSERT_WIN(format != 0);
        VY_ASSERT_WIN(SetPixelFormat(deviceContext, format, &pfd));
        VY_ASSERT_WIN(DescribePixelFormat(deviceContext, format, sizeof(pfd), &pfd) != 0);
        makeRenderer();
        GESTURECONFIG config{GID_ROTATE, GC_ROTATE, 0};
        SetGestureConfig(hwnd, 0, 1, &config, sizeof(config));
        if (gui3d.dropFileFn)
            DragAcceptFiles(hwnd, TRUE);
    }

    LRESULT wndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            create(window);
            return 0;
        case WM_SIZE: {
            Vec2I const sz = sizeOf(lParam);
            if (sz[0] * sz[1] != 0) {
                windowSize = Vec2UI(unsigned(sz[0]), unsigned(sz[1]));
                gui3d.viewport.set(windowSize);
                if (d3d) {
                    try {
                        d3d->resize(windowSize);
                    }
                    catch (ExceptD3dDeviceRemoved const &) {
                        replaceLostRenderer();
                    }
                }
            }
            return 0;
        }
        case WM_PAINT: {
            PaintGuard const paint(window);
            if (d3d && windowSize[0] * windowSize[1] != 0) {
                try {
                    render(false);
                    d3d->present();
                }
                catch (ExceptD3dDeviceRemoved const &) {
                    replaceLostRenderer();
                }
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
            buttonPress(0, wParam, lParam);
            return 0;
        case WM_MBUTTONDOWN:
            buttonPress(1, wParam, lParam);
            return 0;
        case WM_RBUTTONDOWN:
            buttonPress(2, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            buttonRelease(0, wParam, lParam);
            return 0;
        case WM_MBUTTONUP:
            buttonRelease(1, wParam, lParam);
            return 0;
        case WM_RBUTTONUP:
            buttonRelease(2, wParam, lParam);
            return 0;
        case WM_MOUSEMOVE:
            mouseMove(wParam, lParam);
            return 0;
        case WM_GESTURE:
            gesture(lParam);
            return 0;
        case WM_CAPTURECHANGED:
            ClipCursor(nullptr);
            return 0;
        case WM_DROPFILES:
            dropFiles(wParam);
            return 0;
        case WM_DESTROY:
            d3d.reset();
            if (deviceContext) {
                ReleaseDC(window, deviceContext);
                deviceContext = nullptr;
            }
            return 0;
        default:
            return DefWindowProcW(window, msg, wParam, lParam);
        }
    }
};

GuiImplPtr makeGui3dWin(Gui3d const & pane)
{
    auto win = std::make_shared<Gui3dWin>(pane);
    std::weak_ptr<Gui3dWin> const weak = win;
    if (win->gui3d.capture)
        win->gui3d.capture->fn = [weak](Vec2UI size, bool transparentBackground) {
            std::shared_ptr<Gui3dWin> const w = weak.lock();
            VY_ASSERT_M(w != nullptr, "3D view capture after its window is gone");
            return w->capture(size, transparentBackground);
        };
    return win;
}

void installGui3dWin() { setGuiImplMaker<Gui3d>(&makeGui3dWin); }

}
