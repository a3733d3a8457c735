#include "app/PageSwitch.h"

#include "app/MainControls.h"
#include "app/ShellDisplays.h"
#include "cipher/ByteCipher.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/FlatGauge.h"
#include "widgets/PictureButton.h"
#include "widgets/TitledPanel.h"
#include "worklist/gui/WorkListPage.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace quillock {

PageSwitch::PageSwitch(MainControls& controls, ShellDisplays& shell, WorkListPage& workList, ByteCipher& viewerKey,
                       QTimer& keyTimer, const QString& defaultFilter)
    : m_c(controls)
    , m_shell(shell)
    , m_workList(workList)
    , m_viewerKey(viewerKey)
    , m_keyTimer(keyTimer)
    , m_defaultFilter(defaultFilter)
{
}

void PageSwitch::TabNotebook1Click()
{
    m_workList.ClearWorkList();
    if (onClearViewer)
        onClearViewer();
    if (onClearPreview)
        onClearPreview();
    m_shell.ClearStatusPanels();
    m_c.View_Maximize->setEnabled(false);
    m_c.View_Delete->setEnabled(false);
    m_c.View_FullScreen->setEnabled(false);
    m_viewerKey.EmptyKey();
    m_keyTimer.stop();
    for (QWidget* w : std::initializer_list<QWidget*> { m_c.Btn_Clear, m_c.Btn_Remove, m_c.ButtOk, m_c.ButKeyOff,
                                                        m_c.GaugeKey, m_c.ButKeyOff2, m_c.GaugeKey2 })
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
    if (onClearPreview)
        onClearPreview();
    m_c.Viewer1->setVisible(m_c.PreviewCheck->isChecked());
}

} // namespace quillock
