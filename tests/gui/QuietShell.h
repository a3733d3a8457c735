// Window services for tests that do nothing and answer "Cancel", "no key", nothing selected; a test's own host
// overrides what it records or scripts.
#pragma once

#include "widgets/ShellServices.h"

namespace quillock::test {

class QuietShell : public ShellServices
{
public:
    void SetStatusText(int, const QString&) override { }
    void ClearStatusPanels() override { }
    void SetBusy(bool) override { }
    void SetWaitCursor(bool) override { }
    void ShowGauge(bool) override { }
    void SetGaugeValue(int) override { }
    void SetGaugeColor(const QColor&) override { }
    void RepaintGauge() override { }
    void RepaintWindow() override { }
    QString BaseFolder() const override { return QString(); }
    QStringList SelectedFileNames() const override { return QStringList(); }
    QString ShownFilter() const override { return QString(); }
    void FocusFileList() override { }
    void SetFileListEnabled(bool) override { }
    void RefreshFileList() override { }
    int AskQuestion(const QString&) override { return 0; }
    void ShowInformation(const QString&, int) override { }
    void ShowError(const QString&) override { }
    void ShowWarning(const QString&) override { }
    void ShowPasswordDialog(KeyRing&) override { }
    void ShowEncryptionPasswordDialog(KeyRing&) override { }
    QWidget* Window() override { return nullptr; }
};

} // namespace quillock::test
