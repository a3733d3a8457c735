/*
 * Carries calls from a run's worker thread over to the window's gauge, status bar and dialogs,
 * which may be touched only on the GUI thread. Each report packs its work into a lambda that goes
 * through OnGuiThread. Gauge and status updates are queued and the run goes on; dialogs, boxes and
 * the run's start, results and end hold the caller until they are done. Core text is decoded
 * before the hand-over, so a queued lambda holds its own copy.
 */
#include "app/GuiUserInterface.h"

#include "app/MessageBoxes.h"
#include "dialogs/DecryptionPasswordDialog.h"
#include "dialogs/EncryptionPasswordDialog.h"
#include "dialogs/QuestionDialog.h"
#include "widgets/FlatGauge.h"
#include "widgets/PanelStatusBar.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QWidget>

namespace quillock {

QString FromCoreText(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

GuiUserInterface::GuiUserInterface(QWidget* window, widgets::FlatGauge* gauge, widgets::PanelStatusBar* status,
                                   QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_gauge(gauge)
    , m_status(status)
{
}

void GuiUserInterface::OnGuiThread(const std::function<void()>& f, bool wait)
{
    // A blocking queued call to the caller's own thread would deadlock, so f runs directly here.
    // From another thread, a waiting call returns only once the GUI thread's event loop has run f.
    if (QThread::currentThread() == thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(this, f, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void GuiUserInterface::FileWorkStarted(std::int64_t)
{
    // File work shows on the gauge in red.
    OnGuiThread(
        [this] {
            m_gauge->setForeColor(QColor(Qt::red));
            m_gauge->setValue(0);
            m_gauge->repaint();
        },
        false);
}

void GuiUserInterface::FileWorkAdvanced(int percent)
{
    OnGuiThread([this, percent] { m_gauge->addProgress(percent); }, false);
}

void GuiUserInterface::FileWorkFinished()
{
    OnGuiThread(
        [this] {
            // Each repaint draws at once. Without the first one, the 100 would be overwritten by
            // the 0 before it was ever painted.
            m_gauge->setValue(100);
            m_gauge->repaint();
            m_gauge->setValue(0);
            m_gauge->repaint();
        },
        false);
}

void GuiUserInterface::ShowStatus(StatusField field, const std::string& text)
{
    const QString t = FromCoreText(text);
    // The field's enum value doubles as the panel's index, so the two orders must stay in step.
    const int panel = int(field);
    OnGuiThread([this, panel, t] { m_status->setPanelText(panel, t); }, false);
}

void GuiUserInterface::WipeFinishing(const std::string& name)
{
    const QString t = tr("Finishing the wipe of %1").arg(FromCoreText(name));
    OnGuiThread([this, t] { m_status->setPanelText(int(StatusField::Activity), t); }, false);
}

int GuiUserInterface::AskQuestion(const std::string& question)
{
    int answer = AnswerCancel;
    const QString q = FromCoreText(question);
    // The lambda writes to a local of this call, so it has to wait. The qualified name reaches the
    // free function, which this method's own name hides.
    OnGuiThread([this, q, &answer] { answer = quillock::AskQuestion(q, m_window); }, true);
    return answer;
}

void GuiUserInterface::ShowInformation(const std::string& text, int helpContext)
{
    const QString t = FromCoreText(text);
    OnGuiThread([this, t, helpContext] { ShowInformationBox(m_window, t, helpContext); }, true);
}

void GuiUserInterface::ShowFileError(const FileProblem& problem)
{
    const QString t = FromCoreText(ErrorBoxText(problem));
    const QString reason = FromCoreText(ErrorBoxDetails(problem));
    OnGuiThread([this, t, reason] { quillock::ShowErrorBox(m_window, t, reason); }, true);
}

void GuiUserInterface::ShowPasswordDialog(PasswordDialog kind, KeyRing& keys, bool& keepOriginals)
{
    OnGuiThread(
        [this, kind, &keys, &keepOriginals] {
            if (kind == PasswordDialog::Encryption) {
                // Legacy stands unless the dialog writes another kind. The value is stored however
                // the dialog was closed, while a decryption dialog leaves the last choice as it
                // was.
                format::Kind chosen = format::Kind::Legacy;
                EncryptionPasswordDialog dialog(keys, keepOriginals, m_window, &chosen);
                dialog.exec();
                m_formatChosen = chosen;
            } else {
                DecryptionPasswordDialog dialog(keys, m_window);
                dialog.exec();
            }
        },
        true);
}

void GuiUserInterface::RunStarted()
{
    OnGuiThread(
        [this] {
            // Calling an empty std::function throws, so a hook that was not set is skipped.
            if (onRunBusy)
                onRunBusy();
        },
        true);
}

void GuiUserInterface::RunResultsDue()
{
    OnGuiThread(
        [this] {
            if (onRunResultsDue)
                onRunResultsDue();
        },
        true);
}

void GuiUserInterface::RunEnded()
{
    OnGuiThread(
        [this] {
            if (onRunIdle)
                onRunIdle();
        },
        true);
}

} // namespace quillock
