#include "app/PageSwitch.h"

#include "app/ShellDisplays.h"
#include "cipher/ByteCipher.h"
#include "viewer/KeyLifetime.h"
#include "viewer/PicturePreview.h"
#include "viewer/SecureViewer.h"
#include "widgets/FileBoxes.h"
#include "widgets/Log.h"
#include "widgets/TitledPanel.h"
#include "worklist/gui/WorkListPage.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>

namespace quillock {

PageSwitch::PageSwitch(Controls controls, ShellDisplays& shell, WorkListPage& workList, SecureViewer& viewer,
                       PicturePreview& preview, KeyLifetime& life, ByteCipher& viewerKey, const QString& defaultFilter)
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

void PageSwitch::TabNotebook1Click()
{
    qCDebug(lcQuillock) << "page switch to page" << m_c.TabNotebook1->currentIndex();
    m_workList.ClearWorkList();
    m_viewer.ClearForPageSwitch();
    m_preview.Clear();
    m_shell.ClearStatusPanels();
    m_viewerKey.EmptyKey();
    m_life.StopCountdown(); // the timer stops and both countdowns are hidden
    for (QWidget* w : { m_c.Btn_Clear, m_c.Btn_Remove, m_c.ButtOk })
        w->hide();

    switch (m_c.TabNotebook1->currentIndex()) {
    case PageEncryptDecrypt:
        if (m_c.PreviewCheck->isChecked())
            m_c.Viewer1->show();
        if (m_c.RadioEncrypt->isChecked() || m_c.RadioWipe->isChecked()) {
            m_c.FilterComboBox1->SetFilter(m_defaultFilter);
            m_c.PreviewCheck->show();
        } else if (m_c.RadioDecrypt->isChecked()) {
            m_c.FilterComboBox1->SetFilter(QString::fromLatin1(EncryptedFilesFilter));
            m_c.FileListBox1->SetMask(QString::fromLatin1(EncryptedFilesMask));
            m_c.PreviewCheck->hide();
            m_c.Viewer1->hide();
        }
        break;
    case PageViewer:
        m_c.Viewer1->hide();
        m_c.FilterComboBox1->SetFilter(QString::fromLatin1(EncryptedPicsFilter));
        m_c.FileListBox1->SetMask(QString::fromLatin1(EncryptedPicsMask));
        m_c.PreviewCheck->hide();
        break;
    case PageLauncher:
        m_c.Viewer1->hide();
        m_c.FilterComboBox1->SetFilter(QString::fromLatin1(EncryptedDataFilter));
        m_c.FileListBox1->SetMask(QString::fromLatin1(EncryptedDataMask));
        m_c.PreviewCheck->hide();
        break;
    default:
        break;
    }
}

void PageSwitch::PreviewCheckClick()
{
    m_preview.Clear();
    m_c.Viewer1->setVisible(m_c.PreviewCheck->isChecked());
}

} // namespace quillock
