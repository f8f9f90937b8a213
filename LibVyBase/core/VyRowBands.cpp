/*
 * Divides rows into bands and runs a function over them on the calling thread and a set of kept
 * workers. runRowBands wraps the function so that each band's exception is stored, then hands the
 * bands to BandPool or loops over them itself. The pool publishes one job, wakes the workers and
 * takes tasks alongside them. When all bands have ended, the first stored failure in band order is
 * rethrown.
 */
#include "core/VyRowBands.hpp"
#include "core/VyUsableCores.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace Vy {

size_t numRowBandThreads(size_t rows)
{
    size_t const hw = size_t(usableCoreCount());
    return std::max<size_t>(1, std::min(rows, hw));
}

// A band's end is computed like the next band's begin, so no row is missed or repeated: 10 rows in
// 4 bands give 0-2, 2-5, 5-7 and 7-10. With more bands than rows some are empty.
std::vector<RowBand> rowBandsProportional(size_t rows, size_t n)
{
    n = std::max<size_t>(n, 1);
    std::vector<RowBand> ret(n);
    for (size_t k = 0; k < n; ++k)
        ret[k] = {size_t(uint64_t(k) * rows / n), size_t(uint64_t(k + 1) * rows / n)};
    return ret;
}

std::vector<RowBand> rowBandsRemainderFirst(size_t rows, size_t n)
{
    n = std::max<size_t>(n, 1);
    std::vector<RowBand> ret(n);
    size_t const base = rows / n, extra = rows % n;
    size_t row = 0;
    for (size_t k = 0; k < n; ++k) {
        // The first bands take one extra row each: 10 rows in 4 bands have base 2 and extra 2,
        // giving 0-3, 3-6, 6-8 and 8-10.
        size_t const count = base + (k < extra ? 1 : 0);
        ret[k] = {row, row + count};
        row += count;
    }
    return ret;
}

namespace {
namespace VY_LOCAL {

// The kept workers. One job at a time: its tasks are taken in order by the workers and the
// calling thread; the caller returns once every task has ended.
class BandPool
{
public:
    static BandPool & instance()
    {
        static BandPool pool;
        return pool;
    }

    // False when no worker could be started (the caller then runs the tasks itself).
    bool run(size_t numTasks, std::function<void(size_t)> const & task)
    {
        // Held for the whole job, so a second caller waits here until the first job has ended;
        // m_mutex guards the job fields and is released while tasks run.
        std::lock_guard<std::mutex> const turn(m_turn);
        if (m_workers.empty())
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_task = &task;
        m_next = 0;
        m_count = numTasks;
        m_pending = numTasks;
        m_wake.notify_all();
        work(lock);
        // No task may be left to take while workers are still inside theirs, so the wait is on
        // m_pending and not on m_next. Returning earlier would leave them with a dangling m_task.
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_task = nullptr;
        m_count = 0;
        return true;
    }

    static bool insideTask() { return t_inTask; }

private:
    BandPool()
    {
        size_t const hw = size_t(usableCoreCount());
        // Counting starts at 1 because the calling thread works too: 8 usable cores make 7
        // workers, and a single core makes none.
        for (size_t k = 1; k < hw; ++k) {
            try {
                m_workers.emplace_back([this] { workerLoop(); });
            }
            catch (std::system_error const &) {
                // The pool goes on with the workers already started.
                break;
            }
        }
    }

    ~BandPool()
    {
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            // Set under the mutex, so a worker between testing its condition and falling asleep
            // cannot miss the wake-up.
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread & w : m_workers)
            w.join();
    }

    // Takes and runs tasks while any is left; the lock is held between tasks.
    void work(std::unique_lock<std::mutex> & lock)
    {
        while (m_task != nullptr && m_next < m_count) {
            size_t const k = m_next++;
            std::function<void(size_t)> const * task = m_task;
            // The task must not throw: the lock would stay released, t_inTask set and m_pending
            // too high. runBand meets this by catching everything.
            lock.unlock();
            t_inTask = true;
            (*task)(k);
            t_inTask = false;
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    void workerLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Testing m_next keeps workers asleep once every task is taken, even while the last
            // ones still run.
            m_wake.wait(lock, [this] { return m_stop || (m_task != nullptr && m_next < m_count); });
            if (m_stop)
                return;
            work(lock);
        }
    }

    std::mutex m_turn;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::function<void(size_t)> const * m_task = nullptr;
    size_t m_next = 0, m_count = 0, m_pending = 0;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
    // Marks a thread that is running a task. A nested runRowBands then loops by itself, since
    // waiting for m_turn inside the job that holds it would never end.
    static thread_local bool t_inTask;
};

thread_local bool BandPool::t_inTask = false;

}
}

void runRowBands(std::vector<RowBand> const & bands, std::function<void(size_t, size_t)> const & fn, bool threads)
{
    // One slot per band, made beforehand, so threads store failures in separate elements and need
    // no lock.
    std::vector<std::exception_ptr> failures(bands.size());
    auto runBand = [&](size_t k) {
        try {
            fn(bands[k].begin, bands[k].end);
        }
        catch (...) {
            failures[k] = std::current_exception();
        }
    };
    // The earlier tests come first so that the pool is not created for a single band or when
    // threads is false.
    bool const pooled = threads && bands.size() > 1 && !VY_LOCAL::BandPool::insideTask() &&
                        VY_LOCAL::BandPool::instance().run(bands.size(), std::function<void(size_t)>(runBand));
    if (!pooled)
        for (size_t k = 0; k < bands.size(); ++k)
            runBand(k);
    for (std::exception_ptr const & f : failures)
        if (f)
            std::rethrow_exception(f);
}

void runRowBands(size_t rows, bool multithread, RowBandWork const & work)
{
    runRowBands(rowBandsProportional(rows, multithread ? numRowBandThreads(rows) : 1), work, multithread);
}

}
