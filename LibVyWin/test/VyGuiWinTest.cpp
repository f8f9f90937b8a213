// The Windows GUI host under Wine: the message wait, the exception guard, the progress
// dialog with a real worker, and the main window's placement. The message boxes of the
// guard are captured by a dialog host of the test; everything else is the real code.
#include "win/VyGuiWin.hpp"
#include "core/VyAppReport.hpp"
#include "core/VyOut.hpp"
#include "gui/VyGuiApi.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "gui/VyGuiLayout.hpp"
#include "io/VyFile.hpp"
#include "platform/VyFileSys.hpp"
#include "test/VyMeshTestUtil.hpp"
#include "test/VyThrowExpect.hpp"
#include "win/VyGuiWinPanes.hpp"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

using namespace Vy;

namespace {
namespace VY_LOCAL {

struct Captured
{
    std::vector<std::pair<String8, String8>> boxes; // caption, text
    std::function<void()> duringBox;                // runs while a box is "open"
};

Captured & captured()
{
    static Captured cap;
    return cap;
}

// The Win32 host with the message box replaced by one that records.
void installCapturingHost()
{
    installGuiWin();
    GuiDialogHost host;
    host.messageBox = [](String8 const & caption, String8 const & text) {
        captured().boxes.emplace_back(caption, text);
        if (captured().duringBox) {
            auto const during = captured().duringBox;
            captured().duringBox = nullptr;
            during();
        }
    };
    host.progress = &guiDialogProgressWin;
    setGuiDialogHost(host);
    captured().boxes.clear();
}

String8 capturedLog(std::function<void()> const & fn)
{
    std::ostringstream oss;
    std::vector<OutStreamEntry> const old = outStreams.swapEntries({OutStreamEntry{&oss, 0}});
    fn();
    outStreams.swapEntries(old);
    return String8(oss.str());
}

String8 scratch(char const * name)
{
    String8 const dir = String8{VY_BUILD_DIR} + "/test-scratch/LibVyWin/" + name + "/";
    std::error_code ec;
    std::filesystem::remove_all(toFsPath(dir), ec);
    std::filesystem::create_directories(toFsPath(dir));
    return dir;
}

}
}

TEST(GuiWin, MessageWaitFallsBackToAllInput)
{
    std::vector<DWORD> masks;
    GuiMessageWait waiter;
    waiter.waiter = [&masks](DWORD count, HANDLE const *, BOOL, DWORD, DWORD mask) -> DWORD {
        masks.push_back(mask);
        if (mask & 0x1800) { // a system that knows no touch or pointer input
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        return WAIT_OBJECT_0 + count;
    };
    String8 const log = VY_LOCAL::capturedLog([&]() {
        EXPECT_EQ(waiter.wait({}), WAIT_OBJECT_0);
        EXPECT_EQ(waiter.wait({}), WAIT_OBJECT_0);
    });
    EXPECT_EQ(masks, (std::vector<DWORD>{0x1CBF, 0x04FF, 0x04FF}));
    EXPECT_NE(log.as_utf8().find("failed with last error: 87"), std::string::npos) << log;

    // A wait that keeps failing is logged once, and is not spun on.
    GuiMessageWait broken;
    broken.waiter = [](DWORD, HANDLE const *, BOOL, DWORD, DWORD) -> DWORD {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    };
    auto const start = std::chrono::steady_clock::now();
    String8 const log2 = VY_LOCAL::capturedLog([&]() {
        for (int ii = 0; ii < 5; ++ii)
            EXPECT_EQ(broken.wait({}), WAIT_FAILED);
    });
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    size_t lines = 0;
    for (size_t pos = log2.as_utf8().find("failed with last error"); pos != std::string::npos;
         pos = log2.as_utf8().find("failed with last error", pos + 1))
        ++lines;
    EXPECT_EQ(lines, 2u); // the fallback, then the one failure of QS_ALLINPUT
}

namespace {

// A window whose every paint takes longer than a 10 ms timer's period, recording 'P' per
// paint; the thread timer records 'T'.
std::string & burstEvents()
{
    static std::string events;
    return events;
}

LRESULT CALLBACK slowPaintProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    BeginPaint(wnd, &ps);
    Sleep(25);
    EndPaint(wnd, &ps);
    burstEvents() += 'P';
    return 0;
}

void CALLBACK burstTimer(HWND, UINT, UINT_PTR, DWORD) { burstEvents() += 'T'; }

}

TEST(GuiWin, TimersRunBetweenThePaintsOfABurst)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &slowPaintProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VyTestSlowPaint";
    RegisterClassExW(&wc); // a second run in the process finds it registered
    HWND const parent = CreateWindowExW(0, L"VyTestSlowPaint", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400,
                                        100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    int const children = 8;
    for (int ii = 0; ii < children; ++ii)
        ASSERT_NE(CreateWindowExW(0, L"VyTestSlowPaint", L"", WS_CHILD | WS_VISIBLE, ii * 50, 0, 50, 100, parent,
                                  nullptr, nullptr, nullptr),
                  nullptr);
    UINT_PTR const timer = SetTimer(nullptr, 0, 10, &burstTimer);
    ASSERT_NE(timer, 0u);
    guiDispatchWaitingMessages(); // the windows' first paints
    burstEvents().clear();
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    GuiDispatched const batch = guiDispatchWaitingMessages();
    KillTimer(nullptr, timer);
    DestroyWindow(parent);
    std::string const events = burstEvents();
    // Every window painted once; after each paint but the last the 10 ms timer was due and
    // ran before the next paint (in the system's order it would run once, after all paints).
    EXPECT_EQ(std::count(events.begin(), events.end(), 'P'), children + 1) << events;
    std::string const between = events.substr(0, events.rfind('P'));
    EXPECT_EQ(between.find("PP"), std::string::npos) << events;
    EXPECT_FALSE(batch.quit);
    EXPECT_EQ(batch.last, UINT(WM_TIMER)) << events; // a timer after the last paint asks for an update
}

namespace {

void CALLBACK quitTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    PostQuitMessage(9);
}

}

// A timer that closes the main window posts the quit while the due timers are served; the
// system hands that quit to the next look for a timer, and the main loop must still meet it
// (else the program runs on with no window).
TEST(GuiWin, AQuitPostedByATimerStaysForTheMainLoop)
{
    ASSERT_NE(SetTimer(nullptr, 0, 10, &quitTimer), 0u);
    Sleep(50);
    EXPECT_EQ(guiDispatchDueTimers(), 1);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was lost";
    EXPECT_EQ(msg.wParam, 9u);
}

namespace {

// A pane whose first making, filling and placing each take longer than a 10 ms timer's
// period, recording 'M', 'F' and 'L' in burstEvents (later fills and places record nothing).
struct SlowPaneImpl : GuiBaseImpl
{
    bool filled = false, placed = false;
    void makeWin(GuiWinHandle, unsigned, String8 const &, uint32_t, bool) override
    {
        Sleep(40);
        burstEvents() += 'M';
    }
    void unmakeWin() override {}
    Vec2UI minimumSize() const override { return Vec2UI(100, 100); }
    GuiStretch stretchWanted() const override { return GuiStretch{true, true}; }
    void refreshIfChanged() override
    {
        if (std::exchange(filled, true))
            return;
        Sleep(40);
        burstEvents() += 'F';
    }
    void place(Vec2I, Vec2UI) override
    {
        if (std::exchange(placed, true))
            return;
        Sleep(40);
        burstEvents() += 'L';
    }
    void setShown(bool) override {}
};

struct SlowPane : GuiBase
{
    GuiImplPtr makeImpl() const override { return std::make_shared<SlowPaneImpl>(); }
};

}

TEST(GuiWin, MessagesAreServedBetweenTheStagesOfMakingTheMainWindow)
{
    installGuiWin();
    String8 const store = VY_LOCAL::scratch("MainWindowStages") + "S";
    HANDLE const event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    std::string atFirstEvent;
    GuiOptions options;
    options.events.push_back(GuiEventHandle{event, [&atFirstEvent]() {
                                                atFirstEvent = burstEvents();
                                                closeMainWindow();
                                            }});
    burstEvents().clear();
    UINT_PTR const timer = SetTimer(nullptr, 0, 10, &burstTimer);
    ASSERT_NE(timer, 0u);
    guiStartImpl(makeIPT(String8("Stages test")), std::make_shared<SlowPane>(), store, options);
    KillTimer(nullptr, timer);
    CloseHandle(event);
    // Made, filled and laid out once each, in that order, with the thread's timer served
    // after each stage: making the window in one slice would hold it from M to L.
    std::string stages;
    for (char const ch : atFirstEvent)
        if (ch != 'T')
            stages += ch;
    EXPECT_EQ(stages, "MFL") << atFirstEvent;
    size_t const made = atFirstEvent.find('M'), filled = atFirstEvent.find('F'), laid = atFirstEvent.find('L');
    ASSERT_TRUE(made != std::string::npos && filled != std::string::npos && laid != std::string::npos) << atFirstEvent;
    EXPECT_NE(atFirstEvent.substr(made, filled - made).find('T'), std::string::npos) << atFirstEvent;
    EXPECT_NE(atFirstEvent.substr(filled, laid - filled).find('T'), std::string::npos) << atFirstEvent;
    EXPECT_NE(atFirstEvent.substr(laid).find('T'), std::string::npos) << atFirstEvent;
}

TEST(GuiWin, ExceptionGuardTexts)
{
    VY_LOCAL::installCapturingHost();
    setAppName("Test 64bit");
    auto fail = [](auto thrower) {
        return winCallCatch(
            [&]() -> LRESULT {
                thrower();
                return 1;
            },
            "Vy::Pane");
    };
    EXPECT_EQ(winCallCatch([]() -> LRESULT { return 42; }, "Vy::Pane"), 42);
    EXPECT_EQ(fail([]() { throw VyException("Texts A", "B"); }), 0);
    EXPECT_EQ(fail([]() { throw std::runtime_error(""); }), 0);
    EXPECT_EQ(fail([]() { throw 7; }), 0);
    EXPECT_EQ(fail([]() { throw std::bad_alloc(); }), 0);
    ASSERT_EQ(VY_LOCAL::captured().boxes.size(), 4u);
    EXPECT_EQ(VY_LOCAL::captured().boxes[0].first, String8("ERROR in Test 64bit"));
    EXPECT_EQ(VY_LOCAL::captured().boxes[0].second, String8("Texts A : B\nWhile running winCallCatch for Vy::Pane"));
    EXPECT_EQ(VY_LOCAL::captured().boxes[1].second, String8("\n\nWhile running winCallCatch for Vy::Pane"));
    EXPECT_EQ(VY_LOCAL::captured().boxes[2].second,
              String8("Unknown exception\n\nWhile running winCallCatch for Vy::Pane"));
    EXPECT_EQ(VY_LOCAL::captured().boxes[3].second,
              String8("OUT OF MEMORY\n\nWhile running winCallCatch for Vy::Pane"));
}

TEST(GuiWin, ExceptionGuardTellsCancelsAndUserErrorsFromFaults)
{
    VY_LOCAL::installCapturingHost();
    setAppName("Test 64bit");
    std::atomic<int> reports{0};
    setReportHook([&reports](String8 const &) {
        ++reports;
        return true;
    });
    _putenv("VY_NO_ERROR_REPORTS=0");
    // A cancel is silent; a user error is a plain box without a report.
    EXPECT_EQ(winCallCatch([]() -> LRESULT { throw VyExceptionUserCancel(); }, "Vy::Job"), 0);
    EXPECT_TRUE(VY_LOCAL::captured().boxes.empty());
    EXPECT_EQ(winCallCatch([]() -> LRESULT { throw VyExceptionUserError("Kinds cannot write", "C:\\ro\\a.vy"); },
                           "Vy::Saver"),
              0);
    ASSERT_EQ(VY_LOCAL::captured().boxes.size(), 1u);
    EXPECT_EQ(VY_LOCAL::captured().boxes[0].first, String8("Test 64bit"));
    EXPECT_EQ(VY_LOCAL::captured().boxes[0].second, String8("Kinds cannot write : C:\\ro\\a.vy\n"));
    // The same user error again is shown again: the user may repeat the action.
    winCallCatch([]() -> LRESULT { throw VyExceptionUserError("Kinds cannot write", "C:\\ro\\a.vy"); }, "Vy::Saver");
    EXPECT_EQ(VY_LOCAL::captured().boxes.size(), 2u);
    EXPECT_EQ(reports.load(), 0);
    // An internal fault is an error box with a report.
    winCallCatch([]() -> LRESULT { throw VyException("Kinds internal fault"); }, "Vy::Saver");
    _putenv("VY_NO_ERROR_REPORTS=1");
    setReportHook(nullptr);
    ASSERT_EQ(VY_LOCAL::captured().boxes.size(), 3u);
    EXPECT_EQ(VY_LOCAL::captured().boxes[2].first, String8("ERROR in Test 64bit"));
    EXPECT_EQ(reports.load(), 1);
}

TEST(GuiWin, ExceptionGuardShowsARepeatingFailureOnce)
{
    VY_LOCAL::installCapturingHost();
    auto fail = [](char const * msg) { winCallCatch([msg]() -> LRESULT { throw VyException(msg); }, "Vy::Painter"); };
    // A paint failing on every repaint: one box, the repeats go to the log.
    String8 const log = VY_LOCAL::capturedLog([&]() {
        for (int ii = 0; ii < 50; ++ii)
            fail("Repeat paint failure");
    });
    EXPECT_EQ(VY_LOCAL::captured().boxes.size(), 1u);
    EXPECT_NE(log.as_utf8().find("Repeat paint failure"), std::string::npos);
    // Another failure is shown.
    fail("Repeat other failure");
    EXPECT_EQ(VY_LOCAL::captured().boxes.size(), 2u);
    // No box is stacked on an open one: failures while it is open are only logged.
    VY_LOCAL::captured().duringBox = [&]() {
        fail("Repeat nested failure 1");
        fail("Repeat nested failure 2");
    };
    VY_LOCAL::capturedLog([&]() { fail("Repeat outer failure"); });
    EXPECT_EQ(VY_LOCAL::captured().boxes.size(), 3u);
}

TEST(GuiWin, ExceptionGuardReleasesTheMouseAndReports)
{
    VY_LOCAL::installCapturingHost();
    HWND const hwnd =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    RECT const trap{20, 20, 60, 60};
    winCallCatch(
        [&]() -> LRESULT {
            SetCapture(hwnd);
            ClipCursor(&trap);
            throw VyException("Release failure");
        },
        "Vy::Grabber");
    EXPECT_EQ(GetCapture(), nullptr);
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, 60);
    // The guard's scope release, whatever the handler throws after taking the mouse.
    try {
        MouseConfineGuard confine(trap, hwnd);
        throw std::runtime_error("after confining");
    }
    catch (std::exception const &) {
    }
    EXPECT_EQ(GetCapture(), nullptr);
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, 60);
    DestroyWindow(hwnd);

    // The report hook gets the user's text on a thread of its own, only when reports are on.
    std::atomic<int> reports{0};
    setReportHook([&reports](String8 const & text) {
        if (text.beginsWith("Reported failure"))
            ++reports;
        return true;
    });
    winCallCatch([]() -> LRESULT { throw VyException("Reported failure"); }, "Vy::A");
    EXPECT_EQ(reports.load(), 0); // VY_NO_ERROR_REPORTS is set in every test environment
    ASSERT_TRUE(errorReportsOffByEnvironment());
    _putenv("VY_NO_ERROR_REPORTS=0");
    winCallCatch([]() -> LRESULT { throw VyException("Reported failure 2"); }, "Vy::A");
    _putenv("VY_NO_ERROR_REPORTS=1");
    // The guard waits for the report at most reportWaitLimit, then lets it run on: on a
    // loaded machine its thread may not even have started by then.
    ASSERT_TRUE(waitForReports(std::chrono::minutes(5)));
    EXPECT_EQ(reports.load(), 1);
    setReportHook(nullptr);
}

TEST(GuiWin, ExceptionGuardLeavesAnotherWindowsPressAlone)
{
    VY_LOCAL::installCapturingHost();
    auto popup = [](int x) {
        return CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, x, 10, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
    };
    HWND const pressed = popup(10), failing = popup(200);
    ASSERT_NE(pressed, nullptr);
    ASSERT_NE(failing, nullptr);
    auto failIn = [](HWND window, std::function<void()> const & thrower) {
        winCallCatch(
            [&]() -> LRESULT {
                thrower();
                return 1;
            },
            "Vy::Painter", window);
    };
    auto paintFailure = []() { throw VyException("Capture paint failure"); };
    auto clipWidth = []() {
        RECT clip{};
        GetClipCursor(&clip);
        return clip.right - clip.left;
    };
    // The first failure shows its box, which frees the mouse whoever held it.
    RECT const trap{20, 20, 60, 60};
    SetCapture(pressed);
    ClipCursor(&trap);
    failIn(failing, paintFailure);
    ASSERT_EQ(VY_LOCAL::captured().boxes.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_GT(clipWidth(), 60);
    // A window holds the mouse for a press (a button between its down and up) while
    // another window's paint keeps failing, or is cancelled: no box, and the press keeps
    // its capture and clip, so its release still reaches it.
    SetCapture(pressed);
    ClipCursor(&trap);
    VY_LOCAL::capturedLog([&]() {
        failIn(failing, paintFailure);
        failIn(failing, []() { throw VyExceptionUserCancel(); });
        failIn(nullptr, paintFailure);
    });
    EXPECT_EQ(VY_LOCAL::captured().boxes.size(), 1u);
    EXPECT_EQ(GetCapture(), pressed);
    EXPECT_EQ(clipWidth(), 40);
    // The failing window's own capture goes, with the clip, even when no box shows.
    SetCapture(failing);
    VY_LOCAL::capturedLog([&]() { failIn(failing, paintFailure); });
    EXPECT_EQ(VY_LOCAL::captured().boxes.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_GT(clipWidth(), 60);
    DestroyWindow(pressed);
    DestroyWindow(failing);
}

namespace {
namespace VY_LOCAL {

HWND findDialog() { return FindWindowW(L"VyDialogClass", nullptr); }

bool dialogShown()
{
    HWND const dialog = findDialog();
    return dialog != nullptr && IsWindowVisible(dialog);
}

HWND findChild(HWND dialog, wchar_t const * cls) { return FindWindowExW(dialog, nullptr, cls, nullptr); }

}
}

TEST(GuiWin, ProgressDialogRunsTheJobToItsEnd)
{
    VY_LOCAL::installCapturingHost();
    // A main window for the dialog to disable.
    HWND const main = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                      nullptr, nullptr);
    setMainWindowHandle(main);
    std::atomic<LRESULT> rangeMax{0};
    std::atomic<bool> mainDisabled{false}, dialogSurvivedClose{false};
    uint64_t counted = 0;
    DWORD const guiThread = GetCurrentThreadId();
    bool const finished = guiDialogProgress("Test job", 100000, [&](GuiProgressTick const & tick) {
        HWND const dialog = VY_LOCAL::findDialog();
        // Test only: look at the dialog from the worker, which the program never does.
        rangeMax = SendMessageW(VY_LOCAL::findChild(dialog, PROGRESS_CLASSW), PBM_GETRANGE, FALSE, 0);
        mainDisabled = !IsWindowEnabled(main);
        PostMessageW(dialog, WM_CLOSE, 0, 0); // a stray close does not end the dialog
        PostThreadMessageW(guiThread, WM_QUIT, 7, 0);
        for (int ii = 0; ii < 100000; ++ii) {
            tick(true);
            ++counted;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dialogSurvivedClose = IsWindow(dialog) != FALSE;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(counted, 100000u);
    EXPECT_EQ(rangeMax.load(), 100000); // above 65535: the 32-bit range
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(dialogSurvivedClose);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_FALSE(VY_LOCAL::dialogShown());
    // The WM_QUIT the dialog's loop saw is posted again for the outer loop.
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    setMainWindowHandle(nullptr);
    DestroyWindow(main);
}

TEST(GuiWin, ProgressDialogCancelAndFailures)
{
    VY_LOCAL::installCapturingHost();
    // Cancel pressed: the job sees it at its next call and returns normally: false.
    std::atomic<bool> mainEnabledDuring{true};
    HWND const main = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                      nullptr, nullptr);
    setMainWindowHandle(main);
    EXPECT_FALSE(guiDialogProgress("Cancel job", 10, [&](GuiProgressTick const & tick) {
        HWND const dialog = VY_LOCAL::findDialog();
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), LPARAM(VY_LOCAL::findChild(dialog, L"button")));
        while (!tick(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The main window stays disabled until the worker has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        mainEnabledDuring = IsWindowEnabled(main) != FALSE;
    }));
    EXPECT_FALSE(mainEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(main));
    // The user-cancel exception and other failures come back on this thread.
    EXPECT_THROW_MSG(guiDialogProgress("Cancel job", 10,
                                       [&](GuiProgressTick const & tick) {
                                           HWND const dialog = VY_LOCAL::findDialog();
                                           PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0);
                                           while (!tick(true))
                                               std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                           throw VyExceptionUserCancel();
                                       }),
                     VyExceptionUserCancel, "User cancellation");
    try {
        guiDialogProgress("Failing job", 10, [](GuiProgressTick const &) { throw std::runtime_error("disk full"); });
        ADD_FAILURE() << "no failure";
    }
    catch (VyException const & exc) {
        EXPECT_EQ(exc.contexts.back().msg, String8("std::exception"));
        EXPECT_EQ(exc.contexts.back().data, String8("disk full"));
    }
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_FALSE(VY_LOCAL::dialogShown());
    setMainWindowHandle(nullptr);
    DestroyWindow(main);
}

// The dialog is made once and hidden between jobs, not made for each (which held up the
// GUI thread every time a photo was loaded): the next job shows the same window, with its
// own title and range, the Cancel button usable again after a cancel, and the stage line
// shown only for a job with stages.
TEST(GuiWin, ProgressDialogKeptForTheNextJob)
{
    VY_LOCAL::installCapturingHost();
    HWND const main = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                      nullptr, nullptr);
    setMainWindowHandle(main);
    // Test only: the worker looks at the dialog, which the program never does.
    struct Seen
    {
        HWND dialog = nullptr;
        std::wstring title;
        LRESULT rangeMax = 0;
        bool cancelEnabled = false, lineShown = false;
    };
    auto look = [](Seen & seen) {
        HWND const dialog = VY_LOCAL::findDialog();
        wchar_t title[64] = L"";
        GetWindowTextW(dialog, title, 64);
        seen.dialog = dialog;
        seen.title = title;
        seen.rangeMax = SendMessageW(VY_LOCAL::findChild(dialog, PROGRESS_CLASSW), PBM_GETRANGE, FALSE, 0);
        seen.cancelEnabled = IsWindowEnabled(VY_LOCAL::findChild(dialog, L"button")) != FALSE;
        seen.lineShown = IsWindowVisible(VY_LOCAL::findChild(dialog, L"static")) != FALSE;
    };
    Seen first, second, third;
    EXPECT_FALSE(guiDialogProgress("First job", 10, [&](GuiProgressTick const & tick) {
        look(first);
        PostMessageW(first.dialog, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0);
        while (!tick(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    EXPECT_FALSE(VY_LOCAL::dialogShown());
    EXPECT_TRUE(guiDialogProgress("Second job", GuiProgressStages{{"Stage one", 3}, {"Stage two", 4}},
                                  [&](GuiProgressTick const &) { look(second); }));
    EXPECT_TRUE(guiDialogProgress("Third job", 20, [&](GuiProgressTick const &) { look(third); }));
    EXPECT_FALSE(VY_LOCAL::dialogShown());
    ASSERT_NE(first.dialog, nullptr);
    EXPECT_EQ(second.dialog, first.dialog);
    EXPECT_EQ(third.dialog, first.dialog);
    EXPECT_EQ(first.title, L"First job");
    EXPECT_EQ(second.title, L"Second job");
    EXPECT_EQ(third.title, L"Third job");
    EXPECT_EQ(first.rangeMax, 10);
    EXPECT_EQ(second.rangeMax, 7);
    EXPECT_EQ(third.rangeMax, 20);
    EXPECT_TRUE(first.cancelEnabled);
    EXPECT_TRUE(second.cancelEnabled);
    EXPECT_FALSE(first.lineShown);
    EXPECT_TRUE(second.lineShown);
    EXPECT_FALSE(third.lineShown);
    setMainWindowHandle(nullptr);
    DestroyWindow(main);
}

namespace {
namespace VY_LOCAL {

struct MainRun
{
    RECT rect{};
    bool zoomed = false;
};

// Runs a main window over a button, looks at it from an event handler, then closes it.
MainRun runMainWindow(String8 const & store)
{
    MainRun run;
    HANDLE const event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    GuiOptions options;
    options.events.push_back(GuiEventHandle{event, [&run]() {
                                                HWND const main = mainWindowHandle();
                                                GetWindowRect(main, &run.rect);
                                                run.zoomed = IsZoomed(main) != FALSE;
                                                closeMainWindow();
                                            }});
    guiStartImpl(makeIPT(String8("Placement test")), guiButton("Press", [] {}), store, options);
    CloseHandle(event);
    return run;
}

}
}

TEST(GuiWin, MainWindowPlacement)
{
    installGuiWin();
    String8 const dir = VY_LOCAL::scratch("MainWindowPlacement");
    String8 const store = dir + "P";
    // No saved placement: the default size.
    VY_LOCAL::MainRun run = VY_LOCAL::runMainWindow(store);
    EXPECT_EQ(run.rect.right - run.rect.left, 1200);
    EXPECT_EQ(run.rect.bottom - run.rect.top, 750);
    EXPECT_FALSE(run.zoomed);
    ASSERT_TRUE(guiParseMainDims(loadRawString(store + "Winmain-dims.txt")));
    EXPECT_EQ(guiParseBool(loadRawString(store + "Winmain-maximized.txt")), false);

    // A saved placement is restored.
    saveRawString(guiMainDimsText(GuiRect{30, 40, 830, 640}), store + "Winmain-dims.txt", false);
    run = VY_LOCAL::runMainWindow(store);
    EXPECT_EQ(run.rect.left, 30);
    EXPECT_EQ(run.rect.top, 40);
    EXPECT_EQ(run.rect.right, 830);

    // One 90 pixels past the bottom of the work area is moved wholly into it.
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    saveRawString(guiMainDimsText(GuiRect{30, work.bottom - 510, 830, work.bottom + 90}), store + "Winmain-dims.txt",
                  false);
    run = VY_LOCAL::runMainWindow(store);
    EXPECT_EQ(run.rect.left, 30);
    EXPECT_EQ(run.rect.top, work.bottom - 600);
    EXPECT_EQ(run.rect.bottom, work.bottom);

    // One on a monitor no longer there is moved onto the screen.
    saveRawString(guiMainDimsText(GuiRect{5000, 3000, 5800, 3600}), store + "Winmain-dims.txt", false);
    run = VY_LOCAL::runMainWindow(store);
    EXPECT_LT(run.rect.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LT(run.rect.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(run.rect.right - run.rect.left, 800);

    // Three numbers, a size below the root's minimum or a flag that is no flag: the
    // defaults, with one warning each.
    auto const warnings = [](std::string const & log) {
        size_t n = 0;
        for (size_t at = log.find("Window state out of range, default used"); at != std::string::npos;
             at = log.find("Window state out of range, default used", at + 1))
            ++n;
        return n;
    };
    for (String8 const & bad : {String8("{ m [ 10 20 30 ] }"), guiMainDimsText(GuiRect{30, 40, 50, 50})}) {
        saveRawString(bad, store + "Winmain-dims.txt", false);
        VyTest::LogCapture const log;
        run = VY_LOCAL::runMainWindow(store);
        EXPECT_EQ(run.rect.right - run.rect.left, 1200) << bad;
        EXPECT_EQ(warnings(log.text()), 1u) << bad << log.text();
    }
    saveRawString(guiMainDimsText(GuiRect{30, 40, 830, 640}), store + "Winmain-dims.txt", false);
    saveRawString("maybe", store + "Winmain-maximized.txt", false);
    {
        VyTest::LogCapture const log;
        run = VY_LOCAL::runMainWindow(store);
        EXPECT_FALSE(run.zoomed);
        EXPECT_EQ(warnings(log.text()), 1u) << log.text();
    }

    // Maximised: opened maximised, and closing keeps the flag and the restored size.
    saveRawString(guiMainDimsText(GuiRect{30, 40, 830, 640}), store + "Winmain-dims.txt", false);
    saveRawString("true", store + "Winmain-maximized.txt", false);
    run = VY_LOCAL::runMainWindow(store);
    EXPECT_TRUE(run.zoomed);
    EXPECT_EQ(guiParseBool(loadRawString(store + "Winmain-maximized.txt")), true);
    std::optional<GuiRect> const kept = guiParseMainDims(loadRawString(store + "Winmain-dims.txt"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width(), 800);
}

TEST(GuiWin, ImagePaneMeasuresTheFirstMoveFromThePress)
{
    installGuiWin();
    HWND const parent =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    std::vector<Vec2I> moves;
    int clicks = 0;
    GuiImage pane;
    pane.moveHandlers[1] = [&moves](Vec2I, Vec2I d) {
        moves.push_back(d);
        return GuiCursor::sizeNS;
    };
    pane.clickHandlers[0] = [&clicks](Vec2I) { ++clicks; };
    GuiImplPtr const impl = makeGuiImageWin(pane);
    impl->makeWin(parent, 0, String8(), 0, true);
    impl->place(Vec2I(0, 0), Vec2UI(100, 100));
    HWND const child = GetWindow(parent, GW_CHILD);
    ASSERT_NE(child, nullptr);
    auto send = [child](UINT msg, WPARAM keys, int x, int y) { SendMessageW(child, msg, keys, MAKELPARAM(x, y)); };
    // Hover at (85, 97), press at (5, 5), move to (8, 5): one movement of (3, 0).
    send(WM_MOUSEMOVE, 0, 85, 97);
    send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    send(WM_MOUSEMOVE, MK_LBUTTON, 8, 5);
    send(WM_LBUTTONUP, 0, 8, 5);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], Vec2I(3, 0));
    EXPECT_EQ(clicks, 0);
    // Hover elsewhere, press at (5, 5), a move message at the press position, release: a click.
    send(WM_MOUSEMOVE, 0, 85, 97);
    send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    send(WM_MOUSEMOVE, MK_LBUTTON, 5, 5);
    send(WM_LBUTTONUP, 0, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(moves.size(), 1u);
    impl->unmakeWin();
    DestroyWindow(parent);
}

TEST(GuiWin, MouseStateAndCursors)
{
    GuiMouseState const st = mouseKeyState(MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(st.left && st.ctrl);
    EXPECT_FALSE(st.middle || st.right || st.shift);
    EXPECT_EQ(st.mouseIndex(), 17u);
    EXPECT_EQ(st.clickIndex(0), 6u);
    cursorResource(GuiCursor::cross);
    try {
        cursorResource(static_cast<GuiCursor>(7));
        ADD_FAILURE() << "cursor 7 accepted";
    }
    catch (VyException const & exc) {
        EXPECT_EQ(exc.contexts.at(0).msg, String8("Internal program error"));
    }
}
