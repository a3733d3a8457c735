#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;
class QWindow;

namespace quillock::widgets {

// The geometry after dragging the given edges by delta, kept within the minimum and maximum size
// (the opposite edges stay where they were).
QRect ResizeGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
                     const QSize& maximum);

// Gives a frameless top-level window resizable edges: the outer `border` pixels show resize cursors and
// start a system resize, or a plain mouse-driven resize when no window manager takes the request.
class FramelessFrame : public QObject
{
    Q_OBJECT
public:
    static FramelessFrame* install(QWidget* window, int border = 4);
    ~FramelessFrame() override;

    // The edges (Qt::Edges) under a point in window coordinates; 0 when inside.
    Qt::Edges edgesAt(const QPoint& windowPos) const;
    int border() const { return m_border; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FramelessFrame(QWidget* window, int border);
    void attachWindowHandle();
    void updateCursor(Qt::Edges edges);
    bool handleMouse(QEvent* event);

    QWidget* m_window;
    QPointer<QWindow> m_handle;
    int m_border;
    Qt::Edges m_dragEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorSet = false;
};

} // namespace quillock::widgets
