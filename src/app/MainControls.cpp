/*
 * Builds the main window's controls in one pass and hands back pointers to them. A caption bar
 * sits above a resizer panel, and most controls are named, placed and registered with that panel
 * through Placer, so they scale from their design rectangles. The order of the steps matters: a
 * parent comes before its children, backgrounds come before what lies on them, and the names for
 * assistive tools are given once everything exists.
 */
#include "app/MainControls.h"

#include "app/LogoButton.h"
#include "viewer/GifAnimation.h"
#include "viewer/PictureControl.h"
#include "widgets/BlinkLabel.h"
#include "widgets/CaptionBar.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/FingerprintTile.h"
#include "widgets/FlatGauge.h"
#include "widgets/LedLamp.h"
#include "widgets/LinkLabel.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/PictureButton.h"
#include "widgets/ResizerPanel.h"
#include "widgets/TitledPanel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

namespace quillock {

using namespace widgets;

namespace {

// Returns the pointer in the type it was given, so a control can be made, placed and stored in its
// typed field in one statement. Positions count from the control's own parent: Gauge1 at 453, 3 is
// inside the status bar, which itself sits at 1, 363.
struct Placer
{
    ResizerPanel* canvas;
    // Names, places and sizes are those of the form as designed; every control is registered for scaling.
    template<class W>
    W* operator()(W* w, const char* name, int x, int y, int width, int height, const QString& hint = QString())
    {
        w->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            w->setToolTip(hint);
        canvas->addControl(w, QRect(x, y, width, height));
        return w;
    }
};

// Sizes are in pixels and not points, so the text keeps its proportion to the pixel rectangles of
// the design whatever the screen's resolution setting.
QFont PixelFont(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The notebook's page area sits where the form put it, whatever the tab bar's height in this style; it
// scales with the notebook.
class NotebookStyle : public QProxyStyle
{
public:
    static constexpr QSize DesignNotebook { 420, 287 };
    // Leaves 4 pixels at the left, right and bottom and 31 at the top for the tabs: 4 + 412 + 4 =
    // 420 and 31 + 252 + 4 = 287. The background tiles of the viewer and launcher pages are 412 by
    // 252 to fill it, so a change here must be made there too.
    static constexpr QRect DesignPageArea { 4, 31, 412, 252 };

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        // Width and height are scaled apart: a notebook of 840 by 287 gives the factors 2 and 1.
        // The result is then moved to where the option's rectangle starts. Without an option there
        // is no size to scale from, so that case goes to the base style, as do the other elements.
        if (element == SE_TabWidgetTabContents && option) {
            const QSize size = option->rect.size();
            const QRect area = ScaleRect(DesignPageArea, double(size.width()) / DesignNotebook.width(),
                                         double(size.height()) / DesignNotebook.height());
            return area.translated(option->rect.topLeft());
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

// The page is made without a parent because addTab() hands it to the notebook, which then owns it.
// Its index is its place in the order of calls.
QWidget* Page(QTabWidget* book, const char* name, const QString& text)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    book->addTab(page, text);
    return page;
}

ExplorerButton* HelpButton(QWidget* parent)
{
    auto* b
        = new ExplorerButton(QCoreApplication::translate("MainControls", "&Help"), ExplorerButton::Glyph::Help, parent);
    // Starts from the button's own font, so that only the weight changes.
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

// Controls without a caption of their own get a name that a screen reader can say; the others are named by
// their caption (the picture buttons name themselves).
void NameForAssistiveTools(QWidget* window)
{
    // The strings are only marked for translation here and are translated when they are used
    // below, in the same context. The first column must match the object names given in
    // BuildMainControls() letter for letter.
    const struct
    {
        const char* control;
        const char* name;
    } names[] = {
        { "MSOfficeCaption1", QT_TRANSLATE_NOOP("MainControls", "Window caption") },
        { "FilterComboBox1", QT_TRANSLATE_NOOP("MainControls", "Kind of files shown") },
        { "DriveComboBox1", QT_TRANSLATE_NOOP("MainControls", "Drive") },
        { "DirectoryListBox1", QT_TRANSLATE_NOOP("MainControls", "Folders") },
        { "FileListBox1", QT_TRANSLATE_NOOP("MainControls", "Files of the folder") },
        { "TabNotebook1", QT_TRANSLATE_NOOP("MainControls", "Pages") },
        { "files", QT_TRANSLATE_NOOP("MainControls", "Work list") },
        { "View_PMultiMedia1", QT_TRANSLATE_NOOP("MainControls", "Picture") },
        { "Preview", QT_TRANSLATE_NOOP("MainControls", "Picture preview") },
        { "ButKeyOff", QT_TRANSLATE_NOOP("MainControls", "Put the Key off") },
        { "ButKeyOff2", QT_TRANSLATE_NOOP("MainControls", "Put the Key off") },
        { "GaugeKey", QT_TRANSLATE_NOOP("MainControls", "Time left for the key") },
        { "GaugeKey2", QT_TRANSLATE_NOOP("MainControls", "Time left for the key") },
        { "PlainCopiesList", QT_TRANSLATE_NOOP("MainControls", "Plain copies") },
        { "StatusBar1", QT_TRANSLATE_NOOP("MainControls", "Status") },
        { "Gauge1", QT_TRANSLATE_NOOP("MainControls", "Progress") },
        { "LedReady", QT_TRANSLATE_NOOP("MainControls", "Ready") },
        { "LedBusy", QT_TRANSLATE_NOOP("MainControls", "Busy") },
        // The product's logo opens the program's help; the maker's logo only shows who made it.
        { "TransparentButton1", QT_TRANSLATE_NOOP("MainControls", "About the program") },
        { "TransparentButton2", QT_TRANSLATE_NOOP("MainControls", "About the maker") },
    };
    // A name that finds no widget is skipped without notice, so renaming a control without
    // changing the table leaves it with no spoken name.
    for (const auto& n : names) {
        if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(n.control)))
            w->setAccessibleName(QCoreApplication::translate("MainControls", n.name));
    }
}

} // namespace

MainControls BuildMainControls(QWidget* window)
{
    MainControls c;
    // Controls that set no font of their own inherit this one from the window.
    window->setFont(PixelFont(12));

    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(DesignBorder, 0, DesignBorder, DesignBorder);
    outer->setSpacing(0);
    c.captionBar = new CaptionBar(window, window);
    c.captionBar->setObjectName(QStringLiteral("MSOfficeCaption1"));
    c.captionBar->setButtons(CaptionBar::Minimize | CaptionBar::Maximize | CaptionBar::Close | CaptionBar::RollUp);
    outer->addWidget(c.captionBar);
    c.resizer = new ResizerPanel(QSize(DesignClientWidth, DesignClientHeight), window);
    c.resizer->setObjectName(QStringLiteral("NoBDEResizerPanel1"));
    // The stretch of 1 gives all spare height to the panel, while the caption bar keeps its own.
    outer->addWidget(c.resizer, 1);

    ResizerPanel* canvas = c.resizer;
    Placer place { canvas };

    // Made first, since widgets of one parent stack in the order they are made: the tile stays
    // behind the controls that follow on the canvas.
    c.clientTile = place(new FingerprintTile(canvas), "wiaTile2", 1, 1, 589, 362);

    c.banner = place(new QFrame(canvas), "Panel1", -1, 0, 594, 73,
                     QCoreApplication::translate("MainControls", "Right Click the title bar to Roll Up"));
    c.banner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    c.banner->setLineWidth(2);
    // A plain frame paints no background of its own, so without this the white set in the palette
    // would not show. The palette is copied and only its window colour changed, which leaves the
    // bevel's colours alone.
    c.banner->setAutoFillBackground(true);
    QPalette white = c.banner->palette();
    white.setColor(QPalette::Window, Qt::white);
    c.banner->setPalette(white);
    // Inset by the frame's line width of 2 on each side, 594 - 4 = 590 and 73 - 4 = 69, so the
    // bevel stays visible. It comes before the link and the logos so that they lie on top of it.
    c.bannerTile = place(new FingerprintTile(c.banner), "wiaTile1", 2, 2, 590, 69);
    c.makerLink = place(new LinkLabel(QStringLiteral("www.marlith.example"), c.banner), "UrlMarlith", 4, 57, 135, 16,
                        QCoreApplication::translate("MainControls", "Click here to connect MARLITH site"));
    c.makerLink->setUrl(LinkLabel::configuredUrl());
    c.makerLogo = place(new LogoButton(LogoButton::Kind::Maker, c.banner), "TransparentButton2", 0, 16, 153, 33);
    c.productLogo = place(new LogoButton(LogoButton::Kind::Product, c.banner), "TransparentButton1", 256, 5, 129, 68);

    c.filterBox = place(new FilterComboBox(canvas), "FilterComboBox1", 6, 75, 155, 24);
    c.driveBox = place(new DriveComboBox(canvas), "DriveComboBox1", 6, 101, 155, 22);
    c.folderList = place(new DirectoryListBox(canvas), "DirectoryListBox1", 6, 129, 155, 75);
    c.fileList = place(new FileListBox(canvas), "FileListBox1", 8, 208, 153, 153);
    // The drive box is given the folder list, and the folder list and the filter box are both
    // given the file list, so all four must exist before they are linked.
    c.driveBox->SetDirListBox(c.folderList);
    c.folderList->SetFileList(c.fileList);
    c.filterBox->SetFileList(c.fileList);

    c.notebook = place(new QTabWidget(canvas), "TabNotebook1", 165, 74, NotebookStyle::DesignNotebook.width(),
                       NotebookStyle::DesignNotebook.height());
    auto* notebookStyle = new NotebookStyle;
    // setStyle() does not take ownership, so the notebook is made the style's parent and deletes
    // it along with itself.
    notebookStyle->setParent(c.notebook);
    c.notebook->setStyle(notebookStyle);
    // The order of these three calls fixes the tab indexes 0, 1 and 2. Code that chooses by the
    // current index, such as the handling of dropped files, depends on it.
    QWidget* page0 = Page(c.notebook, "TabPage0", QCoreApplication::translate("MainControls", "En&crypt/Decrypt"));
    QWidget* page1 = Page(c.notebook, "TabPage1", QCoreApplication::translate("MainControls", "&Viewer"));
    QWidget* page2 = Page(c.notebook, "TabPage2", QCoreApplication::translate("MainControls", "&Launcher"));

    // Page 0
    c.helpButton = place(HelpButton(page0), "ButtHelp", 3, 19, 43, 43);
    c.clearButton = place(
        new ExplorerButton(QCoreApplication::translate("MainControls", "Clea&r"), ExplorerButton::Glyph::Clear, page0),
        "Btn_Clear", 3, 63, 43, 34, QCoreApplication::translate("MainControls", "Clear List"));
    c.addFileButton = place(new PictureButton(PictureButton::Picture::ArrowRight, page0), "TransparentButton3", 3, 96,
                            41, 41, QCoreApplication::translate("MainControls", "Add a File to the list"));
    c.addFolderButton = place(new PictureButton(PictureButton::Picture::ArrowRightDouble, page0), "TransparentButton4",
                              3, 136, 41, 40, QCoreApplication::translate("MainControls", "Add ALL Files to the list"));
    c.removeButton = place(new PictureButton(PictureButton::Picture::ArrowLeft, page0), "Btn_Remove", 3, 184, 41, 40,
                           QCoreApplication::translate("MainControls", "Remove a File from the list"));
    c.workListView = place(new QTreeView(page0), "files", 48, 19, 361, 198);
    c.encryptRadio = place(new QRadioButton(QCoreApplication::translate("MainControls", "&Encrypt"), page0),
                           "RadioEncrypt", 72, 0, 81, 17);
    c.decryptRadio = place(new QRadioButton(QCoreApplication::translate("MainControls", "&Decrypt"), page0),
                           "RadioDecrypt", 184, 0, 89, 17);
    c.wipeRadio = place(new QRadioButton(QCoreApplication::translate("MainControls", "&Wipe"), page0), "RadioWipe", 296,
                        0, 89, 17);
    c.previewCheck = place(
        new QCheckBox(QCoreApplication::translate("MainControls", "View &Pictures"), page0), "PreviewCheck", 6, 232, 99,
        13, QCoreApplication::translate("MainControls", "If Checked Preview Pictures before Encryption"));
    c.runButton = place(new PictureButton(PictureButton::Picture::Ok, page0), "ButtOk", 184, 210, 113, 49);
    // Only the checked mode is a Tab stop, so that Space on it never changes the mode. The focus makes the
    // focused button the stop; a mode set without the focus (a page switch) moves the stop, and the focus when
    // it was on another mode.
    const std::array<QRadioButton*, 3> modes { c.encryptRadio, c.decryptRadio, c.wipeRadio };
    // The lambda outlives this function, so it copies the array of pointers instead of referring
    // to it. Passing mode as the context ends the connection when that button is deleted.
    for (QRadioButton* mode : modes)
        QObject::connect(mode, &QRadioButton::toggled, mode, [modes, mode](bool on) {
            // Changing the mode fires twice, once for the button going off and once for the one
            // coming on. Only the second moves the Tab stop.
            if (!on)
                return;
            bool focusOnOther = false;
            for (QRadioButton* other : modes) {
                // The other modes can still be clicked but are skipped by Tab. If Encrypt has the
                // focus and code checks Wipe, Encrypt is found as the focused one and the focus
                // moves to Wipe after the loop, when Wipe already accepts it from the keyboard.
                other->setFocusPolicy(other == mode ? Qt::StrongFocus : Qt::ClickFocus);
                focusOnOther = focusOnOther || (other != mode && other->hasFocus());
            }
            if (focusOnOther)
                mode->setFocus(Qt::OtherFocusReason);
        });
    // Comes after the connections, so this first change already sets the focus policies and leaves
    // Encrypt as the single Tab stop.
    c.encryptRadio->setChecked(true);
    c.clearButton->hide();
    c.removeButton->hide();
    c.runButton->hide();

    // Page 1
    c.viewerTile = place(new FingerprintTile(page1), "wiaTile4", 0, 0, 412, 252);
    c.viewerHelpButton = place(HelpButton(page1), "View_Butthelp", 13, 26, 52, 39);
    c.viewerDeleteButton
        = place(new ExplorerButton(QCoreApplication::translate("MainControls", "&Delete"),
                                   ExplorerButton::Glyph::Delete, page1),
                "View_Delete", 13, 78, 52, 34, QCoreApplication::translate("MainControls", "Delete Picture"));
    c.viewerWindowButton
        = place(new ExplorerButton(QCoreApplication::translate("MainControls", "&Window"),
                                   ExplorerButton::Glyph::Window, page1),
                "View_Maximize", 13, 125, 52, 33, QCoreApplication::translate("MainControls", "Put Image in a Window"));
    c.viewerFullScreenButton
        = place(new ExplorerButton(QCoreApplication::translate("MainControls", "&Full"),
                                   ExplorerButton::Glyph::FullScreen, page1),
                "View_FullScreen", 13, 171, 52, 33, QCoreApplication::translate("MainControls", "Full Screen"));
    // No picture is on show yet, so the three buttons that act on one start disabled.
    c.viewerDeleteButton->setEnabled(false);
    c.viewerWindowButton->setEnabled(false);
    c.viewerFullScreenButton->setEnabled(false);
    // The designed width was measured in a narrower font: keep the whole sentence inside it. The font is set
    // before the label is placed, so that scaling starts from it and not from the window's.
    QFont narrow = PixelFont(11);
    narrow.setStretch(QFont::SemiCondensed);
    auto* pictureHint = new BlinkLabel(
        QCoreApplication::translate("MainControls", "Click on an encrypted picture to see it."), page1);
    pictureHint->setFont(narrow);
    c.viewerHint = place(pictureHint, "DRLabel2", 16, 224, 223, 16);
    c.viewerKeyOffButton = place(new ExplorerButton(QString(), ExplorerButton::Glyph::KeyOff, page1), "ButKeyOff", 352,
                                 208, 52, 32, QCoreApplication::translate("MainControls", "Put the Key off"));
    // Begins at 208 + 32 = 240 and is 52 wide, so it sits right under the key-off button and looks
    // like part of it. Button and gauge are hidden together below.
    c.viewerKeyGauge = place(new FlatGauge(page1), "GaugeKey", 352, 240, 52, 7);
    c.viewerKeyGauge->setMaximum(6);
    c.viewerKeyGauge->setValue(6);
    c.viewerKeyGauge->setForeColor(QColor(0, 128, 0));
    c.viewerKeyOffButton->hide();
    c.viewerKeyGauge->hide();
    c.viewerFrame = place(new TitledPanel(QCoreApplication::translate("MainControls", "Secure Viewer"), page1),
                          "TitlePanel2", 70, 9, 339, 195);
    // The animation control lies under the picture control; the viewer shows one or the other.
    auto* fill = new QVBoxLayout(c.viewerFrame->content());
    // The panel's content is filled by a layout and not by Placer: the animation and the picture
    // are not registered with the canvas, but follow the size of the panel around them.
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    c.gifAnimation = new GifAnimation(c.viewerFrame->content());
    c.gifAnimation->setObjectName(QStringLiteral("GIFImage1"));
    c.gifAnimation->setCenter(true);
    c.gifAnimation->setLoop(true);
    c.gifAnimation->setStretch(true);
    c.viewerPicture = new PictureControl(c.viewerFrame->content());
    // Named by hand because it does not go through Placer; the table for assistive tools looks it
    // up by this name.
    c.viewerPicture->setObjectName(QStringLiteral("View_PMultiMedia1"));
    fill->addWidget(c.gifAnimation);
    fill->addWidget(c.viewerPicture);
    // A hidden widget takes no room in a layout, so the picture has the whole panel. With both
    // visible they would share its height.
    c.gifAnimation->hide();

    // Page 2
    c.launcherTile = place(new FingerprintTile(page2), "wiaTile5", 0, 0, 412, 252);
    c.launcherHelpButton = place(HelpButton(page2), "Launch_butthelp", 13, 26, 52, 39);
    auto* launchHint = new BlinkLabel(
        QCoreApplication::translate("MainControls", "Click on an encrypted file to launch it."), page2);
    launchHint->setFont(narrow);
    c.launcherHint = place(launchHint, "DRLabel1", 64, 104, 294, 20);
    c.launcherKeyOffButton = place(new ExplorerButton(QString(), ExplorerButton::Glyph::KeyOff, page2), "ButKeyOff2",
                                   352, 208, 52, 32, QCoreApplication::translate("MainControls", "Put the Key off"));
    c.launcherKeyGauge = place(new FlatGauge(page2), "GaugeKey2", 352, 240, 52, 7);
    c.launcherKeyGauge->setMaximum(6);
    c.launcherKeyGauge->setValue(6);
    c.launcherKeyGauge->setForeColor(QColor(0, 128, 0));
    c.launcherKeyOffButton->hide();
    c.launcherKeyGauge->hide();
    // Designed below the page's bottom edge, where nobody could reach it: kept on the page.
    c.keepEncryptedCheck
        = place(new QCheckBox(QCoreApplication::translate("MainControls", "Keep encrypted files"), page2), "CheckKeep",
                6, 235, 212, 13);
    // Tab order follows the order of creation, which would put this box behind the help and
    // key-off buttons. Both widgets must exist by now.
    QWidget::setTabOrder(c.keepEncryptedCheck, c.launcherHelpButton); // first in the page's tab order
    c.launcherHeading = place(new QLabel(QCoreApplication::translate("MainControls", "Secure Launcher"), page2),
                              "Panel5", 110, 7, 200, 20);
    c.launcherHeading->setFont(PixelFont(12, true));
    c.launcherHeading->setFrameStyle(QFrame::Panel | QFrame::Sunken); // the heading panel's lowered inner bevel
    c.launcherHeading->setLineWidth(1);
    c.launcherHeading->setAlignment(Qt::AlignCenter);
    // Between the hint and the check box, clear of the key's button and gauge.
    c.PlainCopiesList = place(new QTreeWidget(page2), "PlainCopiesList", 70, 128, 276, 76);
    c.PlainCopiesList->setFont(PixelFont(11));
    c.ButEncryptAgain = place(new QPushButton(QObject::tr("&Encrypt again"), page2), "ButEncryptAgain", 70, 207, 110,
                              22, QObject::tr("Encrypt the selected plain copy again and wipe it"));
    c.ButWipeCopy = place(new QPushButton(QObject::tr("W&ipe"), page2), "ButWipeCopy", 184, 207, 70, 22,
                          QObject::tr("Wipe the selected plain copy"));

    // previewPanel lies over the banner's right end; hidden until "View Pictures" is ticked.
    c.previewPanel = place(new TitledPanel(QStringLiteral("Viewer"), canvas), "Viewer1", 446, 9, 139, 120);
    // Like the viewer's picture, it is sized by the panel's layout, so it gets its object name
    // here.
    c.previewPicture = new PictureControl(c.previewPanel->content());
    c.previewPicture->setObjectName(QStringLiteral("Preview"));
    auto* previewFill = new QVBoxLayout(c.previewPanel->content());
    previewFill->setContentsMargins(0, 0, 0, 0);
    previewFill->addWidget(c.previewPicture);
    c.previewPanel->hide();

    c.statusBar = place(new PanelStatusBar(canvas), "StatusBar1", 1, 363, 589, 19);
    // The gauge and both lamps are children of the status bar, so they move with it and their
    // positions count from its corner.
    c.progressGauge = place(new FlatGauge(c.statusBar), "Gauge1", 453, 3, 76, 15);
    c.readyLamp = place(new LedLamp(QColor(Qt::green), c.statusBar), "LedReady", 536, 5, 20, 10,
                        QCoreApplication::translate("MainControls", "Just a LED"));
    c.busyLamp = place(new LedLamp(QColor(Qt::red), c.statusBar), "LedBusy", 552, 5, 20, 10,
                       QCoreApplication::translate("MainControls", "Just a LED"));
    // The window opens idle: ready is lit and busy is dark.
    c.readyLamp->setOn(true);
    c.busyLamp->setOn(false);

    // The preview runs from y 9 to 129 and so overlaps the notebook, which starts at 74, as well
    // as the banner. Raising it keeps it in front of its neighbours on the canvas once it is
    // shown.
    c.previewPanel->raise();
    // Done last because the search finds only widgets that already exist under the window.
    NameForAssistiveTools(window);
    // The struct is returned by value but holds plain pointers. The widgets belong to their Qt
    // parents and go when the window does, so the pointers must not be used after that.
    return c;
}

} // namespace quillock
