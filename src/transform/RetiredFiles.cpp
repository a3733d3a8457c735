#include "transform/RetiredFiles.h"

#include <system_error>
#include <utility>

namespace quillock {

void RetiredFiles::Retire(std::vector<platform::File>&& files)
{
    if (files.empty())
        return;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_closed.wait(hold, [this] { return m_files.empty() && !m_closing; });
        m_files = std::move(files);
    }
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Close(); });
        } catch (const std::system_error&) {
            // No thread to be had: closed here, as any file is.
            std::lock_guard<std::mutex> hold(m_lock);
            m_files.clear();
            return;
        }
    }
    m_wake.notify_one();
}

void RetiredFiles::Close()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_finishing || !m_files.empty(); });
        if (m_files.empty())
            return; // finishing, and nothing left
        std::vector<platform::File> files = std::move(m_files);
        m_files.clear();
        m_closing = true;
        hold.unlock();
        files.clear(); // each closes as it goes
        hold.lock();
        m_closing = false;
        m_closed.notify_all();
    }
}

void RetiredFiles::Finish()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_finishing = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_finishing = false;
}

} // namespace quillock
