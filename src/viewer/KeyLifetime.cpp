/*
 * Counts timer ticks until the key is emptied, and keeps the gauges and buttons of both pages in
 * step. Ticks from the timer, from OnKeyOffPressed and from the end of a deferral all go through
 * OnKeyTimerTick. ShowCountdown fills the gauges but leaves the tick count alone; a fresh life
 * also needs RestartKeyLife.
 */
#include "viewer/KeyLifetime.h"

#include "primitives/KeyRing.h"
#include "widgets/FlatGauge.h"

namespace quillock {

KeyLifetime::KeyLifetime(KeyRing& key, Displays displays, QObject* parent)
    : QObject(parent)
    , m_key(key)
    , m_d(displays)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_deferred)
            m_tickWaiting = true; // handled once when the run ends, as a queued timer message would be
        else
            OnKeyTimerTick();
    });
}

void KeyLifetime::ShowCountdown(bool viewerPage, bool launcherPage)
{
    if (viewerPage) {
        m_d.viewerKeyOffButton->show();
        m_d.viewerKeyGauge->show();
        m_d.viewerKeyGauge->setValue(LifeTicks);
    }
    if (launcherPage) {
        m_d.launcherKeyOffButton->show();
        m_d.launcherKeyGauge->show();
        m_d.launcherKeyGauge->setValue(LifeTicks);
    }
    // Switched on, not restarted: the ticks keep their own rhythm.
    if (!m_timer.isActive())
        m_timer.start();
}

void KeyLifetime::StopCountdown()
{
    m_timer.stop();
    for (QWidget* w : { m_d.viewerKeyOffButton, static_cast<QWidget*>(m_d.viewerKeyGauge), m_d.launcherKeyOffButton,
                        static_cast<QWidget*>(m_d.launcherKeyGauge) })
        w->hide();
}

void KeyLifetime::OnKeyTimerTick()
{
    ++m_keyTicks;
    // The first of six ticks shows 5; the sixth shows 0 and goes on to the expiry.
    m_d.viewerKeyGauge->setValue(LifeTicks - m_keyTicks);
    m_d.launcherKeyGauge->setValue(m_d.viewerKeyGauge->value());
    if (m_keyTicks < LifeTicks)
        return;
    // The key expires; the timer keeps its rhythm.
    m_key.EmptyKey();
    if (onKeyForgotten)
        onKeyForgotten();
    // The timer runs on, so without this the next tick would expire the key again.
    m_keyTicks = 0;
    for (QWidget* w : { m_d.viewerKeyOffButton, static_cast<QWidget*>(m_d.viewerKeyGauge), m_d.launcherKeyOffButton,
                        static_cast<QWidget*>(m_d.launcherKeyGauge) })
        w->hide();
}

void KeyLifetime::OnKeyOffPressed()
{
    // One short of the limit: the call below raises 5 to 6 and takes the expiry path, even during
    // a deferral.
    m_keyTicks = LifeTicks - 1;
    OnKeyTimerTick();
}

void KeyLifetime::SetDeferred(bool deferred)
{
    m_deferred = deferred;
    if (!deferred && m_tickWaiting) {
        // Cleared first, so a nested SetDeferred(false) cannot handle the same tick twice.
        m_tickWaiting = false;
        OnKeyTimerTick();
    }
}

} // namespace quillock
