// The key's lifetime on the viewer and launcher pages: KeyTimer ticks every 30 s; six ticks after its
// last use the key is forgotten, and "Put the Key off" forgets it at once. Forgetting clears the viewer.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace quillock {

class KeyRing;
namespace widgets {
class FlatGauge;
}

class KeyLifetime : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 30000;
    static constexpr int LifeTicks = 6;

    struct Displays
    {
        widgets::FlatGauge* viewerKeyGauge = nullptr;
        widgets::FlatGauge* launcherKeyGauge = nullptr;
        QWidget* viewerKeyOffButton = nullptr;
        QWidget* launcherKeyOffButton = nullptr;
    };

    KeyLifetime(KeyRing& key, Displays displays, QObject* parent = nullptr);

    QTimer& KeyTimer() { return m_timer; }
    int KeyTicks() const { return m_keyTicks; }
    // Restarting the key's life.
    void RestartKeyLife() { m_keyTicks = 0; }
    // After a successful view (viewer only) or launch (both pages): countdown shown, gauges full, timer on.
    void ShowCountdown(bool viewerPage, bool launcherPage);
    // Hides both countdowns and stops the timer (a wrong key on the launcher).
    void StopCountdown();

    // Handlers; tests call OnKeyTimerTick directly instead of waiting.
    void OnKeyTimerTick();
    void OnKeyOffPressed();

    // What forgetting the key does to the viewer (clear the picture, disable its buttons, empty panels).
    std::function<void()> onKeyForgotten;
    // While a batch run holds the window, a tick waits and is handled once when the run ends.
    void SetDeferred(bool deferred);

private:
    KeyRing& m_key;
    Displays m_d;
    QTimer m_timer;
    int m_keyTicks = 0;
    bool m_deferred = false;
    bool m_tickWaiting = false;
};

// Key ticks wait for as long as this lives (a decipher in hand); the one that came meanwhile is handled then.
class DeferredKeyTicks
{
public:
    explicit DeferredKeyTicks(KeyLifetime& life)
        : m_life(life)
    {
        m_life.SetDeferred(true);
    }
    ~DeferredKeyTicks() { m_life.SetDeferred(false); }
    DeferredKeyTicks(const DeferredKeyTicks&) = delete;
    DeferredKeyTicks& operator=(const DeferredKeyTicks&) = delete;

private:
    KeyLifetime& m_life;
};

} // namespace quillock
