/*
 * Paints a check box by hand and makes its whole rectangle clickable. The state stays in
 * QCheckBox; paintEvent only reads it and does not call the base painter, so a text set on the box
 * would not be drawn.
 */
#include "dialogs/SmallCheckBox.h"

#include <QPainter>
#include <algorithm>

namespace quillock {

SmallCheckBox::SmallCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
}

// The base class asks the style which area counts as a hit, and that need not match the square
// painted here.
bool SmallCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void SmallCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool pressed = isDown();
    p.fillRect(rect(), pressed || !isEnabled() ? QColor(0xd4, 0xd0, 0xc8) : QColor(Qt::white));
    // Sunken edge: dark outside and black inside at the top-left, light at the bottom-right.
    auto edge = [&p](const QRect& box, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        // Drawn second, so this colour takes the two corner pixels that both pairs of lines share.
        p.setPen(bottomRight);
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
    };
    edge(r, QColor(0x80, 0x80, 0x80), Qt::white);
    edge(r.adjusted(1, 1, -1, -1), QColor(0x40, 0x40, 0x40), QColor(0xd4, 0xd0, 0xc8));

    const QRect inner = r.adjusted(2, 2, -1, -1);
    if (checkState() != Qt::Unchecked) {
        // The tick: a short stroke down and a long one up, three pixels thick.
        const QColor tick
            = checkState() == Qt::PartiallyChecked || !isEnabled() ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
        p.setPen(QPen(tick, 1));
        // Centres a tick 7 pixels wide and high. In a 12 by 12 box inner runs from 2 to 9, so (8 -
        // 7) / 2 gives 0 and the tick covers 2 to 8 both ways.
        const int left = inner.left() + std::max(0, (inner.width() - 7) / 2);
        const int top = inner.top() + std::max(0, (inner.height() - 7) / 2);
        for (int dy = 0; dy < 3; ++dy) {
            p.drawLine(left, top + 2 + dy, left + 2, top + 4 + dy);
            p.drawLine(left + 2, top + 4 + dy, left + 6, top + dy);
        }
    }
    if (hasFocus()) {
        QPen dots(QColor(0x40, 0x40, 0x40), 1, Qt::DotLine);
        p.setPen(dots);
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
}

} // namespace quillock
