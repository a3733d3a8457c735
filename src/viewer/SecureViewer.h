// The secure viewer: the file list's click on every page, viewing an enciphered picture from memory,
// the picture windows and deleting the viewed picture.
#pragma once

#include <QString>
#include <memory>

namespace quillock {

class KeyLifetime;
class SecureLauncher;
class TFullSlide;
class ShellDisplays;
class UserInterface;
struct CipherSubsystem;
struct MainControls;

class SecureViewer
{
public:
    SecureViewer(MainControls& controls, ShellDisplays& shell, CipherSubsystem& core, UserInterface& ui,
                 KeyLifetime& life);
    ~SecureViewer();
    void SetLauncher(SecureLauncher* launcher) { m_launcher = launcher; }

    void FileList1Click();
    void ViewEncryptedFile(const QString& path);
    void ShowPictureInfo();
    void View_DeleteClick();
    void View_MaximizeClick();
    void View_PMultiMedia1DblClick();
    void View_FullScreenClick();
    // The viewer's part of forgetting the key: panels emptied, buttons disabled, picture removed.
    void ClearAfterKeyLoss();
    // The picture pane shows nothing; the still-picture control is the one showing.
    void ClearPicture();

    const QString& ViewedFileName() const { return m_viewedFileName; }

private:
    QString SelectedPath() const;

    MainControls& m_c;
    ShellDisplays& m_shell;
    CipherSubsystem& m_core;
    UserInterface& m_ui;
    KeyLifetime& m_life;
    SecureLauncher* m_launcher = nullptr;
    QString m_viewedFileName;
    std::unique_ptr<TFullSlide> m_fullSlide;
};

} // namespace quillock
