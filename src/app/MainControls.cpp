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
    static constexpr QRect DesignPageArea { 4, 31, 412, 252 };

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (element == SE_TabWidgetTabContents && option) {
            const QSize size = option->rect.size();
            const QRect area = ScaleRect(DesignPageArea, double(size.width()) / DesignNotebook.width(),
                                         double(size.height()) / DesignNotebook.height());
            return area.translated(option->rect.topLeft());
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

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
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

// Controls without a caption of their own get a name that a screen reader can say; the others are named by
// their caption (the picture buttons name themselves).
void NameForAssistiveTools(QWidget* window)
{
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
        { "TransparentButton1", QT_TRANSLATE_NOOP("MainControls", "About the maker") },
        { "TransparentButton2", QT_TRANSLATE_NOOP("MainControls", "About the program") },
    };
    for (const auto& n : names) {
        if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(n.control)))
            w->setAccessibleName(QCoreApplication::translate("MainControls", n.name));
    }
}

} // namespace

MainControls BuildMainControls(QWidget* window)
{
    MainControls c;
    window->setFont(PixelFont(12));

    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(DesignBorder, 0, DesignBorder, DesignBorder);
    outer->setSpacing(0);
    c.MSOfficeCaption1 = new CaptionBar(window, window);
    c.MSOfficeCaption1->setObjectName(QStringLiteral("MSOfficeCaption1"));
    c.MSOfficeCaption1->setButtons(CaptionBar::Minimize | CaptionBar::Maximize | CaptionBar::Close
                                   | CaptionBar::RollUp);
    outer->addWidget(c.MSOfficeCaption1);
    c.NoBDEResizerPanel1 = new ResizerPanel(QSize(DesignClientWidth, DesignClientHeight), window);
    c.NoBDEResizerPanel1->setObjectName(QStringLiteral("NoBDEResizerPanel1"));
    outer->addWidget(c.NoBDEResizerPanel1, 1);

    ResizerPanel* canvas = c.NoBDEResizerPanel1;
    Placer place { canvas };

    c.wiaTile2 = place(new FingerprintTile(canvas), "wiaTile2", 1, 1, 589, 362);

    c.Panel1 = place(new QFrame(canvas), "Panel1", -1, 0, 594, 73,
                     QCoreApplication::translate("MainControls", "Right Click the title bar to Roll Up"));
    c.Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    c.Panel1->setLineWidth(2);
    c.Panel1->setAutoFillBackground(true);
    QPalette white = c.Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    c.Panel1->setPalette(white);
    c.wiaTile1 = place(new FingerprintTile(c.Panel1), "wiaTile1", 2, 2, 590, 69);
    c.UrlMarlith = place(new LinkLabel(QStringLiteral("www.marlith.example"), c.Panel1), "UrlMarlith", 4, 57, 135, 16,
                         QCoreApplication::translate("MainControls", "Click here to connect MARLITH site"));
    c.UrlMarlith->setUrl(LinkLabel::configuredUrl());
    c.TransparentButton2
        = place(new LogoButton(LogoButton::Kind::Maker, c.Panel1), "TransparentButton2", 0, 16, 153, 33);
    c.TransparentButton1
        = place(new LogoButton(LogoButton::Kind::Product, c.Panel1), "TransparentButton1", 256, 5, 129, 68);

    c.FilterComboBox1 = place(new FilterComboBox(canvas), "FilterComboBox1", 6, 75, 155, 24);
    c.DriveComboBox1 = place(new DriveComboBox(canvas), "DriveComboBox1", 6, 101, 155, 22);
    c.DirectoryListBox1 = place(new DirectoryListBox(canvas), "DirectoryListBox1", 6, 129, 155, 75);
    c.FileListBox1 = place(new FileListBox(canvas), "FileListBox1", 8, 208, 153, 153);
    c.DriveComboBox1->SetDirListBox(c.DirectoryListBox1);
    c.DirectoryListBox1->SetFileList(c.FileListBox1);
    c.FilterComboBox1->SetFileList(c.FileListBox1);

    c.TabNotebook1 = place(new QTabWidget(canvas), "TabNotebook1", 165, 74, NotebookStyle::DesignNotebook.width(),
                           NotebookStyle::DesignNotebook.height());
    auto* notebookStyle = new NotebookStyle;
    notebookStyle->setParent(c.TabNotebook1);
    c.TabNotebook1->setStyle(notebookStyle);
    QWidget* page0 = Page(c.TabNotebook1, "TabPage0", QCoreApplication::translate("MainControls", "En&crypt/Decrypt"));
    QWidget* page1 = Page(c.TabNotebook1, "TabPage1", QCoreApplication::translate("MainControls", "&Viewer"));
    QWidget* page2 = Page(c.TabNotebook1, "TabPage2", QCoreApplication::translate("MainControls", "&Launcher"));

    // Page 0
    c.ButtHelp = place(HelpButton(page0), "ButtHelp", 3, 19, 43, 43);
    c.Btn_Clear = place(
        new ExplorerButton(QCoreApplication::translate("MainControls", "Clea&r"), ExplorerButton::Glyph::Clear, page0),
        "Btn_Clear", 3, 63, 43, 34, QCoreApplication::translate("MainControls", "Clear List"));
    c.TransparentButton3 = place(new PictureButton(PictureButton::Picture::ArrowRight, page0), "TransparentButton3", 3,
                                 96, 41, 41, QCoreApplication::translate("MainControls", "Add a File to the list"));
    c.TransparentButton4
        = place(new PictureButton(PictureButton::Picture::ArrowRightDouble, page0), "TransparentButton4", 3, 136, 41,
                40, QCoreApplication::translate("MainControls", "Add ALL Files to the list"));
    c.Btn_Remove = place(new PictureButton(PictureButton::Picture::ArrowLeft, page0), "Btn_Remove", 3, 184, 41, 40,
                         QCoreApplication::translate("MainControls", "Remove a File from the list"));
    c.files = place(new QTreeView(page0), "files", 48, 19, 361, 198);
    c.RadioEncrypt = place(new QRadioButton(QCoreApplication::translate("MainControls", "&Encrypt"), page0),
                           "RadioEncrypt", 72, 0, 81, 17);
    c.RadioDecrypt = place(new QRadioButton(QCoreApplication::translate("MainControls", "&Decrypt"), page0),
                           "RadioDecrypt", 184, 0, 89, 17);
    c.RadioWipe = place(new QRadioButton(QCoreApplication::translate("MainControls", "&Wipe"), page0), "RadioWipe", 296,
                        0, 89, 17);
    c.PreviewCheck = place(
        new QCheckBox(QCoreApplication::translate("MainControls", "View &Pictures"), page0), "PreviewCheck", 6, 232, 99,
        13, QCoreApplication::translate("MainControls", "If Checked Preview Pictures before Encryption"));
    c.ButtOk = place(new PictureButton(PictureButton::Picture::Ok, page0), "ButtOk", 184, 210, 113, 49);
    // Only the checked mode is a Tab stop, so that Space on it never changes the mode. The focus makes the
    // focused button the stop; a mode set without the focus (a page switch) moves the stop, and the focus when
    // it was on another mode.
    const std::array<QRadioButton*, 3> modes { c.RadioEncrypt, c.RadioDecrypt, c.RadioWipe };
    for (QRadioButton* mode : modes)
        QObject::connect(mode, &QRadioButton::toggled, mode, [modes, mode](bool on) {
            if (!on)
                return;
            bool focusOnOther = false;
            for (QRadioButton* other : modes) {
                other->setFocusPolicy(other == mode ? Qt::StrongFocus : Qt::ClickFocus);
                focusOnOther = focusOnOther || (other != mode && other->hasFocus());
            }
            if (focusOnOther)
                mode->setFocus(Qt::OtherFocusReason);
        });
    c.RadioEncrypt->setChecked(true);
    c.Btn_Clear->hide();
    c.Btn_Remove->hide();
    c.ButtOk->hide();

    // Page 1
    c.wiaTile4 = place(new FingerprintTile(page1), "wiaTile4", 0, 0, 412, 252);
    c.View_Butthelp = place(HelpButton(page1), "View_Butthelp", 13, 26, 52, 39);
    c.View_Delete = place(new ExplorerButton(QCoreApplication::translate("MainControls", "&Delete"),
                                             ExplorerButton::Glyph::Delete, page1),
                          "View_Delete", 13, 78, 52, 34, QCoreApplication::translate("MainControls", "Delete Picture"));
    c.View_Maximize
        = place(new ExplorerButton(QCoreApplication::translate("MainControls", "&Window"),
                                   ExplorerButton::Glyph::Window, page1),
                "View_Maximize", 13, 125, 52, 33, QCoreApplication::translate("MainControls", "Put Image in a Window"));
    c.View_FullScreen
        = place(new ExplorerButton(QCoreApplication::translate("MainControls", "&Full"),
                                   ExplorerButton::Glyph::FullScreen, page1),
                "View_FullScreen", 13, 171, 52, 33, QCoreApplication::translate("MainControls", "Full Screen"));
    c.View_Delete->setEnabled(false);
    c.View_Maximize->setEnabled(false);
    c.View_FullScreen->setEnabled(false);
    // The designed width was measured in a narrower font: keep the whole sentence inside it. The font is set
    // before the label is placed, so that scaling starts from it and not from the window's.
    QFont narrow = PixelFont(11);
    narrow.setStretch(QFont::SemiCondensed);
    auto* pictureHint = new BlinkLabel(
        QCoreApplication::translate("MainControls", "Click on an encrypted picture to see it."), page1);
    pictureHint->setFont(narrow);
    c.DRLabel2 = place(pictureHint, "DRLabel2", 16, 224, 223, 16);
    c.ButKeyOff = place(new ExplorerButton(QString(), ExplorerButton::Glyph::KeyOff, page1), "ButKeyOff", 352, 208, 52,
                        32, QCoreApplication::translate("MainControls", "Put the Key off"));
    c.GaugeKey = place(new FlatGauge(page1), "GaugeKey", 352, 240, 52, 7);
    c.GaugeKey->setMaximum(6);
    c.GaugeKey->setValue(6);
    c.GaugeKey->setForeColor(QColor(0, 128, 0));
    c.ButKeyOff->hide();
    c.GaugeKey->hide();
    c.TitlePanel2 = place(new TitledPanel(QCoreApplication::translate("MainControls", "Secure Viewer"), page1),
                          "TitlePanel2", 70, 9, 339, 195);
    // The animation control lies under the picture control; the viewer shows one or the other.
    auto* fill = new QVBoxLayout(c.TitlePanel2->content());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    c.GIFImage1 = new GifAnimation(c.TitlePanel2->content());
    c.GIFImage1->setObjectName(QStringLiteral("GIFImage1"));
    c.GIFImage1->setCenter(true);
    c.GIFImage1->setLoop(true);
    c.GIFImage1->setStretch(true);
    c.View_PMultiMedia1 = new PictureControl(c.TitlePanel2->content());
    c.View_PMultiMedia1->setObjectName(QStringLiteral("View_PMultiMedia1"));
    fill->addWidget(c.GIFImage1);
    fill->addWidget(c.View_PMultiMedia1);
    c.GIFImage1->hide();

    // Page 2
    c.wiaTile5 = place(new FingerprintTile(page2), "wiaTile5", 0, 0, 412, 252);
    c.Launch_butthelp = place(HelpButton(page2), "Launch_butthelp", 13, 26, 52, 39);
    auto* launchHint = new BlinkLabel(
        QCoreApplication::translate("MainControls", "Click on an encrypted file to launch it."), page2);
    launchHint->setFont(narrow);
    c.DRLabel1 = place(launchHint, "DRLabel1", 64, 104, 294, 20);
    c.ButKeyOff2 = place(new ExplorerButton(QString(), ExplorerButton::Glyph::KeyOff, page2), "ButKeyOff2", 352, 208,
                         52, 32, QCoreApplication::translate("MainControls", "Put the Key off"));
    c.GaugeKey2 = place(new FlatGauge(page2), "GaugeKey2", 352, 240, 52, 7);
    c.GaugeKey2->setMaximum(6);
    c.GaugeKey2->setValue(6);
    c.GaugeKey2->setForeColor(QColor(0, 128, 0));
    c.ButKeyOff2->hide();
    c.GaugeKey2->hide();
    // Designed below the page's bottom edge, where nobody could reach it: kept on the page.
    c.CheckKeep = place(new QCheckBox(QCoreApplication::translate("MainControls", "Keep encrypted files"), page2),
                        "CheckKeep", 6, 235, 212, 13);
    QWidget::setTabOrder(c.CheckKeep, c.Launch_butthelp); // first in the page's tab order
    c.Panel5 = place(new QLabel(QCoreApplication::translate("MainControls", "Secure Launcher"), page2), "Panel5", 110,
                     7, 200, 20);
    c.Panel5->setFont(PixelFont(12, true));
    c.Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken); // the heading panel's lowered inner bevel
    c.Panel5->setLineWidth(1);
    c.Panel5->setAlignment(Qt::AlignCenter);
    // Between the hint and the check box, clear of the key's button and gauge.
    c.PlainCopiesList = place(new QTreeWidget(page2), "PlainCopiesList", 70, 128, 276, 76);
    c.PlainCopiesList->setFont(PixelFont(11));
    c.ButEncryptAgain = place(new QPushButton(QObject::tr("&Encrypt again"), page2), "ButEncryptAgain", 70, 207, 110,
                              22, QObject::tr("Encrypt the selected plain copy again and wipe it"));
    c.ButWipeCopy = place(new QPushButton(QObject::tr("W&ipe"), page2), "ButWipeCopy", 184, 207, 70, 22,
                          QObject::tr("Wipe the selected plain copy"));

    // Viewer1 lies over the banner's right end; hidden until "View Pictures" is ticked.
    c.Viewer1 = place(new TitledPanel(QStringLiteral("Viewer"), canvas), "Viewer1", 446, 9, 139, 120);
    c.Preview = new PictureControl(c.Viewer1->content());
    c.Preview->setObjectName(QStringLiteral("Preview"));
    auto* previewFill = new QVBoxLayout(c.Viewer1->content());
    previewFill->setContentsMargins(0, 0, 0, 0);
    previewFill->addWidget(c.Preview);
    c.Viewer1->hide();

    c.StatusBar1 = place(new PanelStatusBar(canvas), "StatusBar1", 1, 363, 589, 19);
    c.Gauge1 = place(new FlatGauge(c.StatusBar1), "Gauge1", 453, 3, 76, 15);
    c.LedReady = place(new LedLamp(QColor(Qt::green), c.StatusBar1), "LedReady", 536, 5, 20, 10,
                       QCoreApplication::translate("MainControls", "Just a LED"));
    c.LedBusy = place(new LedLamp(QColor(Qt::red), c.StatusBar1), "LedBusy", 552, 5, 20, 10,
                      QCoreApplication::translate("MainControls", "Just a LED"));
    c.LedReady->setOn(true);
    c.LedBusy->setOn(false);

    c.Viewer1->raise();
    NameForAssistiveTools(window);
    return c;
}

} // namespace quillock
