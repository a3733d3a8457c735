// Start-up: the command line, the application, its balloon hints, the main window; SIGTERM and SIGINT close
// the window the way its close box does, so that the position is saved when the session ends. One window a
// user and display: a second start hands its file, or its mode and paths, to the running one and ends.
#include "app/ApplicationIdentity.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "platform/SecureMemory.h"
#include "platform/qt/NativePath.h"
#include "quillock/Identity.h"
#include "widgets/BalloonHints.h"
#include "widgets/Log.h"
#include "worklist/FolderWalk.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using quillock::FromNativePath;
using quillock::ToNativePath;
using quillock::WorkMode;

int g_signalPipe[2] = { -1, -1 };

void OnSignal(int)
{
    const char c = 1;
    (void)!::write(g_signalPipe[1], &c, 1);
}

bool HaveDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true; // offscreen, vnc, ...: no display server needed
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("main", text);
}

QString LicenceLine()
{
    return Tr("Licence: %1 (GNU General Public License, version 3 or later). There is no warranty.")
        .arg(QString::fromLatin1(quillock::identity::License));
}

// A name as the running window needs it: in full, since it has a working folder of its own.
QString AbsolutePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    QString folder = QDir::currentPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + path;
}

// The command line's switches, and its one file or, with a mode, its paths for the work list.
struct CommandLine
{
    QCommandLineParser parser;
    QCommandLineOption help { QStringList { QStringLiteral("h"), QStringLiteral("help") }, Tr("Show this help.") };
    QCommandLineOption version { QStringList { QStringLiteral("v"), QStringLiteral("version") },
                                 Tr("Show the version and the licence.") };
    QCommandLineOption verbose { QStringList { QStringLiteral("verbose") },
                                 Tr("Write what the program does (pages, runs, files by name) to the terminal.") };
    QCommandLineOption encrypt { QStringList { QStringLiteral("encrypt") },
                                 Tr("Open the work list in Encrypt mode, with the files and folders given.") };
    QCommandLineOption decrypt { QStringList { QStringLiteral("decrypt") },
                                 Tr("Open the work list in Decrypt mode, with the files and folders given.") };
    QCommandLineOption wipe { QStringList { QStringLiteral("wipe") },
                              Tr("Open the work list in Wipe mode, with the files and folders given.") };

    std::optional<WorkMode> mode; // set when a mode was given
    QStringList paths; // full names: the one file, or the mode's paths

    CommandLine()
    {
        parser.setApplicationDescription(QString::fromLatin1(quillock::identity::Description) + QLatin1Char('\n')
                                         + LicenceLine());
        parser.addOptions({ help, version, verbose, encrypt, decrypt, wipe });
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     Tr("An enciphered picture (.QLP) to view or an enciphered file (.QLD) to open."),
                                     QStringLiteral("[FILE]"));
        parser.addPositionalArgument(
            QStringLiteral("PATH"),
            Tr("With --encrypt, --decrypt or --wipe: the files and folders for the work list. Names that could be "
               "taken for switches go after --."),
            QStringLiteral("[PATH...]"));
    }

    // The exit status when the command line is all done with (help, version, a mistake), otherwise -1.
    int Read(const QStringList& arguments)
    {
        const bool understood = parser.parse(arguments);
        if (parser.isSet(help)) {
            QString text = parser.helpText();
            const qsizetype usageEnd = text.indexOf(QLatin1Char('\n'));
            text.replace(0, usageEnd,
                         QStringLiteral("Usage: quillock [options] [FILE]\n"
                                        "       quillock [options] --encrypt|--decrypt|--wipe [--] [PATH...]"));
            text.replace(QStringLiteral("<executable_name>"), QStringLiteral("quillock"));
            std::fputs(qPrintable(text), stdout);
            return 0;
        }
        if (parser.isSet(version)) {
            std::printf("%s %s\n%s\n", quillock::identity::ProductName, quillock::identity::Version,
                        qPrintable(LicenceLine()));
            return 0;
        }
        mistake = understood ? QString() : parser.errorText();
        const QStringList given = parser.positionalArguments();
        if (mistake.isEmpty()) {
            int modes = 0;
            for (const auto& [option, workMode] :
                 { std::pair { &encrypt, WorkMode::Encrypt }, std::pair { &decrypt, WorkMode::Decrypt },
                   std::pair { &wipe, WorkMode::Wipe } })
                if (parser.isSet(*option)) {
                    mode = workMode;
                    ++modes;
                }
            if (modes > 1)
                mistake = Tr("Only one of --encrypt, --decrypt and --wipe can be given.");
            else if (given.size() > quillock::SingleInstanceServer::MaxPaths)
                mistake
                    = Tr("At most %1 files and folders can be given.").arg(quillock::SingleInstanceServer::MaxPaths);
            else if (!mode && given.size() > 1)
                mistake = Tr("Only one file can be given.");
        }
        if (mistake.isEmpty()) {
            for (const QString& path : given) {
                paths << AbsolutePath(path);
                // A second start hands names one a line: the same rule for every start.
                const QByteArray native = QByteArray::fromStdString(ToNativePath(paths.last()));
                if (native.contains('\n')) {
                    mistake = Tr("A name with a line break cannot be given: %1").arg(path);
                    break;
                }
                if (!quillock::SingleInstanceServer::IsHandablePath(native)) {
                    mistake = Tr("The name is too long: %1").arg(path);
                    break;
                }
            }
        }
        if (mistake.isEmpty() && mode && !quillock::SingleInstanceServer::Message(ToHanding()))
            mistake = Tr("The names given are too long together.");
        if (!mistake.isEmpty()) {
            std::fprintf(stderr, "quillock: %s\n%s\n", qPrintable(mistake),
                         qPrintable(Tr("Try 'quillock --help' for more information.")));
            return 2;
        }
        return -1;
    }

    QString mistake; // why the command line was refused, after Read returned 2

    // What a second start hands to the running window.
    quillock::Handing ToHanding() const
    {
        quillock::Handing handing;
        handing.request = !mode          ? QByteArrayLiteral("open")
            : *mode == WorkMode::Encrypt ? QByteArrayLiteral("encrypt")
            : *mode == WorkMode::Decrypt ? QByteArrayLiteral("decrypt")
                                         : QByteArrayLiteral("wipe");
        for (const QString& path : paths)
            handing.paths << QByteArray::fromStdString(ToNativePath(path));
        return handing;
    }
};

// The mode a handed request names; nothing for "open".
std::optional<WorkMode> HandedMode(const QByteArray& request)
{
    if (request == "encrypt")
        return WorkMode::Encrypt;
    if (request == "decrypt")
        return WorkMode::Decrypt;
    if (request == "wipe")
        return WorkMode::Wipe;
    return std::nullopt;
}

// Without a display only help and version can be answered; the exit status, or -1 when the window can start.
// Qt's own options cannot be told apart here, which matters only for a start that fails anyway.
int AnswerWithoutDisplay(CommandLine& commandLine, int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    const int status = commandLine.Read(arguments);
    if (status >= 0)
        return status;
    std::fprintf(stderr,
                 "quillock: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Start it from a desktop session, or use quillock-cli on a terminal.\n");
    return 1;
}

// A start from a file manager or a desktop entry has nobody reading its standard error: what stops it is told in
// a box too. A start from a terminal is told there alone.
void TellWhenNoTerminal(const QString& text)
{
    if (::isatty(STDERR_FILENO))
        return;
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(quillock::identity::ProductName), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("RefusedStartBox"));
    box.exec();
}

// Qt takes its own options (-platform, -style, -reverse, ...) from anywhere on the command line: what follows
// "--" is names only and never reaches it. The number of arguments Qt is given.
int QtPartOf(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}

// Set when Qt's Wayland platform reports that none of its shells could be loaded: no window of this process
// could be shown then.
bool g_noShell = false;
QtMessageHandler g_qtMessages = nullptr;

void WatchForNoShell(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && std::strcmp(context.category, "qt.qpa.wayland") == 0
        && text.contains(QLatin1String("shell integration failed")))
        g_noShell = true;
    g_qtMessages(type, context, text);
}

// Qt's Wayland platform loads its shell (xdg-shell: the only way a window is shown there), its buffers and the
// title bar it draws for a box only when a first window is shown: with the plugin folders closed first, no
// window would ever appear. A window shown and hidden at once loads them while the folders are still open; it
// is never given a buffer, so the compositor shows nothing of it. False when no shell could be loaded.
bool LoadWindowPlugins()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    g_qtMessages = qInstallMessageHandler(WatchForNoShell);
    {
        QWindow probe;
        probe.setVisible(true);
        probe.setVisible(false);
    }
    qInstallMessageHandler(g_qtMessages);
    return !g_noShell;
}

// The texts in the system's language when a translation is built in; otherwise they stay as written.
void InstallTranslation(QTranslator& translator)
{
    if (translator.load(QLocale(), QStringLiteral("quillock"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&translator);
}

// What a second start handed, opened in the window brought to the front.
void OpenHanding(quillock::MainWindow& window, const quillock::Handing& handing)
{
    // The names stay the bytes they were handed as; they become text only for the log.
    std::vector<std::string> paths;
    QStringList shown;
    for (const QByteArray& path : handing.paths) {
        paths.push_back(path.toStdString());
        shown << FromNativePath(paths.back());
    }
    const std::optional<WorkMode> mode = HandedMode(handing.request);
    if (mode)
        qCDebug(quillock::lcQuillock) << "received" << handing.request << shown << "from a second start";
    else
        qCDebug(quillock::lcQuillock) << "received" << (shown.isEmpty() ? QString() : shown.first())
                                      << "from a second start";
    window.showNormal();
    window.raise();
    window.activateWindow();
    if (mode)
        window.OpenHandedPaths(*mode, paths);
    else if (!paths.empty())
        window.OpenHandedFile(paths.front());
}

// Nobody answered: this window listens. A handed request is taken from the event loop, after the read that
// brought it, so the dialogs it opens never run under a socket's signal.
void ListenForSecondStarts(quillock::SingleInstanceServer& server, const QString& socketName,
                           quillock::MainWindow& window)
{
    if (server.Listen(socketName))
        qCDebug(quillock::lcQuillock) << "listening for a second start on" << socketName;
    else
        qCDebug(quillock::lcQuillock) << "no single-instance socket:" << server.ErrorString();
    QObject::connect(&server, &quillock::SingleInstanceServer::Handed, &window,
                     [&window](const quillock::Handing& handing) { OpenHanding(window, handing); });
}

// SIGTERM and SIGINT close the window as its close box does; the handler only writes to a socket pair.
void CloseOnSignals(QApplication& app, quillock::MainWindow& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char c;
        (void)!::read(g_signalPipe[0], &c, 1);
        window.close();
    });
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    platform::ProtectProcessSecrets(); // before anything holds a secret
    platform::SetUnlockedMemoryReporter(quillock::LogUnlockedSecretMemory);
    CommandLine commandLine;
    if (!HaveDisplay())
        return AnswerWithoutDisplay(commandLine, argc, argv);
    const int namesFrom = QtPartOf(argc, argv);
    int qtArgc = namesFrom;
    std::vector<char*> qtArgv(argv, argv + qtArgc);
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data()); // takes Qt's own options off its part of the command line
    const bool windowsShow = LoadWindowPlugins();
    // The window's plugins are loaded by now (its platform, input method, theme and style). Pictures are read
    // by the confined decoder alone: with no plugin folder left to search, Qt's own drawing (a box's standard
    // icons are read from files) can no longer load its picture readers into this process, where the key is.
    QCoreApplication::setLibraryPaths({});
    QTranslator translator;
    InstallTranslation(translator);
    // Names as their bytes: one that is not UTF-8 is still the same file.
    QStringList arguments;
    for (int i = 0; i < qtArgc; ++i)
        arguments << FromNativePath(qtArgv[std::size_t(i)]);
    for (int i = namesFrom; i < argc; ++i)
        arguments << FromNativePath(argv[i]);
    if (const int status = commandLine.Read(arguments); status >= 0) {
        if (status == 2 && windowsShow)
            TellWhenNoTerminal(commandLine.mistake);
        return status;
    }
    if (!windowsShow) {
        // Ended here, before the single-instance socket is taken: a process without a window must not take the
        // later starts' files.
        std::fprintf(stderr, "quillock: %s\n",
                     qPrintable(Tr("No window can be shown on this Wayland display: Qt found no shell for it. "
                                   "Start quillock with QT_QPA_PLATFORM=xcb to use the X server instead.")));
        return 1;
    }
    if (commandLine.parser.isSet(commandLine.verbose))
        QLoggingCategory::setFilterRules(QStringLiteral("quillock.debug=true"));
    quillock::SetApplicationIdentity();
    qCDebug(quillock::lcQuillock) << "starting" << quillock::identity::ProductName << quillock::identity::Version
                                  << "on" << QGuiApplication::platformName();

    const QString socketName = quillock::InstanceSocketName();
    switch (quillock::HandToRunningInstance(socketName, commandLine.ToHanding())) {
    case quillock::HandOver::Handed:
        qCDebug(quillock::lcQuillock) << "handed" << commandLine.paths << "to the running window";
        return 0;
    case quillock::HandOver::Refused:
        // Never a second window beside one that listens: it would take the socket from the first.
        std::fprintf(stderr, "quillock: %s\n", qPrintable(Tr("The running window did not take the file.")));
        TellWhenNoTerminal(Tr("The running window did not take the file."));
        return 1;
    case quillock::HandOver::NoWindow:
        break;
    }
    quillock::widgets::BalloonHints::Install(&app);

    quillock::MainWindow window;
    if (commandLine.mode)
        window.SetStartPaths(*commandLine.mode, commandLine.paths);
    else
        window.SetArguments(commandLine.paths);
    quillock::SingleInstanceServer server;
    ListenForSecondStarts(server, socketName, window);
    CloseOnSignals(app, window);

    window.show();
    return app.exec();
}
