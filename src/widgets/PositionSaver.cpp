#include "PositionSaver.h"

#include "quillock/Identity.h"

#include <QEvent>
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

} // namespace

PositionSaver::PositionSaver(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_normalPos(window->pos())
{
    m_window->installEventFilter(this);
}

void PositionSaver::restore()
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
    const QPoint to(leftOk ? x : m_window->x(), topOk ? y : m_window->y());
    if (InNormalState(m_window))
        m_window->move(to);
    m_normalPos = to;
}

void PositionSaver::save()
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
