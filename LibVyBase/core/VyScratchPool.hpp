// Scratch buffers that a hot function reuses between calls instead of allocating and
// freeing large buffers every time. A call leases a buffer (an idle one, or a new
// default-constructed one) and the lease gives it back when it ends; the pool keeps its
// buffers for its own life, as many as calls have held at once. A buffer comes back with
// whatever the last call left in it: the caller sizes and fills it.
//
// Any thread may lease (the pool's lock is held only to take or give back a buffer). Unlike
// thread_local buffers, nothing belongs to a thread, so the buffers outlive the threads of
// one evaluation and no per-thread destructor runs when a worker thread ends. A long job
// that filled pools (a photo fit: a set of images per worker thread) calls
// releaseIdleScratch() when it ends, so that an idle program does not keep them.
//
//     static ScratchPool<std::vector<float>> pool;
//     ScratchPool<std::vector<float>>::Lease sums = pool.lease();
//     sums->assign(n, 0.0f);
#ifndef VY_CORE_SCRATCH_POOL_HPP
#define VY_CORE_SCRATCH_POOL_HPP

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Vy {

// What every pool does for releaseIdleScratch(). A pool is registered only while it is
// whole: the most derived pool calls enrol() at the end of its constructor and withdraw()
// at the start of its destructor, so that a release on another thread never reaches a
// pool being built or torn down (whose releaseIdle would be pure virtual, or whose
// buffers would be gone).
class ScratchPoolBase
{
public:
    ScratchPoolBase() = default;
    virtual ~ScratchPoolBase() = default;
    ScratchPoolBase(ScratchPoolBase const &) = delete;
    ScratchPoolBase & operator=(ScratchPoolBase const &) = delete;
    // Frees the buffers no lease holds now.
    virtual void releaseIdle() = 0;

protected:
    void enrol();
    void withdraw() noexcept;
};

// Frees the idle buffers of every pool of the process; leased buffers stay with their
// leases and come back to their pools as usual. Any thread.
void releaseIdleScratch();

template<class T>
class ScratchPool : public ScratchPoolBase
{
public:
    class Lease
    {
    public:
        Lease(Lease && other) noexcept : m_pool(std::exchange(other.m_pool, nullptr)), m_buf(std::move(other.m_buf)) {}
        Lease(Lease const &) = delete;
        Lease & operator=(Lease const &) = delete;
        Lease & operator=(Lease &&) = delete;
        ~Lease()
        {
            if (m_pool != nullptr)
                m_pool->giveBack(std::move(m_buf));
        }
        T & operator*() const { return *m_buf; }
        T * operator->() const { return m_buf.get(); }

    private:
        friend class ScratchPool;
        Lease(ScratchPool * pool, std::unique_ptr<T> buf) : m_pool(pool), m_buf(std::move(buf)) {}
        ScratchPool * m_pool;
        std::unique_ptr<T> m_buf;
    };

    ScratchPool() { enrol(); }
    ~ScratchPool() override { withdraw(); }
    ScratchPool(ScratchPool const &) = delete;
    ScratchPool & operator=(ScratchPool const &) = delete;

    Lease lease()
    {
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<T> buf = std::move(m_idle.back());
                m_idle.pop_back();
                return Lease(this, std::move(buf));
            }
        }
        return Lease(this, std::make_unique<T>());
    }

    // The buffers the pool holds that no lease has now.
    size_t idleCount() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_idle.size();
    }

    void releaseIdle() override
    {
        std::vector<std::unique_ptr<T>> doomed;
        {
            std::lock_guard<std::mutex> const lock(m_mutex);
            doomed.swap(m_idle);
        }
    }

private:
    void giveBack(std::unique_ptr<T> buf) noexcept
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        try {
            m_idle.push_back(std::move(buf));
        }
        catch (...) {
            // No room to keep it: the buffer is freed instead.
        }
    }

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_idle;
};

}

#endif
