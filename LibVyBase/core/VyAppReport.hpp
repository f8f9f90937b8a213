// The program-wide application name and error-report hook that every failure path
// reads: the application frame sets both once at start-up, before any window or
// worker exists; the error dialogs read the name, and each failure runs the hook once
// on a thread of its own.
//
// A report thread reads program-wide state (the hook, the name, whatever the hook reads),
// so it must not outlive that state: before the program ends, settleReportsBeforeExit
// waits for every report still running, and ends the process at once, without destroying
// any static object, when one is still running at its limit.
#ifndef VY_APP_REPORT_HPP
#define VY_APP_REPORT_HPP

#include "core/VyString.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace Vy {

// The application name ("Veyrane Tavrin 4.7 64bit"); empty until set.
String8 const & appName();
void setAppName(String8 const & name);

// Takes the report text; its result is not used. Empty until installed.
using ReportHook = std::function<bool(String8 const &)>;
void setReportHook(ReportHook hook);

// Whether error reports are turned off for this process: the environment variable
// VY_NO_ERROR_REPORTS is set to anything but "" or "0" (every test environment sets it).
bool errorReportsOffByEnvironment();

// Runs the hook with the text when one is installed and reports are not turned off;
// swallows every exception it raises.
void callReportHook(String8 const & text);

// The longest the program waits for its reports: after an error box closes, and before
// it ends. The report hook is built to finish well within it.
inline constexpr std::chrono::milliseconds reportWaitLimit{5000};

// One report on a thread of its own: callReportHook(text) runs detached, so a report
// that hangs never holds its caller longer than the caller waits for it. Without a
// thread (none could be started) the report is skipped and counts as done. Every report
// thread counts as running until its hook has returned.
class ReportThread
{
public:
    explicit ReportThread(String8 const & text);
    // Waits until the report is done or the time is up; the thread finishes on its own.
    void waitAtMost(std::chrono::milliseconds limit) const;

private:
    struct Done;
    std::shared_ptr<Done> m_done;
};

// Waits until no report thread runs, at most 'limit'; true when none runs.
bool waitForReports(std::chrono::milliseconds limit);

// Returns once no report thread runs, waiting at most 'limit'. When one still runs after
// that, the log and the standard streams are flushed and the process ends at once with
// 'exitCode' (std::_Exit: no static object is destroyed, no atexit handler runs), so the
// thread never reads state that is being destroyed. Called on the way out of the program.
void settleReportsBeforeExit(int exitCode, std::chrono::milliseconds limit = reportWaitLimit);

}

#endif
