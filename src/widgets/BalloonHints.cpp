/*
 * Shows tooltips as balloons with a tail pointing near the mouse, in place of Qt's own tooltip
 * window. Install puts one filter on the application; a ToolTip event whose widget has text goes
 * to ShowHint, which creates the popup on first use, has it place itself and starts the hide
 * timer. The hint goes when the timer ends, when its owner is left or hidden, or on a press, key,
 * wheel or loss of activation. The popup is kept for the next hint.
 */
#include "BalloonHints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QWidget>

namespace quillock::widgets {

// The balloon itself: a rounded rectangle with a tail whose tip sits at the pointer.
class BalloonPopup : public QWidget
{
public:
    static constexpr int Padding = 7;
    static constexpr int Tail = 11;
    static constexpr int Radius = 7;
    static constexpr int MaxTextWidth = 300;

    BalloonPopup()
        : QWidget(nullptr,
                  Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("BalloonHint"));
        QFont f = font();
        f.setPixelSize(12);
        setFont(f);
    }

    QString text() const { return m_text; }

    // Works in global coordinates. The sides are chosen first, then the position, and shape()
    // comes last because it reads m_tailUp, m_tailLeft and m_tailX.
    void showAt(const QString& text, const QPoint& tip)
    {
        m_text = text;
        const QFontMetrics fm(font());
        const QRect textBox = fm.boundingRect(QRect(0, 0, MaxTextWidth, 10000), Qt::TextWordWrap, text);
        // The minimum of 2 * 7 + 3 * 11 = 47 keeps room for the tail between the rounded corners,
        // so the clamp in shape() has a valid range.
        const QSize body(std::max(textBox.width() + 2 * Padding, 2 * Radius + 3 * Tail),
                         textBox.height() + 2 * Padding);
        // The extra pixel holds the outline, which paintEvent draws shifted by half a pixel.
        const QSize whole(body.width() + 1, body.height() + Tail + 1);

        const QScreen* screen = QGuiApplication::screenAt(tip);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect avail = screen ? screen->availableGeometry() : QRect(tip - QPoint(500, 500), QSize(1000, 1000));

        // Below the pointer with the tail up, unless that leaves the screen; the tail keeps near one
        // end of the balloon, on the side that has room.
        m_tailUp = tip.y() + whole.height() <= avail.bottom() + 1;
        m_tailLeft = tip.x() + whole.width() - 2 * Tail <= avail.right() + 1;
        const int tailX = m_tailLeft ? Radius + Tail : body.width() - Radius - Tail;
        QPoint topLeft(tip.x() - tailX, m_tailUp ? tip.y() : tip.y() - whole.height() + 1);
        // std::max keeps the upper bound from falling below the lower one when the balloon is
        // wider than the screen; std::clamp needs them in order.
        topLeft.setX(std::clamp(topLeft.x(), avail.left(), std::max(avail.left(), avail.right() - whole.width() + 1)));
        // Taken after the clamp, so the tip stays at the pointer's x even when the balloon was
        // pushed sideways.
        m_tailX = tip.x() - topLeft.x();

        setGeometry(QRect(topLeft, whole));
        m_path = shape(body);
        setMask(QRegion(m_path.toFillPolygon().toPolygon()));
        update();
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The whole rectangle is filled first, so that the smoothed outline blends into the
        // balloon's colour at the mask's edge.
        p.fillRect(rect(), QColor(255, 255, 225));
        p.setPen(QPen(QColor(96, 96, 96), 1));
        p.setBrush(QColor(255, 255, 225));
        p.drawPath(m_path.translated(0.5, 0.5));
        p.setPen(Qt::black);
        const int top = m_tailUp ? Tail : 0;
        p.drawText(QRect(Padding, top + Padding, width() - 2 * Padding, height() - Tail - 2 * Padding),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    // For a body 114 wide, a left tail has its tip at 18 and its base from 18 to 29; a right tail
    // has its tip at 96 and its base from 85 to 96.
    QPainterPath shape(const QSize& body) const
    {
        const int top = m_tailUp ? Tail : 0;
        const QRectF box(0, top, body.width(), body.height());
        QPainterPath rounded;
        rounded.addRoundedRect(box, Radius, Radius);
        // The tail leans towards the outer end so it reads as pointing at the pointer.
        const double baseA
            = std::clamp(double(m_tailX) + (m_tailLeft ? 0 : -Tail), double(Radius), box.width() - Radius - Tail);
        QPainterPath tail;
        if (m_tailUp) {
            // The base starts one pixel inside the body, so that united() joins both into a single
            // outline.
            tail.moveTo(baseA, top + 1);
            tail.lineTo(m_tailX, 0);
            tail.lineTo(baseA + Tail, top + 1);
        } else {
            tail.moveTo(baseA, box.bottom() - 1);
            tail.lineTo(m_tailX, box.bottom() + Tail);
            tail.lineTo(baseA + Tail, box.bottom() - 1);
        }
        tail.closeSubpath();
        return rounded.united(tail);
    }

    QString m_text;
    QPainterPath m_path;
    bool m_tailUp = true;
    bool m_tailLeft = true;
    int m_tailX = 0;
};

namespace {
BalloonHints* g_instance = nullptr;
}

BalloonHints::BalloonHints(QObject* parent)
    : QObject(parent)
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(HideAfterMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &BalloonHints::HideHint);
}

BalloonHints::~BalloonHints()
{
    // The popup is created without a parent, so it is deleted here.
    delete m_popup;
}

void BalloonHints::Install(QApplication* app)
{
    if (g_instance || !app)
        return;
    g_instance = new BalloonHints(app);
    app->installEventFilter(g_instance);
    // Clears the pointer as the application goes, since the instance is its child and is destroyed
    // with it.
    QObject::connect(app, &QObject::destroyed, [] { g_instance = nullptr; });
}

BalloonHints* BalloonHints::Instance()
{
    return g_instance;
}

QWidget* BalloonHints::Balloon() const
{
    return IsShowing() ? m_popup : nullptr;
}

QString BalloonHints::ShownText() const
{
    return IsShowing() ? m_popup->text() : QString();
}

bool BalloonHints::IsShowing() const
{
    return m_popup && m_popup->isVisible();
}

void BalloonHints::ShowHint(const QString& text, const QPoint& globalPos, QWidget* owner)
{
    if (text.isEmpty()) {
        HideHint();
        return;
    }
    // Owner and text must both match: a neighbour with the same text still gets the balloon moved
    // to it.
    if (IsShowing() && owner == m_owner && text == m_popup->text()) {
        m_hideTimer.start(); // the same hint again: leave it where it is
        return;
    }
    if (!m_popup)
        m_popup = new BalloonPopup;
    m_owner = owner;
    m_popup->showAt(text, globalPos + QPoint(2, 18)); // just below the arrow pointer's tip
    m_hideTimer.start();
}

void BalloonHints::HideHint()
{
    m_hideTimer.stop();
    m_owner = nullptr;
    if (m_popup)
        m_popup->hide();
}

bool BalloonHints::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget == m_popup)
            return false;
        const QString text = widget->toolTip();
        if (text.isEmpty())
            return false; // the widget has none: the event goes on to its parent
        // Accepting the event and returning true ends its delivery, so Qt does not show its own
        // tooltip as well.
        ShowHint(text, static_cast<QHelpEvent*>(event)->globalPos(), widget);
        event->accept();
        return true;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        if (IsShowing() && watched == m_owner)
            HideHint();
        break;
    // These only dismiss the hint; the filter returns false, so the click or key still reaches its
    // target.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        if (IsShowing())
            HideHint();
        break;
    default:
        break;
    }
    return false;
}

} // namespace quillock::widgets
