#include "LedLamp.h"

#include "Bevel.h"

#include <QPainter>
#include <QRadialGradient>

namespace quillock::widgets {

LedLamp::LedLamp(const QColor& onColor, QWidget* parent)
    : QWidget(parent)
    , m_onColor(onColor)
{
    resize(20, 10);
}

void LedLamp::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // Lamps change at the start and end of long work, which does not return to the event loop.
    repaint();
}

void LedLamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(10, std::min(width(), height()));
    const QRectF lamp((width() - d) / 2.0 + 0.5, (height() - d) / 2.0 + 0.5, d - 1, d - 1);
    const QColor base = m_on ? m_onColor : QColor(128, 128, 128);
    QRadialGradient g(lamp.center() - QPointF(d * 0.18, d * 0.18), d * 0.6);
    g.setColorAt(0, detail::Mix(base, Qt::white, m_on ? 0.75 : 0.45));
    g.setColorAt(0.45, base);
    g.setColorAt(1, base.darker(m_on ? 140 : 125));
    p.setBrush(g);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.drawEllipse(lamp);
}

} // namespace quillock::widgets
