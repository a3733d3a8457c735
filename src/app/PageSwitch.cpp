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
#include <QRadioButton>
#include <QTabWidget>

namespace quillock {

PageSwitch::PageSwitch(Controls controls, ShellDisplays& shell, WorkListPage& workList, SecureViewer& viewer,
                       PicturePreview& preview, KeyLifetime& life, KeyRing& viewerKey, const QString& defaultFilter)
    : m_c(controls)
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

    switch (m_c.notebook->currentIndex()) {
    case PageEncryptDecrypt:
        if (m_c.previewCheck->isChecked())
            m_c.previewPanel->show();
        if (m_c.encryptRadio->isChecked() || m_c.wipeRadio->isChecked()) {
            m_c.filterBox->SetFilter(m_defaultFilter);
            m_c.previewCheck->show();
        } else if (m_c.decryptRadio->isChecked()) {
            m_c.filterBox->SetFilter(QString::fromLatin1(EncryptedFilesFilter));
            m_c.fileList->SetMask(QString::fromLatin1(EncryptedFilesMask));
            m_c.previewCheck->hide();
            m_c.previewPanel->hide();
        }
        break;
    case PageViewer:
        m_c.previewPanel->hide();
        m_c.filterBox->SetFilter(QString::fromLatin1(EncryptedPicsFilter));
        m_c.fileList->SetMask(QString::fromLatin1(EncryptedPicsMask));
        m_c.previewCheck->hide();
        break;
    case PageLauncher:
        m_c.previewPanel->hide();
        m_c.filterBox->SetFilter(QString::fromLatin1(EncryptedDataFilter));
        m_c.fileList->SetMask(QString::fromLatin1(EncryptedDataMask));
        m_c.previewCheck->hide();
        break;
    default:
        break;
    }
}

void PageSwitch::OnPreviewToggled()
{
    m_preview.Clear();
    m_c.previewPanel->setVisible(m_c.previewCheck->isChecked());
}

} // namespace quillock
