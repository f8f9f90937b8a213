/*
 * Reads the POSIX process CPU clock and converts it to seconds.
 */
#include "VyProcessCpu.hpp"

#include <ctime>

namespace Vy {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

}
