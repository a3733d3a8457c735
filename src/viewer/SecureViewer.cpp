#include "viewer/SecureViewer.h"

#include "transform/CipherSubsystem.h"
#include "format/Naming.h"
#include "platform/Folder.h"
#include "platform/qt/NativePath.h"
#include "viewer/BackgroundDecipher.h"
#include "viewer/FullScreenPicture.h"
#include "viewer/GifAnimation.h"
#include "viewer/KeyLifetime.h"
#include "viewer/PictureControl.h"
#include "viewer/PictureWindow.h"
#include "viewer/SecureLauncher.h"
#include "widgets/ExplorerButton.h"
#include "widgets/Log.h"

#include <QColor>
#include <QCoreApplication>

namespace quillock {

namespace {

// Whether there is a file to show, links followed: a dangling link leaves nothing to view.
bool FileExists(const std::string& native)
{
    return bool(platform::Inspect(native, platform::Links::Followed));
}

} // namespace

namespace {
constexpr qint64 NoDataLimit = 800; // a deciphered picture of this many bytes or fewer is treated as empty
} // namespace

SecureViewer::SecureViewer(ViewerControls controls, ShellServices& shell, CipherSubsystem& core, KeyLifetime& life)
    : m_c(controls)
    , m_host(shell)
    , m_core(core)
    , m_life(life)
    , m_decipher(std::make_unique<BackgroundDecipher>(core))
{
}

// Defined here because the owned BackgroundDecipher and FullScreenPicture must be complete types
// where unique_ptr deletes them.
SecureViewer::~SecureViewer() = default;

bool SecureViewer::IsDeciphering() const
{
    // A picture being read counts too: the window is live meanwhile.
    return BackgroundDecipher::AnyRunning() || PictureControl::isReading();
}

void SecureViewer::DisableButtons()
{
    m_c.viewerWindowButton->setEnabled(false);
    m_c.viewerDeleteButton->setEnabled(false);
    m_c.viewerFullScreenButton->setEnabled(false);
}

void SecureViewer::ClearPicture()
{
    m_c.viewerPicture->setMediaName(QString());
    m_c.viewerPicture->show();
    m_c.gifAnimation->clear();
    m_c.gifAnimation->hide();
}

void SecureViewer::ClearAfterKeyLoss()
{
    m_host.ClearStatusPanels();
    DisableButtons();
    ClearPicture();
    // No picture stays on screen without the key; the full-screen form ends its own wait.
    CloseAllPictureWindows();
}

void SecureViewer::ClearForPageSwitch()
{
    m_c.viewerPicture->setText(QString());
    ClearPicture();
    DisableButtons();
}

void SecureViewer::ViewSelectedFile(const std::string& path)
{
    if (IsDeciphering())
        return;
    m_c.viewerPicture->setMediaName(QString());
    m_life.RestartKeyLife();
    ViewEncryptedFile(path);
    m_host.FocusFileList();
}

void SecureViewer::ViewDroppedPicture(const std::string& path, bool oneOfSeveral)
{
    // Tested here although ViewEncryptedFile tests it again: otherwise a refused request would
    // still restart the key's life and could open a window on the picture already shown.
    if (IsDeciphering())
        return;
    m_life.RestartKeyLife();
    ViewEncryptedFile(path);
    if (oneOfSeveral && m_core.keys.HasKey() && !m_c.viewerPicture->picture().isNull()) {
        ShowPictureWindow(m_c.viewerPicture->picture(), m_host.Window());
        m_c.viewerWindowButton->setEnabled(false);
        m_c.viewerFullScreenButton->setEnabled(true);
        m_c.viewerDeleteButton->setEnabled(true);
    }
}

void SecureViewer::ViewEncryptedFile(const std::string& path)
{
    if (IsDeciphering()) {
        // The window's input waits meanwhile; what still comes (a file handed over) is not stacked up.
        qCDebug(lcQuillock) << "a picture is being deciphered: not viewing" << FromNativePath(path);
        return;
    }
    qCDebug(lcQuillock) << "viewing" << FromNativePath(path);
    BeginView(path);
    if (path.empty() || !FileExists(path)) {
        m_c.viewerPicture->setMediaName(QString());
        m_host.SetStatusText(0, QCoreApplication::translate("SecureViewer", "FILE DELETED"));
        return;
    }
    // A name that is not an enciphered picture's ends here quietly, before the password is asked
    // for. BeginView has already left the buttons off.
    if (!IsEncipheredPicture(path))
        return;
    // Asked a second time after the dialog, since the user may close it without giving a key.
    if (!m_core.keys.HasKey()) {
        m_host.ShowPasswordDialog(m_core.keys);
        if (!m_core.keys.HasKey())
            return;
    }
    // The key's last tick waits for the end of the view.
    const DeferredKeyTicks deferred(m_life);
    // Declared after the deferral, so it is destroyed first: the plain bytes are gone before
    // held-back key ticks can resume.
    PlainInMemory memory;
    if (DecipherToMemory(path, memory))
        ShowDeciphered(memory);
    // The plain bytes are zeroed as they go out of scope.
}

void SecureViewer::BeginView(const std::string& path)
{
    // Stored before any check, so it names the last file asked for even when nothing could be
    // shown. OnDeletePressed relies on it, which is why the delete button stays off until a view
    // succeeds.
    m_viewedFileName = path;
    DisableButtons();
    m_c.viewerPicture->show();
    m_c.gifAnimation->hide();
    m_host.ClearStatusPanels();
    m_host.FocusFileList();
}

// Undoes the busy state that DecipherToMemory and ShowDeciphered set up. Every early return after
// that setup has to pass through here, or the file list would stay disabled.
void SecureViewer::EndView()
{
    m_host.SetWaitCursor(false);
    m_host.SetBusy(false);
    m_host.ShowGauge(false);
    m_host.SetFileListEnabled(true);
}

bool SecureViewer::DecipherToMemory(const std::string& path, PlainInMemory& memory)
{
    m_host.SetBusy(true);
    m_host.ShowGauge(true);
    m_host.RepaintGauge();
    m_host.SetFileListEnabled(false);

    // The picture is deciphered into locked memory only; no plain copy ever reaches the disk. The key's
    // derivation may take long: it runs off the window's thread, and Escape gives it up.
    const BackgroundDecipher::Ending ending = m_decipher->ToMemory(m_host.Window(), path, memory);
    if (ending != BackgroundDecipher::Ending::Done) {
        // Given up: nothing is shown and the key is not kept, as when it is put off.
        EndView();
        m_life.OnKeyOffPressed();
        return false;
    }
    if (memory.result.wrongKey()) {
        m_host.ShowInformation(QCoreApplication::translate("SecureViewer", "BAD KEY! ") + FromNativePath(path), 1);
        // Without a key, the next view opens the password dialog again instead of failing on the
        // same wrong one.
        m_core.keys.EmptyKey();
        m_host.SetStatusText(0, QString());
        m_c.viewerPicture->setMediaName(QString());
        EndView();
        return false;
    }
    if (!memory.result.ok()) {
        EndView();
        return false;
    }
    // The busy state ends here so that the countdown and the repaint show a settled window.
    // ShowDeciphered turns the gauge and the pointer on again for loading.
    m_host.SetWaitCursor(false);
    m_host.SetBusy(false);
    m_host.ShowGauge(false);
    m_life.ShowCountdown(true, false);
    m_host.RepaintWindow();
    m_host.SetFileListEnabled(true);
    m_c.viewerPicture->setMediaName(QString());
    return true;
}

void SecureViewer::ShowDeciphered(const PlainInMemory& memory)
{
    const platform::SecureBuffer& plain = memory.plain;
    const std::size_t plainSize = memory.size;
    const std::string original = memory.result.originalPath;
    // The type comes from the original name recovered by the decipher, not from the enciphered
    // file's name. Upper case makes "photo.gif" yield ".GIF", the form LoadPicture compares with.
    const std::string ext = UpperAscii(ExtensionOf(FileNameOf(original)));
    if (!IsPictureExtension(ext)) {
        EndView();
        return;
    }
    // The limit itself counts as empty: 800 bytes are refused, 801 are loaded.
    if (qint64(plainSize) <= NoDataLimit) {
        m_host.ShowInformation(QCoreApplication::translate("SecureViewer", "File contains no data"), 0);
        EndView();
        return;
    }
    m_host.SetWaitCursor(true);
    m_host.SetFileListEnabled(false);
    m_host.ShowGauge(true);
    m_host.RepaintGauge();
    m_host.SetGaugeValue(0);
    m_host.SetGaugeColor(Qt::blue);

    // fromRawData does not copy, so the array points straight into the locked buffer and no second
    // plain copy is made here. It is valid only while the caller's PlainInMemory lives; code that
    // keeps the array longer would read freed memory.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(plain.Data()), qsizetype(plainSize));
    LoadPicture(bytes, ext);
    m_host.SetStatusText(0, FromNativePath(FileNameOf(original)));
    m_c.viewerDeleteButton->setEnabled(true);
    m_host.SetWaitCursor(false);
    m_host.SetBusy(false);
    m_host.SetFileListEnabled(true);
    m_host.FocusFileList();
    m_host.SetGaugeValue(0);
    ShowPictureInfo();
    EndView();
}

void SecureViewer::LoadPicture(const QByteArray& bytes, const std::string& ext)
{
    const QString hint = QString::fromStdString(ext);
    if (ext == ".GIF") {
        // Read once: the still control shows the first frame, the animation plays them all.
        PictureFrames frames;
        if (m_c.viewerPicture->loadFramesFromMemory(bytes, hint, bytes.size(), &frames))
            m_c.gifAnimation->setFrames(frames);
        else
            m_c.gifAnimation->clear();
        // With several frames the animation takes the still control's place, and the window and
        // full-screen buttons stay as BeginView left them, off. A GIF with a single frame is
        // treated like any other still picture.
        if (m_c.gifAnimation->hasSeveralFrames()) {
            m_c.viewerPicture->hide();
            m_c.gifAnimation->show();
        } else {
            m_c.viewerWindowButton->setEnabled(true);
            m_c.viewerFullScreenButton->setEnabled(true);
        }
    } else {
        m_c.viewerPicture->show();
        m_c.gifAnimation->hide();
        m_c.viewerPicture->loadFromMemory(bytes, hint, bytes.size());
        m_c.viewerWindowButton->setEnabled(true);
        m_c.viewerFullScreenButton->setEnabled(true);
    }
}

void SecureViewer::ShowPictureInfo()
{
    const auto info = m_c.viewerPicture->pictureInfo();
    // A picture 640 wide and 480 high reads "640x480".
    m_host.SetStatusText(1, QString::number(info.width) + QLatin1Char('x') + QString::number(info.height));
    m_host.SetStatusText(2, QString::number(info.byteSize) + QCoreApplication::translate("SecureViewer", " bytes"));
}

void SecureViewer::OnDeletePressed()
{
    const QString name = FromNativePath(FileNameOf(m_viewedFileName));
    // Any answer but 1 leaves the file and the page as they are.
    if (m_host.AskQuestion(QCoreApplication::translate("SecureViewer", "DELETE ") + name
                           + QCoreApplication::translate("SecureViewer", " ?"))
        == 1) {
        QString error;
        // Both values go into one arg call, so a file name that itself contains "%2" is not filled
        // in with the error text.
        if (!m_launcher || !m_launcher->RecycleFile(m_viewedFileName, &error)) {
            // The file is still there: say so, and do not claim it is gone.
            m_host.ShowWarning(
                QCoreApplication::translate("SecureViewer", "%1 could not be moved to the trash: %2").arg(name, error));
        } else {
            m_c.viewerWindowButton->setEnabled(false);
            m_c.viewerFullScreenButton->setEnabled(false);
            m_c.viewerDeleteButton->setEnabled(false);
            m_host.ClearStatusPanels();
            m_c.viewerPicture->setMediaName(QString());
            m_host.SetStatusText(0, QCoreApplication::translate("SecureViewer", "FILE DELETED"));
        }
    }
    m_host.FocusFileList();
}

void SecureViewer::OnWindowPressed()
{
    ShowPictureWindow(m_c.viewerPicture->picture(), m_host.Window());
}

void SecureViewer::OnPictureDoubleClicked()
{
    // The window button's state doubles as the permission for a double click, so an animated GIF,
    // which leaves it off, opens nothing.
    if (!m_c.viewerWindowButton->isEnabled())
        return;
    ShowPictureWindow(m_c.viewerPicture->picture(), m_host.Window());
    // A further double click does nothing until another view enables the button again.
    m_c.viewerWindowButton->setEnabled(false);
}

void SecureViewer::OnFullScreenPressed()
{
    if (!m_fullSlide)
        m_fullSlide = std::make_unique<FullScreenPicture>(); // created once, shown only during the full-screen view
    m_fullSlide->RunFullScreen(m_c.viewerPicture->picture());
}

} // namespace quillock
