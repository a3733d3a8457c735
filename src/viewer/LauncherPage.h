// The "&Launcher" page (TabPage2) as a widget: it builds and owns its controls where the form put them, on
// the window's design canvas. Each member is named for its role; its design name is its objectName()
// (docs/design-names.md).
#pragma once

#include "viewer/SecureLauncher.h"
#include "widgets/WindowPage.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace quillock {

namespace widgets {
class BlinkLabel;
class ExplorerButton;
class FingerprintTile;
class FlatGauge;
class ResizerPanel;
} // namespace widgets

class LauncherPage : public QWidget, public LauncherHost, public WindowPage
{
    Q_OBJECT

public:
    static constexpr std::size_t DropLimit = 5; // dropped names looked at

    // parent: the notebook the page goes into, so that its controls start from the window's font.
    LauncherPage(widgets::ResizerPanel& canvas, QWidget* parent);

    // The launcher that the page's drops and clicks go to, and the window's displays it sets back after a click.
    void Attach(SecureLauncher& launcher, ShellServices& shell)
    {
        m_launcher = &launcher;
        m_shell = &shell;
    }

    // The page in the window's notebook: enciphered data shown; a dropped or chosen file is launched.
    QString FileFilter() const override { return QString::fromLatin1(EncryptedDataFilter); }
    QString FileMask() const override { return QString::fromLatin1(EncryptedDataMask); }
    bool OffersPreview() const override { return false; }
    bool PreviewsChosenFile() const override { return false; }
    void TakeDrop(const std::vector<std::string>& paths) override;
    void TakeChosenFile(const std::string& path) override;
    bool OpensGivenFile(const std::string& path) const override;
    void OpenGivenFile(const std::string& path) override;

    // The launcher's side of its page: the check box, and the viewer page cleared by whoever holds it.
    bool KeepEncryptedFiles() const override;
    void ClearViewerPage() override { emit viewerPageToBeCleared(); }

    widgets::FingerprintTile* launcherTile = nullptr; // the page's textured background
    widgets::ExplorerButton* launcherHelpButton = nullptr;
    widgets::BlinkLabel* launcherHint = nullptr; // the blinking hint in the middle of the page
    widgets::ExplorerButton* launcherKeyOffButton = nullptr; // forgets the key at once
    widgets::FlatGauge* launcherKeyGauge = nullptr; // the key's remaining life
    QCheckBox* keepEncryptedCheck = nullptr;
    QLabel* launcherHeading = nullptr; // the "Secure Launcher" heading
    // The plain copies handed to programs, and what can be done with the selected one.
    QTreeWidget* plainCopiesList = nullptr;
    QPushButton* encryptAgainButton = nullptr;
    QPushButton* wipeCopyButton = nullptr;

signals:
    void helpRequested();
    void keyOffRequested(); // "Put the Key off"
    // A file is about to be opened from this page: the viewer page drops the picture it shows.
    void viewerPageToBeCleared();

private:
    void BuildPlainCopies(widgets::ResizerPanel& canvas);

    SecureLauncher* m_launcher = nullptr;
    ShellServices* m_shell = nullptr;
};

} // namespace quillock
