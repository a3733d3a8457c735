// The window's ShellServices: the displays, boxes, dialogs and file boxes that every page asks for, served
// once for all of them.
#pragma once

#include "app/ShellDisplays.h"
#include "app/WindowFrame.h"
#include "widgets/ShellServices.h"

#include <functional>

namespace quillock {

class WindowShell : public ShellServices
{
public:
    // askDecryptionPassword: the window's decryption password dialog, which the runs share.
    WindowShell(QWidget& window, WindowFrame& frame, ShellDisplays& displays,
                std::function<void(KeyRing&)> askDecryptionPassword);

    void SetStatusText(int panel, const QString& text) override;
    void ClearStatusPanels() override;
    void SetBusy(bool busy) override;
    void SetWaitCursor(bool on) override;
    void ShowGauge(bool visible) override;
    void SetGaugeValue(int value) override;
    void SetGaugeColor(const QColor& color) override;
    void RepaintGauge() override;
    void RepaintWindow() override;

    QString BaseFolder() const override;
    QStringList SelectedFileNames() const override;
    QString ShownFilter() const override;
    void FocusFileList() override;
    void SetFileListEnabled(bool enabled) override;
    void RefreshFileList() override;

    int AskQuestion(const QString& question) override;
    void ShowInformation(const QString& text, int helpContext) override;
    void ShowError(const QString& text) override;
    void ShowWarning(const QString& text) override;
    void ShowPasswordDialog(KeyRing& key) override;
    void ShowEncryptionPasswordDialog(KeyRing& key) override;
    QWidget* Window() override { return &m_w; }

private:
    QWidget& m_w;
    WindowFrame& m_frame;
    ShellDisplays& m_displays;
    std::function<void(KeyRing&)> m_askDecryptionPassword;
};

} // namespace quillock
