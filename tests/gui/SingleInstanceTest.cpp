// The running window's end of the single-instance socket: what a second start may send, what is dropped, how
// much a client can make the window hold, and when a handed request reaches its handler; and the second
// start's end, with a selection as large as a message may be.
#include "app/SingleInstance.h"
#include "support/Waits.h"

#include <QDialog>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillock {
// For the failure messages.
std::ostream& operator<<(std::ostream& out, const Handing& handing)
{
    out << handing.request.toStdString() << " with " << handing.paths.size() << " path(s)";
    for (const QByteArray& path : handing.paths.mid(0, 3))
        out << " [" << path.left(40).toStdString() << "]";
    return out;
}

} // namespace quillock

namespace {

using quillock::Handing;
using quillock::HandOver;
using quillock::SingleInstanceServer;

// Paths of the given length (the newline not counted), as many as fill a message of exactly total bytes.
QByteArrayList PathsFilling(const QByteArray& request, qsizetype total)
{
    QByteArrayList paths;
    qsizetype left = total - request.size() - 1 - 1; // the request's newline, the empty line
    while (left > 0) {
        const qsizetype line = std::min(left, SingleInstanceServer::MaxPathBytes + 1);
        paths << '/' + QByteArray(line - 2, char('a' + paths.size() % 26));
        left -= line;
    }
    return paths;
}

QByteArray MessageOf(const QByteArray& request, const QByteArrayList& paths)
{
    QByteArray message = request + '\n';
    for (const QByteArray& path : paths)
        message += path + '\n';
    return message + '\n';
}

class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_name = m_dir.filePath(QStringLiteral("instance"));
        ASSERT_TRUE(server.Listen(m_name)) << server.ErrorString().toStdString();
        QObject::connect(&server, &SingleInstanceServer::Handed, &server,
                         [this](const Handing& handing) { handed.push_back(handing); });
    }

    // A client connected and taken in by the server, before it writes anything.
    std::unique_ptr<QLocalSocket> Connect()
    {
        auto client = std::make_unique<QLocalSocket>();
        const int before = server.Clients();
        client->connectToServer(m_name);
        EXPECT_TRUE(client->waitForConnected(2000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.Clients() == before + 1; }, quillock::test::EventWaitMs));
        return client;
    }

    // Sends message and returns what came back before the server disconnected the client.
    QByteArray Send(const QByteArray& message, bool closeAfterwards = false)
    {
        std::unique_ptr<QLocalSocket> client = Connect();
        QByteArray answer;
        QObject::connect(client.get(), &QLocalSocket::readyRead, [&] { answer += client->readAll(); });
        client->write(message);
        if (closeAfterwards) {
            client->flush();
            client->disconnectFromServer();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->state() == QLocalSocket::UnconnectedState; }, quillock::test::EventWaitMs))
            << "still connected after " << message.size() << " bytes";
        answer += client->readAll();
        return answer;
    }

    // Lets queued deliveries run.
    void Settle() { QTest::qWait(50); }

    SingleInstanceServer server;
    std::vector<Handing> handed;
    QString m_name;

private:
    QTemporaryDir m_dir;
};

TEST_F(SingleInstance, RequestWithItsAbsolutePathsIsTakenAsItsBytes)
{
    const QByteArray longest = '/' + QByteArray(SingleInstanceServer::MaxPathBytes - 1, 'a');
    QByteArrayList most;
    for (int i = 0; i < SingleInstanceServer::MaxPaths; ++i)
        most << "/p/" + QByteArray::number(i) + ".QLP";
    const std::vector<Handing> cases {
        { "open", { "/home/ann/Pictures/Sea.QLP" } },
        { "open", {} }, // a start without a file: the window is only raised
        { "open", { "/tmp/\xff\xfe not UTF-8\r.QLD" } }, // names are bytes
        { "encrypt", { "/home/ann/a.jpg", "/home/ann/my notes.txt", "/home/ann/--wipe", "/home/ann/Folder" } },
        { "decrypt", most },
        { "encrypt", {} }, // the page turns to the mode, the list as it is
        { "wipe", { longest, longest } }, // the protocol repeats what it is given
        { "wipe", PathsFilling("wipe", SingleInstanceServer::MaxMessageBytes) },
    };
    for (const Handing& c : cases) {
        handed.clear();
        const QByteArray message = MessageOf(c.request, c.paths);
        EXPECT_EQ(SingleInstanceServer::Message(c), std::optional<QByteArray>(message)) << c;
        EXPECT_EQ(Send(message), QByteArray("ok\n")) << c;
        Settle();
        EXPECT_EQ(handed, std::vector<Handing> { c }) << c;
        EXPECT_EQ(server.Clients(), 0);
    }
}

TEST_F(SingleInstance, AnythingButARequestWithItsAbsolutePathsIsDroppedWithoutAnAnswer)
{
    struct Case
    {
        const char* what;
        QByteArray message;
        bool closeAfterwards;
    };
    QByteArrayList tooMany;
    for (int i = 0; i <= SingleInstanceServer::MaxPaths; ++i)
        tooMany << "/p/" + QByteArray::number(i);
    QByteArrayList tooLong = PathsFilling("wipe", SingleInstanceServer::MaxMessageBytes);
    tooLong.last() += 'b';
    const std::vector<Case> cases {
        { "a bare path, as one line", "/tmp/Sea.QLP\n", true },
        { "an unknown request", "view\n/tmp/Sea.QLP\n\n", false },
        { "a request in capitals", "ENCRYPT\n/tmp/a.jpg\n\n", false },
        { "no request", "\n/tmp/a.jpg\n\n", false },
        { "nothing but the end", "\n\n", false },
        { "open with two paths", "open\n/tmp/a.QLP\n/tmp/b.QLP\n\n", false },
        { "a relative path", "encrypt\nPictures/Sea.jpg\n\n", false },
        { "a path after a space", "wipe\n /tmp/a\n\n", false },
        { "a home-relative path", "decrypt\n~/Sea.QLP\n\n", false },
        { "a NUL inside", QByteArray("encrypt\n/tmp/a\0/etc/passwd\n\n", 29), false },
        { "a second request after the end", "encrypt\n/tmp/a\n\nwipe\n/tmp/b\n\n", false },
        { "an empty line too many", "encrypt\n/tmp/a\n\n\n", false },
        { "a path one byte too long", "wipe\n/" + QByteArray(SingleInstanceServer::MaxPathBytes, 'a') + "\n\n", false },
        { "a path too many", MessageOf("decrypt", tooMany), false },
        { "a byte more than a message may have", MessageOf("wipe", tooLong), false },
        { "a request without its end, then gone", "encrypt\n/tmp/a.jpg\n", true },
    };
    for (const Case& c : cases) {
        handed.clear();
        EXPECT_EQ(Send(c.message, c.closeAfterwards), QByteArray()) << c.what;
        Settle();
        EXPECT_TRUE(handed.empty()) << c.what;
        EXPECT_EQ(server.Clients(), 0) << c.what;
    }
    // The second start never builds such a message.
    for (const Handing& wrong : std::vector<Handing> { { "view", { "/tmp/a" } },
                                                       { "open", { "/tmp/a", "/tmp/b" } },
                                                       { "wipe", { "tmp/a" } },
                                                       { "wipe", { "/tmp/a\nb" } },
                                                       { "decrypt", tooMany },
                                                       { "wipe", tooLong } })
        EXPECT_FALSE(SingleInstanceServer::Message(wrong).has_value()) << wrong;
    // Still listening, and still taking a good message.
    EXPECT_EQ(Send("open\n/tmp/Sea.QLP\n\n"), QByteArray("ok\n"));
    Settle();
    EXPECT_EQ(handed, (std::vector<Handing> { { "open", { "/tmp/Sea.QLP" } } }));
}

TEST_F(SingleInstance, SecondStartHandsTheLargestSelectionWhole)
{
    // The second start waits for its answer without an event loop: it runs on a thread of its own here, while
    // this one serves the window's side.
    const Handing large { "encrypt", PathsFilling("encrypt", SingleInstanceServer::MaxMessageBytes) };
    const Handing wrong { "open", { "/tmp/a.QLP", "/tmp/b.QLP" } };
    for (const auto& [handing, expected] :
         { std::pair { large, HandOver::Handed }, std::pair { wrong, HandOver::Refused } }) {
        handed.clear();
        std::atomic<bool> done { false };
        HandOver result = HandOver::NoWindow;
        std::thread start([&, handing = handing] {
            result = quillock::HandToRunningInstance(m_name, handing);
            done = true;
        });
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, quillock::test::EventWaitMs);
        start.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(result, expected) << handing;
        Settle();
        if (expected == HandOver::Handed)
            EXPECT_EQ(handed, std::vector<Handing> { handing });
        else
            EXPECT_TRUE(handed.empty());
    }
    EXPECT_EQ(quillock::HandToRunningInstance(m_name + QStringLiteral("-nobody"), large), HandOver::NoWindow);
}

TEST_F(SingleInstance, ClientThatNeverEndsItsLineIsCutOffAndNotBuffered)
{
    std::unique_ptr<QLocalSocket> client = Connect();
    const qint64 flood = 16 * qint64(SingleInstanceServer::MaxMessageBytes);
    qint64 written = 0;
    QObject::connect(client.get(), &QLocalSocket::bytesWritten, [&](qint64 n) { written += n; });
    client->write(QByteArray(flood, 'x'));
    qsizetype mostHeld = 0;
    const bool cut = QTest::qWaitFor(
        [&] {
            mostHeld = std::max(mostHeld, server.BytesHeld());
            return client->state() == QLocalSocket::UnconnectedState;
        },
        quillock::test::EventWaitMs);
    EXPECT_TRUE(cut) << written << " bytes written and still connected";
    // What reached the window is at most a message in its own buffer and one in the socket's.
    EXPECT_LE(mostHeld, 2 * SingleInstanceServer::MaxMessageBytes);
    // The rest was never read: cut off once a message's worth had come, not after reading it all.
    EXPECT_LT(written, 3 * SingleInstanceServer::MaxMessageBytes);
    EXPECT_EQ(server.Clients(), 0);
    EXPECT_EQ(server.BytesHeld(), 0);
    Settle();
    EXPECT_TRUE(handed.empty());
}

TEST_F(SingleInstance, ClientsBeyondTheMostHeardAtOnceAreDisconnectedAsTheyCome)
{
    // Each sends a message short of its end by one byte and waits: without a bound the window would hold a
    // message for each of them.
    constexpr int Count = 3 * SingleInstanceServer::MaxClients;
    const QByteArray almost(SingleInstanceServer::MaxMessageBytes - 1, 'x');
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < Count; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(m_name);
        ASSERT_TRUE(clients.back()->waitForConnected(quillock::test::EventWaitMs)) << i;
        clients.back()->write(almost);
    }
    int mostClients = 0;
    qsizetype mostHeld = 0;
    int cut = 0;
    int heard = 0;
    // Until every client is cut off or has had all its bytes taken by the window.
    const bool settled = QTest::qWaitFor(
        [&] {
            mostClients = std::max(mostClients, server.Clients());
            mostHeld = std::max(mostHeld, server.BytesHeld());
            cut = heard = 0;
            for (const auto& client : clients)
                ++(client->state() == QLocalSocket::UnconnectedState ? cut : heard);
            return server.Clients() == heard && server.BytesHeld() == heard * almost.size();
        },
        quillock::test::EventWaitMs);
    ASSERT_TRUE(settled) << cut << " cut off, " << server.Clients() << " held, " << server.BytesHeld() << " bytes";
    EXPECT_EQ(mostClients, SingleInstanceServer::MaxClients);
    EXPECT_LE(heard, SingleInstanceServer::MaxClients);
    EXPECT_LE(mostHeld, SingleInstanceServer::MaxClients * 2 * SingleInstanceServer::MaxMessageBytes);
    // Once the held ones go, a second start is heard again.
    clients.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients() == 0; }, quillock::test::EventWaitMs));
    EXPECT_EQ(Send("open\n/tmp/Sea.QLP\n\n"), QByteArray("ok\n"));
    Settle();
    EXPECT_EQ(handed, (std::vector<Handing> { { "open", { "/tmp/Sea.QLP" } } }));
}

TEST(SingleInstanceListen, NeverTakesTheNameFromAListeningWindow)
{
    // What two first starts at the same moment came to: the later one's listen took the socket of the first.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance"));
    SingleInstanceServer first;
    ASSERT_TRUE(first.Listen(name)) << first.ErrorString().toStdString();
    std::vector<Handing> handed;
    QObject::connect(&first, &SingleInstanceServer::Handed, [&](const Handing& handing) { handed.push_back(handing); });
    SingleInstanceServer second;
    EXPECT_FALSE(second.Listen(name));
    EXPECT_TRUE(second.ErrorString().contains(QStringLiteral("listens"))) << second.ErrorString().toStdString();

    const Handing handing { "open", { "/tmp/Sea.QLP" } };
    std::atomic<bool> done { false };
    HandOver result = HandOver::NoWindow;
    std::thread start([&] {
        result = quillock::HandToRunningInstance(name, handing);
        done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, quillock::test::EventWaitMs);
    start.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, HandOver::Handed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return handed.size() == 1; }, quillock::test::EventWaitMs));
    EXPECT_EQ(handed, std::vector<Handing> { handing }) << "the first window no longer hears second starts";
}

TEST(SingleInstanceListen, AnythingButASocketAtTheNameIsLeftAsItIsAndSaidOnce)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("instance"));
    const QByteArray path = name.toLocal8Bit();
    const auto plantFolder = [&] { return ::mkdir(path.constData(), 0700) == 0; };
    const auto plantFile = [&] {
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write("a user's notes") == 14;
    };
    const auto plantLink = [&] { return ::symlink("nowhere", path.constData()) == 0; };
    const std::pair<const char*, std::function<bool()>> cases[] = {
        { "a folder", plantFolder }, { "a file", plantFile }, { "a link", plantLink } };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(plant());
        struct stat before;
        ASSERT_EQ(::lstat(path.constData(), &before), 0);
        SingleInstanceServer server;
        testing::internal::CaptureStderr();
        const bool listening = server.Listen(name);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(listening);
        const std::string why = "quillock: " + name.toStdString()
            + " is not a socket and is in the way: each start opens a window of its own.\n";
        EXPECT_EQ(said, why);
        EXPECT_EQ(server.ErrorString().toStdString() + "\n", why.substr(10));
        struct stat after;
        ASSERT_EQ(::lstat(path.constData(), &after), 0) << "removed";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        ASSERT_TRUE(S_ISDIR(after.st_mode) ? ::rmdir(path.constData()) == 0 : ::unlink(path.constData()) == 0);
    }
}

TEST_F(SingleInstance, HandlerWithModalDialogRunsAfterTheReadAndOutlivesItsClient)
{
    // The test's own slot on the server's socket runs after the server's read slot in the same emission: a
    // handler called from inside that read would run before it.
    auto* local = server.findChild<QLocalServer*>();
    ASSERT_NE(local, nullptr);
    QSet<QLocalSocket*> watched;
    QPointer<QLocalSocket> serverSide;
    int readsReturned = 0;
    QObject::connect(local, &QLocalServer::newConnection, [&] {
        for (QLocalSocket* socket : local->findChildren<QLocalSocket*>())
            if (!watched.contains(socket)) {
                watched.insert(socket);
                serverSide = socket;
                QObject::connect(socket, &QLocalSocket::readyRead, [&] { ++readsReturned; });
            }
    });

    std::unique_ptr<QLocalSocket> first = Connect();
    ASSERT_FALSE(serverSide.isNull());
    const QPointer<QLocalSocket> firstServerSide = serverSide;
    std::unique_ptr<QLocalSocket> second;
    int depth = 0;
    int mostDepth = 0;
    std::vector<int> readsBeforeHandler;
    bool firstGoneDuringDialog = false;
    QByteArray secondAnswer;
    QObject::connect(&server, &SingleInstanceServer::Handed, &server, [&](const Handing& handing) {
        readsBeforeHandler.push_back(readsReturned);
        mostDepth = std::max(mostDepth, ++depth);
        if (handing.paths == QByteArrayList { "/tmp/First.QLP" }) {
            // As the window does: a modal dialog, while the client that handed the file goes away and a
            // second start hands another.
            QDialog dialog;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (first) {
                    first->readAll();
                    first->abort();
                    first.reset();
                    second = Connect();
                    second->write("encrypt\n/tmp/Second.jpg\n/tmp/Third.txt\n\n");
                } else if (second && second->bytesAvailable() > 0) {
                    secondAnswer += second->readAll();
                } else if (firstServerSide.isNull() && secondAnswer == "ok\n") {
                    firstGoneDuringDialog = true;
                    dialog.accept();
                }
            });
            QTimer::singleShot(5000, &dialog, &QDialog::reject);
            poll.start(10);
            dialog.exec();
        }
        --depth;
    });

    first->write("open\n/tmp/First.QLP\n\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 2; }, quillock::test::EventWaitMs)) << handed.size();
    EXPECT_EQ(handed,
              (std::vector<Handing> { { "open", { "/tmp/First.QLP" } },
                                      { "encrypt", { "/tmp/Second.jpg", "/tmp/Third.txt" } } }));
    EXPECT_TRUE(firstGoneDuringDialog);
    // Each handler ran after the read slot that brought its file had returned.
    ASSERT_EQ(readsBeforeHandler.size(), 2u);
    EXPECT_GE(readsBeforeHandler[0], 1);
    EXPECT_GE(readsBeforeHandler[1], 2);
    // The second file waited for the first's dialog to close.
    EXPECT_EQ(mostDepth, 1);
    Settle();
    EXPECT_EQ(server.Clients(), 0);
}

} // namespace
