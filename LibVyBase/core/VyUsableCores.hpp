// The number of processors this process may run on: what a worker pool sized "one per
// core" should use. std::thread::hardware_concurrency counts every online processor, even
// those the process is not allowed to use (an affinity mask set by a job scheduler,
// taskset or a CI slot), which oversubscribes the allowed ones. Windows:
// VyUsableCoresWin.cpp (the process affinity mask); POSIX: VyUsableCoresPosix.cpp
// (sched_getaffinity). Any thread may call it; it asks the system each time.
#ifndef VY_USABLE_CORES_HPP
#define VY_USABLE_CORES_HPP

#include <cstdint>

namespace Vy {

// At least 1: a failed query or an empty mask gives 1.
uint32_t usableCoreCount();

}

#endif
