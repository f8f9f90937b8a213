// VyDepGraphMt: a VyLinkGraph whose nodes carry dirty flags and whose links are
// computed on worker threads on demand.
//
// Writing an input through input()/inputAs() marks everything computed from it out of
// date; runDepGraph(node) recomputes exactly the out-of-date links the node depends on
// and returns when the node is up to date. The workers of one evaluation are started by
// runDepGraph and joined before it returns; the calling thread is worker 0 and the only
// one that asks the cancel and progress callbacks. Idle workers block on a condition
// variable (worker 0 wakes every few milliseconds to ask those callbacks), so waiting
// costs no CPU.
//
// Results do not depend on the thread count: every node has one producing link, a link
// reads its sources only after their producers finished, and each link function is a
// pure function of its sources. The order in which independent links run varies.
//
// Threads: build the graph, write inputs and read values on one thread, never while
// runDepGraph runs. Link functions run on any worker and must only read their sources,
// write their sinks, and read data shared read-only.
#ifndef VY_DEP_GRAPH_MT_HPP
#define VY_DEP_GRAPH_MT_HPP

#include "fit/VyLinkGraph.hpp"

#include <cstdint>
#include <functional>

namespace Vy {

class VyDepGraphMt : public VyLinkGraph
{
public:
    // Returns true to stop the evaluation; asked by worker 0 only. May be empty.
    using CancelFunc = std::function<bool()>;
    // Asked by worker 0 wherever it asks the cancel callback (before it, between links and
    // while it waits), with the links computed so far in this evaluation and the number it
    // runs; returns true to stop the evaluation as a cancel does. May be empty.
    using ProgressFunc = std::function<bool(uint32_t linksDone, uint32_t linksInRun)>;

    // What the last runDepGraph did (for tests and diagnostics).
    struct RunStats
    {
        uint32_t linksRun = 0;       // links computed to completion
        uint32_t threadsStarted = 0; // worker threads started besides the calling thread
    };

    // threads: workers per evaluation; 0 = one per usable core (usableCoreCount), and at least one
    // when the platform cannot tell.
    explicit VyDepGraphMt(uint32_t threads = 0);

    void setCancel(CancelFunc const & fn) { m_cancel = fn; }
    uint32_t numThreads() const { return m_numThreads; }
    void setNumThreads(uint32_t threads); // as the constructor's argument

    // As VyLinkGraph::addLink (func must not be empty), then marks the sinks dirty.
    uint32_t addLink(VyLinkFunc const & func, std::vector<uint32_t> const & sources,
                     std::vector<uint32_t> const & sinks);

    // The value of an input node, for writing; marks the node and everything computed
    // from it dirty first. A computed node is an internal error.
    VyVariant & input(uint32_t node);
    template<class T>
    T & inputAs(uint32_t node)
    {
        return input(node).ref<T>();
    }

    // Marks the node and everything downstream of it dirty (nothing when already dirty).
    void markDirty(uint32_t node);
    // Marks each sink of the link that is not dirty, and everything downstream of it.
    void markSinksDirty(uint32_t link);

    // Brings the node up to date; then read it with nodes[node].value.ref<T>(). A link
    // that throws stops the evaluation: its exception is raised here (a standard one as
    // "Standard library exception", anything else as "Unknown exception type") with the
    // context "A computation within an VyDepGraphMt has generated an exception on link"
    // and the link's index; later failures are dropped. Running out of memory
    // (std::bad_alloc) is raised as std::bad_alloc, so that callers can say so. A cancel
    // raises VyExceptionUserCancel once the callback has said yes, even when another worker
    // finished the node meanwhile. After a failure or a cancel every link that completed
    // is clean and every other one dirty, so the next evaluation runs exactly the rest.
    void runDepGraph(uint32_t node);
    // The same, telling progress through the callback as the evaluation goes.
    void runDepGraph(uint32_t node, ProgressFunc const & progress);

    // The node's value as T, read-only (no evaluation).
    template<class T>
    T const & valueAs(uint32_t node) const
    {
        VY_ASSERT_M(node < nodes.size(), "VyDepGraphMt::valueAs: node index out of range");
        return nodes[node].value.ref<T>();
    }

    RunStats const & lastRun() const { return m_lastRun; }

private:
    CancelFunc m_cancel;
    uint32_t m_numThreads = 1;
    RunStats m_lastRun;

    friend class VyDepGraphRun;
};

}

#endif
