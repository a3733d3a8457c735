// The "&Launcher" page (TabPage2) as a widget: it builds and owns its controls where the form put them, on
// the window's design canvas. Each member is named for its role; its design name is its objectName()
// (docs/design-names.md).
#pragma once

#include "viewer/SecureLauncher.h"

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

class LauncherPage : public QWidget, public LauncherHost
{
    Q_OBJECT

public:
    // parent: the notebook the page goes into, so that its controls start from the window's font.
    LauncherPage(widgets::ResizerPanel& canvas, QWidget* parent);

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
    QTreeWidget* PlainCopiesList = nullptr;
    QPushButton* ButEncryptAgain = nullptr;
    QPushButton* ButWipeCopy = nullptr;

signals:
    // A file is about to be opened from this page: the viewer page drops the picture it shows.
    void viewerPageToBeCleared();

private:
    void BuildPlainCopies(widgets::ResizerPanel& canvas);
};

} // namespace quillock
