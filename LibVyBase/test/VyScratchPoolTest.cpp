#include "core/VyScratchPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace Vy;

TEST(ScratchPool, LeasesReuseIdleBuffersAndNeverShareOne)
{
    ScratchPool<std::vector<int>> pool;
    std::vector<int> const * first = nullptr;
    {
        auto const a = pool.lease();
        a->assign(1000, 7);
        first = &*a;
        // Held at once: two different buffers.
        auto const b = pool.lease();
        EXPECT_NE(&*b, first);
        EXPECT_TRUE(b->empty());
    }
    EXPECT_EQ(pool.idleCount(), 2u);
    // Given back with its contents and storage: the next lease gets one of them.
    auto const again = pool.lease();
    EXPECT_TRUE(&*again == first || again->empty());
    EXPECT_EQ(pool.idleCount(), 1u);
}

// Threads that end after each use (as the fit's evaluation threads do) leave their buffers
// to the next ones; every lease is held by one thread only.
TEST(ScratchPool, BuffersOutliveShortThreads)
{
    ScratchPool<std::vector<int>> pool;
    std::atomic<int> clashes{0};
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&pool, &clashes, t] {
                auto const lease = pool.lease();
                lease->assign(4096, t);
                int seen = 0;
                for (int k = 0; k < 50; ++k)
                    for (int v : *lease)
                        seen += v != t;
                clashes += seen;
            });
        for (std::thread & th : threads)
            th.join();
    }
    EXPECT_EQ(clashes.load(), 0);
    // Never more buffers than leases held at once.
    EXPECT_LE(pool.idleCount(), 4u);
    EXPECT_GE(pool.idleCount(), 1u);
}

TEST(ScratchPool, ReleaseFreesOnlyIdleBuffers)
{
    ScratchPool<std::vector<int>> pool;
    {
        auto const a = pool.lease();
        auto const b = pool.lease();
    }
    {
        auto const held = pool.lease();
        held->assign(10, 3);
        EXPECT_EQ(pool.idleCount(), 1u);
        releaseIdleScratch();
        EXPECT_EQ(pool.idleCount(), 0u);
        // The leased buffer is untouched and comes back when its lease ends.
        EXPECT_EQ(*held, std::vector<int>(10, 3));
    }
    EXPECT_EQ(pool.idleCount(), 1u);
}

// A pool is reached by releaseIdleScratch() only once it is whole and no longer once its
// teardown has begun: a release from another thread in between would call a pure virtual
// function or free buffers of a pool whose members are gone.
TEST(ScratchPool, ReleaseReachesOnlyWholePools)
{
    struct Watch : ScratchPoolBase
    {
        // Set before this object's members exist: a release now must not reach it.
        int calls = (releaseIdleScratch(), 0);
        Watch() { enrol(); }
        ~Watch() override
        {
            withdraw();
            releaseIdleScratch();
        }
        void releaseIdle() override { ++calls; }
    };
    {
        Watch w;
        EXPECT_EQ(w.calls, 0);
        releaseIdleScratch();
        EXPECT_EQ(w.calls, 1);
    }
    {
        ScratchPool<std::vector<int>> p;
        {
            auto lease = p.lease();
        }
        EXPECT_EQ(p.idleCount(), 1u);
        releaseIdleScratch();
        EXPECT_EQ(p.idleCount(), 0u);
    }
    releaseIdleScratch(); // the pool is gone from the registry
}
