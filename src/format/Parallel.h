// Runs independent pieces of work on the processor's cores: the strong format seals and opens its
// chunks this way, and writes one batch while it seals the next.
#pragma once

#include "platform/Cores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quillock::format {

// A few threads, started on the first piece of work that can use them and kept until the pool goes, that share
// each call's pieces with the caller. Starting threads per call cost more than the work of a small batch.
class WorkerPool
{
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads)
            t.join();
    }

    // Calls work(i) for every i below count, on the caller's thread and the pool's, and returns when all are
    // done. The first exception a piece raises is raised here, once the others have stopped; the pieces not yet
    // begun are then left out.
    template<class Work> void For(std::size_t count, const Work& work)
    {
        if (count > 1)
            Start();
        if (count <= 1 || m_threads.empty()) {
            for (std::size_t i = 0; i < count; ++i)
                work(i);
            return;
        }
        const std::function<void(std::size_t)> job = std::cref(work);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_job = &job;
            m_count = count;
            m_next.store(0);
            m_error = nullptr;
            ++m_round;
        }
        m_wake.notify_all();
        Share(job, count);
        std::unique_lock<std::mutex> hold(m_lock);
        m_idle.wait(hold, [&] { return m_busy == 0; });
        m_job = nullptr; // a thread that wakes late finds nothing to join
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

private:
    static unsigned Helpers()
    {
        // Those the process may run on: pinned to one core, more threads would only take turns.
        return std::min(8u, platform::UsableCores()) - 1;
    }

    void Start()
    {
        if (m_started)
            return;
        m_started = true;
        const unsigned helpers = Helpers();
        try {
            m_threads.reserve(helpers);
            for (unsigned t = 0; t < helpers; ++t)
                m_threads.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            // Fewer threads to be had: the work is shared among those there are, or done by the caller alone.
        }
    }

    void Share(const std::function<void(std::size_t)>& job, std::size_t count)
    {
        for (std::size_t i; (i = m_next.fetch_add(1)) < count;) {
            try {
                job(i);
            } catch (...) {
                m_next.store(count);
                std::lock_guard<std::mutex> hold(m_lock);
                if (!m_error)
                    m_error = std::current_exception();
            }
        }
    }

    void Serve()
    {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [&] { return m_stop || (m_round != seen && m_job); });
            if (m_stop)
                return;
            seen = m_round;
            const std::function<void(std::size_t)>* job = m_job;
            const std::size_t count = m_count;
            ++m_busy;
            hold.unlock();
            Share(*job, count);
            hold.lock();
            if (--m_busy == 0)
                m_idle.notify_one();
        }
    }

    std::vector<std::thread> m_threads;
    bool m_started = false;
    std::atomic<std::size_t> m_next { 0 };
    std::mutex m_lock;
    std::condition_variable m_wake, m_idle;
    // Under m_lock:
    const std::function<void(std::size_t)>* m_job = nullptr;
    std::size_t m_count = 0;
    std::uint64_t m_round = 0;
    unsigned m_busy = 0;
    bool m_stop = false;
    std::exception_ptr m_error;
};

// One thread that runs one task at a time behind the caller's back, started on the first task and kept until
// it goes. A task's exception is raised by the next Wait.
class BackgroundTask
{
public:
    BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Runs task on the thread once the one before has ended (on the caller's, when no thread can be had).
    void Run(std::function<void()> task)
    {
        Wait();
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Serve(); });
            } catch (const std::system_error&) {
                task();
                return;
            }
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_task = std::move(task);
        }
        m_changed.notify_all();
    }

    // Returns once no task is running, raising the exception of the one that ended last, if any.
    void Wait()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return !m_task && !m_running; });
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

    // Like Wait, but the exception, if any, is dropped.
    void Settle() noexcept
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return !m_task && !m_running; });
        m_error = nullptr;
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_changed.wait(hold, [&] { return m_stop || m_task; });
            if (m_task) {
                std::function<void()> task = std::move(m_task);
                m_task = nullptr;
                m_running = true;
                hold.unlock();
                std::exception_ptr error;
                try {
                    task();
                } catch (...) {
                    error = std::current_exception();
                }
                task = nullptr;
                hold.lock();
                m_error = error;
                m_running = false;
                m_changed.notify_all();
                continue;
            }
            return; // stopped, with nothing left to run
        }
    }

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Under m_lock:
    std::function<void()> m_task;
    bool m_running = false;
    std::exception_ptr m_error;
    bool m_stop = false;
};

} // namespace quillock::format
