// Veyrane Tavrin: the program a person uses. One window with the live 3D face on the left
// and the tabs Create, Modify, Undo, View, File and Help on the right.
//
// The command line is ignored. The exit code is 0 after a normal end (a missing data
// directory included) and 1 when a failure ended the run; the process ends at once after
// the run's own shutdown (endProcessNow), so the code survives a slow system teardown.
//
// For the GUI checks only, two environment variables: VY_WINDOW_DUMP names a file that
// receives the program's windows (class, text, rectangle, state) whenever they change, and
// VY_INJECT_FAILURE names a file whose appearance makes the next timer message fail (the
// file is deleted), so the error box and the error report can be checked. VY_START_TIMES
// (any non-empty value) logs the start-up's steps with their times, for measuring.
// VY_STALL_LOG names a file to which the GUI thread appends each gap longer than 30 ms
// between two runs of a 10 ms timer, as "gap <milliseconds> ms": every message loop of the
// thread (the main one, the progress dialog's, message boxes) runs the timer, so a gap is
// a time the window could not repaint or answer. The timer runs from the first window on
// for the whole process, so the rebuild of the window after a settings reset is measured
// whole. Each long job behind the progress dialog adds, as it starts, the line
// 'job "<title>" on a worker thread' (or "on the GUI thread").
#include "app/VyAppFaceLocator.hpp"
#include "app/VyAppTavFrame.hpp"
#include "app/VyAppTavMain.hpp"
#include "app/VyAppTavReport.hpp"
#include "core/VyStartTimes.hpp"
#include "d3d/VyDirect3D.hpp"
#include "d3d/VyGui3dWin.hpp"
#include "gui/VyGuiDialogs.hpp"
#include "io/VyFileOps.hpp"
#include "localize/VyFaceLocalization.hpp"
#include "platform/VyFileSys.hpp"
#include "platform/VyProcessEnd.hpp"
#include "win/VyGuiWin.hpp"
#include "win/VyGuiWinDump.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

String8 envText(char const * name)
{
    char const * val = std::getenv(name);
    return val == nullptr ? String8() : String8(val);
}

// A periodic waitable timer; closed when the window's run ends.
struct PeriodicTimer
{
    HANDLE handle = nullptr;
    explicit PeriodicTimer(LONG periodMs)
    {
        handle = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        VY_ASSERT_M(handle != nullptr, "CreateWaitableTimer failed");
        LARGE_INTEGER due;
        due.QuadPart = -LONGLONG(periodMs) * 10000;
        VY_ASSERT_M(SetWaitableTimer(handle, &due, periodMs, nullptr, nullptr, FALSE), "SetWaitableTimer failed");
    }
    ~PeriodicTimer() { CloseHandle(handle); }
    PeriodicTimer(PeriodicTimer const &) = delete;
    PeriodicTimer & operator=(PeriodicTimer const &) = delete;
};

// Milliseconds from the process's creation until now: the loader's and the runtime's share
// of the start, before the program's own code runs.
int64_t msSinceProcessCreation()
{
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    GetSystemTimeAsFileTime(&now);
    auto const ticks = [](FILETIME const & ft) {
        return (int64_t(ft.dwHighDateTime) << 32) | int64_t(ft.dwLowDateTime);
    };
    return (ticks(now) - ticks(created)) / 10000;
}

struct StallProbe
{
    String8 path;
    DWORD guiThread = 0;
    std::chrono::steady_clock::time_point last;
    std::mutex mutex; // the GUI thread's gaps and the workers' jobs go to one file
};

StallProbe & stallProbe()
{
    static StallProbe probe;
    return probe;
}

void CALLBACK stallTimer(HWND, UINT, UINT_PTR, DWORD)
{
    StallProbe & probe = stallProbe();
    auto const now = std::chrono::steady_clock::now();
    double const gap = std::chrono::duration<double, std::milli>(now - probe.last).count();
    probe.last = now;
    if (gap > 30.0) {
        std::lock_guard<std::mutex> const lock(probe.mutex);
        std::ofstream out(toFsPath(probe.path), std::ios::app);
        out << "gap " << gap << " ms\n";
    }
}

void logJobStart(String8 const & title)
{
    StallProbe & probe = stallProbe();
    std::lock_guard<std::mutex> const lock(probe.mutex);
    std::ofstream out(toFsPath(probe.path), std::ios::app);
    out << "job \"" << title << "\" on "
        << (GetCurrentThreadId() == probe.guiThread ? "the GUI thread" : "a worker thread") << "\n";
}

// Once per process, on the GUI thread.
void startStallProbe(String8 const & path)
{
    StallProbe & probe = stallProbe();
    if (!probe.path.empty())
        return;
    probe.path = path;
    probe.guiThread = GetCurrentThreadId();
    probe.last = std::chrono::steady_clock::now();
    VY_ASSERT_M(SetTimer(nullptr, 0, 10, &stallTimer) != 0, "SetTimer failed");
    setGuiJobStartHook(&logJobStart);
}

void runWindow(AppTavWindow & window)
{
    startTimeMark("face graph built, its data loaded");
    // Closed only to be built again (the settings reset): the new window's 3D view takes
    // over this one's renderer.
    *window.closeWindow = []() { closeMainWindowForRebuild(); };
    GuiOptions options;
    options.updateHook = window.updateHook;
    options.status = window.autosave->notice;
    options.defaultWidth = appWindowWidth;
    options.defaultHeight = appWindowHeight;
    // The face is saved within about a second of a change even when no message follows it.
    PeriodicTimer const timer(250);
    std::shared_ptr<AppAutosave> const autosave = window.autosave;
    String8 const inject = envText("VY_INJECT_FAILURE");
    options.events.push_back(GuiEventHandle{timer.handle, [autosave, inject]() {
                                                autosave->tick(std::chrono::steady_clock::now());
                                                if (!inject.empty() && pathExists(inject)) {
                                                    deleteFile(inject);
                                                    throw VyException("Injected failure for the error check");
                                                }
                                            }});
    String8 const stalls = envText("VY_STALL_LOG");
    if (!stalls.empty())
        startStallProbe(stalls);
    String8 const dump = envText("VY_WINDOW_DUMP");
    if (!dump.empty())
        startWindowDump(dump);
    guiStartImpl(window.title, window.root, window.settingsDir, options);
}

}
}

}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using namespace Vy;
    if (startTimesWanted())
        startTimeMark("the program's entry (after the process was created)", VY_LOCAL::msSinceProcessCreation());
    installGuiWin();
    installGui3dWin();
    setAppWindowRunner(&VY_LOCAL::runWindow);
    // The photo wizard's starting points come from the face detector.
    setFaceLocator([](FaceView view, ImgRgba8 const & image) {
        FaceLocalization const found = localizeFaceResult(int(view), image);
        return LocatedFace{found.points, found.from == LocalizedFrom::defaultsNoFace};
    });
    try {
        setReportGpuText(describeGpus());
    }
    catch (...) {
    }
    startTimeMark("GPU list read (for error reports)");
    int const code = appTavEntry();
    // Every window, file and job of the run has ended here.
    releaseKeptGui3dRenderer();
    endProcessNow(code);
}
