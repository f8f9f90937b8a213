// The dependency graph's evaluation. Every test here runs workers, so the suite's name
// holds "Thread" and the ThreadSanitizer build runs it too.
#include "fit/VyDepGraphMt.hpp"
#include "Vy3FitTestUtil.hpp"
#include "VyProcessCpu.hpp"
#include "core/VyUsableCores.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

namespace Vy {
namespace {
namespace VY_LOCAL {

// sink = sum of sources + offset, counting runs.
struct AddLink
{
    double offset = 0.0;
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);

    void operator()(VyLinkSources const & s, VyLinkSinks const & d) const
    {
        ++*runs;
        double v = offset;
        for (VyVariant const * x : s)
            v += x->ref<double>();
        for (VyVariant * y : d)
            y->ref<double>() = v;
    }
};

// in -> a -> b -> c, each link adding its offset.
struct Chain
{
    VyDepGraphMt g;
    uint32_t in, a, b, c;
    AddLink la{1.0}, lb{10.0}, lc{100.0};

    explicit Chain(uint32_t threads) : g(threads)
    {
        in = g.addTypedNode<double>(1.0);
        a = g.addTypedNode<double>(0.0);
        b = g.addTypedNode<double>(0.0);
        c = g.addTypedNode<double>(0.0);
        g.addLink(la, {in}, {a});
        g.addLink(lb, {a}, {b});
        g.addLink(lc, {b}, {c});
    }
};

TEST(VyDepGraphThreads, ZeroThreadsMeansAtLeastOneWorker)
{
    VyDepGraphMt g(0);
    EXPECT_GE(g.numThreads(), 1u);
    EXPECT_EQ(g.numThreads(), usableCoreCount());
    VyDepGraphMt three(3);
    EXPECT_EQ(three.numThreads(), 3u);
    three.setNumThreads(0);
    EXPECT_GE(three.numThreads(), 1u);
}

TEST(VyDepGraphThreads, ChainGivesTheSameValuesAtOneAndFourThreads)
{
    for (uint32_t threads : {1u, 4u}) {
        Chain ch(threads);
        ch.g.runDepGraph(ch.c);
        EXPECT_EQ(ch.g.valueAs<double>(ch.c), 112.0);
        EXPECT_EQ(ch.g.lastRun().linksRun, 3u);
        // Clean now: nothing runs and no thread starts.
        ch.g.runDepGraph(ch.c);
        EXPECT_EQ(ch.g.lastRun().linksRun, 0u);
        EXPECT_EQ(ch.g.lastRun().threadsStarted, 0u);
        EXPECT_EQ(*ch.la.runs + *ch.lb.runs + *ch.lc.runs, 3);

        // Writing the input marks the whole chain; reading the end recomputes all of it.
        ch.g.inputAs<double>(ch.in) = 2.0;
        EXPECT_TRUE(ch.g.nodes[ch.a].dirty && ch.g.nodes[ch.b].dirty && ch.g.nodes[ch.c].dirty);
        ch.g.runDepGraph(ch.c);
        EXPECT_EQ(ch.g.valueAs<double>(ch.c), 113.0);
        EXPECT_EQ(*ch.lc.runs, 2);
        // One link to run: the calling thread runs it, no thread starts.
        ch.g.inputAs<double>(ch.in) = 3.0;
        ch.g.runDepGraph(ch.a);
        EXPECT_EQ(ch.g.valueAs<double>(ch.a), 4.0);
        EXPECT_EQ(ch.g.lastRun().linksRun, 1u);
        EXPECT_EQ(ch.g.lastRun().threadsStarted, 0u);
    }
}

TEST(VyDepGraphThreads, InputNodesAndComputedNodes)
{
    Chain ch(2);
    // An input marked dirty is cleared without starting anything.
    EXPECT_TRUE(ch.g.nodes[ch.in].dirty);
    ch.g.runDepGraph(ch.in);
    EXPECT_FALSE(ch.g.nodes[ch.in].dirty);
    EXPECT_EQ(ch.g.lastRun().linksRun, 0u);
    EXPECT_EQ(*ch.la.runs, 0);
    // Only the links below the requested node run.
    ch.g.runDepGraph(ch.a);
    EXPECT_EQ(*ch.la.runs, 1);
    EXPECT_EQ(*ch.lb.runs, 0);
    EXPECT_TRUE(ch.g.nodes[ch.b].dirty);

    expectInternalCheckIn([&] { ch.g.input(ch.b); }, "VyDepGraphMt.cpp");
    expectInternalCheckIn([&] { ch.g.inputAs<double>(ch.c); }, "VyDepGraphMt.cpp");
    expectInternalCheckIn([&] { ch.g.input(99); }, "VyDepGraphMt.cpp");
    expectInternalCheckIn([&] { ch.g.addLink(VyLinkFunc(), {ch.in}, {ch.g.addTypedNode<double>(0.0)}); },
                          "VyDepGraphMt.cpp");
}

TEST(VyDepGraphThreads, DiamondRunsTheFinalLinkOnceAfterBoth)
{
    for (uint32_t threads : {1u, 3u}) {
        VyDepGraphMt g(threads);
        uint32_t const in = g.addTypedNode<double>(1.0);
        uint32_t const l = g.addTypedNode<double>(0.0), r = g.addTypedNode<double>(0.0);
        uint32_t const out = g.addTypedNode<double>(0.0);
        AddLink left{2.0}, right{3.0}, fin{0.0};
        g.addLink(left, {in}, {l});
        g.addLink(right, {in}, {r});
        g.addLink(fin, {l, r}, {out});
        g.runDepGraph(out);
        EXPECT_EQ(g.valueAs<double>(out), 7.0);
        EXPECT_EQ(*fin.runs, 1);
        EXPECT_EQ(g.lastRun().linksRun, 3u);
    }
}

TEST(VyDepGraphThreads, FailureNamesTheLinkAndLeavesItDirty)
{
    for (uint32_t threads : {1u, 4u}) {
        Chain ch(threads);
        bool fail = true;
        // Replace b's link with one that fails until told otherwise.
        ch.g.links[1].func = [&fail, lb = ch.lb](VyLinkSources const & s, VyLinkSinks const & d) {
            if (fail)
                throw VyException("model failed", "detail");
            lb(s, d);
        };
        VyException const e = expectVyException([&] { ch.g.runDepGraph(ch.c); });
        ASSERT_EQ(e.contexts.size(), 2u);
        EXPECT_EQ(e.contexts[0].msg.m_str, "model failed");
        EXPECT_EQ(e.contexts[0].data.m_str, "detail");
        EXPECT_EQ(e.contexts[1].msg.m_str, "A computation within an VyDepGraphMt has generated an exception on link");
        EXPECT_EQ(e.contexts[1].data.m_str, "1");
        EXPECT_FALSE(ch.g.nodes[ch.a].dirty);
        EXPECT_TRUE(ch.g.nodes[ch.b].dirty);
        EXPECT_TRUE(ch.g.nodes[ch.c].dirty);

        // Fixed: the next evaluation runs exactly the links that did not finish.
        fail = false;
        ch.g.runDepGraph(ch.c);
        EXPECT_EQ(ch.g.valueAs<double>(ch.c), 112.0);
        EXPECT_EQ(ch.g.lastRun().linksRun, 2u);
        EXPECT_EQ(*ch.la.runs, 1);
    }
}

TEST(VyDepGraphThreads, ForeignExceptionsAreWrapped)
{
    VyDepGraphMt g(2);
    uint32_t const in = g.addTypedNode<double>(0.0);
    uint32_t const x = g.addTypedNode<double>(0.0), y = g.addTypedNode<double>(0.0);
    g.addLink([](VyLinkSources const &, VyLinkSinks const &) { std::vector<int>().at(3); }, {in}, {x});
    g.addLink([](VyLinkSources const &, VyLinkSinks const &) { throw 42; }, {in}, {y});

    VyException const std = expectVyException([&] { g.runDepGraph(x); });
    ASSERT_EQ(std.contexts.size(), 2u);
    EXPECT_EQ(std.contexts[0].msg.m_str, "Standard library exception");
    EXPECT_FALSE(std.contexts[0].data.empty());
    EXPECT_EQ(std.contexts[1].data.m_str, "0");

    VyException const unknown = expectVyException([&] { g.runDepGraph(y); });
    EXPECT_EQ(unknown.contexts.at(0).msg.m_str, "Unknown exception type");
    EXPECT_TRUE(unknown.contexts[0].data.empty());
    EXPECT_EQ(unknown.contexts.at(1).data.m_str, "1");
}

// Memory running out in a link stays what it is: callers tell the user so instead of
// reporting a program error. The link stays dirty and runs again once memory is there.
TEST(VyDepGraphThreads, OutOfMemoryIsRaisedAsItself)
{
    for (uint32_t threads : {1u, 4u}) {
        VyDepGraphMt g(threads);
        uint32_t const in = g.addTypedNode<double>(2.0);
        uint32_t const x = g.addTypedNode<double>(0.0);
        auto fail = std::make_shared<bool>(true);
        g.addLink(
            [fail](VyLinkSources const & s, VyLinkSinks const & d) {
                if (*fail)
                    throw std::bad_alloc();
                d[0]->ref<double>() = s[0]->ref<double>() * 3;
            },
            {in}, {x});
        EXPECT_THROW(g.runDepGraph(x), std::bad_alloc) << threads;
        *fail = false;
        g.runDepGraph(x);
        EXPECT_EQ(g.nodes[x].value.ref<double>(), 6.0) << threads;
    }
}

TEST(VyDepGraphThreads, OnlyTheFirstOfTwoFailuresIsRaised)
{
    VyDepGraphMt g(4);
    uint32_t const in = g.addTypedNode<double>(0.0);
    uint32_t const x = g.addTypedNode<double>(0.0), y = g.addTypedNode<double>(0.0);
    uint32_t const out = g.addTypedNode<double>(0.0);
    g.addLink([](VyLinkSources const &, VyLinkSinks const &) { throw VyException("first"); }, {in}, {x});
    g.addLink([](VyLinkSources const &, VyLinkSinks const &) { throw VyException("second"); }, {in}, {y});
    g.addLink(AddLink{}, {x, y}, {out});
    VyException const e = expectVyException([&] { g.runDepGraph(out); });
    ASSERT_EQ(e.contexts.size(), 2u);
    std::string const msg = e.contexts[0].msg.m_str;
    EXPECT_TRUE(msg == "first" || msg == "second");
    EXPECT_EQ(e.contexts[1].data.m_str, msg == "first" ? "0" : "1");
}

TEST(VyDepGraphThreads, OneWorkerTakesReadyLinksFromTheBackInWalkOrder)
{
    // The target's sources are x (link 0), y (link 1), z (link 2), all ready at once; with
    // one worker the last found runs first, so of the failing links 0 and 1, link 1 is
    // the one reported, and the links that ran did so in the order 2, 1.
    VyDepGraphMt g(1);
    uint32_t const in = g.addTypedNode<double>(0.0);
    uint32_t const x = g.addTypedNode<double>(0.0), y = g.addTypedNode<double>(0.0);
    uint32_t const z = g.addTypedNode<double>(0.0), out = g.addTypedNode<double>(0.0);
    std::vector<int> order;
    g.addLink(
        [&order](VyLinkSources const &, VyLinkSinks const &) {
            order.push_back(0);
            throw VyException("link zero failed");
        },
        {in}, {x});
    g.addLink(
        [&order](VyLinkSources const &, VyLinkSinks const &) {
            order.push_back(1);
            throw VyException("link one failed");
        },
        {in}, {y});
    g.addLink([&order](VyLinkSources const &, VyLinkSinks const &) { order.push_back(2); }, {in}, {z});
    g.addLink(AddLink{}, {x, y, z}, {out});
    VyException const e = expectVyException([&] { g.runDepGraph(out); });
    ASSERT_EQ(e.contexts.size(), 2u);
    EXPECT_EQ(e.contexts[0].msg.m_str, "link one failed");
    EXPECT_EQ(e.contexts[1].data.m_str, "1");
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(VyDepGraphThreads, CancelRaisesUserCancellation)
{
    // Cancel on the first call: nothing runs and no thread starts.
    Chain ch(4);
    int calls = 0;
    ch.g.setCancel([&calls] { return ++calls >= 1; });
    VyException const e = expectVyException([&] { ch.g.runDepGraph(ch.c); });
    ASSERT_EQ(e.contexts.size(), 1u);
    EXPECT_EQ(e.contexts[0].msg.m_str, "User cancellation");
    EXPECT_EQ(ch.g.lastRun().linksRun, 0u);
    EXPECT_EQ(ch.g.lastRun().threadsStarted, 0u);
    EXPECT_EQ(*ch.la.runs, 0);
    EXPECT_TRUE(ch.g.nodes[ch.c].dirty);

    // A cancel while other workers compute: worker 0 (the calling thread) wakes to ask
    // even when it has nothing to do. The slow links end at the cancel; run by worker 0
    // they end at once. Once the cancel callback has said yes, the evaluation raises the
    // cancel even when another worker finishes the target meanwhile; what it promises
    // is that every value it computed is kept (clean) and every other one stays dirty,
    // so the next evaluation runs exactly the links that did not complete and gives the
    // values of an evaluation never cancelled.
    VyDepGraphMt g(4);
    uint32_t const in = g.addTypedNode<double>(1.0);
    std::vector<uint32_t> outs;
    std::vector<std::shared_ptr<std::atomic<int>>> slowRuns;
    std::atomic<bool> stop{false};
    std::thread::id const caller = std::this_thread::get_id();
    for (int i = 0; i < 3; ++i) {
        outs.push_back(g.addTypedNode<double>(0.0));
        slowRuns.push_back(std::make_shared<std::atomic<int>>(0));
        g.addLink(
            [&stop, caller, i, runs = slowRuns.back()](VyLinkSources const & s, VyLinkSinks const & d) {
                auto const start = std::chrono::steady_clock::now();
                while (std::this_thread::get_id() != caller && !stop &&
                       std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                d[0]->ref<double>() = s[0]->ref<double>() + 10.0 * (i + 1);
                ++*runs;
            },
            {in}, {outs.back()});
    }
    uint32_t const all = g.addTypedNode<double>(0.0);
    AddLink sum;
    g.addLink(sum, outs, {all});
    std::atomic<int> asked{0};
    g.setCancel([&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        if (++asked < 3)
            return false;
        stop = true;
        return true;
    });
    auto const t0 = std::chrono::steady_clock::now();
    try {
        g.runDepGraph(all);
        ADD_FAILURE() << "no cancel";
    }
    catch (VyExceptionUserCancel const & e) {
        EXPECT_EQ(e.contexts.at(0).msg, "User cancellation") << e.englishMessage();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // Worker 0 takes a slow link before its first cancel, unless the others hold all three.
    uint32_t const ranFirst = g.lastRun().linksRun;
    EXPECT_GE(ranFirst, 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g.nodes[outs[i]].dirty, *slowRuns[i] == 0) << "link " << i;
    EXPECT_EQ(g.nodes[all].dirty, *sum.runs == 0);

    g.setCancel({});
    g.runDepGraph(all);
    EXPECT_EQ(g.valueAs<double>(all), 63.0);
    EXPECT_EQ(ranFirst + g.lastRun().linksRun, 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*slowRuns[i], 1) << "link " << i;
    EXPECT_EQ(*sum.runs, 1);
}

// The progress callback is asked on the calling thread with the links done so far, never
// fewer than at the call before, and the number the evaluation runs; while a slow link
// holds the other workers it is asked again as the calling thread waits. Saying yes stops
// the evaluation as a cancel does.
TEST(VyDepGraphThreads, ProgressTellsTheLinksDoneAndCanStop)
{
    VyDepGraphMt g(4);
    uint32_t const in = g.addTypedNode<double>(1.0);
    std::vector<uint32_t> outs;
    std::thread::id const caller = std::this_thread::get_id();
    for (int i = 0; i < 6; ++i) {
        outs.push_back(g.addTypedNode<double>(0.0));
        g.addLink(
            [caller](VyLinkSources const & s, VyLinkSinks const & d) {
                if (std::this_thread::get_id() != caller)
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                d[0]->ref<double>() = s[0]->ref<double>() + 1.0;
            },
            {in}, {outs.back()});
    }
    uint32_t const all = g.addTypedNode<double>(0.0);
    AddLink sum;
    g.addLink(sum, outs, {all});
    std::vector<uint32_t> seen;
    auto const record = [&](uint32_t done, uint32_t total) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(total, 7u);
        EXPECT_TRUE(seen.empty() || done >= seen.back());
        seen.push_back(done);
        return false;
    };
    g.runDepGraph(all, record);
    EXPECT_EQ(g.valueAs<double>(all), 12.0);
    // Asked before the first link and while the calling thread waited for the slow ones.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0u);

    g.inputAs<double>(in) = 2.0;
    seen.clear();
    try {
        g.runDepGraph(all, [&](uint32_t done, uint32_t total) { return record(done, total) || done >= 1; });
        ADD_FAILURE() << "not stopped";
    }
    catch (VyExceptionUserCancel const &) {
    }
    EXPECT_TRUE(g.nodes[all].dirty);
    g.runDepGraph(all);
    EXPECT_EQ(g.valueAs<double>(all), 18.0);
}

TEST(VyDepGraphThreads, CyclicGraphFailsInsteadOfHanging)
{
    VyDepGraphMt g(2);
    uint32_t const x = g.addTypedNode<double>(0.0), y = g.addTypedNode<double>(0.0);
    uint32_t const in = g.addTypedNode<double>(0.0);
    g.addLink(AddLink{}, {y, in}, {x});
    g.addLink(AddLink{}, {x}, {y});
    expectInternalCheckIn([&] { g.runDepGraph(x); }, "VyDepGraphMt.cpp");
}

// A random layered graph whose links mix their sources in an order-dependent way; values
// must be bit for bit those of one thread whatever the thread count.
struct RandomGraph
{
    VyDepGraphMt g;
    std::vector<uint32_t> inputs, all;
    uint32_t target = 0;

    RandomGraph(uint32_t threads, uint32_t seed) : g(threads)
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < 8; ++i) {
            inputs.push_back(g.addTypedNode<double>(0.1 * (i + 1)));
            all.push_back(inputs.back());
        }
        auto const mix = [](VyLinkSources const & s, VyLinkSinks const & d) {
            double v = 0.0;
            for (VyVariant const * x : s)
                v = std::sin(v * 1.7 + x->ref<double>()) + 0.3 * v; // order-dependent, non-associative
            for (size_t k = 0; k < d.size(); ++k)
                d[k]->ref<double>() = v + double(k);
        };
        for (int layer = 0; layer < 6; ++layer) {
            std::vector<uint32_t> made;
            for (int l = 0; l < 40; ++l) {
                std::vector<uint32_t> srcs;
                size_t const k = 1 + rng() % 4;
                for (size_t j = 0; j < k; ++j)
                    srcs.push_back(all[rng() % all.size()]);
                std::vector<uint32_t> sinks{g.addTypedNode<double>(0.0)};
                if (rng() % 3 == 0)
                    sinks.push_back(g.addTypedNode<double>(0.0));
                g.addLink(mix, srcs, sinks);
                made.insert(made.end(), sinks.begin(), sinks.end());
            }
            all.insert(all.end(), made.begin(), made.end());
        }
        target = g.addTypedNode<double>(0.0);
        std::vector<uint32_t> srcs(all.begin() + 8, all.end());
        g.addLink(mix, srcs, {target});
    }

    std::vector<double> values() const
    {
        std::vector<double> ret;
        for (auto const & n : g.nodes)
            ret.push_back(n.value.ref<double>());
        return ret;
    }
};

TEST(VyDepGraphThreads, RandomGraphsAreIdenticalAtEveryThreadCount)
{
    for (uint32_t seed : {1u, 2u, 3u})
        for (uint32_t threads : {2u, 4u, 8u}) {
            RandomGraph one(1, seed), many(threads, seed);
            for (int round = 0; round < 3; ++round) {
                one.g.runDepGraph(one.target);
                many.g.runDepGraph(many.target);
                std::vector<double> const a = one.values(), b = many.values();
                ASSERT_EQ(a.size(), b.size());
                EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)))
                    << "seed " << seed << " threads " << threads << " round " << round;
                // Change an input in both; only what depends on it runs again.
                double const v = 0.05 * (round + 1);
                one.g.inputAs<double>(one.inputs[size_t(round)]) = v;
                many.g.inputAs<double>(many.inputs[size_t(round)]) = v;
            }
        }
}

// Workers without work block: while one link sleeps, the idle workers (and worker 0,
// which polls the cancel callback) use next to no processor time. Measured inside the
// sleeping link, once the others have gone idle, so thread starts do not count.
TEST(VyDepGraphThreads, IdleWorkersDoNotSpin)
{
    VyDepGraphMt g(8);
    g.setCancel([] { return false; });
    uint32_t const in = g.addTypedNode<double>(0.0);
    std::vector<uint32_t> outs;
    double cpu = -1.0;
    for (int i = 0; i < 8; ++i) {
        outs.push_back(g.addTypedNode<double>(0.0));
        if (i == 0)
            g.addLink(
                [&cpu](VyLinkSources const &, VyLinkSinks const &) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    double const cpu0 = processCpuSeconds();
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    cpu = processCpuSeconds() - cpu0;
                },
                {in}, {outs.back()});
        else
            g.addLink(AddLink{}, {in}, {outs.back()});
    }
    uint32_t const all = g.addTypedNode<double>(0.0);
    g.addLink(AddLink{}, outs, {all});
    g.runDepGraph(all);
    EXPECT_GE(g.lastRun().threadsStarted, 1u);
    // Seven spinning workers would take seconds of processor time here.
    EXPECT_GE(cpu, 0.0);
    EXPECT_LT(cpu, 0.1) << "processor seconds while waiting " << cpu;
}

}
}
}
