/*
 * Builds the window's fixed surroundings in three steps and keeps a pointer to each part in
 * WindowFrame's members. BuildUpper must come first: it makes the canvas that the other parts are
 * placed on and the notebook that AddPage fills. BuildLower comes last, so that its preview panel
 * lies on top and the naming pass finds its controls. Positions are given in design pixels
 * relative to the parent widget, so what sits in the banner or the status bar counts from that
 * bar's corner.
 */
#include "app/WindowFrame.h"

#include "app/LogoButton.h"
#include "viewer/PictureControl.h"
#include "widgets/CaptionBar.h"
#include "widgets/DesignPlacement.h"
#include "widgets/FileBoxes.h"
#include "widgets/FingerprintTile.h"
#include "widgets/FlatGauge.h"
#include "widgets/LedLamp.h"
#include "widgets/LinkLabel.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/ResizerPanel.h"
#include "widgets/TitledPanel.h"

#include <QCoreApplication>
#include <QFrame>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillock {

using namespace widgets;

namespace {

// The context must be the one given to QT_TRANSLATE_NOOP in the name table, or the lookup finds no
// translation.
QString Tr(const char* text)
{
    return QCoreApplication::translate("WindowFrame", text);
}

// The notebook's page area sits where the form put it, whatever the tab bar's height in this style; it
// scales with the notebook.
class NotebookStyle : public QProxyStyle
{
public:
    // The page area leaves 4 pixels at the left, right and bottom (4 + 412 = 416 of 420, 31 + 252
    // = 283 of 287) and 31 at the top for the tabs.
    static constexpr QSize DesignNotebook { 420, 287 };
    static constexpr QRect DesignPageArea { 4, 31, 412, 252 };

    // Replaces only the tab contents' rectangle. The two factors are independent: a notebook of
    // 630 by 287 gives 1.5 across and 1 down. Without an option there is no size to scale from, so
    // the base style answers.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (element == SE_TabWidgetTabContents && option) {
            const QSize size = option->rect.size();
            const QRect area = ScaleRect(DesignPageArea, double(size.width()) / DesignNotebook.width(),
                                         double(size.height()) / DesignNotebook.height());
            // The scaled area counts from the notebook's own corner, while the caller's rectangle
            // may start elsewhere.
            return area.translated(option->rect.topLeft());
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

// Controls without a caption of their own get a name that a screen reader can say; the others are named by
// their caption (the picture buttons name themselves). The pages name their own.
void NameForAssistiveTools(QWidget* window)
{
    // Keyed by object name: renaming a control where it is built, without changing it here,
    // silently loses its spoken name.
    const struct
    {
        const char* control;
        const char* name;
    } names[] = {
        { "MSOfficeCaption1", QT_TRANSLATE_NOOP("WindowFrame", "Window caption") },
        { "FilterComboBox1", QT_TRANSLATE_NOOP("WindowFrame", "Kind of files shown") },
        { "DriveComboBox1", QT_TRANSLATE_NOOP("WindowFrame", "Drive") },
        { "DirectoryListBox1", QT_TRANSLATE_NOOP("WindowFrame", "Folders") },
        { "FileListBox1", QT_TRANSLATE_NOOP("WindowFrame", "Files of the folder") },
        { "TabNotebook1", QT_TRANSLATE_NOOP("WindowFrame", "Pages") },
        { "Preview", QT_TRANSLATE_NOOP("WindowFrame", "Picture preview") },
        { "StatusBar1", QT_TRANSLATE_NOOP("WindowFrame", "Status") },
        { "Gauge1", QT_TRANSLATE_NOOP("WindowFrame", "Progress") },
        { "LedReady", QT_TRANSLATE_NOOP("WindowFrame", "Ready") },
        { "LedBusy", QT_TRANSLATE_NOOP("WindowFrame", "Busy") },
        // The product's logo opens the program's help; the maker's logo only shows who made it.
        { "TransparentButton1", QT_TRANSLATE_NOOP("WindowFrame", "About the program") },
        { "TransparentButton2", QT_TRANSLATE_NOOP("WindowFrame", "About the maker") },
    };
    for (const auto& n : names) {
        // The search goes through nested children too, so the gauge and lamps inside the status
        // bar are found; a control that is absent is skipped.
        if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(n.control)))
            w->setAccessibleName(Tr(n.name));
    }
}

} // namespace

void WindowFrame::BuildUpper(QWidget* window)
{
    window->setFont(PixelFont(12));
    auto* outer = new QVBoxLayout(window);
    // No margin at the top, where the caption bar reaches the edge. The width adds up to the
    // design's 591 + 2 * 4 = 599; of its height, 411 - 383 - 4 leaves 24 for the caption bar.
    outer->setContentsMargins(DesignBorder, 0, DesignBorder, DesignBorder);
    outer->setSpacing(0);
    captionBar = new CaptionBar(window, window);
    captionBar->setObjectName(QStringLiteral("MSOfficeCaption1"));
    captionBar->setButtons(CaptionBar::Minimize | CaptionBar::Maximize | CaptionBar::Close | CaptionBar::RollUp);
    outer->addWidget(captionBar);
    resizer = new ResizerPanel(QSize(DesignClientWidth, DesignClientHeight), window);
    resizer->setObjectName(QStringLiteral("NoBDEResizerPanel1"));
    outer->addWidget(resizer, 1);

    // Made before the canvas's other children, so it lies beneath them. It ends at 1 + 362 = 363,
    // where the status bar begins.
    clientTile = Placer { resizer }(new FingerprintTile(resizer), "wiaTile2", 1, 1, 589, 362);
    BuildBanner();
    BuildFileBoxes();
    BuildNotebook();
}

void WindowFrame::BuildBanner()
{
    Placer place { resizer };
    banner = place(new QFrame(resizer), "Panel1", -1, 0, 594, 73, QCoreApplication::translate("WindowFrame", "Right Click the title bar to Roll Up"));
    banner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    banner->setLineWidth(2);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // white would not show.
    banner->setAutoFillBackground(true);
    QPalette white = banner->palette();
    white.setColor(QPalette::Window, Qt::white);
    banner->setPalette(white);
    // Fits just inside the frame's 2-pixel line: 594 - 4 = 590 and 73 - 4 = 69. Made before the
    // link and logos, so they are drawn over it.
    bannerTile = place(new FingerprintTile(banner), "wiaTile1", 2, 2, 590, 69);
    makerLink = place(new LinkLabel(QStringLiteral("www.marlith.example"), banner), "UrlMarlith", 4, 57, 135, 16,
                      QCoreApplication::translate("WindowFrame", "Click here to connect MARLITH site"));
    makerLink->setUrl(LinkLabel::configuredUrl());
    makerLogo = place(new LogoButton(LogoButton::Kind::Maker, banner), "TransparentButton2", 0, 16, 153, 33);
    productLogo = place(new LogoButton(LogoButton::Kind::Product, banner), "TransparentButton1", 256, 5, 129, 68);
}

void WindowFrame::BuildFileBoxes()
{
    Placer place { resizer };
    filterBox = place(new FilterComboBox(resizer), "FilterComboBox1", 6, 75, 155, 24);
    driveBox = place(new DriveComboBox(resizer), "DriveComboBox1", 6, 101, 155, 22);
    folderList = place(new DirectoryListBox(resizer), "DirectoryListBox1", 6, 129, 155, 75);
    fileList = place(new FileListBox(resizer), "FileListBox1", 8, 208, 153, 153);
    // Links the boxes once all four exist: the drive box is given the folder list, and both the
    // folder list and the filter box are given the file list.
    driveBox->SetDirListBox(folderList);
    folderList->SetFileList(fileList);
    filterBox->SetFileList(fileList);
}

void WindowFrame::BuildNotebook()
{
    // Takes its size from the style's constants, so that at design size both of the style's
    // factors are 1.
    notebook = Placer { resizer }(new QTabWidget(resizer), "TabNotebook1", 165, 74,
                                  NotebookStyle::DesignNotebook.width(), NotebookStyle::DesignNotebook.height());
    auto* notebookStyle = new NotebookStyle;
    // setStyle() does not take ownership; as the notebook's child, the style is deleted with it.
    notebookStyle->setParent(notebook);
    notebook->setStyle(notebookStyle);
}

void WindowFrame::AddPage(QWidget* page, const QString& text)
{
    // Tabs stand in the order of the calls, and the notebook becomes the page's owner.
    notebook->addTab(page, text);
}

void WindowFrame::BuildLower(QWidget* window)
{
    BuildPreviewPanel();
    BuildStatusBar();
    // The status bar was made after the panel and would otherwise be stacked above it.
    previewPanel->raise();
    NameForAssistiveTools(window);
}

// The right edge lines up with the notebook's (446 + 139 = 165 + 420 = 585). The bottom is at 103,
// two pixels above the page area, which starts at 74 + 31 = 105.
void WindowFrame::BuildPreviewPanel()
{
    // The preview panel lies over the banner's right end, down to just above the page's mode buttons, which it
    // would otherwise cover with the top of the work list; hidden until "View Pictures" is ticked.
    previewPanel = Placer { resizer }(new TitledPanel(QStringLiteral("Viewer"), resizer), "Viewer1", 446, 9, 139, 94);
    previewPicture = new PictureControl(previewPanel->content());
    previewPicture->setObjectName(QStringLiteral("Preview"));
    auto* previewFill = new QVBoxLayout(previewPanel->content());
    previewFill->setContentsMargins(0, 0, 0, 0);
    previewFill->addWidget(previewPicture);
    // Hidden explicitly, so that showing the window does not show it as well.
    previewPanel->hide();
}

void WindowFrame::BuildStatusBar()
{
    Placer place { resizer };
    statusBar = place(new PanelStatusBar(resizer), "StatusBar1", 1, 363, 589, 19);
    progressGauge = place(new FlatGauge(statusBar), "Gauge1", 453, 3, 76, 15);
    readyLamp = place(new LedLamp(QColor(Qt::green), statusBar), "LedReady", 536, 5, 20, 10, QCoreApplication::translate("WindowFrame", "Just a LED"));
    busyLamp = place(new LedLamp(QColor(Qt::red), statusBar), "LedBusy", 552, 5, 20, 10, QCoreApplication::translate("WindowFrame", "Just a LED"));
    readyLamp->setOn(true);
    busyLamp->setOn(false);
    const QList<int> panelWidths = PanelStatusBar::designPanelWidths();
    // A local copy for the lambda: naming the member there would capture this frame instead of the
    // bar alone.
    PanelStatusBar* bar = statusBar;
    resizer->addScaler([bar, panelWidths](double sx, double) {
        // Starts from the design widths at each call, so rounding errors do not add up over many
        // resizes. A width of 75 at 1.5 gives int(113.0) = 113; a result of 0 is lifted to 1.
        QList<int> widths;
        for (int w : panelWidths)
            widths << qMax(1, int(w * sx + 0.5));
        bar->setPanelWidths(widths);
    });
}

} // namespace quillock
