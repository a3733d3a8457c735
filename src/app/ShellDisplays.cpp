/*
 * The lamps and the gauge are repainted on the spot, without waiting for the event loop, so they
 * show their new state even while the GUI thread is kept busy.
 */
#include "app/ShellDisplays.h"

#include "widgets/FlatGauge.h"
#include "widgets/LedLamp.h"
#include "widgets/PanelStatusBar.h"

#include <QApplication>
#include <QCursor>

namespace quillock {

ShellDisplays::ShellDisplays(widgets::PanelStatusBar& status, widgets::FlatGauge& gauge, widgets::LedLamp& ledReady,
                             widgets::LedLamp& ledBusy)
    : m_status(status)
    , m_gauge(gauge)
    , m_ledReady(ledReady)
    , m_ledBusy(ledBusy)
{
}

void ShellDisplays::SetStatusText(int panel, const QString& text)
{
    m_status.setPanelText(panel, text);
}

QString ShellDisplays::StatusText(int panel) const
{
    return m_status.panelText(panel);
}

void ShellDisplays::ClearStatusPanels()
{
    for (int i = 0; i < 3; ++i)
        SetStatusText(i, QString());
}

void ShellDisplays::SetBusy(bool busy)
{
    // Override cursors stack in Qt. Ignoring a repeated state keeps one push for each pop:
    // SetBusy(true) twice, then SetBusy(false) once, leaves no hourglass of its own behind.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
    m_ledBusy.setOn(busy);
    m_ledReady.setOn(!busy);
    m_ledBusy.repaint();
    m_ledReady.repaint();
}

void ShellDisplays::DefaultCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

int ShellDisplays::ProgressHook(int percent)
{
    if (m_quitRequested || QCoreApplication::closingDown())
        return 0;
    m_gauge.setValue(percent);
    m_gauge.repaint();
    // Other handlers can run inside this call. If one of them requests the quit, this call still
    // returns 1 and the next returns 0.
    QCoreApplication::processEvents();
    return 1;
}

} // namespace quillock
