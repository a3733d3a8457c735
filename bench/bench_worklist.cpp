// Adds a whole folder tree to the work list the way the add-all button does, on an offscreen window with
// a real list view and status bar, and prints the time taken and the peak memory.
//   bench_worklist FOLDER
#include "batchpage/WorkListModel.h"
#include "batchpage/WorkListPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace quillock;

namespace {

long PeakKiB()
{
    struct rusage usage
    {
    };
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The page's own controls and the window's services, as the window gives them: a real list view and status
// panels, every box answered at once.
class BenchHost : public WorkListHost, public ShellServices
{
public:
    BenchHost(QWidget& window, QTreeView& view, QLabel* panels[3])
        : m_window(window)
        , m_view(view)
        , m_panels(panels)
    {
    }
    WorkMode Mode() const override { return WorkMode::Encrypt; }
    void SetWorkButtonsVisible(bool) override { }
    void SetListUpdatesEnabled(bool enabled) override { m_view.setUpdatesEnabled(enabled); }
    QModelIndexList SelectedRows() const override { return {}; }

    QString BaseFolder() const override { return base; }
    QStringList SelectedFileNames() const override { return {}; }
    QString ShownFilter() const override { return QStringLiteral("All Files (*.*)"); }
    void SetStatusText(int panel, const QString& text) override
    {
        m_panels[panel]->setText(text);
        m_panels[panel]->repaint();
        ++statusWrites;
    }
    void ClearStatusPanels() override
    {
        for (int panel = 0; panel < 3; ++panel)
            SetStatusText(panel, QString());
    }
    void SetBusy(bool busy) override { SetWaitCursor(busy); }
    void SetWaitCursor(bool on) override
    {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void ShowGauge(bool) override { }
    void SetGaugeValue(int) override { }
    void SetGaugeColor(const QColor&) override { }
    void RepaintGauge() override { }
    void RepaintWindow() override { m_window.repaint(); }
    void FocusFileList() override { }
    void SetFileListEnabled(bool) override { }
    void RefreshFileList() override { }
    int AskQuestion(const QString&) override { return 1; }
    void ShowInformation(const QString&, int) override { }
    void ShowError(const QString&) override { }
    void ShowWarning(const QString&) override { }
    void ShowPasswordDialog(KeyRing&) override { }
    void ShowEncryptionPasswordDialog(KeyRing&) override { }
    QWidget* Window() override { return &m_window; }

    QString base;
    int statusWrites = 0;

private:
    QWidget& m_window;
    QTreeView& m_view;
    QLabel** m_panels;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The offscreen platform says so each time a window's size hints change; that is noise here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
        if (type == QtFatalMsg)
            std::abort();
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QTreeView;
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    WorkListModel model;
    view->setModel(&model);
    layout->addWidget(view);
    auto* status = new QStatusBar;
    QLabel* panels[3] = { new QLabel, new QLabel, new QLabel };
    for (QLabel* panel : panels)
        status->addWidget(panel);
    layout->addWidget(status);
    window.resize(599, 411);
    window.show();
    app.processEvents();

    BenchHost host(window, *view, panels);
    host.base = QString::fromLocal8Bit(argv[1]);
    WorkListPage page(model, host, host);

    const long before = PeakKiB();
    QElapsedTimer timer;
    timer.start();
    page.OnAddFolderPressed();
    app.processEvents(); // the list's own layout of the new rows
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("rows %d\n", model.Count());
    std::printf("seconds %.3f\n", seconds);
    std::printf("status_writes %d\n", host.statusWrites);
    std::printf("peak_rss_before_kib %ld\n", before);
    std::printf("peak_rss_kib %ld\n", PeakKiB());
    return model.Count() > 0 ? 0 : 1;
}
