// Start-up: the command line, the application, its balloon hints, the main window; SIGTERM and SIGINT close
// the window the way its close box does, so that the position is saved when the session ends. One window a
// user and display: a second start hands its file to the running one and ends.
#include "app/ApplicationIdentity.h"
#include "app/FmainQLK.h"
#include "app/SingleInstance.h"
#include "platform/SecureMemory.h"
#include "quillock/Identity.h"
#include "widgets/BalloonHints.h"
#include "widgets/Log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

// The command line's switches and its one file.
struct CommandLine
{
    QCommandLineParser parser;
    QCommandLineOption help { QStringList { QStringLiteral("h"), QStringLiteral("help") }, Tr("Show this help.") };
    QCommandLineOption version { QStringList { QStringLiteral("v"), QStringLiteral("version") },
                                 Tr("Show the version and the licence.") };
    QCommandLineOption verbose { QStringList { QStringLiteral("verbose") },
                                 Tr("Write what the program does (pages, runs, files by name) to the terminal.") };

    CommandLine()
    {
        parser.setApplicationDescription(QString::fromLatin1(quillock::identity::Description) + QLatin1Char('\n')
                                         + LicenceLine());
        parser.addOptions({ help, version, verbose });
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     Tr("An enciphered picture (.QLP) to view or an enciphered file (.QLD) to open."),
                                     QStringLiteral("[FILE]"));
    }

    // The exit status when the command line is all done with (help, version, a mistake), otherwise -1.
    int Read(const QStringList& arguments)
    {
        const bool understood = parser.parse(arguments);
        if (parser.isSet(help)) {
            QString text = parser.helpText();
            text.replace(QStringLiteral("<executable_name>"), QStringLiteral("quillock"));
            std::fputs(qPrintable(text), stdout);
            return 0;
        }
        if (parser.isSet(version)) {
            std::printf("%s %s\n%s\n", quillock::identity::ProductName, quillock::identity::Version,
                        qPrintable(LicenceLine()));
            return 0;
        }
        QString mistake = understood ? QString() : parser.errorText();
        if (understood && parser.positionalArguments().size() > 1)
            mistake = Tr("Only one file can be given.");
        if (!mistake.isEmpty()) {
            std::fprintf(stderr, "quillock: %s\n%s\n", qPrintable(mistake),
                         qPrintable(Tr("Try 'quillock --help' for more information.")));
            return 2;
        }
        return -1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    platform::ProtectProcessSecrets(); // before anything holds a secret
    platform::SetUnlockedMemoryReporter(quillock::LogUnlockedSecretMemory);
    CommandLine commandLine;
    if (!HaveDisplay()) {
        // Help and version need no display: Qt's own options cannot be told apart here, which matters
        // only for a start that fails anyway.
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
    QApplication app(argc, argv); // takes Qt's own options (-platform, -style, ...) off the command line
    // The texts in the system's language when a translation is built in; otherwise they stay as written.
    QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("quillock"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&translator);
    if (const int status = commandLine.Read(QCoreApplication::arguments()); status >= 0)
        return status;
    if (commandLine.parser.isSet(commandLine.verbose))
        QLoggingCategory::setFilterRules(QStringLiteral("quillock.debug=true"));
    quillock::SetApplicationIdentity();
    qCDebug(quillock::lcQuillock) << "starting" << quillock::identity::ProductName << quillock::identity::Version
                                  << "on" << QGuiApplication::platformName();

    // The file goes by its full name: the running window has a working folder of its own.
    const QString file = commandLine.parser.positionalArguments().isEmpty()
        ? QString()
        : QFileInfo(commandLine.parser.positionalArguments().first()).absoluteFilePath();
    const QString socketName = quillock::InstanceSocketName();
    switch (quillock::HandToRunningInstance(socketName, QFile::encodeName(file))) {
    case quillock::HandOver::Handed:
        qCDebug(quillock::lcQuillock) << "handed" << file << "to the running window";
        return 0;
    case quillock::HandOver::Refused:
        // Never a second window beside one that listens: it would take the socket from the first.
        std::fprintf(stderr, "quillock: %s\n", qPrintable(Tr("The running window did not take the file.")));
        return 1;
    case quillock::HandOver::NoWindow:
        break;
    }
    quillock::widgets::BalloonHints::install(&app);

    quillock::TFmainQLK window;
    window.SetArguments(file.isEmpty() ? QStringList() : QStringList { file });

    // Nobody answered: this window listens. A handed file is opened from the event loop, after the read that
    // brought it, so the dialogs it opens never run under a socket's signal.
    quillock::SingleInstanceServer server;
    if (server.Listen(socketName))
        qCDebug(quillock::lcQuillock) << "listening for a second start on" << socketName;
    else
        qCDebug(quillock::lcQuillock) << "no single-instance socket:" << server.ErrorString();
    QObject::connect(&server, &quillock::SingleInstanceServer::FileHanded, &window, [&window](const QByteArray& path) {
        const QString handed = QFile::decodeName(path);
        qCDebug(quillock::lcQuillock) << "received" << handed << "from a second start";
        window.showNormal();
        window.raise();
        window.activateWindow();
        if (!handed.isEmpty())
            window.OpenHandedFile(handed);
    });

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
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

    window.show();
    return app.exec();
}
