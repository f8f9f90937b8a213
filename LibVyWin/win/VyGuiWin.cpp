#include "win/VyGuiWin.hpp"

#include "core/VyOut.hpp"
#include "gui/VyGuiLayout.hpp"
#include "win/VyGuiWinPanes.hpp"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct GuiMainBase
{
    virtual void updateScreen() = 0;

protected:
    ~GuiMainBase() = default;
};

struct GuiWinMain : GuiMainBase
{
    NPT<String8> title;
    std::shared_ptr<DirtyFlag> titleFlag;
    String8 store;
    GuiImplPtr root;
    Vec2UI clientSize;
    std::vector<GuiKeyHandle> keys;
    std::function<void()> updateHook;
    NPT<String8> status;
    std::shared_ptr<DirtyFlag> statusFlag;
    HWND statusBar = nullptr; // while shown, the panes end above it
    HWND hwnd = nullptr;
    bool laidOut = false; // the panes are made and placed (sizes before that wait for it)

    LRESULT wndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void updateScreen() override;
    void saveState();
    uint32_t statusHeight() const;
    void placePanes();
    void showStatus();
    // The stages of filling the new, still hidden window: the child windows, their contents,
    // then the status bar and the layout at the window's size. Each is one slice of the GUI
    // thread; the waiting messages are served between them.
    void makeChildWindows();
    void fillChildWindows();
    void layOutHidden();
};

// The work areas of the monitors (each screen less its task bar), the primary one first.
std::vector<GuiRect> monitorWorkAreas()
{
    std::vector<GuiRect> areas;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR mon, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            if (GetMonitorInfoW(mon, &info)) {
                auto & list = *reinterpret_cast<std::vector<GuiRect> *>(data);
                GuiRect const area{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
                list.insert((info.dwFlags & MONITORINFOF_PRIMARY) ? list.begin() : list.end(), area);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&areas));
    return areas;
}

// Serves the messages already waiting, between the stages of making the main window (after
// the panes were built, after the window was made and after each stage of filling it), so that
// the thread's timers and other windows are served between the stages instead of only after
// all of them. The timers run first: the stage before took long enough for them to be due,
// and what is waiting (the 3D view's first frame) may take long too; the timers that came
// due meanwhile run again before the next stage. A quit message met here is posted again
// for the main loop.
void serveWaitingMessages()
{
    guiDispatchDueTimers();
    GuiDispatched const batch = guiDispatchWaitingMessages();
    if (batch.quit)
        PostQuitMessage(batch.quitCode);
    else
        guiDispatchDueTimers();
}

// The smallest window, frame included, that gives the root pane its minimum client size.
Vec2UI minimumWindowSize(Vec2UI minClient)
{
    RECT minWin{0, 0, LONG(minClient[0]), LONG(minClient[1])};
    AdjustWindowRectEx(&minWin, WS_OVERLAPPEDWINDOW, FALSE, 0);
    return Vec2UI(unsigned(minWin.right - minWin.left), unsigned(minWin.bottom - minWin.top));
}

// The primary monitor's work area (the screen less the task bar), in screen coordinates.
GuiRect primaryWorkArea()
{
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return GuiRect{work.left, work.top, work.right, work.bottom};
}

// The offset of workspace coordinates (those of a placement's normal rectangle) from
// screen coordinates: the primary monitor's work-area origin.
POINT workspaceOrigin()
{
    POINT origin{0, 0};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info))
        origin = POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
    return origin;
}

void GuiWinMain::saveState()
{
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    VY_ASSERT_WIN(GetWindowPlacement(hwnd, &wp));
    bool const maximized = wp.showCmd == SW_SHOWMAXIMIZED;
    RECT normal{};
    if (!maximized && !IsIconic(hwnd))
        VY_ASSERT_WIN(GetWindowRect(hwnd, &normal));
    else {
        POINT const origin = workspaceOrigin();
        normal = wp.rcNormalPosition;
        OffsetRect(&normal, origin.x, origin.y);
    }
    guiSaveStateFile(store + "main-dims.txt",
                     guiMainDimsText(GuiRect{normal.left, normal.top, normal.right, normal.bottom}));
    guiSaveStateFile(store + "main-maximized.txt", maximized ? String8("true") : String8("false"));
}

uint32_t GuiWinMain::statusHeight() const
{
    // The bar's own visibility: IsWindowVisible would also say no while the main window is hidden.
    RECT rect{};
    if (statusBar == nullptr || !(GetWindowLongW(statusBar, GWL_STYLE) & WS_VISIBLE) ||
        !GetWindowRect(statusBar, &rect))
        return 0;
    return uint32_t(std::max(0L, rect.bottom - rect.top));
}

void GuiWinMain::placePanes()
{
    if (statusBar != nullptr)
        SendMessageW(statusBar, WM_SIZE, 0, 0); // the bar places itself along the bottom edge
    Vec2UI const panes(clientSize[0], guiSizeLess(clientSize[1], statusHeight()));
    if (panes[0] * panes[1] != 0)
        root->place(Vec2I(0, 0), panes);
}

void GuiWinMain::makeChildWindows() { root->makeWin(hwnd, 0, store + "_s", 0, true); }

void GuiWinMain::fillChildWindows() { root->refreshIfChanged(); }

void GuiWinMain::layOutHidden()
{
    if (status.node) {
        // Made hidden; the first update pass shows it when it has a text.
        statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD, 0, 0, 0, 0, hwnd, nullptr, guiModuleInstance(),
                                    nullptr);
        VY_ASSERT_WIN(statusBar != nullptr);
    }
    // Laid out at the size the window is made with, while it is hidden: showing it then
    // only paints (its first WM_SIZE finds the panes placed at that size).
    RECT client{};
    VY_ASSERT_WIN(GetClientRect(hwnd, &client));
    clientSize = Vec2UI(unsigned(client.right - client.left), unsigned(client.bottom - client.top));
    placePanes();
    laidOut = true;
}

// Shows the status text, or hides the bar when there is none, and lays the panes out again
// when the bar came or went.
void GuiWinMain::showStatus()
{
    String8 const text = status.cref();
    bool const wasShown = statusHeight() != 0;
    SendMessageW(statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(toWide(text).c_str()));
    ShowWindow(statusBar, text.empty() ? SW_HIDE : SW_SHOWNA);
    if (wasShown != !text.empty())
        placePanes();
}

LRESULT GuiWinMain::wndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        hwnd = wnd; // the panes are made after the window, in stages (see guiStartImpl)
        return 0;
    case WM_SIZE: {
        if (!laidOut)
            return 0; // the window's making sends its size before the panes exist
        Vec2I const sz = sizeOf(lParam);
        Vec2UI const size = Vec2UI(unsigned(sz[0]), unsigned(sz[1]));
        if (size == clientSize)
            return 0;
        clientSize = size;
        placePanes();
        return 0;
    }
    case WM_GETMINMAXINFO: {
        RECT win{}, client{};
        VY_ASSERT_WIN(GetWindowRect(wnd, &win));
        VY_ASSERT_WIN(GetClientRect(wnd, &client));
        Vec2UI const mins = root->minimumSize();
        MINMAXINFO * info = reinterpret_cast<MINMAXINFO *>(lParam);
        info->ptMinTrackSize.x = LONG(mins[0]) + (win.right - win.left) - (client.right - client.left);
        info->ptMinTrackSize.y = LONG(mins[1] + statusHeight()) + (win.bottom - win.top) - (client.bottom - client.top);
        return 0;
    }
    case WM_CHAR:
        for (GuiKeyHandle const & key : keys)
            if ((wParam & 0xFFFF) == WPARAM(static_cast<signed char>(key.key) & 0xFFFF))
                key.handler();
        return 0;
    case WM_USER:
        if (updateHook)
            updateHook();
        root->refreshIfChanged();
        return 0;
    case WM_DESTROY:
        try {
            saveState();
        }
        catch (...) {
            PostQuitMessage(0);
            throw;
        }
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

void GuiWinMain::updateScreen()
{
    if (titleFlag->checkUpdate())
        SetWindowTextW(hwnd, toWide(title.cref()).c_str());
    SendMessageW(hwnd, WM_USER, 0, 0);
    // After the update hook, which may have changed the status.
    if (statusFlag && statusFlag->checkUpdate())
        showStatus();
}

struct ComScope
{
    ComScope()
    {
        HRESULT const hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        VY_ASSERT_WIN_RVAL(hr == S_OK || hr == S_FALSE, hr);
    }
    ~ComScope() { CoUninitialize(); }
};

}
}

GuiDispatched guiDispatchWaitingMessages()
{
    GuiDispatched batch;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            batch.quit = true;
            batch.quitCode = int(msg.wParam);
            return batch;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        batch.last = msg.message;
        // The timers come last in the system's order, after every pending paint.
        if (msg.message == WM_PAINT && guiDispatchDueTimers() > 0)
            batch.last = WM_TIMER;
    }
    return batch;
}

int guiDispatchDueTimers()
{
    MSG msg;
    int due = 0;
    while (due < guiMaxDueTimers && PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        // The system returns WM_QUIT whatever the filter: a timer that closed the main
        // window has just posted it. Dispatching it would lose it and leave the main loop
        // running with no window; it is posted again for the loop to meet.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        DispatchMessageW(&msg);
        ++due;
    }
    return due;
}

GuiMessageWait::GuiMessageWait()
    : waiter([](DWORD count, HANDLE const * handles, BOOL all, DWORD ms, DWORD mask) {
          return MsgWaitForMultipleObjects(count, handles, all, ms, mask);
      })
{}

DWORD GuiMessageWait::wait(std::vector<HANDLE> const & handles)
{
    DWORD const res = waiter(DWORD(handles.size()), handles.data(), FALSE, INFINITE, mask);
    if (res != WAIT_FAILED)
        return res;
    DWORD const err = GetLastError();
    if (mask != fallbackMask) {
        outStreams << outEndl << "MsgWaitForMultipleObjects failed with last error: " << err
                   << "; waiting for QS_ALLINPUT from now on";
        mask = fallbackMask;
        return wait(handles);
    }
    if (!failureLogged) {
        outStreams << outEndl << "MsgWaitForMultipleObjects failed with last error: " << err;
        failureLogged = true;
    }
    Sleep(10);
    return WAIT_FAILED;
}

void guiStartImpl(NPT<String8> const & title, GuiPtr const & root, String8 const & store, GuiOptions const & options)
{
    VY_ASSERT_M(root, "null root pane");
    VY_ASSERT_M(options.events.size() <= 63, "too many event handles");
    installGuiWin();
    VY_LOCAL::ComScope const com;
    VY_LOCAL::serveWaitingMessages();
    auto main = std::make_unique<VY_LOCAL::GuiWinMain>();
    main->store = store + "Win";
    main->root = root->makeImpl();
    main->title = title;
    main->titleFlag = makeDirtyFlag(title.node);
    main->keys = options.keys;
    main->updateHook = options.updateHook;
    main->status = options.status;
    if (options.status.node)
        main->statusFlag = makeDirtyFlag(options.status.node);

    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&icc);

    // The saved placement, when it is sound, moved wholly into the work area of its monitor
    // (or of the primary one); otherwise the defaults, with one warning when a file held it.
    // Without one, the default size fitted to the primary monitor's work area (a small
    // screen would otherwise cut the window off at its right and bottom edges).
    Vec2UI const minWindow = VY_LOCAL::minimumWindowSize(main->root->minimumSize());
    String8 const dimsPath = main->store + "main-dims.txt";
    std::optional<GuiRect> const saved = guiRestoreState(dimsPath, &guiParseMainDims);
    std::optional<GuiRect> const rect = guiRestoreMainRect(saved, minWindow, VY_LOCAL::monitorWorkAreas());
    if (saved && !rect)
        guiWarnBadState(dimsPath);
    GuiRect const place = rect ? *rect
                               : guiFirstMainRect(Vec2UI(options.defaultWidth, options.defaultHeight), minWindow,
                                                  VY_LOCAL::primaryWorkArea());
    int const xx = place.left, yy = place.top, ww = place.width(), hh = place.height();

    HINSTANCE const inst = guiModuleInstance();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (!GetClassInfoExW(inst, L"GuiWinMain", &existing)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &windowProcThunk<VY_LOCAL::GuiWinMain>;
        wc.cbWndExtra = sizeof(void *);
        wc.hInstance = inst;
        wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(101));
        if (wc.hIcon == nullptr)
            wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        wc.hCursor = systemCursor(IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"GuiWinMain";
        VY_ASSERT_WIN(RegisterClassExW(&wc) != 0);
    }
    main->titleFlag->checkUpdate();
    String8 const titleText = title.cref();
    SetLastError(0); // a refusal without a system error is not shown with an earlier call's code
    HWND const hwnd = CreateWindowExW(0, L"GuiWinMain", toWide(titleText).c_str(), WS_OVERLAPPEDWINDOW, xx, yy, ww, hh,
                                      nullptr, nullptr, inst, main.get());
    VY_ASSERT_WIN(hwnd != nullptr);
    setMainWindowHandle(hwnd);
    // Should anything leave this function early, the window goes before its object.
    struct WindowScope
    {
        HWND hwnd;
        ~WindowScope()
        {
            setMainWindowHandle(nullptr);
            HWND doomed = IsWindow(hwnd) ? hwnd : nullptr;
            destroyWindowOf(doomed);
        }
    } const windowScope{hwnd};
    // Filled in stages, with the waiting messages served after each: making the child
    // windows, filling them and laying them out each take tens of milliseconds under Wine
    // (more on a busy machine), too long together for one slice of the GUI thread. Nothing
    // is shown meanwhile.
    VY_LOCAL::serveWaitingMessages();
    main->makeChildWindows();
    VY_LOCAL::serveWaitingMessages();
    main->fillChildWindows();
    VY_LOCAL::serveWaitingMessages();
    main->layOutHidden();
    bool const maximized = guiRestoreState(main->store + "main-maximized.txt", &guiParseBool).value_or(false);
    VY_LOCAL::serveWaitingMessages();
    ShowWindow(hwnd, maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    InvalidateRect(hwnd, nullptr, TRUE);

    std::vector<HANDLE> handles;
    for (GuiEventHandle const & ev : options.events)
        handles.push_back(ev.handle);
    GuiMessageWait waiter;
    while (true) {
        DWORD const res = waiter.wait(handles);
        if (res >= WAIT_OBJECT_0 && res < WAIT_OBJECT_0 + handles.size()) {
            std::function<void()> const & handler = options.events[res - WAIT_OBJECT_0].handler;
            winCallCatch(
                [&handler]() -> LRESULT {
                    if (!handler)
                        throwBadFunctionCall();
                    handler();
                    return 0;
                },
                "GuiEventHandle");
        }
        GuiDispatched const batch = guiDispatchWaitingMessages();
        if (batch.quit)
            return; // the window is gone; the scopes release the panes and COM
        if (batch.last == WM_PAINT)
            continue;
        if (IsWindow(hwnd))
            main->updateScreen();
    }
}

void closeMainWindow()
{
    if (HWND const hwnd = mainWindowHandle())
        DestroyWindow(hwnd);
}

}
