/*
 * Paints a button as a round glass disc with arrows or as a rounded pill with a word, and turns
 * mouse, keyboard and assistive presses into clicked(). The current picture selects the painter,
 * the colours, the size hint and the accessible name. Input handlers record a hold in m_down, and
 * paintEvent combines it with m_showsPress to choose the pressed look. The mouse and Space click
 * on release, Return on press, and losing the focus cancels a hold.
 */
#include "PictureButton.h"

#include "Bevel.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace quillock::widgets {

namespace {

using Picture = PictureButton::Picture;

// Decides which painter paintEvent uses. An arrow picture left out here would go to DrawPill and,
// through the default case of LookOf, come out as a grey OK.
bool IsRound(Picture p)
{
    return p == Picture::ArrowRight || p == Picture::ArrowRightDouble || p == Picture::ArrowLeft;
}

// Colours and word of a pill: top and bottom are the ends of its vertical gradient. The label is
// also what setPicture gives to screen readers, so changing it changes what they say.
struct PillLook
{
    QColor top;
    QColor bottom;
    QColor border;
    QString label;
};

PillLook LookOf(Picture p)
{
    switch (p) {
    case Picture::Ok:
        return { QColor(92, 196, 96), QColor(22, 118, 44), QColor(14, 80, 30), QStringLiteral("OK") };
    case Picture::Yes:
        return { QColor(92, 196, 96), QColor(22, 118, 44), QColor(14, 80, 30), QStringLiteral("YES") };
    case Picture::No:
        return { QColor(236, 104, 84), QColor(168, 32, 24), QColor(110, 20, 14), QStringLiteral("NO") };
    case Picture::Cancel:
        return { QColor(134, 152, 186), QColor(58, 72, 108), QColor(36, 44, 70), QStringLiteral("Cancel") };
    case Picture::Stop:
        return { QColor(236, 104, 84), QColor(168, 32, 24), QColor(110, 20, 14), QStringLiteral("Stop") };
    case Picture::OkGreyed:
    default:
        return { QColor(226, 226, 226), QColor(182, 182, 182), QColor(150, 150, 150), QStringLiteral("OK") };
    }
}

QPainterPath Triangle(const QPointF& tip, double length, double halfHeight, bool pointsRight)
{
    // The base lies behind the tip, on the side away from where the arrow points. A tip at (10, 5)
    // with length 4 and half height 3, pointing right, has its base corners at (6, 2) and (6, 8).
    const double back = pointsRight ? tip.x() - length : tip.x() + length;
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(back, tip.y() - halfHeight);
    path.lineTo(back, tip.y() + halfHeight);
    path.closeSubpath();
    return path;
}

void DrawRound(QPainter& p, const QRectF& area, Picture picture, bool down)
{
    // The largest centred circle with a pixel free on either side for the antialiased rim: a 41 by
    // 41 area gives a disc of 39 starting at (1, 1).
    const double d = std::min(area.width(), area.height()) - 2;
    const QRectF disc(area.center().x() - d / 2, area.center().y() - d / 2, d, d);

    // Soft shadow, then a metal bezel, then the blue face.
    if (!down) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawEllipse(disc.translated(1.2, 1.6));
    }
    QLinearGradient bezel(disc.topLeft(), disc.bottomRight());
    bezel.setColorAt(0, QColor(250, 250, 252));
    bezel.setColorAt(0.5, QColor(170, 176, 186));
    bezel.setColorAt(1, QColor(84, 90, 104));
    p.setPen(QPen(QColor(60, 64, 76), 1));
    p.setBrush(bezel);
    p.drawEllipse(disc);

    // The bezel is 9% of the diameter but at least 2 pixels, so it stays visible on a small
    // button. A disc of 39 has a ring of 3.51 and a face of 31.98.
    const double ring = std::max(2.0, d * 0.09);
    const QRectF face = disc.adjusted(ring, ring, -ring, -ring);
    // The centre of the gradient sits 30% down the face, not in the middle, so the light seems to
    // fall from above.
    QRadialGradient body(face.center().x(), face.top() + face.height() * 0.3, face.width() * 0.75);
    body.setColorAt(0, down ? QColor(60, 120, 200) : QColor(96, 164, 240));
    body.setColorAt(0.7, down ? QColor(16, 50, 120) : QColor(28, 78, 170));
    body.setColorAt(1, down ? QColor(8, 28, 80) : QColor(14, 44, 112));
    p.setPen(QPen(QColor(10, 30, 80), 0.8));
    p.setBrush(body);
    p.drawEllipse(face);

    // Glass highlight across the upper half.
    const QRectF gloss(face.left() + face.width() * 0.16, face.top() + face.height() * 0.05, face.width() * 0.68,
                       face.height() * 0.45);
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0, QColor(255, 255, 255, down ? 110 : 170));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(gloss);

    const QPointF c = face.center();
    const double s = face.width();
    // Arrow sizes are fractions of the face width, so they scale with the button. The path stays
    // empty for a picture that is not an arrow, and then nothing is drawn on the face.
    QPainterPath arrows;
    switch (picture) {
    case Picture::ArrowRight:
        arrows = Triangle(QPointF(c.x() + s * 0.26, c.y()), s * 0.44, s * 0.26, true);
        break;
    case Picture::ArrowRightDouble:
        // The first triangle spans -0.26 to 0.02 of the face width around the centre and the
        // second 0.02 to 0.30, so the tip of one touches the base of the next.
        arrows = Triangle(QPointF(c.x() + s * 0.02, c.y()), s * 0.28, s * 0.22, true);
        arrows.addPath(Triangle(QPointF(c.x() + s * 0.30, c.y()), s * 0.28, s * 0.22, true));
        break;
    case Picture::ArrowLeft:
        arrows = Triangle(QPointF(c.x() - s * 0.26, c.y()), s * 0.44, s * 0.26, false);
        break;
    default:
        break;
    }
    // A dark copy, slightly offset, goes down first so that the light arrow painted over it looks
    // raised.
    p.setBrush(QColor(0, 0, 40, 110));
    p.setPen(Qt::NoPen);
    p.drawPath(arrows.translated(0.8, 1.0));
    QLinearGradient ink(0, c.y() - s * 0.3, 0, c.y() + s * 0.3);
    ink.setColorAt(0, Qt::white);
    ink.setColorAt(1, QColor(206, 222, 246));
    p.setBrush(ink);
    p.setPen(QPen(QColor(255, 255, 255, 200), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrows);
}

void DrawPill(QPainter& p, const QRectF& area, Picture picture, bool down, const QFont& baseFont)
{
    const PillLook look = LookOf(picture);
    const bool greyed = picture == Picture::OkGreyed;
    // The right and bottom margins are larger to leave room for the shadow. In a 113 by 49 area
    // the body is 106 by 41 and ends at y 44, and its shadow ends at 46.5, still inside the
    // widget.
    const QRectF body = area.adjusted(3, 3, -4, -5);
    // Half the height gives fully round ends; the quarter of the width takes over on a narrow
    // button, so a flat stretch remains between the corners. A body of 106 by 41 gets min(20.5,
    // 26.5) = 20.5.
    const double radius = std::min(body.height() / 2.0, body.width() / 4.0);

    if (!down) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, greyed ? 28 : 60));
        p.drawRoundedRect(body.translated(1.5, 2.5), radius, radius);
    }

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, down ? look.top.darker(118) : look.top);
    fill.setColorAt(1, down ? look.bottom.darker(118) : look.bottom);
    p.setPen(QPen(look.border, 1.4));
    p.setBrush(fill);
    p.drawRoundedRect(body, radius, radius);

    // The glossy upper half, inset so the rim stays visible.
    const QRectF gloss = QRectF(body.left() + 3, body.top() + 2, body.width() - 6, body.height() * 0.46);
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0, QColor(255, 255, 255, greyed ? 150 : (down ? 90 : 160)));
    shine.setColorAt(1, QColor(255, 255, 255, greyed ? 20 : 10));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    const double gr = std::min(gloss.height() / 2.0, radius - 2);
    p.drawRoundedRect(gloss, gr, gr);

    QFont f = baseFont;
    f.setBold(true);
    // The letters follow the height of the body: 41 * 0.42 = 17.22 gives 17 pixels. The lower
    // bound of 6 keeps the size valid on a very flat button.
    f.setPixelSize(std::max(6, int(body.height() * 0.42)));
    p.setFont(f);
    // The word moves one pixel right and down with the press, while the body stays in place and
    // loses its shadow.
    const QRectF text = down ? body.translated(1, 1) : body;
    if (greyed) {
        // The disabled look: grey letters etched into the face.
        p.setPen(QColor(255, 255, 255, 220));
        p.drawText(text.translated(1, 1), Qt::AlignCenter, look.label);
        p.setPen(QColor(140, 140, 140));
        p.drawText(text, Qt::AlignCenter, look.label);
    } else {
        p.setPen(QColor(0, 0, 0, 120));
        p.drawText(text.translated(1, 1), Qt::AlignCenter, look.label);
        p.setPen(Qt::white);
        p.drawText(text, Qt::AlignCenter, look.label);
    }
}

} // namespace

PictureButton::PictureButton(Picture picture, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
    , m_showsPress(picture != Picture::OkGreyed)
{
    // Tab focus only: a mouse click does not take the focus from another control.
    setFocusPolicy(Qt::TabFocus);
    // Qt paints no background, so the parent shows around the disc or pill.
    setAttribute(Qt::WA_NoSystemBackground);
    resize(sizeHint());
    setPicture(picture);
}

void PictureButton::setPicture(Picture picture)
{
    // Neither the widget's size nor m_showsPress follows the new picture; a caller that needs them
    // changed sets them itself.
    m_picture = picture;
    // What a screen reader says for it: the word on the button, or what the arrow does.
    switch (picture) {
    case Picture::ArrowRight:
        setAccessibleName(tr("Add the selected files"));
        break;
    case Picture::ArrowRightDouble:
        setAccessibleName(tr("Add all files of the folder"));
        break;
    case Picture::ArrowLeft:
        setAccessibleName(tr("Remove the selected rows"));
        break;
    default:
        setAccessibleName(LookOf(picture).label);
        break;
    }
    update();
}

void PictureButton::click()
{
    // The check serves callers from code. The mouse and key handlers emit directly, since Qt does
    // not deliver those events to a disabled widget.
    if (isEnabled())
        emit clicked();
}

void PictureButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is left out, so holding Space counts as one press; the click itself waits for
    // the release.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceDown = true;
        m_down = true;
        update();
        return;
    }
    // The event stays accepted, so the key does not travel on to the dialog and trigger its
    // default button as well.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_returnInert) {
        emit clicked();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // inert: not even the dialog's default action
        return;
    }
    QWidget::keyPressEvent(event);
}

void PictureButton::keyReleaseEvent(QKeyEvent* event)
{
    // Only a release whose press arrived here counts. If the focus moved away in between,
    // focusOutEvent has cleared m_spaceDown and no click follows.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        m_down = false;
        update();
        emit clicked();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void PictureButton::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void PictureButton::focusOutEvent(QFocusEvent* event)
{
    // Drops a hold by Space or by the mouse; the later release then finds the flag cleared and
    // does not click.
    m_spaceDown = false;
    m_down = false;
    update();
    QWidget::focusOutEvent(event);
}

void PictureButton::setShowsPress(bool shows)
{
    m_showsPress = shows;
    update();
}

QSize PictureButton::sizeHint() const
{
    switch (m_picture) {
    case Picture::ArrowRight:
        return QSize(41, 41);
    case Picture::ArrowRightDouble:
    case Picture::ArrowLeft:
        return QSize(41, 40);
    case Picture::Ok:
    case Picture::Yes:
    case Picture::Stop:
        return QSize(113, 49);
    case Picture::OkGreyed:
        return QSize(110, 50);
    case Picture::No:
    case Picture::Cancel:
        return QSize(105, 49);
    }
    // Reached only by a value outside the enum, as each picture has its case above.
    return QSize(41, 41);
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // m_showsPress affects the drawing only; isDown() and isHeldDown() still report the hold.
    const bool down = m_down && m_showsPress;
    if (IsRound(m_picture))
        DrawRound(p, QRectF(rect()), m_picture, down);
    else
        DrawPill(p, QRectF(rect()), m_picture, down, font());
    if (hasFocus()) {
        QPen mark(QColor(20, 20, 20), 1, Qt::DotLine);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 6, 6);
    }
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_down = true;
    // Taken from the global position, as in mouseMoveEvent: the widget moves under the pointer, so
    // local coordinates would shift with each step.
    m_grabOffset = mapFromGlobal(event->globalPosition().toPoint());
    update();
}

void PictureButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_down || !(event->buttons() & Qt::LeftButton))
        return;
    QWidget* parent = parentWidget();
    // A button without a parent, or one that is a window itself, is not dragged but can still be
    // clicked.
    if (!parent || isWindow())
        return;
    // Follow the pointer, but stay inside the parent.
    QPoint to = parent->mapFromGlobal(event->globalPosition().toPoint()) - m_grabOffset;
    // With the pointer at x 200 in the parent and a grab offset of 10, the target is 190; a parent
    // 195 wide and a button 41 wide limit it to 154. The inner max keeps the upper bound from
    // dropping below 0, which std::clamp does not allow, and pins an oversized button to 0.
    to.setX(std::clamp(to.x(), 0, std::max(0, parent->width() - width())));
    to.setY(std::clamp(to.y(), 0, std::max(0, parent->height() - height())));
    if (to != pos())
        move(to);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_down) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_down = false;
    update();
    // The button follows the pointer, so a drag usually ends over it and still clicks. Where the
    // parent's edge stopped the button and the pointer went on, the release lies outside and does
    // nothing.
    if (rect().contains(mapFromGlobal(event->globalPosition().toPoint())))
        emit clicked();
}

} // namespace quillock::widgets
