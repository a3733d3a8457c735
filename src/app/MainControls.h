// The named controls of the main window, as designed; built by BuildMainControls from one table. The names
// are the design's own; where a name does not tell a control's role, the comment beside it does. Only the
// window sees this table: each page is handed its own controls.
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
    widgets::CaptionBar* MSOfficeCaption1 = nullptr; // the drawn title bar of the frameless window
    widgets::ResizerPanel* NoBDEResizerPanel1 = nullptr; // the design canvas that scales every control
    widgets::FingerprintTile* wiaTile2 = nullptr; // the client area's textured background
    QFrame* Panel1 = nullptr; // the white banner with the logos
    widgets::FingerprintTile* wiaTile1 = nullptr; // the banner's textured background
    widgets::LinkLabel* UrlMarlith = nullptr;
    LogoButton* TransparentButton1 = nullptr; // the product's logo; a click opens the help
    LogoButton* TransparentButton2 = nullptr; // the maker's logo
    widgets::FilterComboBox* FilterComboBox1 = nullptr;
    widgets::DriveComboBox* DriveComboBox1 = nullptr;
    widgets::DirectoryListBox* DirectoryListBox1 = nullptr;
    widgets::FileListBox* FileListBox1 = nullptr;
    QTabWidget* TabNotebook1 = nullptr;
    widgets::TitledPanel* Viewer1 = nullptr; // the preview panel over the banner ("View Pictures")
    PictureControl* Preview = nullptr; // the plain picture previewed before enciphering
    widgets::PanelStatusBar* StatusBar1 = nullptr;
    widgets::FlatGauge* Gauge1 = nullptr; // the progress of a file's work, in the status bar
    widgets::LedLamp* LedReady = nullptr;
    widgets::LedLamp* LedBusy = nullptr;

    // Page 0 "En&crypt/Decrypt"
    widgets::ExplorerButton* ButtHelp = nullptr;
    widgets::ExplorerButton* Btn_Clear = nullptr;
    widgets::PictureButton* TransparentButton3 = nullptr; // adds the selected file to the work list
    widgets::PictureButton* TransparentButton4 = nullptr; // adds every file of the folder to the work list
    widgets::PictureButton* Btn_Remove = nullptr;
    QTreeView* files = nullptr; // the work list
    QRadioButton* RadioEncrypt = nullptr;
    QRadioButton* RadioDecrypt = nullptr;
    QRadioButton* RadioWipe = nullptr;
    QCheckBox* PreviewCheck = nullptr;
    widgets::PictureButton* ButtOk = nullptr; // runs the chosen mode over the work list

    // Page 1 "&Viewer"
    widgets::FingerprintTile* wiaTile4 = nullptr; // the page's textured background
    widgets::ExplorerButton* View_Butthelp = nullptr;
    widgets::ExplorerButton* View_Delete = nullptr;
    widgets::ExplorerButton* View_Maximize = nullptr;
    widgets::ExplorerButton* View_FullScreen = nullptr;
    widgets::BlinkLabel* DRLabel2 = nullptr; // the blinking hint under the picture
    widgets::ExplorerButton* ButKeyOff = nullptr; // forgets the key at once
    widgets::FlatGauge* GaugeKey = nullptr; // the key's remaining life
    widgets::TitledPanel* TitlePanel2 = nullptr; // the "Secure Viewer" frame around the two picture controls
    GifAnimation* GIFImage1 = nullptr;
    PictureControl* View_PMultiMedia1 = nullptr;

    // Page 2 "&Launcher"
    widgets::FingerprintTile* wiaTile5 = nullptr; // the page's textured background
    widgets::ExplorerButton* Launch_butthelp = nullptr;
    widgets::BlinkLabel* DRLabel1 = nullptr; // the blinking hint in the middle of the page
    widgets::ExplorerButton* ButKeyOff2 = nullptr; // forgets the key at once
    widgets::FlatGauge* GaugeKey2 = nullptr; // the key's remaining life
    QCheckBox* CheckKeep = nullptr;
    QLabel* Panel5 = nullptr; // the "Secure Launcher" heading
    // The plain copies handed to programs, and what can be done with the selected one.
    QTreeWidget* PlainCopiesList = nullptr;
    QPushButton* ButEncryptAgain = nullptr;
    QPushButton* ButWipeCopy = nullptr;
};

// Creates every control of the main window inside window (a frameless top-level widget), places it
// on the design canvas and registers it for scaling.
MainControls BuildMainControls(QWidget* window);

} // namespace quillock
