// The report threads and the way out of the program: every report thread counts as
// running until its hook has returned, and a report still running at the end of the
// wait ends the process there (the death test runs it in a child process) instead of
// letting the program's statics be destroyed under it. Both trees (Wine: ExitProcess).
#include "core/VyAppReport.hpp"
#include "core/VyDetachedThread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

using namespace Vy;

namespace {
namespace VY_LOCAL {

void setReportsOff(char const * value)
{
#ifdef _WIN32
    _putenv_s("VY_NO_ERROR_REPORTS", value == nullptr ? "" : value);
#else
    if (value == nullptr)
        ::unsetenv("VY_NO_ERROR_REPORTS");
    else
        ::setenv("VY_NO_ERROR_REPORTS", value, 1);
#endif
}

// Reports allowed and no hook while it lives; the environment and the hook restored after.
struct ReportsOn
{
    std::string saved;
    bool had = false;
    ReportsOn()
    {
        char const * val = std::getenv("VY_NO_ERROR_REPORTS");
        had = val != nullptr;
        saved = had ? val : "";
        setReportsOff(nullptr);
    }
    ~ReportsOn()
    {
        setReportHook(ReportHook());
        setReportsOff(had ? saved.c_str() : nullptr);
    }
};

// A hook that does not return until released (or for 30 s): a report whose server hangs.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cond.notify_all();
    }
};

ReportHook hookHeldBy(std::shared_ptr<Gate> const & gate)
{
    return [gate](String8 const &) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->cond.wait_for(lock, std::chrono::seconds(30), [&gate]() { return gate->open; });
        return false;
    };
}

}
}

TEST(AppReport, ReportsCountAsRunningUntilTheirHookReturns)
{
    VY_LOCAL::ReportsOn const on;
    auto const gate = std::make_shared<VY_LOCAL::Gate>();
    setReportHook(VY_LOCAL::hookHeldBy(gate));
    ReportThread const report("a failure");
    EXPECT_FALSE(waitForReports(std::chrono::milliseconds(200)));
    gate->release();
    EXPECT_TRUE(waitForReports(std::chrono::seconds(10)));
    // Nothing running: the way out returns at once.
    settleReportsBeforeExit(3, std::chrono::milliseconds(0));
}

TEST(AppReport, AReportOutlivingTheWaitEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VY_LOCAL::ReportsOn const on;
    EXPECT_EXIT(
        {
            setReportHook(VY_LOCAL::hookHeldBy(std::make_shared<VY_LOCAL::Gate>()));
            ReportThread const report("a failure");
            settleReportsBeforeExit(3, std::chrono::milliseconds(200));
        },
        ::testing::ExitedWithCode(3), "");
}

// Every thread started runs its body: thousands of short threads started one after the
// other, as error reports are, all run (under Wine, the C++ library's threads lost about
// one in a few thousand this way, never to run).
TEST(VyDetachedThread, everyThreadStartedRunsItsBody)
{
    constexpr int count = 4000;
    struct Count
    {
        std::mutex mutex;
        std::condition_variable cond;
        int ran = 0;
    };
    // Shared with the bodies, so that a late one never touches a finished test's locals.
    auto const counted = std::make_shared<Count>();
    for (int i = 0; i < count; ++i)
        startDetachedThread([counted]() {
            std::lock_guard<std::mutex> lock(counted->mutex);
            ++counted->ran;
            counted->cond.notify_all();
        });
    std::unique_lock<std::mutex> lock(counted->mutex);
    EXPECT_TRUE(counted->cond.wait_for(lock, std::chrono::minutes(1), [&]() { return counted->ran == count; }))
        << counted->ran << " of " << count << " threads ran";
}
