#include "core/VyAppReport.hpp"

#include <cstdlib>
#include <mutex>

namespace Vy {

namespace {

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

}

String8 const & appName()
{
    // Written once before any reader exists; read without the lock afterwards.
    return state().name;
}

void setAppName(String8 const & name)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().name = name;
}

void setReportHook(ReportHook hook)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().hook = std::move(hook);
}

bool errorReportsOffByEnvironment()
{
    char const * val = std::getenv("VY_NO_ERROR_REPORTS");
    return val != nullptr && val[0] != '\0' && !(val[0] == '0' && val[1] == '\0');
}

void callReportHook(String8 const & text)
{
    if (errorReportsOffByEnvironment())
        return;
    ReportHook hook;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        hook = state().hook;
    }
    if (!hook)
        return;
    try {
        hook(text);
    }
    catch (...) {
    }
}

}
