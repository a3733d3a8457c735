#include "app/ShellDisplays.h"

#include "app/MainControls.h"
#include "widgets/FlatGauge.h"
#include "widgets/LedLamp.h"
#include "widgets/PanelStatusBar.h"

#include <QApplication>
#include <QCursor>

namespace quillock {

ShellDisplays::ShellDisplays(MainControls& controls)
    : m_c(controls)
{
}

void ShellDisplays::SetStatusText(int panel, const QString& text)
{
    m_c.StatusBar1->setPanelText(panel, text);
}

QString ShellDisplays::StatusText(int panel) const
{
    return m_c.StatusBar1->panelText(panel);
}

void ShellDisplays::ClearStatusPanels()
{
    for (int i = 0; i < 3; ++i)
        SetStatusText(i, QString());
}

void ShellDisplays::SetBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
    m_c.LedBusy->setOn(busy);
    m_c.LedReady->setOn(!busy);
    m_c.LedBusy->repaint();
    m_c.LedReady->repaint();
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
    m_c.Gauge1->setValue(percent);
    m_c.Gauge1->repaint();
    QCoreApplication::processEvents();
    return 1;
}

} // namespace quillock
