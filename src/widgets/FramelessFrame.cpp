#include "FramelessFrame.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace quillock::widgets {

QRect ResizeGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
                     const QSize& maximum)
{
    int left = start.left();
    int top = start.top();
    // Right and bottom lie one past the last pixel, unlike QRect::right(), so right - left is the
    // width: left 100 and width 300 give 400.
    int right = start.left() + start.width();
    int bottom = start.top() + start.height();
    const int minW = std::max(1, minimum.width());
    const int minH = std::max(1, minimum.height());
    // A maximum below the minimum is raised to it, because std::clamp needs its lower bound not to
    // exceed the upper.
    const int maxW = std::max(minW, maximum.width());
    const int maxH = std::max(minH, maximum.height());
    // The limits are counted from the edge that stays put. With left 100, right 400 and widths 200
    // to 600, left may lie between -200 and 200, so a delta of 150 stops at 200.
    if (edges & Qt::LeftEdge)
        left = std::clamp(left + delta.x(), right - maxW, right - minW);
    if (edges & Qt::RightEdge)
        right = std::clamp(right + delta.x(), left + minW, left + maxW);
    if (edges & Qt::TopEdge)
        top = std::clamp(top + delta.y(), bottom - maxH, bottom - minH);
    if (edges & Qt::BottomEdge)
        bottom = std::clamp(bottom + delta.y(), top + minH, top + maxH);
    return QRect(left, top, right - left, bottom - top);
}

namespace {

// The window is a frame to assistive tools, as a window with the system's frame is: a plain top-level
// widget would be a filler.
QAccessibleInterface* FramelessWindowFactory(const QString&, QObject* object)
{
    auto* window = qobject_cast<QWidget*>(object);
    if (!window || !window->isWindow()
        || !window->findChild<FramelessFrame*>(QString(), Qt::FindDirectChildrenOnly))
        return nullptr;
    return new QAccessibleWidget(window, QAccessible::Window);
}

} // namespace

FramelessFrame* FramelessFrame::install(QWidget* window, int border)
{
    static const bool installed = [] {
        QAccessible::installFactory(&FramelessWindowFactory);
        return true;
    }();
    (void)installed;
    auto* frame = new FramelessFrame(window, border);
    // A description made before the frame was installed would keep calling the window a filler.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(window);
        made && made->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    return frame;
}

FramelessFrame::FramelessFrame(QWidget* window, int border)
    : QObject(window)
    , m_window(window)
    , m_border(border)
{
    // The platform window exists only once the widget is shown; the widget tells us when.
    m_window->installEventFilter(this);
    // Covers a window that already has its platform window.
    attachWindowHandle();
}

FramelessFrame::~FramelessFrame()
{
    // Override cursors apply to the whole application, so one left behind would outlive the frame.
    if (m_cursorSet)
        QGuiApplication::restoreOverrideCursor();
}

void FramelessFrame::attachWindowHandle()
{
    QWindow* handle = m_window->windowHandle();
    // Show can come many times for the same platform window; m_handle turns null by itself when
    // that window is destroyed.
    if (!handle || handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    // Watching the platform window sees the pointer before any child widget does, so the edges work
    // even where the content covers them.
    m_handle->installEventFilter(this);
}

Qt::Edges FramelessFrame::edgesAt(const QPoint& p) const
{
    Qt::Edges edges;
    if (m_window->isMaximized() || m_window->isFullScreen() || m_window->isMinimized())
        return edges;
    const int w = m_window->width();
    const int h = m_window->height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
        return edges;
    // Corners are a little larger than the edges, which makes them easier to hit.
    const int corner = m_border * 3;
    // With a border of 4 the corner reach is 12: the point (10, 2) touches the top and lies within
    // 12 of the left, so it gives both edges.
    const bool nearLeft = p.x() < m_border;
    const bool nearRight = p.x() >= w - m_border;
    const bool nearTop = p.y() < m_border;
    const bool nearBottom = p.y() >= h - m_border;
    if (nearLeft || (p.x() < corner && (nearTop || nearBottom)))
        edges |= Qt::LeftEdge;
    if (nearRight || (p.x() >= w - corner && (nearTop || nearBottom)))
        edges |= Qt::RightEdge;
    if (nearTop || (p.y() < corner && (nearLeft || nearRight)))
        edges |= Qt::TopEdge;
    if (nearBottom || (p.y() >= h - corner && (nearLeft || nearRight)))
        edges |= Qt::BottomEdge;
    return edges;
}

void FramelessFrame::updateCursor(Qt::Edges edges)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;

    // Override cursors form a stack. Changing the one already set keeps a single entry there,
    // which the single restore below matches.
    if (edges) {
        if (m_cursorSet)
            QGuiApplication::changeOverrideCursor(QCursor(shape));
        else
            QGuiApplication::setOverrideCursor(QCursor(shape));
        m_cursorSet = true;
    } else if (m_cursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

bool FramelessFrame::handleMouse(QEvent* event)
{
    // The cast holds because eventFilter passes on only the four mouse event types.
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint pos = me->position().toPoint();
    const QPoint global = me->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseMove:
        // The delta runs from the press, not from the previous move, so after a size limit has
        // held the edge back it meets the pointer again on the way back.
        if (m_dragEdges) {
            m_window->setGeometry(ResizeGeometry(m_pressGeometry, m_dragEdges, global - m_pressGlobal,
                                                 m_window->minimumSize(), m_window->maximumSize()));
            return true;
        }
        // While the left button is held outside a border drag, the cursor is left alone.
        if (!(me->buttons() & Qt::LeftButton))
            updateCursor(edgesAt(pos));
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (me->button() != Qt::LeftButton)
            return false;
        const Qt::Edges edges = edgesAt(pos);
        if (!edges)
            return false;
        // When the system takes over, m_dragEdges stays empty, so the moves handled here do not
        // resize as well.
        if (m_handle && m_handle->startSystemResize(edges))
            return true;
        // No window manager took the request: resize by following the pointer ourselves.
        m_dragEdges = edges;
        m_pressGlobal = global;
        m_pressGeometry = m_window->geometry();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragEdges && me->button() == Qt::LeftButton) {
            m_dragEdges = {};
            // The pointer may have ended away from the border, so the cursor is chosen anew.
            updateCursor(edgesAt(pos));
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool FramelessFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
            attachWindowHandle();
            break;
        case QEvent::Hide:
        case QEvent::Leave:
            // During a drag the pointer may leave the window, and the resize cursor must stay.
            if (!m_dragEdges)
                updateCursor({});
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            return handleMouse(event);
        case QEvent::Leave:
            if (!m_dragEdges)
                updateCursor({});
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace quillock::widgets
