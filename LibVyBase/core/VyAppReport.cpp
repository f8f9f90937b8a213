/*
 * Runs each error report on a detached thread and counts the threads still running, so that the
 * program can wait for them before it ends. One program-wide lock guards the installed hook,
 * another the running count. A report enters the count, calls the hook, marks itself done for its
 * own waiter and then leaves the count. waitForReports and settleReportsBeforeExit watch that
 * count, while waitAtMost watches a single report.
 */
#include "core/VyAppReport.hpp"

#include "core/VyDetachedThread.hpp"
#include "core/VyOut.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct AppReportState
{
    std::mutex mutex;
    String8 name;
    ReportHook hook;
};

AppReportState & state()
{
    static AppReportState st;
    return st;
}

// The count of report threads running. Made once and never destroyed: a report thread
// may still be leaving it while the program's statics are destroyed.
struct RunningReports
{
    std::mutex mutex;
    std::condition_variable cond;
    size_t running = 0;
};

RunningReports & runningReports()
{
    static RunningReports * const reports = new RunningReports;
    return *reports;
}

}
}

String8 const & appName()
{
    // Written once before any reader exists; read without the lock afterwards.
    return VY_LOCAL::state().name;
}

void setAppName(String8 const & name)
{
    std::lock_guard<std::mutex> lock(VY_LOCAL::state().mutex);
    VY_LOCAL::state().name = name;
}

void setReportHook(ReportHook hook)
{
    std::lock_guard<std::mutex> lock(VY_LOCAL::state().mutex);
    VY_LOCAL::state().hook = std::move(hook);
}

bool errorReportsOffByEnvironment()
{
    char const * val = std::getenv("VY_NO_ERROR_REPORTS");
    // Only an empty value or exactly "0" leaves reports on: "00" and "false" both turn them off.
    return val != nullptr && val[0] != '\0' && !(val[0] == '0' && val[1] == '\0');
}

void callReportHook(String8 const & text)
{
    if (errorReportsOffByEnvironment())
        return;
    // The hook is copied under the lock but called without it, so a slow hook does not block
    // setReportHook, and a hook that calls it does not deadlock.
    ReportHook hook;
    {
        std::lock_guard<std::mutex> lock(VY_LOCAL::state().mutex);
        hook = VY_LOCAL::state().hook;
    }
    if (!hook)
        return;
    try {
        hook(text);
    }
    catch (...) {
    }
}

struct ReportThread::Done
{
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
};

ReportThread::ReportThread(String8 const & text) : m_done(std::make_shared<Done>())
{
    VY_LOCAL::RunningReports & reports = VY_LOCAL::runningReports();
    {
        // Counted before the thread starts: if the thread counted itself, waitForReports could see
        // zero while a report was about to begin.
        std::lock_guard<std::mutex> lock(reports.mutex);
        ++reports.running;
    }
    try {
        // The thread shares m_done and copies the text, so it may outlive this object.
        startDetachedThread([done = m_done, text, &reports]() {
            callReportHook(text);
            {
                std::lock_guard<std::mutex> lock(done->mutex);
                done->done = true;
                done->cond.notify_all();
            }
            // The last touch of shared state: from here on the thread uses only what it owns.
            std::lock_guard<std::mutex> lock(reports.mutex);
            --reports.running;
            reports.cond.notify_all();
        });
    }
    catch (...) {
        // No thread: the failure is still shown, only not reported.
        m_done->done = true;
        // No thread exists to leave the count, so it is taken back here; otherwise waitForReports
        // would wait to its limit.
        std::lock_guard<std::mutex> lock(reports.mutex);
        --reports.running;
        reports.cond.notify_all();
    }
}

void ReportThread::waitAtMost(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_done->mutex);
    m_done->cond.wait_for(lock, limit, [this]() { return m_done->done; });
}

bool waitForReports(std::chrono::milliseconds limit)
{
    VY_LOCAL::RunningReports & reports = VY_LOCAL::runningReports();
    std::unique_lock<std::mutex> lock(reports.mutex);
    return reports.cond.wait_for(lock, limit, [&reports]() { return reports.running == 0; });
}

void settleReportsBeforeExit(int exitCode, std::chrono::milliseconds limit)
{
    if (waitForReports(limit))
        return;
    // Flushed by hand because std::_Exit runs no destructors that would do it.
    for (OutStreamEntry const & entry : outStreams.entries())
        entry.stream->flush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}
