/*
 * Paints one of two logos and makes the product's work as a button. A left press only marks it as
 * held and repaints; a release inside the widget goes on to press(), which emits clicked() and can
 * also be called from code. The maker's logo takes the same events but does nothing with them.
 */
#include "app/LogoButton.h"

#include "quillock/Identity.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillock {

LogoButton::LogoButton(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (kind == Kind::Product)
        setCursor(Qt::PointingHandCursor);
}

void LogoButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (m_kind == Kind::Maker) {
        QFont f = font();
        f.setBold(true);
        f.setItalic(true);
        // The text grows with the widget: at a height of 33 it is int(20.46), so 20 pixels. The
        // floor of 8 keeps the size valid and legible when the widget is tiny.
        f.setPixelSize(qMax(8, int(r.height() * 0.62)));
        f.setLetterSpacing(QFont::PercentageSpacing, 112);
        p.setFont(f);
        // The faint copy, shifted by 2 pixels, is drawn first so that the solid text lies over it
        // like a raised letter over its shadow.
        p.setPen(QColor(0, 0, 96, 60));
        const QString maker = QString::fromLatin1(identity::MakerCaps);
        p.drawText(r.translated(2, 2), Qt::AlignCenter, maker);
        p.setPen(QColor(0, 0, 128));
        p.drawText(r, Qt::AlignCenter, maker);
        return;
    }
    // A quill over a padlock shackle, with the product name below.
    const qreal s = qMin(r.width(), r.height());
    const QPointF c(r.center().x(), r.top() + s * 0.36);
    QPen shackle(QColor(90, 90, 110), s * 0.07);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise, so
    // this is the upper half. Its ends lie at -0.28 + 0.18 = -0.1 of s, just at the body's top
    // edge.
    p.drawArc(QRectF(c.x() - s * 0.16, c.y() - s * 0.28, s * 0.32, s * 0.36), 0, 180 * 16);
    QLinearGradient body(c.x(), c.y(), c.x(), c.y() + s * 0.3);
    body.setColorAt(0, QColor(255, 214, 90));
    body.setColorAt(1, QColor(200, 140, 20));
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(c.x() - s * 0.22, c.y() - s * 0.1, s * 0.44, s * 0.32), 3, 3);
    p.setBrush(QColor(80, 50, 0));
    p.drawEllipse(QPointF(c.x(), c.y() + s * 0.05), s * 0.04, s * 0.04);
    QPainterPath quill;
    quill.moveTo(c.x() + s * 0.45, c.y() - s * 0.3);
    quill.quadTo(c.x() + s * 0.05, c.y() - s * 0.25, c.x() - s * 0.35, c.y() + s * 0.25);
    quill.quadTo(c.x() + s * 0.15, c.y() - s * 0.05, c.x() + s * 0.45, c.y() - s * 0.3);
    p.setBrush(QColor(30, 60, 160, 200));
    p.setPen(QPen(QColor(10, 20, 80), 1));
    p.drawPath(quill);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(qMax(8, int(r.height() * 0.2)));
    p.setFont(f);
    p.setPen(m_down ? QColor(0, 0, 200) : QColor(0, 0, 128));
    p.drawText(QRectF(r.left(), r.bottom() - r.height() * 0.3, r.width(), r.height() * 0.3), Qt::AlignCenter,
               QStringLiteral("QUILLOCK"));
}

void LogoButton::press()
{
    // Checked here as well as in the mouse handlers, because a direct call does not pass through
    // them.
    if (m_kind == Kind::Product && isEnabled())
        emit clicked();
}

void LogoButton::mousePressEvent(QMouseEvent* event)
{
    if (m_kind == Kind::Product && event->button() == Qt::LeftButton) {
        m_down = true;
        update();
    }
}

void LogoButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_down)
        return;
    // Cleared before press(), so a slot on clicked() already sees the logo as released. Letting go
    // outside the widget only redraws it, which lets the user back out.
    m_down = false;
    update();
    if (rect().contains(event->position().toPoint()))
        press();
}

} // namespace quillock
