// A reader's progress as its caller hears it: rising percentages only, only on the caller's own thread (Qt's
// readers may report from their pool), and nothing more once the caller answered "stop".
#pragma once

#include <functional>
#include <thread>

namespace quillock::frames {

class RisingProgress
{
public:
    // tell: false stops the read.
    explicit RisingProgress(std::function<bool(int percent)> tell)
        : m_tell(std::move(tell))
        , m_thread(std::this_thread::get_id())
    {
    }
    // False once the caller has said stop.
    bool report(int percent)
    {
        if (m_stopped)
            return false;
        if (!m_tell || percent <= m_reported || std::this_thread::get_id() != m_thread)
            return true;
        m_reported = percent;
        if (!m_tell(percent))
            m_stopped = true;
        return !m_stopped;
    }
    bool stopped() const { return m_stopped; }

private:
    std::function<bool(int)> m_tell;
    std::thread::id m_thread;
    int m_reported = -1;
    bool m_stopped = false;
};

} // namespace quillock::frames
