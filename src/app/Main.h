// The main window: a thin composer of the shell's displays, the work list, the page switch and the runs.
#pragma once

#include "app/MainControls.h"
#include "app/ShellDisplays.h"
#include "cipher/ByteCipher.h"

#include <QTimer>
#include <QWidget>
#include <memory>

namespace quillock {

class GuiUserInterface;
class PageSwitch;
class RunController;
class WorkListModel;
class WorkListPage;
class WindowWorkListHost;
struct CipherSubsystem;
namespace widgets {
class PositionSaver;
}

class TFmainQLK : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* Caption = "MARLITH  Quillock 32-bit v 2.6";

    explicit TFmainQLK(QWidget* parent = nullptr);
    ~TFmainQLK() override;

    MainControls& Controls() { return m_c; }
    ShellDisplays& Shell() { return m_shell; }
    WorkListModel& WorkList() { return *m_model; }
    WorkListPage& WorkListHandlers() { return *m_workList; }
    PageSwitch& Pages() { return *m_pages; }
    const QString& DefaultFilter() const { return m_defaultFilter; }
    QString HelpFile() const { return m_helpFile; }
    bool IsRunning() const;

    // Handlers, named after their controls and events.
    void ButHelpClick();
    void TabNotebook1Click();
    void ButtOkClick();
    void PreviewCheckClick();
    void EncryptAll();
    void DecryptAll();
    void WipeAll();

signals:
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void setcolumnforfiles();
    void ConnectHandlers();
    void RunBatch(int mode);
    void RunIdleDisplay();
    void RunBusyDisplay();

    MainControls m_c;
    ShellDisplays m_shell;
    QString m_defaultFilter;
    QString m_helpFile;
    ByteCipher m_viewerKey; // the viewer's and launcher's key; the runs use one of their own
    QTimer m_timer1;
    std::unique_ptr<WorkListModel> m_model;
    std::unique_ptr<WindowWorkListHost> m_host;
    std::unique_ptr<WorkListPage> m_workList;
    std::unique_ptr<PageSwitch> m_pages;
    std::unique_ptr<GuiUserInterface> m_ui;
    std::unique_ptr<CipherSubsystem> m_runCore;
    std::unique_ptr<RunController> m_runner;
    widgets::PositionSaver* m_position = nullptr;
    bool m_closeAfterRun = false;
};

} // namespace quillock
