#include "viewer/SecureViewer.h"

#include "app/MainControls.h"
#include "app/MessageBoxes.h"
#include "app/ShellDisplays.h"
#include "app/formask.h"
#include "cipher/CipherSubsystem.h"
#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "viewer/GIFImage.h"
#include "viewer/KeyLifetime.h"
#include "viewer/Launcher.h"
#include "viewer/PMultiMedia.h"
#include "viewer/PictureWindows.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/FlatGauge.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>

namespace quillock {

namespace {
constexpr qint64 NoDataLimit = 800; // a deciphered picture of this many bytes or fewer is treated as empty

bool IsPicture(const QString& pathOrName)
{
    return IsPictureExtension(ExtensionOf(ToNativePath(pathOrName)));
}
} // namespace

SecureViewer::SecureViewer(MainControls& controls, ShellDisplays& shell, CipherSubsystem& core, UserInterface& ui,
                           KeyLifetime& life)
    : m_c(controls)
    , m_shell(shell)
    , m_core(core)
    , m_ui(ui)
    , m_life(life)
{
}

QString SecureViewer::SelectedPath() const
{
    const QStringList names = m_c.FileListBox1->SelectedNames();
    QListWidgetItem* current = m_c.FileListBox1->currentItem();
    QString name;
    if (current && current->isSelected())
        name = current->text();
    else if (!names.isEmpty())
        name = names.first();
    if (name.isEmpty())
        return QString();
    QString folder = m_c.DirectoryListBox1->Directory();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

SecureViewer::~SecureViewer() = default;

void SecureViewer::ClearPicture()
{
    m_c.View_PMultiMedia1->setMediaName(QString());
    m_c.View_PMultiMedia1->show();
    m_c.GIFImage1->clear();
    m_c.GIFImage1->hide();
}

void SecureViewer::ClearAfterKeyLoss()
{
    m_shell.ClearStatusPanels();
    m_c.View_Maximize->setEnabled(false);
    m_c.View_Delete->setEnabled(false);
    m_c.View_FullScreen->setEnabled(false);
    ClearPicture();
}

void SecureViewer::FileList1Click()
{
    m_c.FileListBox1->setFocus();
    m_c.Preview->setMediaName(QString());
    const QString name = SelectedPath();
    const int page = m_c.TabNotebook1->currentIndex();

    if (page == 1) {
        m_c.View_PMultiMedia1->setMediaName(QString());
        m_life.RestartKeyLife();
        ViewEncryptedFile(name);
        m_c.FileListBox1->setFocus();
    }
    if (((page == 0 && m_c.RadioEncrypt->isChecked()) || page == 1) && m_c.PreviewCheck->isChecked()
        && IsPicture(name)) {
        std::int64_t size = 0;
        try {
            size = m_core.wipe.FileSizeOf(ToNativePath(name));
        } catch (const platform::FileError& e) {
            QMessageBox::critical(m_c.FileListBox1->window(), QStringLiteral("Quillock"), FromNativePath(e.what()));
            return;
        }
        if (size < 1) {
            ShowInformationBox(m_c.FileListBox1->window(), QStringLiteral("File contains no data"), 0);
        } else {
            m_shell.SetBusy(true);
            m_c.FileListBox1->setEnabled(false);
            m_c.Gauge1->show();
            m_c.Gauge1->setValue(0);
            m_c.Gauge1->setForeColor(Qt::blue);
            m_c.Preview->setMediaName(name);
            ShellDisplays::DefaultCursor();
            m_c.FileListBox1->setEnabled(true);
            m_c.FileListBox1->setFocus();
            m_c.Gauge1->setValue(0);
            m_c.Gauge1->hide();
            m_shell.SetBusy(false);
        }
    }
    if (page == 2 && m_launcher) {
        m_launcher->LaunchEncryptedFile(name);
        m_shell.SetBusy(false);
        ShellDisplays::DefaultCursor();
        m_c.FileListBox1->setEnabled(true);
        m_c.FileListBox1->setFocus();
    }
}

void SecureViewer::ViewEncryptedFile(const QString& path)
{
    m_viewedFileName = path;
    m_core.transform.OriginalPath.clear();
    m_c.View_Maximize->setEnabled(false);
    m_c.View_FullScreen->setEnabled(false);
    m_c.View_Delete->setEnabled(false);
    m_c.View_PMultiMedia1->show();
    m_c.GIFImage1->hide();
    m_shell.ClearStatusPanels();
    m_c.FileListBox1->setFocus();

    const std::string native = ToNativePath(path);
    if (path.isEmpty() || !platform::PathExists(native)) {
        m_c.View_PMultiMedia1->setMediaName(QString());
        m_shell.SetStatusText(0, QStringLiteral("FILE DELETED"));
        return;
    }
    if (!IsEncipheredPicture(native))
        return;
    if (!m_core.cipher.HasKey()) {
        bool unused = false;
        m_ui.ShowPasswordDialog(PasswordDialog::Decryption, m_core.cipher, unused);
        if (!m_core.cipher.HasKey())
            return;
    }

    m_shell.SetBusy(true);
    m_c.Gauge1->show();
    m_c.Gauge1->repaint();
    m_c.FileListBox1->setEnabled(false);

    // The picture is deciphered into locked memory only; no plain copy ever reaches the disk.
    platform::SecureBuffer plain;
    std::size_t plainSize = 0;
    const bool ok = m_core.transform.DecipherToMemory(native, plain, plainSize);
    auto end = [this] {
        ShellDisplays::DefaultCursor();
        m_shell.SetBusy(false);
        m_c.Gauge1->hide();
        m_c.FileListBox1->setEnabled(true);
    };
    if (m_core.transform.WrongKey) {
        ShowInformationBox(m_c.FileListBox1->window(), QStringLiteral("BAD KEY! ") + path, 1);
        m_core.cipher.EmptyKey();
        m_shell.SetStatusText(0, QString());
        m_c.View_PMultiMedia1->setMediaName(QString());
        end();
        return;
    }
    if (!ok) {
        end();
        return;
    }

    ShellDisplays::DefaultCursor();
    m_shell.SetBusy(false);
    m_c.Gauge1->hide();
    m_life.ShowCountdown(true, false);
    m_c.FileListBox1->window()->repaint();
    m_c.FileListBox1->setEnabled(true);
    m_c.View_PMultiMedia1->setMediaName(QString());

    const std::string original = m_core.transform.OriginalPath;
    const std::string ext = UpperAscii(ExtensionOf(FileNameOf(original)));
    if (!IsPictureExtension(ext)) {
        end();
        return;
    }
    if (qint64(plainSize) <= NoDataLimit) {
        ShowInformationBox(m_c.FileListBox1->window(), QStringLiteral("File contains no data"), 0);
        end();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_c.FileListBox1->setEnabled(false);
    m_c.Gauge1->show();
    m_c.Gauge1->repaint();
    m_c.Gauge1->setValue(0);
    m_c.Gauge1->setForeColor(Qt::blue);

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(plain.data()), qsizetype(plainSize));
    const QString hint = QString::fromStdString(ext);
    if (ext == ".GIF") {
        m_c.View_PMultiMedia1->loadFromMemory(bytes, hint, qint64(plainSize));
        m_c.GIFImage1->loadFromMemory(bytes);
        if (m_c.GIFImage1->hasSeveralFrames()) {
            m_c.View_PMultiMedia1->hide();
            m_c.GIFImage1->show();
        } else {
            m_c.View_Maximize->setEnabled(true);
            m_c.View_FullScreen->setEnabled(true);
        }
    } else {
        m_c.View_PMultiMedia1->show();
        m_c.GIFImage1->hide();
        m_c.View_PMultiMedia1->loadFromMemory(bytes, hint, qint64(plainSize));
        m_c.View_Maximize->setEnabled(true);
        m_c.View_FullScreen->setEnabled(true);
    }
    m_shell.SetStatusText(0, FromNativePath(FileNameOf(original)));
    m_c.View_Delete->setEnabled(true);
    ShellDisplays::DefaultCursor();
    m_shell.SetBusy(false);
    m_c.FileListBox1->setEnabled(true);
    m_c.FileListBox1->setFocus();
    m_c.Gauge1->setValue(0);
    ShowPictureInfo();
    end();
    // plain is zeroed as it goes out of scope.
}

void SecureViewer::ShowPictureInfo()
{
    const auto info = m_c.View_PMultiMedia1->pictureInfo();
    m_shell.SetStatusText(1, QString::number(info.width) + QLatin1Char('x') + QString::number(info.height));
    m_shell.SetStatusText(2, QString::number(info.byteSize) + QStringLiteral(" bytes"));
}

void SecureViewer::View_DeleteClick()
{
    const QString name = FromNativePath(FileNameOf(ToNativePath(m_viewedFileName)));
    if (AskQuestion(QStringLiteral("DELETE ") + name + QStringLiteral(" ?"), m_c.FileListBox1->window()) == 1) {
        QString error;
        if (!m_launcher || !m_launcher->RecycleFile(m_viewedFileName, &error)) {
            // The file is still there: say so, and do not claim it is gone.
            QMessageBox::warning(m_c.FileListBox1->window(), QStringLiteral("Quillock"),
                                 QStringLiteral("%1 could not be moved to the trash: %2").arg(name, error));
        } else {
            m_c.View_Maximize->setEnabled(false);
            m_c.View_FullScreen->setEnabled(false);
            m_c.View_Delete->setEnabled(false);
            m_shell.ClearStatusPanels();
            m_c.View_PMultiMedia1->setMediaName(QString());
            m_shell.SetStatusText(0, QStringLiteral("FILE DELETED"));
        }
    }
    m_c.FileListBox1->setFocus();
}

void SecureViewer::View_MaximizeClick()
{
    ShowPictureWindow(m_c.View_PMultiMedia1->picture(), m_c.FileListBox1->window());
}

void SecureViewer::View_PMultiMedia1DblClick()
{
    if (!m_c.View_Maximize->isEnabled())
        return;
    ShowPictureWindow(m_c.View_PMultiMedia1->picture(), m_c.FileListBox1->window());
    m_c.View_Maximize->setEnabled(false);
}

void SecureViewer::View_FullScreenClick()
{
    if (!m_fullSlide)
        m_fullSlide = std::make_unique<TFullSlide>(); // created once, shown only during the full-screen view
    m_fullSlide->RunFullScreen(m_c.View_PMultiMedia1->picture());
}

} // namespace quillock
