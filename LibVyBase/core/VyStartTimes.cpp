/*
 * Logs start-up steps: a cached environment switch is tested first, then one mutex guards the
 * shared origin, the offset, the set of names already written and the output.
 */
#include "core/VyStartTimes.hpp"

#include "core/VyOut.hpp"
#include "core/VyTime.hpp"

#include <cstdlib>
#include <mutex>
#include <ostream>
#include <set>

namespace Vy {

namespace {
namespace VY_LOCAL {

struct StartTimes
{
    std::mutex mutex;
    bool started = false;
    TimeStamp origin;
    int64_t beforeMs = 0;
    std::set<String8> written;
};

StartTimes & startTimes()
{
    static StartTimes times;
    return times;
}

}
}

bool startTimesWanted()
{
    static bool const wanted = [] {
        char const * val = std::getenv("VY_START_TIMES");
        return val != nullptr && *val != '\0';
    }();
    return wanted;
}

void startTimeMark(String8 const & step, int64_t beforeMs)
{
    if (!startTimesWanted())
        return;
    VY_LOCAL::StartTimes & times = VY_LOCAL::startTimes();
    std::lock_guard<std::mutex> const lock(times.mutex);
    if (!times.started) {
        times.started = true;
        times.origin = timeNow();
        // Added to every reported time: with 120 here, a step 35 ms after the first mark shows
        // 155.
        times.beforeMs = beforeMs;
    }
    // insert gives false for a name already present, so a repeated step prints nothing.
    if (!times.written.insert(step).second)
        return;
    outStreams << "\nstart-up: " << step << " at " << times.beforeMs + elapsedMs(times.origin) << " ms" << std::flush;
}

}
