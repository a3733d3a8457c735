// The main window: a thin composer of its frame, the pages (BatchPage, ViewerPage, LauncherPage, each a widget
// that builds its own controls), the shell's displays, the page switch and the runs. Every page reaches the
// window only through ShellServices, served by WindowShell, and through its own signals.
#pragma once

#include "app/WindowFrame.h"
#include "app/ShellDisplays.h"
#include "transform/BatchRuns.h"
#include "quillock/Identity.h"
#include "worklist/FolderWalk.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillock {

class BatchPage;
class LauncherPage;
class ViewerPage;
class WindowPage;
class GuiUserInterface;
class KeyLifetime;
class PageSwitch;
class PicturePreview;
class SecureLauncher;
class PlainCopies;
class PlainCopiesPanel;
class SecureViewer;
class RunController;
class WorkListModel;
class WorkListPage;
class WindowShell;
struct CipherSubsystem;
namespace widgets {
class PositionSaver;
}

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* Caption = identity::Caption;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // What lies around the pages, and the pages with their controls: for the window's own wiring and for
    // tests.
    WindowFrame& Frame() { return m_frame; }
    BatchPage& BatchTab() { return *m_batch; }
    ViewerPage& ViewerTab() { return *m_viewerPage; }
    LauncherPage& LauncherTab() { return *m_launcherPage; }
    ShellDisplays& Shell() { return m_shell; }
    WorkListModel& WorkList() { return *m_model; }
    WorkListPage& WorkListHandlers() { return *m_workList; }
    PageSwitch& Pages() { return *m_pages; }
    const QString& DefaultFilter() const { return m_defaultFilter; }
    QString HelpFile() const { return m_helpFile; }
    bool IsRunning() const;
    SecureViewer& Viewer() { return *m_viewer; }
    SecureLauncher& Launcher() { return *m_launcher; }
    KeyLifetime& KeyLife() { return *m_life; }
    CipherSubsystem& ViewerCore() { return *m_viewerCore; }
    // The arguments after the program's name; only the first is looked at, once, when the window first
    // becomes active.
    void SetArguments(const QStringList& arguments);
    // A file handed over by a second start of the program, as the file system's bytes: opened as if it had
    // been this start's argument, once the window is idle (no run, no walk, no dialog, no decipher), in its
    // turn with the other hand-overs and drops.
    void OpenHandedFile(const std::string& path);
    // Paths given with a mode (--encrypt, --decrypt, --wipe; perhaps none) on this start's command line: taken
    // instead of the arguments, when the window first becomes active.
    void SetStartPaths(WorkMode mode, const QStringList& paths);
    // Paths handed over with a mode by a second start: the "En&crypt/Decrypt" page turns to that mode and they
    // join its work list as a drop's do, once the window is idle (no run, no walk, no dialog, no decipher).
    // The paths are the file system's bytes, as handed.
    void OpenHandedPaths(WorkMode mode, const std::vector<std::string>& paths);
    void OnActivated();

    // Handlers, named after their controls and events.
    void OnHelpPressed();
    void OnPageChosen();
    void OnRunPressed();
    // A click in the file list: the page showing decides what it means.
    void OnFileChosen();
    void OnPreviewToggled();
    void EncryptAll();
    void DecryptAll();
    void WipeAll();

signals:
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCreated();
    void OnClosing();
    // With plain copies still on disk: whether the window may close. The user wipes them now (YES), keeps them
    // listed for the next start (NO), or goes back (Cancel); a copy that could not be wiped keeps the window.
    bool MayCloseWithPlainCopies();
    // The frame and the three pages inside it, in the order of the focus chain.
    WindowFrame BuildFrameAndPages();
    void ConnectHandlers();
    void RunBatch(RunKind kind);
    void RunIdleDisplay();
    // Drops and handed paths that came while the window was busy, handled in their order once it is idle.
    void HandlePendingDrops();
    // A file given to the window (this start's argument, or a second start's) opened on the first page that opens
    // such a file, its folder shown.
    void OpenOnItsPage(const std::string& native);
    bool CanTakePendingPaths() const;
    // The page and mode for paths given with a mode, then the paths themselves on the work list.
    void AddPathsInMode(WorkMode mode, const std::vector<std::string>& paths);
    void ReportUnhandledDrops();
    // The page the notebook shows; nullptr when none.
    WindowPage* ShowingPage() const;
    // Dropped paths for the page showing, then the file list usable again.
    void DropOnShowingPage(const std::vector<std::string>& paths);
    // The file list's selected file (the current one when it is selected) in the folder list's folder.
    std::string SelectedPath() const;

    void RunBusyDisplay();

    BatchPage* m_batch = nullptr; // set while m_frame is built
    ViewerPage* m_viewerPage = nullptr;
    LauncherPage* m_launcherPage = nullptr;
    QList<WindowPage*> m_pageList; // the notebook's pages in its order: drops, clicks and switches go to them
    WindowFrame m_frame;
    ShellDisplays m_shell;
    QString m_defaultFilter;
    QString m_helpFile;
    std::vector<std::string> m_arguments; // the file system's bytes
    bool m_commandLineDone = false;
    bool m_pageSetHere = false; // the page turned by the command line does not run the switch
    Qt::MouseButton m_tabPressButton = Qt::NoButton; // the button of the last press on the tab row
    std::unique_ptr<WorkListModel> m_model;
    std::unique_ptr<WindowShell> m_host; // the pages' ShellServices
    std::unique_ptr<WorkListPage> m_workList;
    std::unique_ptr<PageSwitch> m_pages;
    std::unique_ptr<GuiUserInterface> m_ui;
    std::unique_ptr<CipherSubsystem> m_runCore;
    std::unique_ptr<RunController> m_runner;
    // The viewer's and launcher's key and transforms, on the GUI thread; the runs have their own.
    std::unique_ptr<GuiUserInterface> m_viewerUi;
    std::unique_ptr<CipherSubsystem> m_viewerCore;
    std::unique_ptr<KeyLifetime> m_life;
    std::unique_ptr<SecureViewer> m_viewer;
    std::unique_ptr<PicturePreview> m_preview;
    std::unique_ptr<SecureLauncher> m_launcher;
    std::unique_ptr<PlainCopies> m_plainCopies; // before the launcher in destruction: it uses the host
    PlainCopiesPanel* m_plainCopiesPanel = nullptr;
    widgets::PositionSaver* m_position = nullptr;
    bool m_closeAfterRun = false;
    bool m_tellCopiesListed = false; // copies from an earlier session: said once, when the window first shows
    struct PendingPaths
    {
        std::optional<WorkMode> mode; // none: a drop, for the page showing
        std::vector<std::string> paths; // the file system's bytes
        bool handedFile = false; // a second start's file, opened as this start's argument would be
    };
    QList<PendingPaths> m_pendingDrops;
    bool m_handlingPending = false;
    std::optional<WorkMode> m_startMode;
};

} // namespace quillock
