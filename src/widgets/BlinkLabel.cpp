/*
 * A repeating timer flips the stored colour, and each flip is written into the label's palette,
 * which the base class then paints with.
 */
#include "BlinkLabel.h"

namespace quillock::widgets {

BlinkLabel::BlinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_timer(this)
    , m_color(Qt::blue)
{
    // The first timeout comes only after 600 ms, so the starting blue is applied here.
    applyColor();
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &BlinkLabel::toggle);
    m_timer.start();
}

void BlinkLabel::toggle()
{
    m_color = m_color == QColor(Qt::blue) ? QColor(0, 0, 128) : QColor(Qt::blue);
    applyColor();
}

void BlinkLabel::applyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_color);
    setPalette(pal);
}

} // namespace quillock::widgets
