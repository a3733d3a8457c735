// The main window's shared displays: status panels, the gauge, the two LEDs and the busy cursor.
#pragma once

#include <QString>

namespace quillock {

namespace widgets {
class FlatGauge;
class LedLamp;
class PanelStatusBar;
} // namespace widgets

class ShellDisplays
{
public:
    ShellDisplays(widgets::PanelStatusBar& status, widgets::FlatGauge& gauge, widgets::LedLamp& ledReady,
                  widgets::LedLamp& ledBusy);

    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;
    void ClearStatusPanels(); // panels 0, 1 and 2

    // The busy convention: hourglass cursor, busyLamp on and readyLamp off; and back.
    void SetBusy(bool busy);
    bool IsBusy() const { return m_busy; }
    // The screen cursor back to the default, whatever hourglasses are still set.
    static void DefaultCursor();

    // The picture reader's progress hook: 0 once quitting has begun, else sets the gauge, lets
    // pending window messages through and says go on.
    int ProgressHook(int percent);
    void SetQuitRequested() { m_quitRequested = true; }

private:
    widgets::PanelStatusBar& m_status;
    widgets::FlatGauge& m_gauge;
    widgets::LedLamp& m_ledReady;
    widgets::LedLamp& m_ledBusy;
    bool m_busy = false;
    bool m_quitRequested = false;
};

} // namespace quillock
