/*
 * Adds the process's kernel and user times from GetProcessTimes, throwing when that call fails.
 */
#include "VyProcessCpu.hpp"

#include <windows.h>

#include <cstdint>
#include <stdexcept>

namespace Vy {

double processCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        throw std::runtime_error("GetProcessTimes failed");
    auto const seconds = [](FILETIME const & ft) {
        // FILETIME counts 100 ns ticks in two 32-bit halves: 10,000,000 ticks give 1 second.
        return double((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

}
