// Processor time used by the whole process (all threads), in seconds. Header-only so
// that every test build that includes it (the ThreadSanitizer build compiles only the
// test files of threaded code) has it.
#ifndef VY_PROCESS_CPU_HPP
#define VY_PROCESS_CPU_HPP

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#include <cstdint>
#include <stdexcept>

namespace Vy {

inline double processCpuSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        throw std::runtime_error("GetProcessTimes failed");
    auto const seconds = [](FILETIME const & ft) {
        return double((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
#else
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0)
        throw std::runtime_error("clock_gettime failed");
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
#endif
}

}

#endif
