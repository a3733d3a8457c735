// The named controls of the main window, as designed; built by BuildMainControls from one table. Each
// member is named for its role; the design's name of the control is its objectName(), and
// docs/design-names.md maps one to the other. Only the window sees this table: each page is handed its own
// controls.
#pragma once

#include <QRect>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace quillock {

class LogoButton;
class GifAnimation;
class PictureControl;

namespace widgets {
class BlinkLabel;
class CaptionBar;
class DirectoryListBox;
class DriveComboBox;
class ExplorerButton;
class FileListBox;
class FilterComboBox;
class FingerprintTile;
class FlatGauge;
class LedLamp;
class LinkLabel;
class PanelStatusBar;
class PictureButton;
class ResizerPanel;
class TitledPanel;
} // namespace widgets

// The design canvas of the client area and the window's outer size.
constexpr int DesignClientWidth = 591;
constexpr int DesignClientHeight = 383;
constexpr int DesignWindowWidth = 599;
constexpr int DesignWindowHeight = 411;
constexpr int DesignBorder = 4;

struct MainControls
{
    widgets::CaptionBar* captionBar = nullptr; // the drawn title bar of the frameless window
    widgets::ResizerPanel* resizer = nullptr; // the design canvas that scales every control
    widgets::FingerprintTile* clientTile = nullptr; // the client area's textured background
    QFrame* banner = nullptr; // the white banner with the logos
    widgets::FingerprintTile* bannerTile = nullptr; // the banner's textured background
    widgets::LinkLabel* makerLink = nullptr;
    LogoButton* productLogo = nullptr; // the product's logo; a click opens the help
    LogoButton* makerLogo = nullptr; // the maker's logo
    widgets::FilterComboBox* filterBox = nullptr;
    widgets::DriveComboBox* driveBox = nullptr;
    widgets::DirectoryListBox* folderList = nullptr;
    widgets::FileListBox* fileList = nullptr;
    QTabWidget* notebook = nullptr;
    widgets::TitledPanel* previewPanel = nullptr; // the preview panel over the banner ("View Pictures")
    PictureControl* previewPicture = nullptr; // the plain picture previewed before enciphering
    widgets::PanelStatusBar* statusBar = nullptr;
    widgets::FlatGauge* progressGauge = nullptr; // the progress of a file's work, in the status bar
    widgets::LedLamp* readyLamp = nullptr;
    widgets::LedLamp* busyLamp = nullptr;

    // Page 0 "En&crypt/Decrypt"
    widgets::ExplorerButton* helpButton = nullptr;
    widgets::ExplorerButton* clearButton = nullptr;
    widgets::PictureButton* addFileButton = nullptr; // adds the selected file to the work list
    widgets::PictureButton* addFolderButton = nullptr; // adds every file of the folder to the work list
    widgets::PictureButton* removeButton = nullptr;
    QTreeView* workListView = nullptr; // the work list
    QRadioButton* encryptRadio = nullptr;
    QRadioButton* decryptRadio = nullptr;
    QRadioButton* wipeRadio = nullptr;
    QCheckBox* previewCheck = nullptr;
    widgets::PictureButton* runButton = nullptr; // runs the chosen mode over the work list

    // Page 1 "&Viewer"
    widgets::FingerprintTile* viewerTile = nullptr; // the page's textured background
    widgets::ExplorerButton* viewerHelpButton = nullptr;
    widgets::ExplorerButton* viewerDeleteButton = nullptr;
    widgets::ExplorerButton* viewerWindowButton = nullptr;
    widgets::ExplorerButton* viewerFullScreenButton = nullptr;
    widgets::BlinkLabel* viewerHint = nullptr; // the blinking hint under the picture
    widgets::ExplorerButton* viewerKeyOffButton = nullptr; // forgets the key at once
    widgets::FlatGauge* viewerKeyGauge = nullptr; // the key's remaining life
    widgets::TitledPanel* viewerFrame = nullptr; // the "Secure Viewer" frame around the two picture controls
    GifAnimation* gifAnimation = nullptr;
    PictureControl* viewerPicture = nullptr;

    // Page 2 "&Launcher"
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
};

// Creates every control of the main window inside window (a frameless top-level widget), places it
// on the design canvas and registers it for scaling.
MainControls BuildMainControls(QWidget* window);

} // namespace quillock
