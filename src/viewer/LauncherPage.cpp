/*
 * Builds the launcher page's controls at fixed design coordinates and passes files on to the
 * attached launcher. Files arrive by drop, by choice in the window's list or from the command
 * line, and all end in LaunchEncryptedFile; only the drop path tests them here first. Until Attach
 * has been called no file is launched. The page keeps no state about a launch: the key's button
 * and the help button only emit signals.
 */
#include "viewer/LauncherPage.h"

#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "widgets/BlinkLabel.h"
#include "widgets/DesignPlacement.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FingerprintTile.h"
#include "widgets/FlatGauge.h"
#include "widgets/Log.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace quillock {

using namespace widgets;

LauncherPage::LauncherPage(ResizerPanel& canvas, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabPage2"));
    resize(DesignPageSize);
    Placer place { &canvas };
    launcherTile = place(new FingerprintTile(this), "wiaTile5", 0, 0, 412, 252);
    launcherHelpButton = place(MakeHelpButton(this), "Launch_butthelp", 13, 26, 52, 39);
    auto* launchHint = new BlinkLabel(tr("Click on an encrypted file to launch it."), this);
    launchHint->setFont(NarrowHintFont());
    launcherHint = place(launchHint, "DRLabel1", 64, 104, 294, 20);
    launcherKeyOffButton = place(new ExplorerButton(QString(), ExplorerButton::Glyph::KeyOff, this), "ButKeyOff2", 352,
                                 208, 52, 32, tr("Put the Key off"));
    launcherKeyOffButton->setAccessibleName(tr("Put the Key off"));
    launcherKeyGauge = place(new FlatGauge(this), "GaugeKey2", 352, 240, 52, 7);
    launcherKeyGauge->setAccessibleName(tr("Time left for the key"));
    // Must equal KeyLifetime::LifeTicks: six ticks of 30 s make 180 s, so one step of the gauge
    // stands for half a minute.
    launcherKeyGauge->setMaximum(6);
    launcherKeyGauge->setValue(6);
    launcherKeyGauge->setForeColor(QColor(0, 128, 0));
    // Both start hidden, as no key is in use yet; KeyLifetime's countdown governs them later.
    launcherKeyOffButton->hide();
    launcherKeyGauge->hide();
    connect(launcherHelpButton, &QToolButton::clicked, this, &LauncherPage::helpRequested);
    connect(launcherKeyOffButton, &QToolButton::clicked, this, &LauncherPage::keyOffRequested);
    // Designed below the page's bottom edge, where nobody could reach it: kept on the page.
    keepEncryptedCheck = place(new QCheckBox(tr("Keep encrypted files"), this), "CheckKeep", 6, 235, 212, 13);
    QWidget::setTabOrder(keepEncryptedCheck, launcherHelpButton); // first in the page's tab order
    launcherHeading = place(new QLabel(tr("Secure Launcher"), this), "Panel5", 110, 7, 200, 20);
    launcherHeading->setFont(PixelFont(12, true));
    launcherHeading->setFrameStyle(QFrame::Panel | QFrame::Sunken); // the heading panel's lowered inner bevel
    launcherHeading->setLineWidth(1);
    launcherHeading->setAlignment(Qt::AlignCenter);
    BuildPlainCopies(canvas);
}

void LauncherPage::TakeDrop(const std::vector<std::string>& paths)
{
    // The limit counts names looked at, not files launched: of seven dropped names with only the
    // second and the sixth enciphered, just the second is launched.
    for (std::size_t i = 0; m_launcher && i < paths.size() && i < DropLimit; ++i) {
        if (IsEncipheredData(paths[i]))
            m_launcher->LaunchEncryptedFile(paths[i]);
    }
}

void LauncherPage::TakeChosenFile(const std::string& path)
{
    // Attach sets both pointers together, so this one test covers m_shell too.
    if (!m_launcher)
        return;
    m_launcher->LaunchEncryptedFile(path);
    m_shell->SetBusy(false);
    m_shell->SetWaitCursor(false);
    // Enabled before it is focused, because a disabled widget does not take the keyboard focus.
    m_shell->SetFileListEnabled(true);
    m_shell->FocusFileList();
}

bool LauncherPage::OpensGivenFile(const std::string& path) const
{
    return IsEncipheredData(path);
}

// Does not repeat the test of OpensGivenFile: a path that fails it is launched all the same.
void LauncherPage::OpenGivenFile(const std::string& path)
{
    qCDebug(lcQuillock) << "command line: launcher page for" << FromNativePath(path);
    if (m_launcher)
        m_launcher->LaunchEncryptedFile(path);
}

bool LauncherPage::KeepEncryptedFiles() const
{
    return keepEncryptedCheck->isChecked();
}

// The list ends at x 346 and y 204, short of the key's button at x 352 and the buttons below at y
// 207; those end at y 229, above the check box at 235. Moving one means checking these gaps again.
void LauncherPage::BuildPlainCopies(ResizerPanel& canvas)
{
    Placer place { &canvas };
    // Between the hint and the check box, clear of the key's button and gauge.
    plainCopiesList = place(new QTreeWidget(this), "PlainCopiesList", 70, 128, 276, 76);
    plainCopiesList->setAccessibleName(tr("Plain copies"));
    plainCopiesList->setFont(PixelFont(11));
    encryptAgainButton = place(new QPushButton(tr("&Encrypt again"), this), "ButEncryptAgain", 70, 207, 110, 22,
                            tr("Encrypt the selected plain copy again and wipe it"));
    wipeCopyButton = place(new QPushButton(tr("W&ipe"), this), "ButWipeCopy", 184, 207, 70, 22,
                        tr("Wipe the selected plain copy"));
}

} // namespace quillock
