// Tells a click on a picture from a double-click: a release over the widget after a press is a click,
// except the release that ends a double-click.
#pragma once

#include <QMouseEvent>
#include <QRect>

namespace quillock {

class ClickTracker
{
public:
    void Press(const QMouseEvent* event)
    {
        if (event->button() == Qt::LeftButton)
            m_pressed = true;
    }
    // True when this release completes a click.
    bool Release(const QMouseEvent* event, const QRect& area)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        const bool click = m_pressed && area.contains(event->position().toPoint()) && !m_swallowRelease;
        m_pressed = false;
        m_swallowRelease = false;
        return click;
    }
    // True for a double-click of the left button.
    bool DoubleClick(const QMouseEvent* event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        m_swallowRelease = true;
        m_pressed = false;
        return true;
    }

private:
    bool m_pressed = false;
    bool m_swallowRelease = false;
};

} // namespace quillock
