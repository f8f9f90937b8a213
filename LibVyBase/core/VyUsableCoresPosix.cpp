// The usable processor count on POSIX: the processors in the calling thread's affinity
// mask, which a new thread inherits from the process.
#include "core/VyUsableCores.hpp"

#include <sched.h>

namespace Vy {

uint32_t usableCoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    int const n = CPU_COUNT(&set);
    return n > 0 ? uint32_t(n) : 1u;
}

}
