// The window and the launcher's page for tests: answers from a script and records what the launcher showed.
#pragma once

#include "QuietShell.h"
#include "primitives/KeyRing.h"
#include "transform/UserInterface.h"
#include "viewer/SecureLauncher.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quillock::test {

// Stands in for both the window services and the launcher's page, so a test can drive the launcher
// without real dialogs. The test fills the script fields first; calls then take their replies from
// them and leave in the record fields what was asked or shown. The two hooks run inside the call
// that triggers them, after it has been recorded, so a test can step in while the launcher is
// still at work.
class ScriptedLauncherHost : public QuietShell, public LauncherHost
{
public:
    void ShowPasswordDialog(KeyRing& key) override
    {
        // Counted even when the dialog is cancelled; a cancel leaves the key as it was.
        ++passwordDialogs;
        if (!password.empty())
            key.SetPassword(password);
    }
    // The two-entry box, confirmed with encryptionPassword (empty: cancelled).
    void ShowEncryptionPasswordDialog(KeyRing& key) override
    {
        ++encryptionDialogs;
        if (!encryptionPassword.empty())
            key.SetPassword(encryptionPassword);
    }
    int AskQuestion(const QString& question) override
    {
        questions.push_back(question);
        if (answers.empty())
            return AnswerCancel;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowInformation(const QString& text, int helpContext) override
    {
        infos.push_back(text);
        helpContexts.push_back(helpContext);
        if (onInformation)
            onInformation();
    }
    // A balance, not a flag: on, on, off leaves 1, and 0 means that as many offs as ons have come.
    void SetWaitCursor(bool on) override { waitCursor += on ? 1 : -1; }
    void SetFileListEnabled(bool enabled) override
    {
        // Disabling is counted as well, so a test can tell that the list was locked for a while
        // after it is enabled again.
        fileListEnabled = enabled;
        if (!enabled)
            ++fileListDisabled;
    }
    void RefreshFileList() override
    {
        ++refreshes;
        if (onRefresh)
            onRefresh();
    }
    bool KeepEncryptedFiles() const override { return checkKeep; }
    void ClearViewerPage() override { ++viewerCleared; }
    void RepaintWindow() override { }
    void ShowError(const QString& text) override { fileErrors.push_back(text); }

    // Script
    std::string password = "secret1"; // empty: the dialog is cancelled
    std::string encryptionPassword = "secret1"; // the same for the encryption dialog
    std::deque<int> answers;
    bool checkKeep = false;
    std::function<void()> onRefresh;
    std::function<void()> onInformation;

    // Record
    int encryptionDialogs = 0;
    int passwordDialogs = 0, waitCursor = 0, fileListDisabled = 0, refreshes = 0, viewerCleared = 0;
    bool fileListEnabled = true;
    QStringList questions, infos, fileErrors;
    std::vector<int> helpContexts;
};

} // namespace quillock::test
