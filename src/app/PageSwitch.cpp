/*
 * Empties the window's working state when the page changes, then fits the shared controls to the
 * page now showing. The reset comes first and needs no page; the second half asks the page object
 * whether it offers a preview and which files it takes. The collaborators are held by reference
 * and the pages by plain pointer, so all must outlive this object.
 */
#include "app/PageSwitch.h"

#include "app/ShellDisplays.h"
#include "primitives/KeyRing.h"
#include "viewer/KeyLifetime.h"
#include "viewer/PicturePreview.h"
#include "viewer/SecureViewer.h"
#include "widgets/FileBoxes.h"
#include "widgets/Log.h"
#include "widgets/TitledPanel.h"
#include "batchpage/WorkListPage.h"

#include <QCheckBox>
#include <QTabWidget>

namespace quillock {

PageSwitch::PageSwitch(Controls controls, QList<WindowPage*> pages, ShellDisplays& shell, WorkListPage& workList,
                       SecureViewer& viewer, PicturePreview& preview, KeyLifetime& life, KeyRing& viewerKey,
                       const QString& defaultFilter)
    : m_c(controls)
    , m_pages(std::move(pages))
    , m_shell(shell)
    , m_workList(workList)
    , m_viewer(viewer)
    , m_preview(preview)
    , m_life(life)
    , m_viewerKey(viewerKey)
    , m_defaultFilter(defaultFilter)
{
}

void PageSwitch::OnPageChosen()
{
    qCDebug(lcQuillock) << "page switch to page" << m_c.notebook->currentIndex();
    m_workList.ClearWorkList();
    m_viewer.ClearForPageSwitch();
    m_preview.Clear();
    m_shell.ClearStatusPanels();
    m_viewerKey.EmptyKey();
    m_life.StopCountdown(); // the timer stops and both countdowns are hidden
    for (QWidget* w : { m_c.clearButton, m_c.removeButton, m_c.runButton })
        w->hide();

    // The index is -1 when the notebook has no page. The reset above has then still been done, and
    // the shared controls stay as they are.
    const int index = m_c.notebook->currentIndex();
    if (index < 0 || index >= m_pages.size())
        return;
    const WindowPage& page = *m_pages[index];
    if (page.OffersPreview()) {
        // The check box keeps its state while hidden, so a preview switched on earlier comes back
        // with its page.
        if (m_c.previewCheck->isChecked())
            m_c.previewPanel->show();
        m_c.previewCheck->show();
    } else {
        m_c.previewCheck->hide();
        m_c.previewPanel->hide();
    }
    const QString filter = page.FileFilter();
    if (filter.isEmpty()) {
        m_c.filterBox->SetFilter(m_defaultFilter);
    } else {
        m_c.filterBox->SetFilter(filter);
        m_c.fileList->SetMask(page.FileMask());
    }
}

void PageSwitch::OnPreviewToggled()
{
    m_preview.Clear();
    m_c.previewPanel->setVisible(m_c.previewCheck->isChecked());
}

} // namespace quillock
