/*
 * Bounds a blocking look-up by letting the caller wait on a condition variable while the resolver
 * runs on a detached thread, and works out how much of a call's time budget a single wait may use.
 */
#include "platform/VyTcpResolve.hpp"
#include "core/VyDetachedThread.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Vy {

namespace {
namespace VY_LOCAL {

// What the helper thread and the waiter share; the last of the two to let go frees it.
struct Lookup
{
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    std::vector<TcpAddress> found;
};

}
}

std::vector<TcpAddress> resolveWithin(TcpResolver const & resolver, String8 const & host, uint16_t port,
                                      std::chrono::milliseconds limit)
{
    auto const lookup = std::make_shared<VY_LOCAL::Lookup>();
    try {
        startDetachedThread([lookup, resolver, host, port]() {
            // The resolver runs before the mutex is taken: the waiter needs that mutex to return
            // at its limit.
            std::vector<TcpAddress> found;
            try {
                found = resolver(host, port);
            }
            catch (...) {
            }
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->found = std::move(found);
            lookup->done = true;
            lookup->cond.notify_all();
        });
    }
    catch (...) {
        return {};
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers spurious wake-ups and an answer that came before the wait began.
    if (!lookup->cond.wait_for(lock, limit, [&lookup]() { return lookup->done; }))
        return {};
    return std::move(lookup->found);
}

std::chrono::milliseconds TcpDeadline::within(std::chrono::milliseconds cap) const
{
    // Rounding up makes a last 0.4 ms a 1 ms wait, not a zero one that returns at once.
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
    return std::max(std::chrono::milliseconds(0), std::min(cap, left));
}

}
