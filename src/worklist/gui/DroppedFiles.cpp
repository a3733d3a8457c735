/*
 * Sends a drop to the page that is showing: the first page takes the whole list, while the second
 * and third look at the first few names and pass on those that are enciphered pictures or
 * enciphered data. Whatever the page did, control then falls through to one shared ending that
 * resets the cursor and gives the file list back its input and focus.
 */
#include "worklist/gui/DroppedFiles.h"

#include "app/MainControls.h"
#include "app/ShellDisplays.h"
#include "cipher/CipherSubsystem.h"
#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "viewer/KeyLifetime.h"
#include "viewer/Launcher.h"
#include "viewer/PMultiMedia.h"
#include "viewer/PictureWindows.h"
#include "viewer/SecureViewer.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/PictureButton.h"
#include "worklist/gui/WorkListPage.h"

#include <QApplication>
#include <QTabWidget>

namespace quillock {

DroppedFiles::DroppedFiles(MainControls& controls, WorkListPage& workList, SecureViewer& viewer,
                           SecureLauncher& launcher, KeyLifetime& life, CipherSubsystem& viewerCore)
    : m_c(controls)
    , m_workList(workList)
    , m_viewer(viewer)
    , m_launcher(launcher)
    , m_life(life)
    , m_core(viewerCore)
{
}

void DroppedFiles::FileDrag1Drop(const QStringList& NameWithPath)
{
    const int FileCount = NameWithPath.size();
    switch (m_c.TabNotebook1->currentIndex()) {
    case 0:
        m_workList.AddDroppedFiles(NameWithPath);
        break;
    case 1:
        // The limit counts names looked at, not pictures shown: with six names dropped, the sixth
        // is not reached even if the first five were passed over.
        for (int i = 0; i < FileCount && i < ViewerDropLimit; ++i) {
            if (!IsEncipheredPicture(ToNativePath(NameWithPath[i])))
                continue;
            m_life.RestartKeyLife();
            m_viewer.ViewEncryptedFile(NameWithPath[i]);
            // One window per picture shown, when several were dropped.
            if (FileCount > 1 && m_core.cipher.HasKey() && !m_c.View_PMultiMedia1->picture().isNull()) {
                ShowPictureWindow(m_c.View_PMultiMedia1->picture(), m_c.FileListBox1->window());
                m_c.View_Maximize->setEnabled(false);
                m_c.View_FullScreen->setEnabled(true);
                m_c.View_Delete->setEnabled(true);
            }
        }
        break;
    case 2:
        for (int i = 0; i < FileCount && i < ViewerDropLimit; ++i) {
            if (IsEncipheredData(ToNativePath(NameWithPath[i])))
                m_launcher.LaunchEncryptedFile(NameWithPath[i]);
        }
        break;
    default:
        break;
    }
    // Reached from each case, the default one included, so an early return added above would leave
    // the cursor and the file list as the page's work left them.
    ShellDisplays::DefaultCursor();
    m_c.FileListBox1->setEnabled(true);
    m_c.FileListBox1->setFocus();
}

} // namespace quillock
