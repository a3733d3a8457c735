#include "app/MainWindow.h"

#include "app/GuiUserInterface.h"
#include "app/HelpWindow.h"
#include "app/LogoButton.h"
#include "app/MessageBoxes.h"
#include "app/PageSwitch.h"
#include "app/RunController.h"
#include "app/WindowShell.h"
#include "transform/CipherSubsystem.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/Folder.h"
#include "platform/qt/NativePath.h"
#include "quillock/Identity.h"
#include "viewer/KeyLifetime.h"
#include "viewer/LauncherPage.h"
#include "viewer/PictureControl.h"
#include "viewer/PicturePreview.h"
#include "viewer/PlainCopies.h"
#include "viewer/PlainCopiesPanel.h"
#include "viewer/SecureLauncher.h"
#include "viewer/SecureViewer.h"
#include "viewer/ViewerPage.h"
#include "widgets/CaptionBar.h"
#include "widgets/ExplorerButton.h"
#include "widgets/FileBoxes.h"
#include "widgets/FlatGauge.h"
#include "widgets/FramelessFrame.h"
#include "widgets/Log.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/PictureButton.h"
#include "widgets/PositionSaver.h"
#include "widgets/ResizerPanel.h"
#include "batchpage/BatchPage.h"
#include "batchpage/WorkListModel.h"
#include "batchpage/WorkListPage.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

namespace quillock {

namespace {

// Names given as Qt's text (the command line, parsed as text) as the file system's bytes.
std::vector<std::string> ToNativePaths(const QStringList& paths)
{
    std::vector<std::string> native;
    native.reserve(std::size_t(paths.size()));
    for (const QString& path : paths)
        native.push_back(ToNativePath(path));
    return native;
}

QStringList FromNativePaths(const std::vector<std::string>& paths)
{
    QStringList shown;
    for (const std::string& path : paths)
        shown << FromNativePath(path);
    return shown;
}

} // namespace


MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_frame(BuildFrameAndPages())
    , m_shell(*m_frame.statusBar, *m_frame.progressGauge, *m_frame.readyLamp, *m_frame.busyLamp)
{
    setObjectName(QStringLiteral("FmainQLK"));
    setWindowTitle(QString::fromLatin1(Caption));
    m_frame.captionBar->setCaption(QString::fromLatin1(Caption));
    widgets::FramelessFrame::install(this, DesignBorder);
    resize(DesignWindowWidth, DesignWindowHeight);

    m_model = std::make_unique<WorkListModel>(this);
    m_host = std::make_unique<WindowShell>(*this, m_frame, m_shell, [this](KeyRing& key) {
        bool unused = false;
        m_viewerUi->ShowPasswordDialog(PasswordDialog::Decryption, key, unused);
    });
    m_workList = std::make_unique<WorkListPage>(*m_model, *m_batch, *m_host);
    m_batch->ShowWorkList(*m_model);

    m_frame.filterBox->SetFilter(QString::fromLatin1(DefaultFilterText));
    m_frame.folderList->SetDirectory(QDir::currentPath());

    // Position first, as the old form did while its layout loaded.
    m_position = new widgets::PositionSaver(this);
    m_position->Restore();

    m_ui = std::make_unique<GuiUserInterface>(this, m_frame.progressGauge, m_frame.statusBar);
    m_ui->onRunBusy = [this] { RunBusyDisplay(); };
    m_ui->onRunIdle = [this] { RunIdleDisplay(); };
    m_ui->onRunResultsDue = [this] {
        m_frame.progressGauge->hide();
        m_frame.progressGauge->setValue(0);
        m_shell.ClearStatusPanels();
    };
    m_runCore = std::make_unique<CipherSubsystem>(*m_ui);
    m_runner = std::make_unique<RunController>(this);
    m_runner->SetStopControl(m_batch->runButton, [this] { m_ui->RequestStop(); });

    m_viewerUi = std::make_unique<GuiUserInterface>(this, m_frame.progressGauge, m_frame.statusBar);
    m_viewerCore = std::make_unique<CipherSubsystem>(*m_viewerUi);
    m_life = std::make_unique<KeyLifetime>(m_viewerCore->keys,
                                           KeyLifetime::Displays { m_viewerPage->viewerKeyGauge, m_launcherPage->launcherKeyGauge,
                                                                   m_viewerPage->viewerKeyOffButton, m_launcherPage->launcherKeyOffButton },
                                           this);
    m_viewer = std::make_unique<SecureViewer>(m_viewerPage->ForViewer(), *m_host, *m_viewerCore, *m_life);
    m_preview = std::make_unique<PicturePreview>(*m_frame.previewPicture, m_viewerCore->wipe, *m_host);
    m_launcher = std::make_unique<SecureLauncher>(*m_viewerCore, *m_life, *m_host, *m_launcherPage);
    connect(m_launcherPage, &LauncherPage::viewerPageToBeCleared, this, [this] { m_viewer->ClearPicture(); });
    m_viewer->SetLauncher(m_launcher.get());
    m_plainCopies = std::make_unique<PlainCopies>(*m_viewerCore, *m_life, *m_host);
    m_launcher->SetPlainCopies(m_plainCopies.get());
    m_plainCopiesPanel
        = new PlainCopiesPanel(*m_plainCopies, *m_launcherPage->plainCopiesList, *m_launcherPage->encryptAgainButton, *m_launcherPage->wipeCopyButton);
    m_plainCopies->Load(); // copies left on disk by an earlier session are listed again
    m_tellCopiesListed = !m_plainCopies->Copies().empty();
    m_batch->Attach(*m_workList);
    m_viewerPage->Attach(*m_viewer);
    m_launcherPage->Attach(*m_launcher, *m_host);
    m_life->onKeyForgotten = [this] { m_viewer->ClearAfterKeyLoss(); };
    connect(m_workList.get(), &WorkListPage::becameIdle, this,
            [this] { QTimer::singleShot(0, this, [this] { HandlePendingDrops(); }); });
    m_arguments = ToNativePaths(QCoreApplication::arguments().mid(1));

    OnCreated();
    ConnectHandlers();
}

WindowFrame MainWindow::BuildFrameAndPages()
{
    WindowFrame frame;
    frame.BuildUpper(this);
    m_batch = new BatchPage(*frame.resizer, frame.notebook);
    frame.AddPage(m_batch, tr("En&crypt/Decrypt"));
    m_viewerPage = new ViewerPage(*frame.resizer, frame.notebook);
    frame.AddPage(m_viewerPage, tr("&Viewer"));
    m_launcherPage = new LauncherPage(*frame.resizer, frame.notebook);
    frame.AddPage(m_launcherPage, tr("&Launcher"));
    frame.BuildLower(this);
    m_pageList = { m_batch, m_viewerPage, m_launcherPage };
    return frame;
}

MainWindow::~MainWindow()
{
    // A window that goes without closing (its close put off, or never shown) must not leave the picture
    // control calling into its displays.
    PictureControl::setProgressHook({});
}

bool MainWindow::IsRunning() const
{
    return m_runner->IsRunning();
}

void MainWindow::OnCreated()
{
    // The work list's icons come from the desktop's icon theme, looked up by the model per file type.
    m_helpFile = HelpFilePath();
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_frame.progressGauge->setValue(0);
    m_shell.ClearStatusPanels();
    PictureControl::setProgressHook([this](int percent) { return m_shell.ProgressHook(percent); });
    m_defaultFilter = m_frame.filterBox->Filter();
    setAcceptDrops(true); // dropping is on from the start
    m_life->KeyTimer().start();
    m_pages = std::make_unique<PageSwitch>(
        PageSwitch::Controls { m_frame.notebook, m_frame.filterBox, m_frame.fileList, m_frame.previewPanel,
                               m_batch->previewCheck, m_batch->clearButton, m_batch->removeButton,
                               m_batch->runButton },
        m_pageList, m_shell, *m_workList, *m_viewer, *m_preview, *m_life, m_viewerCore->keys, m_defaultFilter);
}

void MainWindow::ConnectHandlers()
{
    connect(m_batch, &BatchPage::helpRequested, this, [this] { OnHelpPressed(); });
    connect(m_viewerPage, &ViewerPage::helpRequested, this, [this] { OnHelpPressed(); });
    connect(m_launcherPage, &LauncherPage::helpRequested, this, [this] { OnHelpPressed(); });
    connect(m_frame.productLogo, &LogoButton::clicked, this, [this] { OnHelpPressed(); });

    // The switch runs for a left click on the tab row (the showing tab too), a page accelerator, or a
    // radio button becoming checked. The tab bar reports presses of any button; only the left one counts.
    m_frame.notebook->tabBar()->installEventFilter(this);
    connect(m_frame.notebook->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (m_tabPressButton == Qt::LeftButton && index == m_frame.notebook->currentIndex())
            OnPageChosen();
    });
    connect(m_frame.notebook, &QTabWidget::currentChanged, this, [this] {
        if (!m_pageSetHere)
            OnPageChosen();
    });
    connect(m_batch, &BatchPage::modeChosen, this, [this] { OnPageChosen(); });
    connect(m_batch, &BatchPage::previewToggled, this, [this] { OnPreviewToggled(); });
    connect(m_batch, &BatchPage::runRequested, this, [this] { OnRunPressed(); });

    connect(m_frame.fileList, &widgets::FileListBox::fileChosen, this, [this] { OnFileChosen(); });
    // The preview over the banner opens the viewer's picture window too.
    connect(m_frame.previewPicture, &PictureControl::doubleClicked, this, [this] { m_viewer->OnPictureDoubleClicked(); });
    connect(m_viewerPage, &ViewerPage::keyOffRequested, this, [this] { m_life->OnKeyOffPressed(); });
    connect(m_launcherPage, &LauncherPage::keyOffRequested, this, [this] { m_life->OnKeyOffPressed(); });
}

void MainWindow::SetArguments(const QStringList& arguments)
{
    m_arguments = ToNativePaths(arguments);
}

void MainWindow::OnActivated()
{
    if (m_commandLineDone)
        return;
    m_commandLineDone = true;
    if (m_startMode) {
        qCDebug(lcQuillock) << "command line: work list for" << FromNativePaths(m_arguments);
        m_pendingDrops.push_back({ m_startMode, m_arguments });
        m_startMode.reset();
        HandlePendingDrops();
        return;
    }
    if (!m_arguments.empty())
        OpenOnItsPage(m_arguments.front());
}

void MainWindow::OpenOnItsPage(const std::string& native)
{
    // The folder panels show the file's own folder, as opening it from a file manager leads one to expect.
    const QFileInfo file(FromNativePath(native));
    if (file.isFile())
        m_frame.folderList->SetDirectory(file.absolutePath());
    // The first page that opens such a file is turned to without the page switch: the work list, key and timer
    // stay as start-up left them.
    for (int index = 0; index < m_pageList.size(); ++index) {
        WindowPage* page = m_pageList[index];
        if (!page->OpensGivenFile(native))
            continue;
        m_pageSetHere = true;
        m_frame.notebook->setCurrentIndex(index);
        m_pageSetHere = false;
        m_frame.filterBox->SetFilter(page->FileFilter());
        page->OpenGivenFile(native);
        return;
    }
}

void MainWindow::OpenHandedFile(const std::string& path)
{
    // A password dialog already open would otherwise get a second one over it, on the same key.
    m_pendingDrops.push_back({ std::nullopt, { path }, true });
    HandlePendingDrops();
}

void MainWindow::SetStartPaths(WorkMode mode, const QStringList& paths)
{
    m_startMode = mode;
    m_arguments = ToNativePaths(paths);
}

void MainWindow::OpenHandedPaths(WorkMode mode, const std::vector<std::string>& paths)
{
    m_pendingDrops.push_back({ mode, paths });
    HandlePendingDrops();
}

void MainWindow::AddPathsInMode(WorkMode mode, const std::vector<std::string>& paths)
{
    QRadioButton* radio = m_batch->RadioFor(mode);
    // Through the page switch, as the user's own clicks would: another page or mode starts afresh; the same
    // page and mode keep their work list, which the paths join.
    if (m_frame.notebook->currentIndex() != PageEncryptDecrypt)
        m_frame.notebook->setCurrentIndex(PageEncryptDecrypt);
    if (!radio->isChecked())
        radio->setChecked(true);
    qCDebug(lcQuillock) << "work list in" << radio->objectName() << "mode:" << paths.size() << "path(s)";
    if (!paths.empty())
        m_workList->AddGivenPaths(paths);
    qCDebug(lcQuillock) << "work list holds" << m_model->Count() << "row(s)";
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        OnActivated();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without a window manager the window may never become active: the first show counts as activation.
    QTimer::singleShot(0, this, [this] { OnActivated(); });
    if (m_tellCopiesListed) {
        m_tellCopiesListed = false;
        QTimer::singleShot(0, this, [this] {
            ShowInformationBox(this,
                               tr("Plain copies left on disk when the program last ended are listed on the Launcher "
                                  "page: \"Encrypt again\" or \"Wipe\" them there."),
                               0);
        });
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame.notebook->tabBar() && event->type() == QEvent::MouseButtonPress)
        m_tabPressButton = static_cast<QMouseEvent*>(event)->button();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The names become the file system's bytes here, once, on their way to the page.
    std::vector<std::string> names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            names.push_back(ToNativePath(url.toLocalFile()));
    }
    if (names.empty())
        return;
    event->acceptProposedAction();
    // A drop while a run or a walk works waits for its end; the drops are then handled in the order they came.
    m_pendingDrops.push_back({ std::nullopt, names });
    HandlePendingDrops();
}

bool MainWindow::CanTakePendingPaths() const
{
    // A dialog (a password, a question, a box) or a decipher waits for its answer with the window's events
    // going on: what was handed meanwhile must not switch the page under it.
    // A picture deciphered but still being read counts too: the viewer takes no other file meanwhile.
    return !IsRunning() && !m_workList->IsBusy() && !m_viewer->IsDeciphering() && !m_launcher->IsDeciphering()
        && QApplication::activeModalWidget() == nullptr;
}

void MainWindow::HandlePendingDrops()
{
    // Once at a time: the sub-folder question and the box of what was left out let a hand-over in.
    if (m_handlingPending)
        return;
    m_handlingPending = true;
    while (!m_pendingDrops.isEmpty() && CanTakePendingPaths()) {
        const PendingPaths next = m_pendingDrops.takeFirst();
        if (next.handedFile) {
            // In place of this start's own arguments, should they not have been taken yet.
            m_commandLineDone = true;
            m_startMode.reset();
            OpenOnItsPage(next.paths.front());
        } else if (next.mode) {
            AddPathsInMode(*next.mode, next.paths);
        } else {
            DropOnShowingPage(next.paths);
        }
    }
    m_handlingPending = false;
    // A run or a walk calls again when it ends; a dialog or a decipher does not.
    if (!m_pendingDrops.isEmpty() && !IsRunning() && !m_workList->IsBusy())
        QTimer::singleShot(100, this, [this] { HandlePendingDrops(); });
}

void MainWindow::ReportUnhandledDrops()
{
    if (m_pendingDrops.isEmpty())
        return;
    int items = 0;
    for (const PendingPaths& pending : m_pendingDrops)
        items += int(pending.paths.size());
    m_pendingDrops.clear();
    ShowInformationBox(this, tr("%1 dropped item(s) were not handled: the window closes.").arg(items), 0);
}

std::string MainWindow::SelectedPath() const
{
    const QStringList names = m_frame.fileList->SelectedNames();
    QListWidgetItem* current = m_frame.fileList->currentItem();
    QString name;
    if (current && current->isSelected())
        name = current->text();
    else if (!names.isEmpty())
        name = names.first();
    if (name.isEmpty())
        return std::string();
    QString folder = m_frame.folderList->Directory();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return ToNativePath(folder + name); // the file system's bytes from here on
}

WindowPage* MainWindow::ShowingPage() const
{
    const int index = m_frame.notebook->currentIndex();
    return index >= 0 && index < m_pageList.size() ? m_pageList[index] : nullptr;
}

void MainWindow::DropOnShowingPage(const std::vector<std::string>& paths)
{
    if (WindowPage* page = ShowingPage())
        page->TakeDrop(paths);
    ShellDisplays::DefaultCursor();
    m_frame.fileList->setEnabled(true);
    m_frame.fileList->setFocus();
}

void MainWindow::OnFileChosen()
{
    m_frame.fileList->setFocus();
    m_preview->Clear();
    const std::string name = SelectedPath();
    WindowPage* page = ShowingPage();
    if (!page)
        return;
    page->TakeChosenFile(name);
    if (page->PreviewsChosenFile() && m_batch->previewCheck->isChecked())
        m_preview->ShowPicture(name);
}

void MainWindow::OnHelpPressed()
{
    HelpWindow::Open(m_helpFile, HelpTopicContents, this);
}

void MainWindow::OnPageChosen()
{
    m_pages->OnPageChosen();
}

void MainWindow::OnPreviewToggled()
{
    m_pages->OnPreviewToggled();
}

void MainWindow::OnRunPressed()
{
    if (IsRunning()) {
        // While a run works the OK button is its Stop button.
        m_ui->RequestStop();
        return;
    }
    if (m_batch->encryptRadio->isChecked())
        EncryptAll();
    else if (m_batch->decryptRadio->isChecked())
        DecryptAll();
    else if (m_batch->wipeRadio->isChecked())
        WipeAll();
}

void MainWindow::EncryptAll()
{
    RunBatch(RunKind::Encrypt);
}

void MainWindow::DecryptAll()
{
    RunBatch(RunKind::Decrypt);
}

void MainWindow::WipeAll()
{
    RunBatch(RunKind::Wipe);
}

void MainWindow::RunBatch(RunKind kind)
{
    const std::vector<WorkItem> items = m_model->WorkItems();
    const std::vector<WorkEntry> rows = m_model->Entries();
    BatchRuns& runs = m_runCore->runs;
    m_life->SetDeferred(true); // a key tick during the run is handled once, when it ends
    m_ui->ResetStop();
    RunOutcome outcome;
    try {
        m_runner->Run([&] { outcome = runs.Run(kind, items); });
    } catch (const std::exception& e) {
        // A file error that a run does not handle reaches the default error display.
        QMessageBox::critical(this, QString::fromLatin1(identity::ProductName), FromCoreText(e.what()));
    }
    if (outcome.stopped) {
        // The idle display emptied the list; what the run left goes back on it.
        const std::size_t left = std::min(rows.size(), std::size_t(std::max(outcome.notProcessed, 0)));
        m_workList->KeepUnprocessedRows({ rows.end() - std::ptrdiff_t(left), rows.end() });
        ShowInformationBox(
            this,
            tr("Stopped: %1 files done, %2 files not processed.").arg(outcome.succeeded).arg(outcome.notProcessed), 0);
    }
    m_life->SetDeferred(false);
    emit runFinished();
    if (m_closeAfterRun) {
        ReportUnhandledDrops();
        close();
        return;
    }
    // After the idle display has emptied the list, so that what was dropped meanwhile stays on it.
    QTimer::singleShot(0, this, [this] { HandlePendingDrops(); });
}

void MainWindow::RunBusyDisplay()
{
    raise();
    activateWindow();
    // The OK button turns into the run's Stop button; the rest stays locked.
    m_batch->runButton->setPicture(widgets::PictureButton::Picture::Stop);
    m_batch->runButton->show();
    m_batch->clearButton->hide();
    m_batch->removeButton->hide();
    m_frame.progressGauge->show();
    repaint();
    m_shell.SetBusy(true);
}

void MainWindow::RunIdleDisplay()
{
    m_frame.progressGauge->hide();
    m_frame.progressGauge->setValue(0);
    m_shell.ClearStatusPanels();
    m_frame.fileList->Update();
    m_shell.SetBusy(false);
    m_batch->runButton->hide();
    m_batch->runButton->setPicture(widgets::PictureButton::Picture::Ok);
    m_batch->clearButton->hide();
    m_batch->removeButton->hide();
    m_workList->ClearWorkList();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (IsRunning()) {
        // A run finishes its file first; the window closes when it ends.
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    if (m_workList->IsBusy()) {
        // A folder walk lets window events through; the window closes once the walk has ended.
        event->ignore();
        QTimer::singleShot(100, this, &QWidget::close);
        return;
    }
    if (!MayCloseWithPlainCopies()) {
        event->ignore();
        return;
    }
    OnClosing();
    event->accept();
}

bool MainWindow::MayCloseWithPlainCopies()
{
    const QString left = m_plainCopies->LeftOnDiskText();
    if (left.isEmpty() || !isVisible())
        return true;
    switch (m_host->AskQuestion(left + QStringLiteral("\n\n")
                                + tr("Wipe them now? NO quits and keeps them; Cancel goes back."))) {
    case AnswerYes:
        for (int i = int(m_plainCopies->Copies().size()) - 1; i >= 0; --i)
            if (platform::PathExists(m_plainCopies->Copies()[std::size_t(i)].plainPath))
                (void)m_plainCopies->Wipe(i); // a failure is shown, and the copy stays listed
        return m_plainCopies->LeftOnDiskText().isEmpty();
    case AnswerNo:
        return true;
    default:
        return false;
    }
}

void MainWindow::OnClosing()
{
    PictureControl::setProgressHook({});
    m_shell.SetQuitRequested();
    m_position->Save();
}

} // namespace quillock
