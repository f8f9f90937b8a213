// The 3D window: messages, frames, captures and renderer replacement.

#include "d3d/VyGui3dWin.hpp"

#include "core/VyStartTimes.hpp"
#include "d3d/VyDirect3D.hpp"
#include "d3d/VyFrameCopy.hpp"
#include "win/VyGuiWin.hpp"
#include "win/VyGuiWinBase.hpp"

#include <shellapi.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace Vy {

namespace {
namespace VY_LOCAL {

// The renderer that a 3D window destroyed by closeMainWindowForRebuild left for the next
// one, with the hidden window its swap chain draws into when frames are copied.
// The renderer goes before the window of its swap chain (the members' reverse order).
struct KeptRenderer
{
    std::unique_ptr<HiddenSwapWindow> swapWindow;
    std::unique_ptr<D3d> d3d;
    bool useD3d11_1 = false;
    bool framesByCopy = false;

    void release()
    {
        d3d.reset();
        swapWindow.reset();
    }
};

// Never destroyed with the process's static objects: the Direct3D libraries may be gone
// by then. The program releases it (releaseKeptGui3dRenderer).
KeptRenderer & keptRenderer()
{
    static KeptRenderer * const kept = new KeptRenderer;
    return *kept;
}

// Whether a 3D window destroyed now keeps its renderer (closeMainWindowForRebuild).
bool & keepingRenderer()
{
    static bool keeping = false;
    return keeping;
}

// Posted to a 3D window laid out while its main window is still hidden: the first frame is
// drawn and read back then, in its own slice of the GUI thread's time, so that showing the
// window only copies it.
constexpr UINT msgPrepareFirstFrame = WM_APP + 1;

// Whether the window would be seen once its top-level window is shown: it and every parent
// below the top level are visible, and the top level is not yet.
bool shownWithHiddenTopLevel(HWND hwnd)
{
    HWND const top = GetAncestor(hwnd, GA_ROOT);
    if (top == nullptr || IsWindowVisible(top))
        return false;
    for (HWND win = hwnd; win != nullptr && win != top; win = GetParent(win))
        if ((GetWindowLongW(win, GWL_STYLE) & WS_VISIBLE) == 0)
            return false;
    return true;
}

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

}
}

bool takeGestureInfo(HGESTUREINFO handle, GESTUREINFO & info, GetGestureInfoFn get, CloseGestureInfoFn close)
{
    struct Closer
    {
        HGESTUREINFO handle;
        CloseGestureInfoFn close;
        ~Closer() { close(handle); }
    } const closer{handle, close};
    info = GESTUREINFO{};
    info.cbSize = sizeof(info);
    return get(handle, &info) != FALSE;
}

String8 firstDroppedPath(HDROP drop)
{
    UINT const len = DragQueryFileW(drop, 0, nullptr, 0);
    if (len == 0 || len == UINT(-1))
        return String8();
    std::vector<wchar_t> path(size_t(len) + 1, L'\0');
    UINT const got = DragQueryFileW(drop, 0, path.data(), len + 1);
    if (got == 0 || got > len)
        return String8();
    return fromWide(path.data(), got);
}

// The nodes whose values a frame of the view shows: its meshes (each one's vertices,
// normals and maps), camera, lights, render options, detail strength and background. A
// render panel's receptor that no panel connected yet is left out.
DfgNodePtrs drawnNodes(Gui3d const & view)
{
    DfgNodePtrs nodes{view.camera.node,
                      view.detailStrength.node,
                      view.viewport.node,
                      view.logRelScale.node,
                      view.background.image.node,
                      view.background.origDims.node,
                      view.background.offset.node,
                      view.background.lnScale.node,
                      view.background.foregroundTransparency.node};
    if (view.lighting.node->source)
        nodes.push_back(view.lighting.node);
    if (view.rendOptions.node->source)
        nodes.push_back(view.rendOptions.node);
    for (RendMesh const & mesh : view.meshes.cref()) {
        nodes.insert(nodes.end(), {mesh.mesh.node, mesh.posedVerts.node, mesh.normals.node});
        for (RendSurf const & surf : mesh.surfs)
            nodes.insert(nodes.end(), {surf.albedoMap.node, surf.albedoHasTransparency.node, surf.detailMap.node,
                                       surf.materialMap.node});
    }
    std::erase(nodes, nullptr);
    return nodes;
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
    // Whether anything drawn changed since the last update pass (drawnNodes), and whether the
    // mesh list did (its meshes' nodes are then watched instead).
    std::shared_ptr<DirtyFlag> meshListDirty;
    std::shared_ptr<DirtyFlag> drawnDirty;
    Mat44F worldToClip;
    std::unique_ptr<D3d> d3d;
    std::array<bool, 3> buttonDown{};
    // Frames shown by copy (d3d/VyFrameCopy.hpp): the swap chain's hidden window, the last
    // frame read back (its storage kept between paints) and the GDI copy.
    bool framesByCopy = framesByCopyWanted();
    std::unique_ptr<HiddenSwapWindow> swapWindow;
    ImgRgba8 frame;
    FrameBlitter blitter;
    // The frame holds what the view shows now, drawn before the window was shown: the next
    // paint copies it instead of drawing again, unless something drawn changed since.
    bool framePrepared = false;
    uint64_t framesDrawn = 0;
    // The device was lost during a capture: the next paint replaces the renderer first.
    bool rendererLost = false;

    explicit Gui3dWin(Gui3d const & pane) : gui3d(pane)
    {
        backgroundDirty = makeDirtyFlag(gui3d.background.image.node);
        meshListDirty = makeDirtyFlag(gui3d.meshes.node);
        gui3d.gpuDescription.set(joinWith(listedGpus(), "\n"));
    }

    ~Gui3dWin() override { destroy(); }

    // The renderer and the device context go before the window, whose destruction no longer
    // reaches this object (destroyWindowOf detaches it first).
    void destroy()
    {
        releaseRenderer();
        destroyWindowOf(hwnd);
    }

    // The renderer goes before the window its swap chain draws into, or is kept for the next
    // window (the first one destroyed while the main window closes to be built again).
    void releaseRenderer()
    {
        VY_LOCAL::KeptRenderer & kept = VY_LOCAL::keptRenderer();
        if (d3d && !rendererLost && VY_LOCAL::keepingRenderer() && !kept.d3d) {
            try {
                d3d->detach(swapWindow != nullptr);
                kept.swapWindow = std::move(swapWindow);
                kept.d3d = std::move(d3d);
                kept.useD3d11_1 = gui3d.useD3d11_1;
                kept.framesByCopy = framesByCopy;
            }
            catch (...) {
                // A renderer that cannot let go of its window is released; the next makes its own.
            }
        }
        d3d.reset();
        swapWindow.reset();
        frame = ImgRgba8();
        if (deviceContext) {
            ReleaseDC(hwnd, deviceContext);
            deviceContext = nullptr;
        }
    }

    HWND swapChainWindow() const { return swapWindow ? swapWindow->handle() : hwnd; }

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
    // A frame is drawn when something it shows changed (or Windows asks for one): an idle
    // view costs nothing per update pass, while a drag, an edit or a new face repaints.
    void refreshIfChanged() override
    {
        if (drawnChanged() && hwnd) {
            framePrepared = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
    }
    // Whether anything a frame shows changed since the last call, with the watched nodes
    // brought up to date (a new mesh list watches its meshes' nodes from now on).
    bool drawnChanged()
    {
        bool changed = false;
        if (meshListDirty->checkUpdate()) {
            drawnDirty = makeDirtyFlag(drawnNodes(gui3d));
            changed = true;
        }
        if (drawnDirty->checkUpdate())
            changed = true;
        return changed;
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

    // Takes the kept renderer when it suits this window (the same device choice and way of
    // showing frames): true when it now draws for this window. One that does not suit, or
    // cannot be attached, is released.
    bool takeKeptRenderer()
    {
        VY_LOCAL::KeptRenderer kept = std::move(VY_LOCAL::keptRenderer());
        if (!kept.d3d || kept.useD3d11_1 != gui3d.useD3d11_1 || kept.framesByCopy != framesByCopy)
            return false;
        try {
            HWND const target = kept.swapWindow ? kept.swapWindow->handle() : hwnd;
            kept.d3d->attach(target, gui3d.meshes, gui3d.logRelScale);
        }
        catch (...) {
            return false;
        }
        d3d = std::move(kept.d3d);
        swapWindow = std::move(kept.swapWindow);
        return true;
    }

    void makeRenderer()
    {
        std::unique_ptr<D3d> fresh;
        // The old renderer goes first: its destructor empties the caches the new one fills.
        d3d.reset();
        fresh = std::make_unique<D3d>(swapChainWindow(), gui3d.meshes, gui3d.logRelScale, gui3d.useD3d11_1);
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
        // The camera's own matrices: the GPU, the software renderer and picking share them.
        Mat44F const modelView = modelViewMatrix(cam).cast<float>();
        Mat44F const projection = projectionMatrix(cam).cast<float>();
        worldToClip = worldToClipMatrix(cam);
        RendOptions const options = gui3d.rendOptions.cref();
        float const detailStrength = float(gui3d.detailStrength.cref());
        Lighting const lighting = gui3d.lighting.cref();
        d3d->render(gui3d.background, lighting, modelView, projection, windowSize, options, detailStrength,
                    transparentBackground);
    }

    // Renders the view at another size into an image. The viewport input and the render
    // targets are given back the window's size on every path; a failure while doing so
    // after another failure is dropped in favour of the first. A lost device raises (the
    // renderer is replaced at the next paint); it never yields an empty picture as a capture.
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
        }
        catch (ExceptD3dDeviceRemoved const &) {
            rendererLost = true;
            restoreWindowSizeAfterFailure();
            throw;
        }
        catch (...) {
            restoreWindowSizeAfterFailure();
            throw;
        }
        restoreWindowSize();
        return img;
    }

    void restoreWindowSizeAfterFailure() noexcept
    {
        try {
            restoreWindowSize();
        }
        catch (...) {
            // The failure being raised is the one to report.
        }
    }

    // The viewport input and the render targets back at the window's size (before the first
    // WM_SIZE there is none to go back to). A lost device leaves the targets to the renderer
    // that replaces it at the next paint.
    void restoreWindowSize()
    {
        if (windowSize[0] * windowSize[1] == 0)
            return;
        gui3d.viewport.set(windowSize);
        try {
            d3d->resize(windowSize);
        }
        catch (ExceptD3dDeviceRemoved const &) {
            rendererLost = true;
        }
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
        VY_LOCAL::ReleaseWhenNoButton const release{wParam};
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
        if (!takeGestureInfo(reinterpret_cast<HGESTUREINFO>(lParam), info))
            return;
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
        String8 const path = firstDroppedPath(drop);
        if (!path.empty())
            gui3d.dropFileFn(path);
    }

    // Draws the frame and reads it back into `frame` (frames shown by copy).
    void drawFrameToCopy()
    {
        render(false);
        d3d->captureInto(windowSize, frame);
        ++framesDrawn;
    }

    // Draws the first frame while the main window is still hidden, once per layout: what it
    // shows is taken as seen (the watched nodes brought up to date), so neither the first
    // paint nor the update pass after it draws it again. A lost device leaves it to the paint.
    void prepareFirstFrame()
    {
        if (framePrepared || !d3d || rendererLost || windowSize[0] * windowSize[1] == 0 ||
            !VY_LOCAL::shownWithHiddenTopLevel(hwnd))
            return;
        try {
            drawnChanged();
            drawFrameToCopy();
            framePrepared = true;
        }
        catch (ExceptD3dDeviceRemoved const &) {
            rendererLost = true;
        }
    }

    void create(HWND window)
    {
        hwnd = window;
        deviceContext = GetDC(hwnd);
        // Direct3D needs no pixel format on its window: none is set (choosing one can fail
        // where OpenGL is missing, and under Wine it hides the window's frames).
        if (!takeKeptRenderer()) {
            if (framesByCopy)
                swapWindow = std::make_unique<HiddenSwapWindow>(Vec2UI(8, 8));
            makeRenderer();
        }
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
                Vec2UI const newSize{unsigned(sz[0]), unsigned(sz[1])};
                if (newSize != windowSize)
                    framePrepared = false;
                windowSize = newSize;
                if (framesByCopy && VY_LOCAL::shownWithHiddenTopLevel(hwnd))
                    PostMessageW(hwnd, VY_LOCAL::msgPrepareFirstFrame, 0, 0);
                gui3d.viewport.set(windowSize);
                if (swapWindow)
                    swapWindow->resize(windowSize);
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
                    if (std::exchange(rendererLost, false))
                        replaceLostRenderer();
                    // The frame shows every change made so far: the next update pass has
                    // none to draw again.
                    bool const changed = drawnChanged();
                    if (framesByCopy) {
                        bool const prepared =
                            std::exchange(framePrepared, false) && !changed && frame.dims() == windowSize;
                        if (!prepared)
                            drawFrameToCopy();
                        blitter.draw(paint.dc(), frame);
                    } else {
                        render(false);
                        d3d->present();
                        ++framesDrawn;
                    }
                    if (startTimesWanted())
                        startTimeMark("first 3D frame drawn");
                }
                catch (ExceptD3dDeviceRemoved const &) {
                    // The new renderer draws the frame the lost one could not.
                    replaceLostRenderer();
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            }
            return 0;
        }
        case VY_LOCAL::msgPrepareFirstFrame:
            prepareFirstFrame();
            return 0;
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
            releaseRenderer();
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

void closeMainWindowForRebuild()
{
    struct Keeping
    {
        Keeping() { VY_LOCAL::keepingRenderer() = true; }
        ~Keeping() { VY_LOCAL::keepingRenderer() = false; }
    } const keeping;
    closeMainWindow();
}

void releaseKeptGui3dRenderer() { VY_LOCAL::keptRenderer().release(); }

Gui3dWinState gui3dWinState(GuiBaseImpl const & impl)
{
    Gui3dWin const * const win = dynamic_cast<Gui3dWin const *>(&impl);
    VY_ASSERT_M(win != nullptr, "gui3dWinState: not a 3D window");
    Gui3dWinState state;
    state.window = win->hwnd;
    state.swapWindow = win->hwnd ? win->swapChainWindow() : nullptr;
    state.framesByCopy = win->framesByCopy;
    state.hasRenderer = win->d3d != nullptr;
    state.framesDrawn = win->framesDrawn;
    if (win->d3d) {
        state.targetSize = win->d3d->targetSize();
        state.device = win->d3d->device();
    }
    return state;
}

}
