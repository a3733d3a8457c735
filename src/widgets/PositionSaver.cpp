#include "PositionSaver.h"

#include "quillock/Identity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace quillock::widgets {

namespace {

const QString kOrganisation = QString::fromLatin1(identity::Maker);
const QString kApplication = QString::fromLatin1(identity::SettingsApplication);

bool InNormalState(const QWidget* w)
{
    return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// A window can be taken back by the mouse while a good piece of its top edge (where the caption is) lies on
// some screen's free area.
bool CanBeReached(const QRect& window)
{
    const QRect topEdge(window.left(), window.top(), window.width(), 32);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = topEdge & screen->availableGeometry();
        if (seen.width() >= qMin(100, window.width()) && seen.height() >= 16)
            return true;
    }
    return false;
}

// A saved place that a monitor change has left out of reach moves onto the nearest screen's free area, as
// far as it must and no further.
QPoint ReachablePosition(const QPoint& saved, const QSize& size)
{
    const QRect wanted(saved, size);
    if (QGuiApplication::screens().isEmpty() || CanBeReached(wanted))
        return saved;
    const QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 best = -1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const qint64 dx = qMax(0, qMax(area.left() - wanted.left(), wanted.left() - area.right()));
        const qint64 dy = qMax(0, qMax(area.top() - wanted.top(), wanted.top() - area.bottom()));
        if (best < 0 || dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    // A window larger than the screen keeps its top left corner (and so its caption) on it.
    const int x = qMax(area.left(), qMin(saved.x(), area.right() + 1 - size.width()));
    const int y = qMax(area.top(), qMin(saved.y(), area.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

} // namespace

PositionSaver::PositionSaver(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_normalPos(window->pos())
{
    m_window->installEventFilter(this);
}

void PositionSaver::Restore()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
    settings.beginGroup(m_window->objectName());
    const QVariant left = settings.value(QStringLiteral("Left"));
    const QVariant top = settings.value(QStringLiteral("Top"));
    settings.endGroup();
    bool leftOk = false;
    bool topOk = false;
    const int x = left.toString().trimmed().toInt(&leftOk);
    const int y = top.toString().trimmed().toInt(&topOk);
    // Nothing saved: leave the first placement to the system rather than pinning the window.
    if (!leftOk && !topOk)
        return;
    const QPoint to = ReachablePosition(QPoint(leftOk ? x : m_window->x(), topOk ? y : m_window->y()),
                                        m_window->frameGeometry().size());
    if (InNormalState(m_window))
        m_window->move(to);
    m_normalPos = to;
}

void PositionSaver::Save()
{
    const QPoint at = InNormalState(m_window) ? m_window->pos() : m_normalPos;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
    settings.beginGroup(m_window->objectName());
    settings.setValue(QStringLiteral("Left"), QString::number(at.x()));
    settings.setValue(QStringLiteral("Top"), QString::number(at.y()));
    settings.endGroup();
    settings.sync();
}

bool PositionSaver::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Move && InNormalState(m_window))
        m_normalPos = m_window->pos();
    return QObject::eventFilter(watched, event);
}

} // namespace quillock::widgets
