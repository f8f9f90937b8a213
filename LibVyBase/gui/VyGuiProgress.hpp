// The worker side of the progress dialog, shared by every host: one long job on one
// worker thread, its progress count, the cancel flag and the failure carried back.
//
// Threads: the GUI thread makes the job, cancels it and finishes it; the worker runs the
// job and the progress callback. The worker touches nothing of the GUI: it only counts
// ticks and calls the host's notifier, which must post and return at once (never wait
// on the GUI thread), so the GUI thread can join the worker without deadlock. Ticks are
// coalesced: while one notification is unhandled no further one is sent, so a job that
// ticks a million times cannot flood the GUI thread's queue.
#ifndef VY_GUI_PROGRESS_HPP
#define VY_GUI_PROGRESS_HPP

#include "gui/VyGuiDialogs.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace Vy {

class GuiProgressJob
{
public:
    enum class Note
    {
        progress, // the tick count changed: the GUI thread calls takeProgress()
        done,     // the job has ended (sent once, last)
    };
    // Called on the worker thread; must not block.
    using Notifier = std::function<void(Note)>;

    // Starts the worker. A thread that cannot be started raises here, with no worker.
    GuiProgressJob(GuiProgressWork work, Notifier notifier);
    // Joins the worker if finish() was not called (after cancelling it).
    ~GuiProgressJob();
    GuiProgressJob(GuiProgressJob const &) = delete;
    GuiProgressJob & operator=(GuiProgressJob const &) = delete;

    // GUI thread: every later callback call returns true. Never cleared.
    void cancel() { m_cancelled.store(true); }
    bool cancelled() const { return m_cancelled.load(); }
    // Whether the job has ended (its failure, if any, is recorded).
    bool done() const { return m_done.load(); }
    // Waits at most 'timeout' for the job to end; whether it has.
    bool waitDone(std::chrono::milliseconds timeout);

    // GUI thread, on a progress note: the ticks counted so far; re-arms the notifier.
    uint64_t takeProgress();

    // GUI thread: waits for the worker to end and joins it, then raises what the job
    // raised (a VyException of any kind as itself; a standard exception as a VyException
    // "std::exception" with its description; anything else "unknown exception").
    // Returns true when the job ran to its end without a cancel.
    bool finish();

private:
    void run(GuiProgressWork const & work);
    bool tick(bool advance);

    Notifier m_notifier;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_notePending{false};
    std::atomic<uint64_t> m_ticks{0};
    std::exception_ptr m_failure; // written by the worker, read after the join
    std::mutex m_doneMutex;
    std::condition_variable m_doneCond;
    std::thread m_worker;
};

// A guiDialogProgress without a window for hosts that have none (tests, tools): runs
// the job on a worker and waits for it; 'cancelAfterTicks' (0: never) cancels once that
// many ticks were counted, as a user pressing Cancel would. 'onProgress' (may be empty)
// is called on the waiting thread with the tick count of each progress note, as a
// dialog would move its bar.
bool guiProgressHeadless(GuiProgressWork const & work, uint64_t cancelAfterTicks = 0,
                         std::function<void(uint64_t ticks)> const & onProgress = {});

}

#endif
