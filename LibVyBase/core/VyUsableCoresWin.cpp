// The usable processor count on Windows: the processors in the process affinity mask
// (of the process's processor group).
#include "core/VyUsableCores.hpp"

#include <windows.h>

#include <bitset>

namespace Vy {

uint32_t usableCoreCount()
{
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask))
        return 1;
    size_t const n = std::bitset<sizeof(DWORD_PTR) * 8>(processMask).count();
    return n > 0 ? uint32_t(n) : 1u;
}

}
