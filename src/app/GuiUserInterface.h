// The core's user-interface seam on the desktop: the main window's gauge and status bar, the
// question dialog, the message boxes and the password dialogs. Calls may come from a run's worker
// thread; they are carried over to the GUI thread (questions and dialogs wait for their answer).
#pragma once

#include "transform/UserInterface.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>

class QWidget;

namespace quillock {

namespace widgets {
class FlatGauge;
class PanelStatusBar;
} // namespace widgets

class GuiUserInterface : public QObject, public UserInterface
{
    Q_OBJECT
public:
    GuiUserInterface(QWidget* window, widgets::FlatGauge* gauge, widgets::PanelStatusBar* status,
                     QObject* parent = nullptr);

    // What the window does for a run's busy and idle displays.
    std::function<void()> onRunBusy;
    std::function<void()> onRunIdle;

    void FileWorkStarted(std::int64_t bytes) override;
    void FileWorkAdvanced(int percent) override;
    void FileWorkFinished() override;
    void ShowStatus(StatusField field, const std::string& text) override;
    int AskQuestion(const std::string& question) override;
    void ShowInformation(const std::string& text, int helpContext) override;
    void ShowFileError(const FileProblem& problem) override;
    void ShowPasswordDialog(PasswordDialog kind, KeyRing& keys, bool& keepOriginals) override;
    std::optional<format::Kind> FormatChosen() const override { return m_formatChosen; }
    // The Stop button: the run gives up the file in hand at once and processes no more.
    void RequestStop() { m_stop = true; }
    void ResetStop() { m_stop = false; }
    bool StopRequested() const override { return m_stop; }
    bool AbandonRequested() const override { return m_stop; }
    // The activity field says why the Stop takes a moment.
    void WipeFinishing(const std::string& name) override;
    void RunStarted() override;
    void RunEnded() override;
    void RunResultsDue() override;
    std::function<void()> onRunResultsDue;

private:
    // Runs f on the GUI thread: at once when already there, else queued (wait = block until done).
    void OnGuiThread(const std::function<void()>& f, bool wait);

    QPointer<QWidget> m_window;
    widgets::FlatGauge* m_gauge;
    widgets::PanelStatusBar* m_status;
    // The last encryption dialog's choice, written on the GUI thread while the run waits for the dialog.
    format::Kind m_formatChosen = format::Kind::Legacy;
    std::atomic<bool> m_stop { false }; // set on the GUI thread, read by the run's thread
};

// Core texts are bytes of the system's file names: shown as the platform decodes file names.
QString FromCoreText(const std::string& text);

} // namespace quillock
