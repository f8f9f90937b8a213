#include "fit/VyDepGraphMt.hpp"
#include "core/VyUsableCores.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace Vy {

namespace {
namespace VY_LOCAL {

// How often an idle worker 0 wakes to ask the cancel and progress callbacks.
constexpr std::chrono::milliseconds cancelPollInterval{10};

uint32_t threadsFor(uint32_t threads)
{
    if (threads == 0)
        threads = usableCoreCount();
    // A platform that cannot tell reports 0: one worker, never none.
    return std::max(threads, 1u);
}

}
}

// The records of one evaluation, shared by the calling thread (worker 0) and the
// workers it starts. Dropped when runDepGraph returns.
class VyDepGraphRun
{
public:
    VyDepGraphRun(VyDepGraphMt & graph, VyDepGraphMt::ProgressFunc const & progress)
        : m_graph(graph), m_progress(progress), m_runs(new LinkRun[graph.links.size()])
    {}

    // Marks the links that must run and returns those ready at once; runs on the calling
    // thread before any worker starts.
    void collectReady(uint32_t node);

    // Runs the evaluation to its end and raises what it recorded.
    void run(uint32_t node);

private:
    struct LinkRun
    {
        bool inRun = false;
        std::atomic<int32_t> pending{0}; // sources still to be computed in this evaluation
    };

    VyDepGraphMt & m_graph;
    VyDepGraphMt::ProgressFunc const & m_progress;
    std::unique_ptr<LinkRun[]> m_runs;
    uint32_t m_numInRun = 0;

    // Guards stopped, failure, outOfMemory and cancelled.
    std::mutex m_stopMutex;
    bool m_stopped = false;
    std::optional<VyException> m_failure;
    bool m_outOfMemory = false; // the failure was std::bad_alloc: raised again as such
    bool m_cancelled = false;

    // Guards ready and idle; the condition wakes workers waiting for either to change
    // or for done.
    std::mutex m_readyMutex;
    std::condition_variable m_readyCv;
    std::vector<uint32_t> m_ready; // links whose sources are up to date; taken from the back
    uint32_t m_idle = 0;           // workers waiting on the condition
    uint32_t m_numWorkers = 1;     // workers running: the calling thread and those started

    uint32_t m_targetLink = 0;
    std::atomic<bool> m_done{false};
    std::atomic<uint32_t> m_linksRun{0};

    void worker(bool isFirst);
    void computeLink(uint32_t link);
    void finish();
    void captureFailure(VyException e, uint32_t link, bool outOfMemory = false);
    void stopForCancel();
    bool cancelAsked(bool isFirst) const;
    bool polled(bool isFirst) const { return isFirst && (m_graph.m_cancel || m_progress); }
};

void VyDepGraphRun::collectReady(uint32_t target)
{
    // Depth first from the target through dirty computed nodes, without recursion, so
    // long chains cannot exhaust the stack.
    std::vector<uint32_t> todo{target};
    while (!todo.empty()) {
        uint32_t const node = todo.back();
        todo.pop_back();
        VyLinkGraph::Node & nd = m_graph.nodes[node];
        if (!nd.dirty)
            continue;
        if (!nd.inLink.valid()) {
            nd.dirty = false; // an input: up to date from now on
            continue;
        }
        uint32_t const L = nd.inLink.val();
        LinkRun & run = m_runs[L];
        if (run.inRun)
            continue;
        run.inRun = true;
        ++m_numInRun;
        VyLinkGraph::Link const & link = m_graph.links[L];
        int32_t count = 0;
        for (uint32_t const s : link.sources) {
            VyLinkGraph::Node const & src = m_graph.nodes[s];
            if (src.dirty && src.inLink.valid())
                ++count;
        }
        if (count > 0)
            run.pending.store(count, std::memory_order_relaxed);
        else
            m_ready.push_back(L);
        for (auto it = link.sources.rbegin(); it != link.sources.rend(); ++it)
            todo.push_back(*it);
    }
    // The ready list stays in the order the walk found the links (the target's sources
    // in their order, each one's own sources before the next), and workers take it from
    // the back. With one worker this fixes which of two failing links is met first: the
    // one found last. Links added in tiles (the cross terms of an observation fit
    // function) are found in the order they were added and so run tile by tile, only
    // from the last tile back, which keeps the same cache locality.
}

bool VyDepGraphRun::cancelAsked(bool isFirst) const
{
    if (!isFirst)
        return false;
    if (m_progress && m_progress(m_linksRun.load(), m_numInRun))
        return true;
    return m_graph.m_cancel && m_graph.m_cancel();
}

void VyDepGraphRun::computeLink(uint32_t L)
{
    VyLinkGraph::Link const & link = m_graph.links[L];
    VyLinkSources sources;
    sources.reserve(link.sources.size());
    for (uint32_t const s : link.sources) {
        VyLinkGraph::Node const & src = m_graph.nodes[s];
        VY_ASSERT_M(!src.dirty, "VyDepGraphMt: a link's source is not up to date");
        sources.push_back(&src.value);
    }
    VyLinkSinks sinks;
    sinks.reserve(link.sinks.size());
    for (uint32_t const s : link.sinks)
        sinks.push_back(&m_graph.nodes[s].value);
    VY_ASSERT_M(bool(link.func), "VyDepGraphMt: a link without a function");
    link.func(sources, sinks);
    for (uint32_t const s : link.sinks)
        m_graph.nodes[s].dirty = false;
    m_linksRun.fetch_add(1, std::memory_order_relaxed);
}

void VyDepGraphRun::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        m_done.store(true);
    }
    m_readyCv.notify_all();
}

void VyDepGraphRun::captureFailure(VyException e, uint32_t link, bool outOfMemory)
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        if (m_stopped)
            return; // the first failure or cancel wins
        m_stopped = true;
        m_outOfMemory = outOfMemory;
        e.addContext("A computation within an VyDepGraphMt has generated an exception on link", toStr(link));
        m_failure.emplace(std::move(e));
    }
    finish();
}

void VyDepGraphRun::stopForCancel()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        if (m_stopped)
            return;
        m_stopped = true;
        m_cancelled = true;
    }
    finish();
}

void VyDepGraphRun::worker(bool isFirst)
{
    uint32_t c = 0; // the link in hand, named in failure reports
    std::vector<uint32_t> newlyReady;
    try {
        while (!m_done.load()) {
            if (cancelAsked(isFirst)) {
                stopForCancel();
                return;
            }
            {
                std::unique_lock<std::mutex> lock(m_readyMutex);
                if (m_ready.empty()) {
                    if (m_done.load())
                        return;
                    ++m_idle;
                    if (m_idle == m_numWorkers) {
                        // Nobody holds a link and none is ready: the target can never be
                        // reached (a cycle). Fail rather than wait for ever.
                        --m_idle;
                        lock.unlock();
                        failAssertion(__FILE__, __LINE__, "VyDepGraphMt: no link can run (cyclic graph)");
                    }
                    auto const wake = [this] { return m_done.load() || !m_ready.empty(); };
                    if (polled(isFirst))
                        m_readyCv.wait_for(lock, VY_LOCAL::cancelPollInterval, wake);
                    else
                        m_readyCv.wait(lock, wake);
                    --m_idle;
                    continue;
                }
                c = m_ready.back();
                m_ready.pop_back();
            }
            // Keep the chain this worker opens; share the other links that become ready.
            for (;;) {
                computeLink(c);
                if (c == m_targetLink) {
                    finish();
                    return;
                }
                newlyReady.clear();
                for (uint32_t const s : m_graph.links[c].sinks)
                    for (uint32_t const M : m_graph.nodes[s].outLinks) {
                        LinkRun & run = m_runs[M];
                        if (!run.inRun)
                            continue;
                        int32_t const left = run.pending.fetch_sub(1, std::memory_order_acq_rel) - 1;
                        VY_ASSERT_M(left >= 0, "VyDepGraphMt: pending source count below zero");
                        if (left == 0)
                            newlyReady.push_back(M);
                    }
                if (newlyReady.empty())
                    break;
                if (m_done.load())
                    return;
                if (cancelAsked(isFirst)) {
                    stopForCancel();
                    return;
                }
                c = newlyReady.back();
                newlyReady.pop_back();
                if (!newlyReady.empty()) {
                    {
                        std::lock_guard<std::mutex> lock(m_readyMutex);
                        m_ready.insert(m_ready.end(), newlyReady.begin(), newlyReady.end());
                    }
                    if (newlyReady.size() == 1)
                        m_readyCv.notify_one();
                    else
                        m_readyCv.notify_all();
                }
            }
        }
    }
    catch (VyException const & e) {
        captureFailure(e, c);
    }
    catch (std::bad_alloc const & e) {
        // Kept as what it is, so that callers can say the memory ran out.
        captureFailure(VyException("Standard library exception", e.what()), c, true);
    }
    catch (std::exception const & e) {
        captureFailure(VyException("Standard library exception", e.what()), c);
    }
    catch (...) {
        captureFailure(VyException("Unknown exception type"), c);
    }
}

void VyDepGraphRun::run(uint32_t node)
{
    collectReady(node);
    if (m_ready.empty()) {
        // Up to date, or an input now marked clean. A computed node still dirty here
        // depends on itself.
        VY_ASSERT_M(!m_graph.nodes[node].dirty, "VyDepGraphMt: the node depends on itself (cyclic graph)");
        return;
    }
    m_targetLink = m_graph.producerOf(node);
    // A cancel already asked for ends the evaluation before any thread starts.
    if (cancelAsked(true))
        throw VyExceptionUserCancel();

    // No more workers than links to run; the calling thread is worker 0.
    uint32_t const wanted = std::min(m_graph.m_numThreads, m_numInRun);
    std::vector<std::thread> threads;
    threads.reserve(wanted - 1);
    {
        // Workers count themselves idle against m_numWorkers, so it must not change
        // while one of them could be waiting: set it under the lock as threads start.
        std::lock_guard<std::mutex> lock(m_readyMutex);
        for (uint32_t ii = 1; ii < wanted; ++ii) {
            try {
                threads.emplace_back([this] { worker(false); });
            }
            catch (std::system_error const &) {
                break; // the system refuses more threads: go on with those running
            }
        }
        m_numWorkers = 1 + static_cast<uint32_t>(threads.size());
    }
    worker(true);
    for (std::thread & t : threads)
        t.join();

    m_graph.m_lastRun.linksRun = m_linksRun.load();
    m_graph.m_lastRun.threadsStarted = static_cast<uint32_t>(threads.size());
    if (m_stopped) {
        if (m_cancelled)
            throw VyExceptionUserCancel();
        if (m_outOfMemory)
            throw std::bad_alloc();
        throw *m_failure;
    }
}

VyDepGraphMt::VyDepGraphMt(uint32_t threads) : m_numThreads(VY_LOCAL::threadsFor(threads)) {}

void VyDepGraphMt::setNumThreads(uint32_t threads) { m_numThreads = VY_LOCAL::threadsFor(threads); }

uint32_t VyDepGraphMt::addLink(VyLinkFunc const & func, std::vector<uint32_t> const & sources,
                               std::vector<uint32_t> const & sinks)
{
    VY_ASSERT_M(bool(func), "VyDepGraphMt::addLink: empty link function");
    uint32_t const link = VyLinkGraph::addLink(func, sources, sinks);
    markSinksDirty(link);
    return link;
}

VyVariant & VyDepGraphMt::input(uint32_t node)
{
    VY_ASSERT_M(node < nodes.size(), "VyDepGraphMt::input: node index out of range");
    VY_ASSERT_M(!nodes[node].inLink.valid(), "VyDepGraphMt::input: the node is computed, not an input");
    markDirty(node);
    return nodes[node].value;
}

namespace {
namespace VY_LOCAL {

// Marks dirty every node downstream of the nodes on the stack (themselves already dirty).
void propagateDirty(VyLinkGraph & g, std::vector<uint32_t> & stack)
{
    while (!stack.empty()) {
        uint32_t const n = stack.back();
        stack.pop_back();
        for (uint32_t const L : g.nodes[n].outLinks)
            for (uint32_t const s : g.links[L].sinks)
                if (!g.nodes[s].dirty) {
                    g.nodes[s].dirty = true;
                    stack.push_back(s);
                }
    }
}

}
}

void VyDepGraphMt::markDirty(uint32_t node)
{
    VY_ASSERT_M(node < nodes.size(), "VyDepGraphMt::markDirty: node index out of range");
    if (nodes[node].dirty)
        return;
    nodes[node].dirty = true;
    std::vector<uint32_t> stack{node};
    VY_LOCAL::propagateDirty(*this, stack);
}

void VyDepGraphMt::markSinksDirty(uint32_t link)
{
    VY_ASSERT_M(link < links.size(), "VyDepGraphMt::markSinksDirty: link index out of range");
    std::vector<uint32_t> stack;
    for (uint32_t const s : links[link].sinks)
        if (!nodes[s].dirty) {
            nodes[s].dirty = true;
            stack.push_back(s);
        }
    VY_LOCAL::propagateDirty(*this, stack);
}

void VyDepGraphMt::runDepGraph(uint32_t node) { runDepGraph(node, {}); }

void VyDepGraphMt::runDepGraph(uint32_t node, ProgressFunc const & progress)
{
    VY_ASSERT_M(node < nodes.size(), "VyDepGraphMt::runDepGraph: node index out of range");
    m_lastRun = RunStats();
    // The frequent queries of a clean node or an input need no run records.
    Node & nd = nodes[node];
    if (!nd.dirty)
        return;
    if (!nd.inLink.valid()) {
        nd.dirty = false;
        return;
    }
    VyDepGraphRun run(*this, progress);
    run.run(node);
}

}
