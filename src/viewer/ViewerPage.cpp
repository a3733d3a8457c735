/*
 * Builds the viewer page on the design canvas and hands the user's actions on to the secure
 * viewer. The constructor places the controls, ForViewer passes on those the viewer works with,
 * and Attach connects their clicks to it. Until Attach runs, m_viewer is null and dropped, chosen
 * or given files are ignored. The page deciphers nothing itself: it tests dropped names with
 * IsEncipheredPicture and passes paths along.
 */
#include "viewer/ViewerPage.h"

#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "viewer/GifAnimation.h"
#include "viewer/PictureControl.h"
#include "widgets/BlinkLabel.h"
#include "widgets/DesignPlacement.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FingerprintTile.h"
#include "widgets/FlatGauge.h"
#include "widgets/Log.h"
#include "widgets/TitledPanel.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace quillock {

using namespace widgets;

ViewerPage::ViewerPage(ResizerPanel& canvas, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabPage1"));
    resize(DesignPageSize);
    Placer place { &canvas };
    // Made first so that it lies at the bottom: Qt stacks later siblings above earlier ones, and
    // the other controls sit on the tile's area.
    viewerTile = place(new FingerprintTile(this), "wiaTile4", 0, 0, 412, 252);
    BuildButtons(canvas);
    // The font is set before the label is placed, so that scaling starts from it and not from the window's.
    auto* pictureHint = new BlinkLabel(tr("Click on an encrypted picture to see it."), this);
    pictureHint->setFont(NarrowHintFont());
    viewerHint = place(pictureHint, "DRLabel2", 16, 224, 223, 16);
    viewerKeyOffButton = place(new ExplorerButton(QString(), ExplorerButton::Glyph::KeyOff, this), "ButKeyOff", 352,
                               208, 52, 32, tr("Put the Key off"));
    viewerKeyOffButton->setAccessibleName(tr("Put the Key off"));
    viewerKeyGauge = place(new FlatGauge(this), "GaugeKey", 352, 240, 52, 7);
    viewerKeyGauge->setAccessibleName(tr("Time left for the key"));
    viewerKeyGauge->setMaximum(6);
    viewerKeyGauge->setValue(6);
    viewerKeyGauge->setForeColor(QColor(0, 128, 0));
    // The key controls start hidden, with the gauge full at 6 of 6; both are public members, so
    // they can be shown from outside the page.
    viewerKeyOffButton->hide();
    viewerKeyGauge->hide();
    connect(viewerKeyOffButton, &QToolButton::clicked, this, &ViewerPage::keyOffRequested);
    BuildPictureFrame(canvas);
}

void ViewerPage::BuildButtons(ResizerPanel& canvas)
{
    Placer place { &canvas };
    viewerHelpButton = place(MakeHelpButton(this), "View_Butthelp", 13, 26, 52, 39);
    viewerDeleteButton = place(new ExplorerButton(tr("&Delete"), ExplorerButton::Glyph::Delete, this), "View_Delete",
                               13, 78, 52, 34, tr("Delete Picture"));
    viewerWindowButton = place(new ExplorerButton(tr("&Window"), ExplorerButton::Glyph::Window, this), "View_Maximize",
                               13, 125, 52, 33, tr("Put Image in a Window"));
    viewerFullScreenButton = place(new ExplorerButton(tr("&Full"), ExplorerButton::Glyph::FullScreen, this),
                                   "View_FullScreen", 13, 171, 52, 33, tr("Full Screen"));
    // No picture is shown yet, so the buttons that act on one start disabled; help stays usable.
    viewerDeleteButton->setEnabled(false);
    viewerWindowButton->setEnabled(false);
    viewerFullScreenButton->setEnabled(false);
    connect(viewerHelpButton, &QToolButton::clicked, this, &ViewerPage::helpRequested);
}

void ViewerPage::BuildPictureFrame(ResizerPanel& canvas)
{
    Placer place { &canvas };
    viewerFrame = place(new TitledPanel(tr("Secure Viewer"), this), "TitlePanel2", 70, 9, 339, 195);
    // The animation control lies under the picture control; the viewer shows one or the other.
    auto* fill = new QVBoxLayout(viewerFrame->content());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    gifAnimation = new GifAnimation(viewerFrame->content());
    gifAnimation->setObjectName(QStringLiteral("GIFImage1"));
    gifAnimation->setCenter(true);
    gifAnimation->setLoop(true);
    gifAnimation->setStretch(true);
    viewerPicture = new PictureControl(viewerFrame->content());
    viewerPicture->setObjectName(QStringLiteral("View_PMultiMedia1"));
    viewerPicture->setAccessibleName(tr("Picture"));
    fill->addWidget(gifAnimation);
    fill->addWidget(viewerPicture);
    // A box layout gives a hidden widget no room, so the picture control fills the whole frame
    // while the animation is hidden.
    gifAnimation->hide();
}

// Call this once: a second call would connect the same signals again, and one click would then run
// the viewer's action twice. The page does not own the viewer, which must live as long as clicks
// and drops can arrive.
void ViewerPage::Attach(SecureViewer& viewer)
{
    m_viewer = &viewer;
    connect(viewerDeleteButton, &QToolButton::clicked, this, [this] { m_viewer->OnDeletePressed(); });
    connect(viewerWindowButton, &QToolButton::clicked, this, [this] { m_viewer->OnWindowPressed(); });
    connect(viewerFullScreenButton, &QToolButton::clicked, this, [this] { m_viewer->OnFullScreenPressed(); });
    connect(gifAnimation, &GifAnimation::doubleClicked, this, [this] { m_viewer->OnWindowPressed(); });
    connect(viewerPicture, &PictureControl::doubleClicked, this, [this] { m_viewer->OnPictureDoubleClicked(); });
}

void ViewerPage::TakeDrop(const std::vector<std::string>& paths)
{
    // DropLimit counts the names looked at, not the pictures found: of eight names the last three
    // are skipped, even if the first five held no picture. The flag likewise goes by all names
    // dropped, so one picture dropped with one other file still counts as one of several.
    for (std::size_t i = 0; m_viewer && i < paths.size() && i < DropLimit; ++i) {
        if (IsEncipheredPicture(paths[i]))
            m_viewer->ViewDroppedPicture(paths[i], paths.size() > 1);
    }
}

void ViewerPage::TakeChosenFile(const std::string& path)
{
    if (m_viewer)
        m_viewer->ViewSelectedFile(path);
}

bool ViewerPage::OpensGivenFile(const std::string& path) const
{
    return IsEncipheredPicture(path);
}

void ViewerPage::OpenGivenFile(const std::string& path)
{
    qCDebug(lcQuillock) << "command line: viewer page for" << FromNativePath(path);
    if (m_viewer)
        m_viewer->ViewEncryptedFile(path);
}

ViewerControls ViewerPage::ForViewer() const
{
    // The values must follow the member order of ViewerControls. The three buttons share one type,
    // so a swap would still compile and leave the viewer working on the wrong button.
    return ViewerControls { viewerDeleteButton, viewerWindowButton, viewerFullScreenButton, gifAnimation,
                            viewerPicture };
}

} // namespace quillock
