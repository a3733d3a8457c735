/*
 * Paints a window's title bar and carries out its buttons, dragging and rolling up. buttonRect is
 * the one source of button positions, used for painting and, through buttonAt, for the mouse. A
 * press records m_pressedButton, moves keep m_hoverButton current, and a release over the same
 * button runs activateButton, which acts on m_window. An event filter on that window brings title,
 * icon, activation and state changes back into the bar.
 */
#include "CaptionBar.h"

#include "Bevel.h"
#include "CaptionBarAccessible.h"
#include "quillock/Identity.h"

#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace quillock::widgets {

namespace {

// The blank belongs to the match, so a longer word that merely begins with this name is not taken
// for it.
const QString kCompany = QString::fromLatin1(identity::MakerCaps) + QLatin1Char(' ');
const QString kProduct = QString::fromLatin1(identity::CaptionProduct);

int SkipBlanks(const QString& s, int i)
{
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

const QColor kActiveLeft(0, 0, 128);
const QColor kActiveRight(16, 132, 208);
const QColor kInactiveLeft(128, 128, 128);
const QColor kInactiveRight(192, 192, 192);
const QColor kInactiveText(212, 208, 200);
const QColor kFace(192, 192, 192);

// The order in which buttons are laid out, from the right edge leftwards.
constexpr int kButtons[] = { CaptionBar::Close, CaptionBar::Maximize, CaptionBar::Minimize, CaptionBar::RollUp };

} // namespace

// Cuts the caption into parts that are drawn in different fonts. Either name may be absent, but
// the product is looked for at the start or right after the company, nowhere else. Blanks after a
// recognised name are dropped. If neither name matches, the whole caption becomes the rest,
// unchanged.
CaptionParts SplitCaption(const QString& caption)
{
    CaptionParts parts;
    int i = 0;
    if (caption.startsWith(kCompany)) {
        parts.company = kCompany;
        i = SkipBlanks(caption, kCompany.size());
        if (QStringView(caption).mid(i).startsWith(kProduct)) {
            parts.product = kProduct;
            i = SkipBlanks(caption, i + kProduct.size());
        }
    } else if (caption.startsWith(kProduct)) {
        parts.product = kProduct;
        i = SkipBlanks(caption, kProduct.size());
    }
    parts.rest = caption.mid(i);
    return parts;
}

// The window must not be null, as it is used at once. Without a parent the bar becomes a child of
// the window itself.
CaptionBar::CaptionBar(QWidget* window, QWidget* parent)
    : QWidget(parent ? parent : window)
    , m_window(window)
    , m_modeColor(Qt::white)
{
    InstallCaptionBarAccessibility();
    // Valid because paintEvent fills the whole bar with the gradient, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive just while a mouse button is held, and m_hoverButton
    // would go stale.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(DesignHeight);
    m_window->installEventFilter(this);
    setCaption(m_window->windowTitle());
}

void CaptionBar::setCaption(const QString& caption)
{
    // Stored before the window title is set: setWindowTitle comes back through eventFilter, which
    // finds the title equal to m_caption and stops there instead of calling this again.
    m_caption = caption;
    m_parts = SplitCaption(caption);
    if (m_window->windowTitle() != caption)
        m_window->setWindowTitle(caption); // the task bar and the window list show it too
    update();
}

void CaptionBar::setModeTextColor(const QColor& color)
{
    m_modeColor = color;
    update();
}

void CaptionBar::setButtons(int buttons)
{
    m_buttons = buttons;
    update();
}

QSize CaptionBar::sizeHint() const
{
    return QSize(200, DesignHeight);
}

QSize CaptionBar::minimumSizeHint() const
{
    return QSize(60, DesignHeight);
}

// Walks from the right edge until it reaches the button, so hidden buttons leave no gap. In a bar
// 200 wide and 20 high the boxes are 16 by 14, from row 3: Close spans 182 to 197, Maximize 164 to
// 179, Minimize 148 to 163 and RollUp 130 to 145. A button that is not enabled gets a null
// rectangle, which contains no point and is skipped when painting.
QRect CaptionBar::buttonRect(Button button) const
{
    if (!(m_buttons & button))
        return QRect();
    const int bh = std::max(8, height() - 6);
    const int bw = bh + 2;
    const int top = (height() - bh) / 2;
    int right = width() - 3;
    for (int b : kButtons) {
        if (!(m_buttons & b))
            continue;
        const QRect r(right - bw + 1, top, bw, bh);
        if (b == button)
            return r;
        right -= bw;
        if (b == Close || (b == Minimize && (m_buttons & RollUp)))
            right -= 2; // the close box and the roll-up button stand a little apart
    }
    return QRect();
}

// Gives zero when no button is there, so callers can test the result as a condition.
CaptionBar::Button CaptionBar::buttonAt(const QPoint& pos) const
{
    for (int b : kButtons)
        if (buttonRect(Button(b)).contains(pos))
            return Button(b);
    return Button(0);
}

bool CaptionBar::windowActive() const
{
    return m_window->isActiveWindow();
}

void CaptionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool active = windowActive();
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, active ? kActiveLeft : kInactiveLeft);
    g.setColorAt(1, active ? kActiveRight : kInactiveRight);
    p.fillRect(rect(), g);

    int textRight = width() - 4;
    for (int b : kButtons) {
        const QRect r = buttonRect(Button(b));
        if (r.isNull())
            continue;
        // Ends at the leftmost button, less a gap of four pixels, whichever buttons are enabled.
        textRight = std::min(textRight, r.left() - 4);
    }

    int x = 4;
    const QIcon icon = m_window->windowIcon();
    if (!icon.isNull()) {
        const int s = std::min(16, height() - 4);
        icon.paint(&p, QRect(x, (height() - s) / 2, s, s));
        x += s + 4;
    }

    // A long caption is cut off here instead of running under the buttons. The clip must be lifted
    // again before the buttons are drawn, as they lie outside it.
    p.setClipRect(QRect(0, 0, std::max(0, textRight), height()));
    QFont base = font();
    // The text scales with the bar, 10 pixels in a bar 20 high; the max is there because Qt
    // accepts no pixel size below 1.
    base.setPixelSize(std::max(1, height() / 2));
    QFont bold = base;
    bold.setBold(true);
    QFont boldItalic = bold;
    boldItalic.setItalic(true);
    const QColor text = active ? QColor(Qt::white) : kInactiveText;

    auto drawPart = [&](const QString& s, const QFont& f, const QColor& c) {
        if (s.isEmpty())
            return;
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRect(x, 0, 10000, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
        // Moves x past the text just drawn, so the parts must be drawn in reading order.
        x += QFontMetrics(f).horizontalAdvance(s);
    };
    drawPart(m_parts.company, boldItalic, text);
    drawPart(m_parts.product, bold, text);
    if (!m_parts.rest.isEmpty()) {
        // Stands in for the blanks that SplitCaption dropped before the rest.
        if (!m_parts.company.isEmpty() || !m_parts.product.isEmpty())
            x += QFontMetrics(base).horizontalAdvance(QLatin1Char(' '));
        drawPart(m_parts.rest, base, active ? m_modeColor : kInactiveText);
    }
    p.setClipping(false);

    for (int b : kButtons) {
        const QRect r = buttonRect(Button(b));
        if (r.isNull())
            continue;
        // The face looks pressed just while the pointer is still over the button that was pressed;
        // sliding off raises it again, which shows that a release there will do nothing.
        const bool down = m_pressedButton == b && m_hoverButton == b;
        p.fillRect(r, kFace);
        if (down)
            detail::DrawSunken(p, r);
        else
            detail::DrawRaised(p, r);
        QRect g = r.adjusted(4, 3, -4, -3);
        if (down)
            g.translate(1, 1);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::black);
        // Line thickness grows with the button: 1 pixel at a height of 14, 2 at 18.
        const int lw = std::max(1, r.height() / 9);
        switch (b) {
        case Minimize:
            p.fillRect(QRect(g.left() + 1, g.bottom() - lw + 1, g.width() * 2 / 3, lw), Qt::black);
            break;
        case Maximize:
            p.setBrush(Qt::NoBrush);
            if (m_window->isMaximized()) {
                const int s = g.height() * 3 / 4;
                const QRect back(g.right() - s + 1, g.top(), s, s);
                const QRect front(g.left(), g.bottom() - s + 1, s, s);
                p.fillRect(QRect(back.left(), back.top(), back.width(), lw), Qt::black);
                // drawRect with a one-pixel pen covers one pixel more than the rectangle's size,
                // so the size is reduced by one to stay inside.
                p.drawRect(back.adjusted(0, 0, -1, -1));
                // Filling the front box hides the part of the back box behind it, so the two read
                // as overlapping windows.
                p.fillRect(front.adjusted(0, 0, 0, 0), kFace);
                p.fillRect(QRect(front.left(), front.top(), front.width(), lw), Qt::black);
                p.drawRect(front.adjusted(0, 0, -1, -1));
            } else {
                const QRect box(g.left(), g.top(), g.width(), g.height());
                p.fillRect(QRect(box.left(), box.top(), box.width(), lw + 1), Qt::black);
                p.drawRect(box.adjusted(0, 0, -1, -1));
            }
            break;
        case Close: {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(Qt::black, lw + 0.6, Qt::SolidLine, Qt::FlatCap));
            const QRectF c = QRectF(g).adjusted(1, 0, -1, 0);
            // A centred square keeps both strokes of the cross at 45 degrees, whatever the
            // button's proportions.
            const double side = std::min(c.width(), c.height());
            const QRectF sq(c.center().x() - side / 2, c.center().y() - side / 2, side, side);
            p.drawLine(sq.topLeft(), sq.bottomRight());
            p.drawLine(sq.topRight(), sq.bottomLeft());
            break;
        }
        case RollUp: {
            // An arrow up while the window is open, down while it is rolled up.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            const QPointF c = QRectF(g).center();
            const double hw = g.width() / 2.0;
            const double hh = g.height() / 3.0;
            QPainterPath arrow;
            if (m_rolledUp) {
                arrow.moveTo(c.x() - hw, c.y() - hh);
                arrow.lineTo(c.x() + hw, c.y() - hh);
                arrow.lineTo(c.x(), c.y() + hh);
            } else {
                arrow.moveTo(c.x() - hw, c.y() + hh);
                arrow.lineTo(c.x() + hw, c.y() + hh);
                arrow.lineTo(c.x(), c.y() - hh);
            }
            arrow.closeSubpath();
            p.drawPath(arrow);
            // A thin bar as wide as the arrow, just beyond its point: below it when rolled up,
            // above it when open.
            p.fillRect(QRectF(c.x() - hw, m_rolledUp ? c.y() + hh + 1 : c.y() - hh - 2, 2 * hw, 1.2), Qt::black);
            break;
        }
        }
    }
}

void CaptionBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (const Button b = buttonAt(pos)) {
            m_pressedButton = b;
            m_hoverButton = b;
            update();
            return;
        }
        // A maximized window is not dragged.
        if (m_window->isMaximized())
            return;
        QWindow* handle = m_window->windowHandle();
        // When the window system takes over the move, m_dragging stays false and mouseMoveEvent
        // leaves the window alone.
        if (handle && handle->startSystemMove())
            return;
        // Nobody to ask (no window manager): move the window ourselves.
        m_dragging = true;
        // Measured from the frame's corner because QWidget::move places the frame, not the
        // content. With the frame at (500, 300) and a press at (510, 305) the offset is (10, 5);
        // moving the pointer to (600, 400) puts the frame at (590, 395).
        m_dragOffset = event->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        m_window->move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    const int hover = buttonAt(event->position().toPoint());
    if (hover != m_hoverButton) {
        m_hoverButton = hover;
        // Hovering alone changes nothing in the picture, so a repaint is needed just while a
        // button is held down.
        if (m_pressedButton)
            update();
    }
}

void CaptionBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        const int pressed = m_pressedButton;
        // Cleared before the action runs, since that may close, minimize or resize the window, and
        // the button must not stay drawn as pressed.
        m_pressedButton = 0;
        if (pressed) {
            update();
            if (buttonAt(event->position().toPoint()) == pressed)
                activateButton(Button(pressed));
        }
        return;
    }
    // A right click anywhere on the bar rolls the window up or down, provided the roll-up button
    // is enabled.
    if (event->button() == Qt::RightButton && (m_buttons & RollUp)) {
        toggleRolledUp();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Maximizing needs a double click clear of the buttons and the Maximize button enabled;
    // without that button the double click starts a drag like a plain press.
    if (event->button() == Qt::LeftButton && !buttonAt(event->position().toPoint()) && (m_buttons & Maximize)) {
        toggleMaximized();
        return;
    }
    // A second press on one of our buttons is a press like the first.
    if (event->button() == Qt::LeftButton)
        mousePressEvent(event);
}

void CaptionBar::leaveEvent(QEvent*)
{
    if (m_hoverButton) {
        m_hoverButton = 0;
        update();
    }
}

// Runs a button's action without the mouse. A button that is not enabled does nothing, just as it
// could not be clicked.
void CaptionBar::pressButton(Button button)
{
    if (m_buttons & button)
        activateButton(button);
}

void CaptionBar::activateButton(Button button)
{
    switch (button) {
    case Minimize:
        m_window->showMinimized();
        break;
    case Maximize:
        toggleMaximized();
        break;
    case Close:
        m_window->close();
        break;
    case RollUp:
        toggleRolledUp();
        break;
    }
}

void CaptionBar::toggleMaximized()
{
    if (m_window->isMaximized()) {
        m_window->showNormal();
    } else {
        // Unrolled first, so that the window gets back its height, minimum height and working
        // layout before it grows; otherwise the rolled-up height would be the one to return to
        // later.
        setRolledUp(false);
        m_window->showMaximized();
    }
}

void CaptionBar::setRolledUp(bool rolledUp)
{
    // Besides saving work, this protects m_restoreHeight: rolling up twice would overwrite it with
    // the height of the rolled-up window.
    if (rolledUp == m_rolledUp)
        return;
    // Rolling up is refused while the window is maximized or full screen; unrolling is always let
    // through.
    if (rolledUp && (m_window->isMaximized() || m_window->isFullScreen()))
        return;
    m_rolledUp = rolledUp;
    QLayout* layout = m_window->layout();
    if (rolledUp) {
        m_restoreHeight = m_window->height();
        m_restoreMinHeight = m_window->minimumHeight();
        // The content keeps its size and is clipped by the shorter window instead of being squeezed.
        if (layout)
            layout->setEnabled(false);
        // For a caption 20 high starting 3 below the window's top, the rolled height is 3 + 20 + 3
        // = 26.
        const int top = mapTo(m_window, QPoint(0, 0)).y();
        const int rolled = top + height() + top; // caption plus the frame above and below it
        // Lowered before the resize, because Qt would otherwise hold the window at its old minimum
        // height.
        m_window->setMinimumHeight(rolled);
        m_window->resize(m_window->width(), rolled);
    } else {
        m_window->setMinimumHeight(m_restoreMinHeight);
        // Just the height is restored, so a width changed while rolled up is kept.
        m_window->resize(m_window->width(), m_restoreHeight);
        if (layout) {
            // Enabled after the resize, so that the content is laid out once for the full height;
            // activate() does so at once instead of waiting for a later event.
            layout->setEnabled(true);
            layout->activate();
        }
    }
    update();
    // Sent once the new size is in place, and not at all when the request was refused or changed
    // nothing.
    emit rolledUpChanged(m_rolledUp);
}

bool CaptionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        // Activation decides the colours, the window state decides the Maximize symbol, and the
        // icon is drawn in the bar, so these three call for a repaint.
        case QEvent::ActivationChange:
        case QEvent::WindowStateChange:
        case QEvent::WindowIconChange:
            update();
            break;
        case QEvent::WindowTitleChange:
            // Picks up titles set directly on the window. The test ends the round trip with
            // setCaption, which sets the title itself.
            if (m_window->windowTitle() != m_caption)
                setCaption(m_window->windowTitle());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillock::widgets
