// The named controls of the main window, as designed; built by BuildMainControls from one table.
#pragma once

#include <QRect>

class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTreeView;
class QWidget;

namespace quillock {

class LogoButton;
class TGIFImage;
class TPMultiMedia;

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
    widgets::CaptionBar* MSOfficeCaption1 = nullptr;
    widgets::ResizerPanel* NoBDEResizerPanel1 = nullptr;
    widgets::FingerprintTile* wiaTile2 = nullptr;
    QFrame* Panel1 = nullptr;
    widgets::FingerprintTile* wiaTile1 = nullptr;
    widgets::LinkLabel* UrlMarlith = nullptr;
    LogoButton* TransparentButton1 = nullptr;
    LogoButton* TransparentButton2 = nullptr;
    widgets::FilterComboBox* FilterComboBox1 = nullptr;
    widgets::DriveComboBox* DriveComboBox1 = nullptr;
    widgets::DirectoryListBox* DirectoryListBox1 = nullptr;
    widgets::FileListBox* FileListBox1 = nullptr;
    QTabWidget* TabNotebook1 = nullptr;
    widgets::TitledPanel* Viewer1 = nullptr;
    TPMultiMedia* Preview = nullptr;
    widgets::PanelStatusBar* StatusBar1 = nullptr;
    widgets::FlatGauge* Gauge1 = nullptr;
    widgets::LedLamp* LedReady = nullptr;
    widgets::LedLamp* LedBusy = nullptr;

    // Page 0 "En&crypt/Decrypt"
    widgets::ExplorerButton* ButtHelp = nullptr;
    widgets::ExplorerButton* Btn_Clear = nullptr;
    widgets::PictureButton* TransparentButton3 = nullptr;
    widgets::PictureButton* TransparentButton4 = nullptr;
    widgets::PictureButton* Btn_Remove = nullptr;
    QTreeView* files = nullptr;
    QRadioButton* RadioEncrypt = nullptr;
    QRadioButton* RadioDecrypt = nullptr;
    QRadioButton* RadioWipe = nullptr;
    QCheckBox* PreviewCheck = nullptr;
    widgets::PictureButton* ButtOk = nullptr;

    // Page 1 "&Viewer"
    widgets::FingerprintTile* wiaTile4 = nullptr;
    widgets::ExplorerButton* View_Butthelp = nullptr;
    widgets::ExplorerButton* View_Delete = nullptr;
    widgets::ExplorerButton* View_Maximize = nullptr;
    widgets::ExplorerButton* View_FullScreen = nullptr;
    widgets::BlinkLabel* DRLabel2 = nullptr;
    widgets::ExplorerButton* ButKeyOff = nullptr;
    widgets::FlatGauge* GaugeKey = nullptr;
    widgets::TitledPanel* TitlePanel2 = nullptr;
    TGIFImage* GIFImage1 = nullptr;
    TPMultiMedia* View_PMultiMedia1 = nullptr;

    // Page 2 "&Launcher"
    widgets::FingerprintTile* wiaTile5 = nullptr;
    widgets::ExplorerButton* Launch_butthelp = nullptr;
    widgets::BlinkLabel* DRLabel1 = nullptr;
    widgets::ExplorerButton* ButKeyOff2 = nullptr;
    widgets::FlatGauge* GaugeKey2 = nullptr;
    QCheckBox* CheckKeep = nullptr;
    QLabel* Panel5 = nullptr;
};

// Creates every control of the main window inside window (a frameless top-level widget), places it
// on the design canvas and registers it for scaling.
MainControls BuildMainControls(QWidget* window);

} // namespace quillock
