#include "transform/RetiredFiles.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace quillock {

void RetiredFiles::Retire(std::vector<platform::File>&& files)
{
    if (files.empty())
        return;
    std::unique_lock<std::mutex> hold(m_lock);
    m_closed.wait(hold, [this] { return Idle(); });
    m_files = std::move(files);
    m_next = 0;
    // A thread for every few files, up to the limit: a small batch is not worth a thread each.
    const std::size_t wanted = std::min(m_closers, (m_files.size() + 15) / 16);
    while (m_threads.size() < wanted) {
        try {
            m_threads.emplace_back([this] { Close(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (m_threads.empty()) {
        // No thread to be had: closed here, as any file is.
        m_files.clear();
        return;
    }
    m_wake.notify_all();
}

void RetiredFiles::Close()
{
    // A few files at a time, so that the threads seldom meet at the lock.
    constexpr std::size_t Take = 8;
    std::vector<platform::File> taken;
    taken.reserve(Take);
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_finishing || m_next < m_files.size(); });
        if (m_next == m_files.size())
            return; // finishing, and nothing left
        const std::size_t end = std::min(m_files.size(), m_next + Take);
        for (; m_next < end; ++m_next)
            taken.push_back(std::move(m_files[m_next]));
        m_closing += taken.size();
        hold.unlock();
        const std::size_t closed = taken.size();
        taken.clear(); // the closes, outside the lock
        hold.lock();
        m_closing -= closed;
        if (Idle())
            m_closed.notify_all();
    }
}

void RetiredFiles::Finish()
{
    if (m_threads.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_finishing = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    m_files.clear();
    m_next = 0;
    m_finishing = false;
}

} // namespace quillock
