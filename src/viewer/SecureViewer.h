// The secure viewer: viewing an enciphered picture from memory, the picture windows and deleting the
// viewed picture. The window it lives in is reached only through ShellServices, and it is handed only the
// controls of its own page.
#pragma once

#include "transform/FileTransform.h"
#include "widgets/ShellServices.h"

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
class KeyRing;
class KeyLifetime;
class SecureLauncher;
class FullScreenPicture;
class GifAnimation;
class PictureControl;
struct CipherSubsystem;
namespace widgets {
class ExplorerButton;
}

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
    SecureViewer(ViewerControls controls, ShellServices& shell, CipherSubsystem& core, KeyLifetime& life);
    ~SecureViewer();
    void SetLauncher(SecureLauncher* launcher) { m_launcher = launcher; }

    // Paths are the file system's bytes (see NativePath.h).
    // A click on a file in the file list while the viewer page shows.
    void ViewSelectedFile(const std::string& path);
    // One of the files dropped on the viewer page; when several were dropped, each picture shown also
    // gets a window of its own.
    void ViewDroppedPicture(const std::string& path, bool oneOfSeveral);
    void ViewEncryptedFile(const std::string& path);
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

    const std::string& ViewedFileName() const { return m_viewedFileName; }

    // True while a file of the window is being deciphered (its key may take long to derive) or a picture
    // read; a request to view another meanwhile is ignored.
    bool IsDeciphering() const;

private:
    void DisableButtons();
    // The steps of a view: the page reset for path; the file deciphered into plain (false: nothing to show,
    // and the displays are back); the deciphered picture shown; the page's displays back after the view.
    void BeginView(const std::string& path);
    bool DecipherToMemory(const std::string& path, PlainInMemory& memory);
    void ShowDeciphered(const PlainInMemory& memory);
    void LoadPicture(const QByteArray& bytes, const std::string& ext);
    void EndView();

    ViewerControls m_c;
    ShellServices& m_host;
    CipherSubsystem& m_core;
    KeyLifetime& m_life;
    SecureLauncher* m_launcher = nullptr;
    std::string m_viewedFileName;
    std::unique_ptr<FullScreenPicture> m_fullSlide;
    std::unique_ptr<BackgroundDecipher> m_decipher;
};

} // namespace quillock
