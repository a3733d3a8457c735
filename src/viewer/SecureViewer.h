// The secure viewer: viewing an enciphered picture from memory, the picture windows and deleting the
// viewed picture. The window it lives in is reached only through ViewerHost, and it is handed only the
// controls of its own page.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <string>

class QByteArray;
class QColor;
class QWidget;

namespace platform {
class SecureBuffer;
}

namespace quillock {

class BackgroundDecipher;
class ByteCipher;
class KeyLifetime;
class SecureLauncher;
class FullScreenPicture;
class GifAnimation;
class PictureControl;
struct CipherSubsystem;
namespace widgets {
class ExplorerButton;
}

// What the viewer and the picture preview need from the main window: its shared displays (status
// panels, gauge, LEDs, cursor), the file list's state, its boxes and the password dialog.
class ViewerHost
{
public:
    virtual ~ViewerHost() = default;

    virtual void SetStatusText(int panel, const QString& text) = 0;
    virtual void ClearStatusPanels() = 0; // panels 0, 1 and 2
    virtual void SetBusy(bool busy) = 0; // hourglass cursor and the two LEDs
    // On: one more hourglass. Off: the default cursor, whatever hourglasses are still set.
    virtual void SetWaitCursor(bool on) = 0;
    // The status bar's gauge (progressGauge).
    virtual void ShowGauge(bool visible) = 0;
    virtual void SetGaugeValue(int value) = 0;
    virtual void SetGaugeColor(const QColor& color) = 0;
    virtual void RepaintGauge() = 0;
    virtual void SetFileListEnabled(bool enabled) = 0; // fileList
    virtual void FocusFileList() = 0;
    virtual void RepaintWindow() = 0;
    // The decryption password dialog (DecryptionPasswordDialog): on OK the key is set, on cancel it stays empty.
    virtual void ShowPasswordDialog(ByteCipher& key) = 0;
    virtual int AskQuestion(const QString& question) = 0; // 1 YES, 2 NO, 0 Cancel or closed
    virtual void ShowInformation(const QString& text, int helpContext) = 0; // a box with one OK button
    virtual void ShowError(const QString& text) = 0; // the window's default error display
    virtual void ShowWarning(const QString& text) = 0;
    // The window the viewer's own picture windows belong to.
    virtual QWidget* Window() = 0;
};

// The viewer page's own controls.
struct ViewerControls
{
    widgets::ExplorerButton* viewerDeleteButton = nullptr;
    widgets::ExplorerButton* viewerWindowButton = nullptr; // "&Window": the picture in a window of its own
    widgets::ExplorerButton* viewerFullScreenButton = nullptr;
    GifAnimation* gifAnimation = nullptr; // an animated GIF plays here, over the picture control
    PictureControl* viewerPicture = nullptr; // every other picture, and a GIF's first frame
};

class SecureViewer
{
public:
    SecureViewer(ViewerControls controls, ViewerHost& host, CipherSubsystem& core, KeyLifetime& life);
    ~SecureViewer();
    void SetLauncher(SecureLauncher* launcher) { m_launcher = launcher; }

    // A click on a file in the file list while the viewer page shows.
    void ViewSelectedFile(const QString& path);
    // One of the files dropped on the viewer page; when several were dropped, each picture shown also
    // gets a window of its own.
    void ViewDroppedPicture(const QString& path, bool oneOfSeveral);
    void ViewEncryptedFile(const QString& path);
    void ShowPictureInfo();
    void OnDeletePressed();
    void OnWindowPressed();
    void OnPictureDoubleClicked();
    void OnFullScreenPressed();
    // The viewer's part of forgetting the key: panels emptied, buttons disabled, picture removed.
    void ClearAfterKeyLoss();
    // The picture pane shows nothing; the still-picture control is the one showing.
    void ClearPicture();
    // The viewer's part of a page switch: no text over the picture, no picture, the buttons disabled.
    void ClearForPageSwitch();

    const QString& ViewedFileName() const { return m_viewedFileName; }

    // True while a file of the window is being deciphered (its key may take long to derive); a request to
    // view another meanwhile is ignored.
    bool IsDeciphering() const;

private:
    void DisableButtons();
    // The steps of a view: the page reset for path; the file deciphered into plain (false: nothing to show,
    // and the displays are back); the deciphered picture shown; the page's displays back after the view.
    void BeginView(const QString& path);
    bool DecipherToMemory(const QString& path, const std::string& native, platform::SecureBuffer& plain,
                          std::size_t& plainSize);
    void ShowDeciphered(const platform::SecureBuffer& plain, std::size_t plainSize);
    void LoadPicture(const QByteArray& bytes, const std::string& ext);
    void EndView();

    ViewerControls m_c;
    ViewerHost& m_host;
    CipherSubsystem& m_core;
    KeyLifetime& m_life;
    SecureLauncher* m_launcher = nullptr;
    QString m_viewedFileName;
    std::unique_ptr<FullScreenPicture> m_fullSlide;
    std::unique_ptr<BackgroundDecipher> m_decipher;
};

} // namespace quillock
