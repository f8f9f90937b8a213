// The program-wide application name and error-report hook that every failure path
// reads: the application frame sets both once at start-up, before any window or
// worker exists; the error dialogs read the name, and each failure runs the hook once
// on a thread of its own.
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

// One report on a thread of its own: callReportHook(text) runs detached, so a report
// that hangs never holds its caller longer than the caller waits for it. Without a
// thread (none could be started) the report is skipped and counts as done.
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

}

#endif
