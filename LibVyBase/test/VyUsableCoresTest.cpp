// The usable processor count: within the online processors, and on POSIX following the
// affinity mask the way taskset or a CI slot restricts it.
#include "core/VyUsableCores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#ifndef _WIN32
#include <sched.h>
#endif

using namespace Vy;

TEST(UsableCores, WithinTheOnlineProcessors)
{
    uint32_t const n = usableCoreCount();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, std::max(1u, std::thread::hardware_concurrency()));
}

#ifndef _WIN32
TEST(UsableCores, FollowsTheAffinityMask)
{
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(usableCoreCount(), uint32_t(CPU_COUNT(&saved)));
    // The first allowed processor, then the first two, as taskset -c would allow.
    cpu_set_t only;
    CPU_ZERO(&only);
    uint32_t wanted = 0;
    for (int c = 0; c < CPU_SETSIZE && wanted < 2; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &only);
            ++wanted;
            ASSERT_EQ(::sched_setaffinity(0, sizeof(only), &only), 0);
            EXPECT_EQ(usableCoreCount(), wanted);
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(usableCoreCount(), uint32_t(CPU_COUNT(&saved)));
}
#endif
