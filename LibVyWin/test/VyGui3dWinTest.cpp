// The 3D window under Wine: frames copied into the child window so they reach the screen,
// no pixel format on the child, the viewport and targets given back after a capture on
// every path, long dropped paths, gesture handles closed on every path, the camera's
// matrices handed to picking, a repaint only when something drawn changed, the first frame
// drawn before the window is shown, and the renderer handed over to the next window when the
// main window is closed to be built again.
#include "d3d/VyGui3dWin.hpp"
#include "d3d/VyFrameCopy.hpp"

#include "d3d/VyDirect3D.hpp"
#include "test/VyThrowExpect.hpp"
#include "view3d/Vy3dDisplay.hpp"
#include "win/VyGuiWinBase.hpp"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>

using namespace Vy;

namespace {
namespace VY_LOCAL {

String8 const gui3dShaderDir = String8(VY_BUILD_DIR) + "/shaders/";
Vec2UI const paneSize(256, 240);
Vec2UI const failingViewport(123, 45);
Rgba8 const bgColour(0, 0, 0, 255);

// Sets an environment variable for the life of the object.
struct EnvSetting
{
    std::wstring name;
    explicit EnvSetting(wchar_t const * n, wchar_t const * value) : name(n) { SetEnvironmentVariableW(n, value); }
    ~EnvSetting() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

Mesh sphere(uint32_t nLat, uint32_t nLon)
{
    Mesh mesh;
    for (uint32_t i = 0; i <= nLat; ++i)
        for (uint32_t j = 0; j <= nLon; ++j) {
            double const th = std::numbers::pi * i / nLat, ph = 2 * std::numbers::pi * j / nLon;
            mesh.verts.push_back(
                Vec3F(float(std::sin(th) * std::cos(ph)), float(std::cos(th)), float(-std::sin(th) * std::sin(ph))));
        }
    Surf surf;
    for (uint32_t i = 0; i < nLat; ++i)
        for (uint32_t j = 0; j < nLon; ++j) {
            uint32_t const a = i * (nLon + 1) + j, b = a + nLon + 1;
            if (i != 0)
                surf.tris.vertInds.push_back(Vec3UI(a, b, a + 1));
            if (i + 1 != nLat)
                surf.tris.vertInds.push_back(Vec3UI(a + 1, b, b + 1));
        }
    mesh.surfaces.push_back(surf);
    return mesh;
}

// A top-level window (visible unless asked otherwise) holding one 3D pane of paneSize that
// shows a lit sphere (of radius 'radius', framed as the unit sphere). The camera follows the
// viewport input and fails for failingViewport.
struct Pane
{
    HWND parent = nullptr;
    GuiPosedMeshes posed;
    IPT<Mesh> mesh;
    std::shared_ptr<Gui3d> gui3d;
    IPT<Lighting> lighting;
    IPT<RendOptions> options;
    GuiImplPtr impl;
    std::vector<String8> dropped;
    std::vector<Mat44F> clicked;

    explicit Pane(float radius = 1.0f, bool parentShown = true)
    {
        Mesh ball = sphere(24, 48);
        for (Vec3F & v : ball.verts)
            v *= radius;
        mesh = makeIPT(ball);
        setShaderDirOverride(gui3dShaderDir);
        static bool const registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"VyGui3dWinTestParent";
            return RegisterClassW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        parent = CreateWindowExW(0, L"VyGui3dWinTestParent", L"VyGui3dWinTest",
                                 WS_POPUP | (parentShown ? WS_VISIBLE : 0), 40, 40, int(paneSize[0]) + 20,
                                 int(paneSize[1]) + 20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        posed.addMeshNoMaps(mesh, makeIPT(mesh.cref().verts), 1);
        gui3d = std::make_shared<Gui3d>(makeIPT(posed.rendMeshes), false);
        CameraParams params;
        params.modelBounds = Mat<double, 3, 2>(-1, 1, -1, 1, -1, 1);
        gui3d->viewport = makeIPT(Vec2UI(1, 1));
        gui3d->camera = link1<Vec2UI, Camera>(gui3d->viewport, [params](Vec2UI const & vp) {
            if (vp == failingViewport)
                throwVyException("camera fails for this viewport", "123x45");
            return params.camera(vp);
        });
        Lighting l;
        l.ambient = Vec3F(0.3f, 0.3f, 0.3f);
        l.lights = {Light{Vec3F(0.7f, 0.7f, 0.7f), Vec3F(0, 0, 1)}};
        lighting = makeIPT(l);
        gui3d->lighting.setSource(lighting);
        RendOptions o;
        o.bgColor = Vec3F(0, 0, 0);
        options = makeIPT(o);
        gui3d->rendOptions.setSource(options);
        gui3d->dropFileFn = [this](String8 const & path) { dropped.push_back(path); };
        gui3d->clickActions[clickActionIndex(0, false, false)] = [this](Vec2UI, Vec2I, Mat44F const & wtc) {
            clicked.push_back(wtc);
        };
        impl = makeGui3dWin(*gui3d);
        impl->makeWin(parent, 7, String8(), 0, true);
        impl->place(Vec2I(10, 10), paneSize);
    }
    ~Pane()
    {
        impl->unmakeWin();
        DestroyWindow(parent);
    }
    Gui3dWinState state() const { return gui3dWinState(*impl); }
    HWND window() const { return state().window; }
    void paint()
    {
        impl->refreshIfChanged();
        RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        dispatchWaiting();
    }
    static void dispatchWaiting()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
};

// The child window's pixels as GDI sees them (what the X server is sent under Wine).
ImgRgba8 windowPixels(HWND hwnd, Vec2UI size)
{
    HDC const dc = GetDC(hwnd);
    HDC const mem = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(size[0]);
    info.bmiHeader.biHeight = -LONG(size[1]);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void * bits = nullptr;
    HBITMAP const dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ const old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, int(size[0]), int(size[1]), dc, 0, 0, SRCCOPY);
    GdiFlush();
    ImgRgba8 img(size[0], size[1], Rgba8(0, 0, 0, 0));
    uint8_t const * p = static_cast<uint8_t const *>(bits);
    for (uint32_t y = 0; y < size[1]; ++y)
        for (uint32_t x = 0; x < size[0]; ++x, p += 4)
            img.xy(x, y) = Rgba8(p[2], p[1], p[0], 255);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    return img;
}

bool sameRgb(Rgba8 a, Rgba8 b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// A WM_DROPFILES block holding one path, as the shell makes it.
HDROP makeDrop(std::wstring const & path)
{
    size_t const bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL const mem = GlobalAlloc(GHND, bytes);
    auto * drop = static_cast<DROPFILES *>(GlobalLock(mem));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(drop) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(mem);
    return static_cast<HDROP>(mem);
}

int closedHandles = 0;
BOOL WINAPI failingGet(HGESTUREINFO, PGESTUREINFO) { return FALSE; }
BOOL WINAPI succeedingGet(HGESTUREINFO, PGESTUREINFO info)
{
    info->dwID = GID_ZOOM;
    info->ullArguments = 77;
    return TRUE;
}
BOOL WINAPI countingClose(HGESTUREINFO)
{
    ++closedHandles;
    return TRUE;
}


// The pixels of a capture of the pane that are not the background.
size_t coveredPixels(Pane const & pane)
{
    ImgRgba8 const img = pane.gui3d->capture->fn(paneSize, false);
    size_t covered = 0;
    for (uint32_t y = 0; y < paneSize[1]; ++y)
        for (uint32_t x = 0; x < paneSize[0]; ++x)
            covered += !sameRgb(img.xy(x, y), bgColour);
    return covered;
}

}
}

TEST(Gui3dWin, RepaintsOnlyWhenSomethingDrawnChanged)
{
    VY_LOCAL::Pane pane;
    pane.paint();
    HWND const hwnd = pane.window();
    auto const invalidated = [hwnd]() { return GetUpdateRect(hwnd, nullptr, FALSE) != FALSE; };
    ASSERT_FALSE(invalidated());
    // Update passes with nothing changed draw nothing.
    for (int ii = 0; ii < 3; ++ii)
        pane.impl->refreshIfChanged();
    EXPECT_FALSE(invalidated());
    // Each change of what is drawn does, once.
    std::vector<std::pair<char const *, std::function<void()>>> const changes{
        {"lights", [&] { pane.lighting.ref().ambient = Vec3F(0.5f, 0.5f, 0.5f); }},
        {"render options", [&] { pane.options.ref().bgColor = Vec3F(0.2f, 0, 0); }},
        {"mesh", [&] { pane.mesh.ref().verts[0] *= 1.1f; }},
        {"camera", [&] { pane.gui3d->viewport.set(Vec2UI(200, 100)); }},
        {"detail strength", [&] { pane.gui3d->detailStrength.set(0.5); }},
        {"background offset", [&] { pane.gui3d->background.offset.set(Vec2F(0.1f, 0)); }},
    };
    for (auto const & [what, change] : changes) {
        change();
        pane.impl->refreshIfChanged();
        EXPECT_TRUE(invalidated()) << what;
        ValidateRect(hwnd, nullptr);
        pane.impl->refreshIfChanged();
        EXPECT_FALSE(invalidated()) << what;
    }
}

// Laid out while its top-level window is hidden, the view draws its first frame then, in a
// message of its own; showing the window copies that frame unless something drawn changed
// since, and the update pass after it draws nothing again.
TEST(Gui3dWin, FirstFrameIsDrawnBeforeTheWindowIsShown)
{
    auto const centre = [](ImgRgba8 const & img) {
        return img.xy(VY_LOCAL::paneSize[0] / 2, VY_LOCAL::paneSize[1] / 2);
    };
    for (bool const changedBeforeShown : {false, true}) {
        VY_LOCAL::Pane pane(1.0f, false);
        VY_LOCAL::Pane::dispatchWaiting();
        EXPECT_EQ(pane.state().framesDrawn, 1u) << changedBeforeShown;
        Rgba8 const red(255, 0, 0, 255);
        if (changedBeforeShown)
            pane.options.ref().bgColor = Vec3F(1, 0, 0);
        ShowWindow(pane.parent, SW_SHOWNA);
        UpdateWindow(pane.window());
        EXPECT_EQ(pane.state().framesDrawn, changedBeforeShown ? 2u : 1u);
        ImgRgba8 const shown = VY_LOCAL::windowPixels(pane.window(), VY_LOCAL::paneSize);
        Rgba8 const c = centre(shown);
        EXPECT_GT(int(c[0]) + c[1] + c[2], 150) << "no sphere at the centre of the window";
        EXPECT_TRUE(VY_LOCAL::sameRgb(shown.xy(2, 2), changedBeforeShown ? red : VY_LOCAL::bgColour))
            << changedBeforeShown;
        pane.impl->refreshIfChanged();
        EXPECT_EQ(GetUpdateRect(pane.window(), nullptr, FALSE), FALSE) << changedBeforeShown;
    }
    // A view on a hidden page draws nothing before it is shown, and once shown, one frame.
    VY_LOCAL::Pane hiddenPage(1.0f, false);
    ShowWindow(hiddenPage.window(), SW_HIDE);
    hiddenPage.impl->place(Vec2I(10, 10), VY_LOCAL::paneSize + Vec2UI(2, 2));
    VY_LOCAL::Pane::dispatchWaiting();
    EXPECT_EQ(hiddenPage.state().framesDrawn, 0u);
    ShowWindow(hiddenPage.parent, SW_SHOWNA);
    ShowWindow(hiddenPage.window(), SW_SHOWNA);
    UpdateWindow(hiddenPage.window());
    hiddenPage.impl->refreshIfChanged();
    EXPECT_EQ(GetUpdateRect(hiddenPage.window(), nullptr, FALSE), FALSE);
    EXPECT_EQ(hiddenPage.state().framesDrawn, 1u);
}

TEST(Gui3dWin, FramesByCopyChoice)
{
    struct Case
    {
        char const * env;
        bool wine;
        bool copy;
        bool valid;
    };
    Case const cases[] = {{nullptr, true, true, true}, {nullptr, false, false, true}, {"", true, true, true},
                          {"1", false, true, true},    {"0", true, false, true},      {"yes", true, true, false},
                          {"2", false, false, false},  {"01", false, false, false}};
    for (Case const & c : cases) {
        bool valid = !c.valid;
        EXPECT_EQ(framesByCopyFor(c.env, c.wine, valid), c.copy) << (c.env ? c.env : "(unset)") << " " << c.wine;
        EXPECT_EQ(valid, c.valid) << (c.env ? c.env : "(unset)");
    }
    // These tests run under Wine, where frames are copied unless the variable says otherwise.
    EXPECT_TRUE(runningUnderWine());
    EXPECT_TRUE(framesByCopyWanted());
    VY_LOCAL::EnvSetting const off(L"VY_3D_FRAMES_BY_COPY", L"0");
    EXPECT_FALSE(framesByCopyWanted());
}

TEST(Gui3dWin, FramesAreCopiedIntoTheChildWindowWithoutAPixelFormat)
{
    VY_LOCAL::Pane pane;
    Gui3dWinState const st = pane.state();
    ASSERT_TRUE(st.hasRenderer);
    EXPECT_TRUE(st.framesByCopy);
    EXPECT_NE(st.swapWindow, st.window);
    EXPECT_FALSE(IsWindowVisible(st.swapWindow));
    EXPECT_EQ(GetParent(st.swapWindow), nullptr);
    RECT r{};
    GetClientRect(st.swapWindow, &r);
    EXPECT_EQ(r.right, LONG(VY_LOCAL::paneSize[0]));
    EXPECT_EQ(r.bottom, LONG(VY_LOCAL::paneSize[1]));
    EXPECT_EQ(st.targetSize, VY_LOCAL::paneSize);
    // A pixel format hides the child's drawing under Wine and is of no use to Direct3D.
    HDC const dc = GetDC(st.window);
    EXPECT_EQ(GetPixelFormat(dc), 0);
    ReleaseDC(st.window, dc);

    pane.paint();
    ImgRgba8 const shown = VY_LOCAL::windowPixels(st.window, VY_LOCAL::paneSize);
    Rgba8 const centre = shown.xy(VY_LOCAL::paneSize[0] / 2, VY_LOCAL::paneSize[1] / 2);
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 150) << "no sphere at the centre of the window";
    EXPECT_TRUE(VY_LOCAL::sameRgb(shown.xy(2, 2), VY_LOCAL::bgColour)) << "the corner is not the background";
    // The window shows what the renderer drew: the same frame as a capture of its size.
    ImgRgba8 const captured = pane.gui3d->capture->fn(VY_LOCAL::paneSize, false);
    size_t differ = 0;
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < VY_LOCAL::paneSize[1]; ++y)
        for (uint32_t x = 0; x < VY_LOCAL::paneSize[0]; ++x) {
            Rgba8 const a = shown.xy(x, y), b = captured.xy(x, y);
            differ += !VY_LOCAL::sameRgb(a, b);
            colours.insert(uint32_t(a[0]) | uint32_t(a[1]) << 8 | uint32_t(a[2]) << 16);
        }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(colours.size(), 20u) << "the window is not shaded";
}

TEST(Gui3dWin, FramesArePresentedIntoTheChildWhenAsked)
{
    VY_LOCAL::EnvSetting const off(L"VY_3D_FRAMES_BY_COPY", L"0");
    VY_LOCAL::Pane pane;
    Gui3dWinState const st = pane.state();
    ASSERT_TRUE(st.hasRenderer);
    EXPECT_FALSE(st.framesByCopy);
    EXPECT_EQ(st.swapWindow, st.window);
    pane.paint();
    ImgRgba8 const captured = pane.gui3d->capture->fn(VY_LOCAL::paneSize, false);
    Rgba8 const centre = captured.xy(VY_LOCAL::paneSize[0] / 2, VY_LOCAL::paneSize[1] / 2);
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 150);
}

TEST(Gui3dWin, RebuiltWindowTakesOverTheRenderer)
{
    // Frames copied (the swap chain's hidden window goes along) and presented into the child
    // (a new swap chain for the new child).
    for (wchar_t const * copy : {L"1", L"0"}) {
        SCOPED_TRACE(copy[0] == L'1' ? "frames copied" : "frames presented");
        VY_LOCAL::EnvSetting const frames(L"VY_3D_FRAMES_BY_COPY", copy);
        // Held here, so that a device made anew cannot take the old one's address.
        ComRef<ID3D11Device> device;
        size_t before = 0;
        std::weak_ptr<DfgNode> oldMesh;
        std::shared_ptr<Any> oldCache;
        {
            VY_LOCAL::Pane pane;
            pane.paint();
            ID3D11Device * const made = pane.state().device;
            ASSERT_NE(made, nullptr);
            made->AddRef();
            *device.put() = made;
            before = VY_LOCAL::coveredPixels(pane);
            oldMesh = pane.mesh.node;
            oldCache = pane.posed.rendMeshes[0].gpuCache;
            ASSERT_FALSE(oldCache->empty());
            setMainWindowHandle(pane.parent);
            closeMainWindowForRebuild();
            setMainWindowHandle(nullptr);
            EXPECT_FALSE(IsWindow(pane.parent));
            // The kept renderer holds nothing of the closed window's meshes.
            EXPECT_TRUE(oldCache->empty());
        }
        EXPECT_TRUE(oldMesh.expired()) << "the kept renderer keeps the old window's graph";
        // The next window draws its own (smaller) sphere with the same device, at its size.
        VY_LOCAL::Pane next(0.5f);
        Gui3dWinState const st = next.state();
        EXPECT_EQ(st.device, device.get());
        EXPECT_EQ(st.targetSize, VY_LOCAL::paneSize);
        EXPECT_EQ(st.swapWindow == st.window, copy[0] == L'0');
        next.paint();
        size_t const after = VY_LOCAL::coveredPixels(next);
        EXPECT_GT(after, before / 8) << "the next window draws no sphere";
        EXPECT_LT(after, before / 2) << "the next window does not draw its own sphere";
        if (copy[0] == L'1') {
            ImgRgba8 const shown = VY_LOCAL::windowPixels(st.window, VY_LOCAL::paneSize);
            Rgba8 const centre = shown.xy(VY_LOCAL::paneSize[0] / 2, VY_LOCAL::paneSize[1] / 2);
            EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 150) << "the next window shows no sphere";
        }
    }
    releaseKeptGui3dRenderer();
}

TEST(Gui3dWin, CaptureGivesBackTheViewportAndTargetsOnEveryPath)
{
    VY_LOCAL::Pane pane;
    ASSERT_EQ(pane.gui3d->viewport.cref(), VY_LOCAL::paneSize);
    ImgRgba8 const img = pane.gui3d->capture->fn(Vec2UI(100, 80), false);
    EXPECT_EQ(img.dims(), Vec2UI(100, 80));
    EXPECT_EQ(pane.gui3d->viewport.cref(), VY_LOCAL::paneSize);
    EXPECT_EQ(pane.state().targetSize, VY_LOCAL::paneSize);
    // A failing frame (the camera raises for this size) still restores both.
    EXPECT_THROW_MSG(pane.gui3d->capture->fn(VY_LOCAL::failingViewport, false), VyException,
                     "camera fails for this viewport");
    EXPECT_EQ(pane.gui3d->viewport.cref(), VY_LOCAL::paneSize);
    EXPECT_EQ(pane.state().targetSize, VY_LOCAL::paneSize);
    pane.paint();
    ImgRgba8 const shown = VY_LOCAL::windowPixels(pane.window(), VY_LOCAL::paneSize);
    Rgba8 const centre = shown.xy(VY_LOCAL::paneSize[0] / 2, VY_LOCAL::paneSize[1] / 2);
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 150);
}

TEST(Gui3dWin, LongDroppedPathIsPassedWhole)
{
    VY_LOCAL::Pane pane;
    std::wstring path = L"Z:\\";
    while (path.size() < 700)
        path += L"a-long-folder-name\\";
    path += L"mesh.obj";
    SendMessageW(pane.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(VY_LOCAL::makeDrop(path)), 0);
    ASSERT_EQ(pane.dropped.size(), 1u);
    EXPECT_EQ(pane.dropped[0], fromWide(path));
    EXPECT_EQ(pane.dropped[0].size(), path.size());

    HDROP const empty = VY_LOCAL::makeDrop(L"");
    EXPECT_TRUE(firstDroppedPath(empty).empty());
    DragFinish(empty);
}

TEST(Gui3dWin, GestureHandleIsClosedOnEveryPath)
{
    GESTUREINFO info{};
    VY_LOCAL::closedHandles = 0;
    EXPECT_FALSE(takeGestureInfo(reinterpret_cast<HGESTUREINFO>(uintptr_t(0x1234)), info, &VY_LOCAL::failingGet,
                                 &VY_LOCAL::countingClose));
    EXPECT_EQ(VY_LOCAL::closedHandles, 1);
    EXPECT_TRUE(takeGestureInfo(reinterpret_cast<HGESTUREINFO>(uintptr_t(0x1234)), info, &VY_LOCAL::succeedingGet,
                                &VY_LOCAL::countingClose));
    EXPECT_EQ(VY_LOCAL::closedHandles, 2);
    EXPECT_EQ(info.cbSize, sizeof(GESTUREINFO));
    EXPECT_EQ(info.ullArguments, 77u);
}

TEST(Gui3dWin, ClicksGetTheCameraWorldToClip)
{
    VY_LOCAL::Pane pane;
    pane.paint();
    LPARAM const at = MAKELPARAM(100, 90);
    SendMessageW(pane.window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(pane.window(), WM_LBUTTONUP, 0, at);
    ASSERT_EQ(pane.clicked.size(), 1u);
    Mat44F const want = worldToClipMatrix(pane.gui3d->camera.cref());
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(pane.clicked[0].rc(r, c), want.rc(r, c)) << r << "," << c;
}
