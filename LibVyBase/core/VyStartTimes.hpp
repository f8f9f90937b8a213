// Start-up timing for measurements of the program's own start: when the environment
// variable VY_START_TIMES is set to anything non-empty, startTimeMark writes one log line
// per named step, "start-up: <step> at <ms> ms", the milliseconds since the first mark of
// the process (plus 'before', a time the caller measured before the first mark, such as
// the operating system's share of the start). Without the variable it does nothing
// after its first call. Each step is written once; any thread.
#ifndef VY_START_TIMES_HPP
#define VY_START_TIMES_HPP

#include "core/VyString.hpp"

#include <cstdint>

namespace Vy {

bool startTimesWanted();
// The first call sets the origin; 'beforeMs' is only used by the first call.
void startTimeMark(String8 const & step, int64_t beforeMs = 0);

}

#endif
