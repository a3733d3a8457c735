/*
 * Draws a plain progress bar: the setters keep the value between 0 and the maximum, and the paint
 * code turns their ratio into a filled width.
 */
#include "FlatGauge.h"

#include <QPainter>
#include <algorithm>

namespace quillock::widgets {

FlatGauge::FlatGauge(QWidget* parent)
    : QWidget(parent)
    , m_foreColor(0, 128, 128)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlatGauge::setMaximum(int maximum)
{
    m_maximum = std::max(0, maximum);
    m_value = std::clamp(m_value, 0, m_maximum);
    update();
}

void FlatGauge::setValue(int value)
{
    value = std::clamp(value, 0, m_maximum);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void FlatGauge::addProgress(int delta)
{
    // Widened so a huge step cannot wrap around.
    const qint64 sum = qint64(m_value) + delta;
    m_value = int(std::clamp<qint64>(sum, 0, m_maximum));
    repaint();
}

void FlatGauge::setForeColor(const QColor& color)
{
    m_foreColor = color;
    update();
}

void FlatGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // A maximum of 0 must stop here, since it is the divisor below.
    if (m_maximum <= 0 || m_value <= 0)
        return;
    // Widened because width times value can exceed int; the division rounds down, so 200 pixels at
    // 1 of 3 fill 66.
    const int filled = int(qint64(width()) * m_value / m_maximum);
    p.fillRect(QRect(0, 0, filled, height()), m_foreColor);
}

} // namespace quillock::widgets
