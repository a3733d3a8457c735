/*
 * Paints a flat button with a vector picture above its text, without using the style's own button
 * drawing. Glyphs are described once in a 16 x 16 square and rendered by glyphPixmap at whatever
 * size is wanted, greyed when disabled. The mouse and setGlyph only change m_hover or m_glyph and
 * ask for a repaint; paintEvent then derives the frame, the layout and the colours from the
 * current state. Clicks, checking and shortcuts stay with QToolButton.
 */
#include "ExplorerButton.h"

#include "Bevel.h"

#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace quillock::widgets {

namespace {

using Glyph = ExplorerButton::Glyph;

// Every glyph is drawn in a 16 x 16 design square; the painter is scaled to the wanted size.
void DrawGlyph(QPainter& p, Glyph glyph)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths are in design units and grow with the painter's scale: 0.7 becomes about 1 pixel
    // at size 24.
    const QPen outline(QColor(40, 40, 60), 0.7);
    switch (glyph) {
    case Glyph::Help: {
        // The gradient's centre lies up and to the left of the disc's centre (8, 8), which makes
        // the disc look like a lit ball.
        QRadialGradient g(6, 5, 9);
        g.setColorAt(0, QColor(120, 180, 255));
        g.setColorAt(1, QColor(10, 60, 170));
        p.setPen(QPen(QColor(10, 30, 100), 0.8));
        p.setBrush(g);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        // The font size is in design units too, so the question mark scales with the disc.
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1.5, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Glyph::Clear: {
        // A list sheet with an eraser across it.
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 10, 13));
        p.setPen(QPen(QColor(100, 110, 140), 1));
        // Gives four lines, at 4.5, 7, 9.5 and 12; the next, 14.5, would fall on the sheet's lower
        // edge.
        for (double y = 4.5; y < 14; y += 2.5)
            p.drawLine(QPointF(3.5, y), QPointF(9.5, y));
        // From here to restore() the origin is the eraser's centre and the axes are turned 40
        // degrees anticlockwise, so the shapes below are given as if the eraser lay flat.
        p.save();
        p.translate(10, 10);
        p.rotate(-40);
        QLinearGradient g(0, -2.5, 0, 2.5);
        g.setColorAt(0, QColor(255, 160, 170));
        g.setColorAt(1, QColor(200, 40, 60));
        p.setPen(QPen(QColor(90, 10, 20), 0.6));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(-5.5, -2.5, 11, 5), 1, 1);
        p.setBrush(QColor(40, 80, 190));
        p.drawRect(QRectF(1.5, -2.5, 4, 5));
        p.restore();
        break;
    }
    case Glyph::Delete: {
        // A waste bin.
        QLinearGradient g(3, 0, 13, 0);
        g.setColorAt(0, QColor(220, 224, 232));
        g.setColorAt(1, QColor(120, 126, 140));
        p.setPen(outline);
        p.setBrush(g);
        // The can narrows from 9 units at the top to 7 at the bottom.
        QPainterPath can;
        can.moveTo(3.5, 4.5);
        can.lineTo(12.5, 4.5);
        can.lineTo(11.5, 15);
        can.lineTo(4.5, 15);
        can.closeSubpath();
        p.drawPath(can);
        p.setPen(QPen(QColor(80, 86, 100), 0.8));
        for (double x : { 6.0, 8.0, 10.0 })
            p.drawLine(QPointF(x, 6.5), QPointF(x, 13.5));
        p.setPen(outline);
        p.setBrush(QColor(150, 156, 170));
        p.drawRoundedRect(QRectF(2, 2.5, 12, 2), 0.8, 0.8);
        p.drawRect(QRectF(6.5, 1, 3, 1.5));
        break;
    }
    case Glyph::Window: {
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        QLinearGradient g(1.5, 0, 14.5, 0);
        g.setColorAt(0, QColor(0, 0, 128));
        g.setColorAt(1, QColor(16, 132, 208));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // Starts half a unit inside the frame so that the window's outline stays visible around
        // the title strip.
        p.drawRect(QRectF(2, 3, 12.5, 2.5));
        p.setBrush(QColor(60, 150, 70));
        p.drawRect(QRectF(3.5, 8, 4, 4));
        p.setBrush(QColor(220, 170, 40));
        p.drawEllipse(QRectF(9, 7.5, 3.5, 3.5));
        break;
    }
    case Glyph::FullScreen: {
        // A screen with corner marks pushed outwards.
        p.setPen(outline);
        p.setBrush(QColor(70, 74, 84));
        p.drawRoundedRect(QRectF(0.5, 1.5, 15, 11), 1, 1);
        QLinearGradient g(0, 2.5, 0, 11.5);
        g.setColorAt(0, QColor(120, 200, 255));
        g.setColorAt(1, QColor(20, 90, 190));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRect(QRectF(2, 3, 12, 8));
        p.setBrush(QColor(70, 74, 84));
        p.drawRect(QRectF(6.5, 12.5, 3, 1.5));
        p.drawRect(QRectF(4, 14, 8, 1.5));
        // Square caps and mitred joins keep the corner marks sharp at small sizes.
        p.setPen(QPen(Qt::white, 1.1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({ QPointF(3.5, 6), QPointF(3.5, 4.5), QPointF(5, 4.5) }));
        p.drawPolyline(QPolygonF({ QPointF(11, 4.5), QPointF(12.5, 4.5), QPointF(12.5, 6) }));
        p.drawPolyline(QPolygonF({ QPointF(3.5, 8), QPointF(3.5, 9.5), QPointF(5, 9.5) }));
        p.drawPolyline(QPolygonF({ QPointF(11, 9.5), QPointF(12.5, 9.5), QPointF(12.5, 8) }));
        break;
    }
    case Glyph::KeyOff: {
        // A key, struck through.
        QLinearGradient g(0, 2, 0, 14);
        g.setColorAt(0, QColor(255, 226, 110));
        g.setColorAt(1, QColor(190, 130, 20));
        p.setPen(QPen(QColor(100, 64, 0), 0.7));
        p.setBrush(g);
        QPainterPath key;
        key.addEllipse(QRectF(1, 4.5, 6.5, 6.5));
        key.addRect(QRectF(6.5, 6.8, 8, 2));
        key.addRect(QRectF(11.5, 8.5, 1.5, 2.5));
        key.addRect(QRectF(13.5, 8.5, 1.5, 2));
        // The shaft overlaps the bow and the teeth overlap the shaft. Winding fill keeps those
        // overlaps solid, and simplified() merges the parts so that no outline runs through the
        // key.
        key.setFillRule(Qt::WindingFill);
        p.drawPath(key.simplified());
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2.8, 6.8, 2, 2));
        // The sign is drawn last, over the key, and without a brush so that the key shows through.
        // Its stroke ends about 6.2 units from the centre (8, 8), inside the width of the ring of
        // radius 6.5, so the two join without a gap.
        p.setPen(QPen(QColor(210, 20, 20), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(3.6, 3.6), QPointF(12.4, 12.4));
        break;
    }
    }
}

} // namespace

// Renders the glyph on a transparent image, then recolours it pixel by pixel if it is to look
// disabled.
QPixmap ExplorerButton::glyphPixmap(Glyph glyph, int size, bool enabled)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are changed directly.
        QPainter p(&image);
        p.scale(size / 16.0, size / 16.0);
        DrawGlyph(p, glyph);
    }
    if (!enabled) {
        // The disabled look: a pale grey silhouette of the same picture.
        for (int y = 0; y < size; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size; ++x) {
                // Premultiplied colours are darker where the picture is transparent, so the true
                // colour is restored before its grey is taken. The grey is squeezed into 150 to
                // 235 (black gives 150, white 150 + 255 / 3 = 235), and the alpha is kept so that
                // smooth edges stay smooth.
                const QColor c = QColor::fromRgba(qUnpremultiply(line[x]));
                const int grey = 150 + qGray(c.rgb()) / 3;
                line[x] = qPremultiply(qRgba(grey, grey, grey, c.alpha()));
            }
        }
    }
    return QPixmap::fromImage(image);
}

ExplorerButton::ExplorerButton(const QString& text, Glyph glyph, QWidget* parent)
    : QToolButton(parent)
    , m_glyph(glyph)
{
    setText(text); // keeps the "&" so the button answers to Alt+letter
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::TabFocus); // Tab reaches it; Space and Return press it
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

// Pictures are rendered at each paint and not kept, so a repaint is enough to show the new one.
void ExplorerButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void ExplorerButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QToolButton::enterEvent(event);
}

void ExplorerButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QToolButton::leaveEvent(event);
}

void ExplorerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool enabled = isEnabled();
    // A checked button looks the same as one held down.
    const bool down = isDown() || isChecked();
    const QRect frame = rect();
    if (enabled && down)
        detail::DrawSunken(p, frame, false);
    else if (enabled && m_hover)
        detail::DrawRaised(p, frame, false);

    const QFontMetrics fm(font());
    const int textHeight = text().isEmpty() ? 0 : fm.height();
    // The picture takes the height the text leaves, within 8 to 24 pixels. At height 40 with text
    // 15 high it is 40 - 15 - 5 = 20 pixels; the gap is then 1, so the picture covers rows 2 to 21
    // and the text starts at row 23.
    const int glyphSize = std::clamp(height() - textHeight - 5, 8, 24);
    const int gap = std::max(1, (height() - textHeight - glyphSize - 2) / 2);
    QPoint glyphAt((width() - glyphSize) / 2, 1 + gap);
    QRect textRect(1, height() - textHeight - 2, width() - 2, textHeight);
    // Picture and text move together by a pixel, as if pushed in with the sunken frame.
    if (enabled && down) {
        glyphAt += QPoint(1, 1);
        textRect.translate(1, 1);
    }
    p.drawPixmap(glyphAt, glyphPixmap(m_glyph, glyphSize, enabled));

    if (hasFocus()) {
        p.setPen(QPen(QColor(20, 20, 20), 1, Qt::DotLine));
        // A one pixel pen draws the right and bottom lines one pixel beyond the rectangle's width
        // and height, so 3 is taken off there to leave the same 2 pixel margin as at the left and
        // top.
        p.drawRect(frame.adjusted(2, 2, -3, -3));
    }

    p.setFont(font());
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
    if (enabled) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(textRect, flags, text());
    } else {
        // The white copy goes first, one pixel down and right, so that the grey text over it looks
        // engraved.
        p.setPen(Qt::white);
        p.drawText(textRect.translated(1, 1), flags, text());
        p.setPen(QColor(128, 128, 128));
        p.drawText(textRect, flags, text());
    }
}

void ExplorerButton::keyPressEvent(QKeyEvent* event)
{
    // A tool button answers Space by itself; Return presses it too, as on any push button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        // Shows the button pressed for a moment before it clicks. Returning without the base class
        // leaves the event accepted, so a surrounding dialog does not also take Return for its
        // default button.
        animateClick();
        return;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace quillock::widgets
