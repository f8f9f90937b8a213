/*
 * Starts run() on a worker, which hands the work a callback bound to tick() and turns whatever
 * escapes into m_failure. Atomics carry the count, the cancel flag and the end between the
 * threads; m_failure is plain, so finish() joins before reading it. guiProgressHeadless drives the
 * same cycle, with a condition variable as its event queue.
 */
#include "gui/VyGuiProgress.hpp"

#include "core/VyException.hpp"
#include "dataflow/VyDataflowNode.hpp"

#include <stdexcept>

namespace Vy {

GuiProgressJob::GuiProgressJob(GuiProgressWork work, Notifier notifier) : m_notifier(std::move(notifier))
{
    m_worker = std::thread([this, work = std::move(work)]() { run(work); });
}

GuiProgressJob::~GuiProgressJob()
{
    // No longer joinable after finish(). Otherwise the join lasts until the work returns, and a
    // recorded failure is dropped.
    if (m_worker.joinable()) {
        cancel();
        m_worker.join();
    }
}

bool GuiProgressJob::tick(bool advance)
{
    if (m_cancelled.load())
        return true;
    if (advance) {
        m_ticks.fetch_add(1);
        // Counted before the exchange, so a tick that finds a note pending is still read by the
        // takeProgress() that clears it.
        if (!m_notePending.exchange(true) && m_notifier)
            m_notifier(Note::progress);
    }
    return false;
}

void GuiProgressJob::run(GuiProgressWork const & work)
{
    try {
        GuiProgressTick const callback = [this](bool advance) { return tick(advance); };
        if (!work)
            throwBadFunctionCall();
        work(callback);
    }
    catch (VyException const &) {
        m_failure = std::current_exception();
    }
    catch (std::exception const & exc) {
        m_failure = std::make_exception_ptr(VyException("std::exception", exc.what()));
    }
    catch (...) {
        m_failure = std::make_exception_ptr(VyException("unknown exception"));
    }
    {
        // Without the lock, the store and notify could fall between waitDone()'s test and its
        // sleep, losing the wake-up.
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done.store(true);
    }
    m_doneCond.notify_all();
    if (m_notifier)
        m_notifier(Note::done);
}

bool GuiProgressJob::waitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_doneMutex);
    return m_doneCond.wait_for(lock, timeout, [this]() { return m_done.load(); });
}

uint64_t GuiProgressJob::takeProgress()
{
    // Re-arm first, then read: a tick counted after the read posts a new note.
    m_notePending.store(false);
    return m_ticks.load();
}

bool GuiProgressJob::finish()
{
    if (m_worker.joinable())
        m_worker.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return !m_cancelled.load();
}

bool guiProgressHeadless(GuiProgressWork const & work, uint64_t cancelAfterTicks,
                         std::function<void(uint64_t ticks)> const & onProgress)
{
    std::mutex mutex;
    std::condition_variable cond;
    bool noted = false;
    // Declared after the mutex and condition variable, so the worker is joined before the locals
    // its notifier uses are destroyed.
    GuiProgressJob job(work, [&](GuiProgressJob::Note) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            noted = true;
        }
        cond.notify_one();
    });
    // The loop of a dialog: wait for a note, take the progress, act on it.
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            cond.wait(lock, [&]() { return noted; });
            noted = false;
        }
        uint64_t const ticks = job.takeProgress();
        if (onProgress)
            onProgress(ticks);
        // Ticks are coalesced, so with a limit of 3 the count may jump from 2 to 5.
        if (cancelAfterTicks != 0 && ticks >= cancelAfterTicks)
            job.cancel();
        if (job.done())
            break;
    }
    return job.finish();
}

}
