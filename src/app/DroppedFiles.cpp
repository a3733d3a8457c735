/*
 * Routes a drop by the page that is current. The work list takes the whole list in one call, while
 * the viewer and the launcher get names one at a time, after a check that each is enciphered.
 * Whatever the page, the cursor is then put back and the file list gets the focus.
 */
#include "app/DroppedFiles.h"

#include "app/PageSwitch.h"
#include "app/ShellDisplays.h"
#include "format/Naming.h"
#include "platform/qt/NativePath.h"
#include "viewer/SecureLauncher.h"
#include "viewer/SecureViewer.h"
#include "widgets/FileBoxes.h"
#include "batchpage/WorkListPage.h"

#include <QTabWidget>

namespace quillock {

DroppedFiles::DroppedFiles(QTabWidget& pages, widgets::FileListBox& fileList, WorkListPage& workList,
                           SecureViewer& viewer, SecureLauncher& launcher)
    : m_pages(pages)
    , m_fileList(fileList)
    , m_workList(workList)
    , m_viewer(viewer)
    , m_launcher(launcher)
{
}

void DroppedFiles::OnFilesDropped(const QStringList& NameWithPath)
{
    const int FileCount = NameWithPath.size();
    switch (m_pages.currentIndex()) {
    case PageEncryptDecrypt:
        m_workList.AddDroppedFiles(NameWithPath);
        break;
    case PageViewer:
        // The limit counts names looked at, not pictures shown: if the first five of seven names
        // are plain files, an enciphered picture in sixth place is not reached.
        for (int i = 0; i < FileCount && i < ViewerDropLimit; ++i) {
            if (IsEncipheredPicture(ToNativePath(NameWithPath[i])))
                m_viewer.ViewDroppedPicture(NameWithPath[i], FileCount > 1);
        }
        break;
    case PageLauncher:
        for (int i = 0; i < FileCount && i < ViewerDropLimit; ++i) {
            if (IsEncipheredData(ToNativePath(NameWithPath[i])))
                m_launcher.LaunchEncryptedFile(NameWithPath[i]);
        }
        break;
    default:
        break;
    }
    ShellDisplays::DefaultCursor();
    // Enabled before the focus is set, because a disabled widget cannot take the focus.
    m_fileList.setEnabled(true);
    m_fileList.setFocus();
}

} // namespace quillock
