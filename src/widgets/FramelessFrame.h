#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace quillock::widgets {

// Gives a frameless top-level window resizable edges: the outer `border` pixels show resize cursors and
// start a system resize, or a plain mouse-driven resize when no window manager takes the request.
class FramelessFrame : public QObject
{
    Q_OBJECT
public:
    static FramelessFrame* install(QWidget* window, int border = 4);

    // The edges (Qt::Edges) under a point in window coordinates; 0 when inside.
    Qt::Edges edgesAt(const QPoint& windowPos) const;
    int border() const { return m_border; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FramelessFrame(QWidget* window, int border);
    void updateCursor(Qt::Edges edges);

    QWidget* m_window;
    int m_border;
    Qt::Edges m_dragEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorSet = false;
};

} // namespace quillock::widgets
