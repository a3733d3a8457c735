/*
 * Answers the pages' requests by passing them on to a control of the frame, to the displays or to
 * a modal box over the window. It holds references only, so the window, the frame and the displays
 * must outlive it. The frame's pointers are read at call time, so the gauge and the file boxes
 * must be built before a call that uses them.
 */
#include "app/WindowShell.h"

#include "app/MessageBoxes.h"
#include "dialogs/EncryptionPasswordDialog.h"
#include "dialogs/QuestionDialog.h"
#include "quillock/Identity.h"
#include "widgets/FileBoxes.h"
#include "widgets/FlatGauge.h"

#include <QApplication>
#include <QMessageBox>

namespace quillock {

WindowShell::WindowShell(QWidget& window, WindowFrame& frame, ShellDisplays& displays,
                         std::function<void(KeyRing&)> askDecryptionPassword)
    : m_w(window)
    , m_frame(frame)
    , m_displays(displays)
    , m_askDecryptionPassword(std::move(askDecryptionPassword))
{
}

void WindowShell::SetStatusText(int panel, const QString& text) { m_displays.SetStatusText(panel, text); }
void WindowShell::ClearStatusPanels() { m_displays.ClearStatusPanels(); }
void WindowShell::SetBusy(bool busy) { m_displays.SetBusy(busy); }

void WindowShell::SetWaitCursor(bool on)
{
    // Qt keeps override cursors on a stack, so each call with true adds an entry.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        ShellDisplays::DefaultCursor();
}

void WindowShell::ShowGauge(bool visible) { m_frame.progressGauge->setVisible(visible); }
void WindowShell::SetGaugeValue(int value) { m_frame.progressGauge->setValue(value); }
void WindowShell::SetGaugeColor(const QColor& color) { m_frame.progressGauge->setForeColor(color); }
// repaint() paints at once instead of queueing like update(), so progress shows while the caller
// keeps the event loop waiting.
void WindowShell::RepaintGauge() { m_frame.progressGauge->repaint(); }
void WindowShell::RepaintWindow() { m_w.repaint(); }

QString WindowShell::BaseFolder() const { return m_frame.folderList->Directory(); }
QStringList WindowShell::SelectedFileNames() const { return m_frame.fileList->SelectedNames(); }
QString WindowShell::ShownFilter() const { return m_frame.filterBox->currentText(); }
void WindowShell::FocusFileList() { m_frame.fileList->setFocus(); }
void WindowShell::SetFileListEnabled(bool enabled) { m_frame.fileList->setEnabled(enabled); }
void WindowShell::RefreshFileList() { m_frame.fileList->Update(); }

// Qualified because the member hides the free function of the same name.
int WindowShell::AskQuestion(const QString& question) { return quillock::AskQuestion(question, &m_w); }

void WindowShell::ShowInformation(const QString& text, int helpContext)
{
    ShowInformationBox(&m_w, text, helpContext);
}

void WindowShell::ShowError(const QString& text)
{
    QMessageBox::critical(&m_w, QString::fromLatin1(identity::ProductName), text);
}

void WindowShell::ShowWarning(const QString& text)
{
    QMessageBox::warning(&m_w, QString::fromLatin1(identity::ProductName), text);
}

// An empty function here would throw std::bad_function_call.
void WindowShell::ShowPasswordDialog(KeyRing& key) { m_askDecryptionPassword(key); }

void WindowShell::ShowEncryptionPasswordDialog(KeyRing& key)
{
    bool unused = false;
    EncryptionPasswordDialog dialog(key, unused, &m_w);
    // exec() blocks until the dialog closes, so the choices are hidden first. Its result is
    // dropped: the caller gets no return value that tells a cancel.
    dialog.HideChoices();
    dialog.exec();
}

} // namespace quillock
