// The large-page hint through madvise where the system has transparent huge pages.
#include "platform/VyPageHint.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace Vy {

void hintLargePages([[maybe_unused]] void * data, [[maybe_unused]] size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    // A block smaller than a few large pages gains little; the advice on a part of one
    // costs a system call and splits the mapping around it.
    constexpr uintptr_t largePage = uintptr_t(2) << 20;
    if (bytes < 4 * largePage)
        return;
    uintptr_t const first = (reinterpret_cast<uintptr_t>(data) + largePage - 1) & ~(largePage - 1);
    uintptr_t const last = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(largePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
}

}
