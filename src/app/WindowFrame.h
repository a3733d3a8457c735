// What the main window has around its pages, as designed: the caption bar, the design canvas, the banner
// with the logos, the file boxes shared by the pages, the notebook, the preview panel and the status bar.
// Each member is named for its role; the design's name of the control is its objectName(), and
// docs/design-names.md maps one to the other. The pages build their own controls.
#pragma once

#include <QRect>
#include <QString>

class QFrame;
class QTabWidget;
class QWidget;

namespace quillock {

class LogoButton;
class PictureControl;

namespace widgets {
class CaptionBar;
class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class FilterComboBox;
class FingerprintTile;
class FlatGauge;
class LedLamp;
class LinkLabel;
class PanelStatusBar;
class ResizerPanel;
class TitledPanel;
} // namespace widgets

// The design canvas of the client area and the window's outer size.
constexpr int DesignClientWidth = 591;
constexpr int DesignClientHeight = 383;
constexpr int DesignWindowWidth = 599;
constexpr int DesignWindowHeight = 411;
constexpr int DesignBorder = 4;

struct WindowFrame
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
    QTabWidget* notebook = nullptr; // holds the pages
    widgets::TitledPanel* previewPanel = nullptr; // the preview panel over the banner ("View Pictures")
    PictureControl* previewPicture = nullptr; // the plain picture previewed before enciphering
    widgets::PanelStatusBar* statusBar = nullptr;
    widgets::FlatGauge* progressGauge = nullptr; // the progress of a file's work, in the status bar
    widgets::LedLamp* readyLamp = nullptr;
    widgets::LedLamp* busyLamp = nullptr;

    // In the order the window builds them, which is the order of the focus chain: the caption bar, the canvas,
    // the banner, the file boxes and the notebook (inside window, a frameless top-level widget) ...
    void BuildUpper(QWidget* window);
    // ... the pages, each added to the notebook as it is built ...
    void AddPage(QWidget* page, const QString& text);
    // ... and last the preview panel and the status bar, which lie over the rest.
    void BuildLower(QWidget* window);

private:
    void BuildBanner();
    void BuildFileBoxes();
    void BuildNotebook();
    void BuildPreviewPanel();
    void BuildStatusBar();
};

} // namespace quillock
