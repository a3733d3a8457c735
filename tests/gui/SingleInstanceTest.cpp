// The running window's end of the single-instance socket: what a second start may send, what is dropped, how
// much a client can make the window hold, and when a handed file reaches its handler.
#include "app/SingleInstance.h"

#include <QDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using quillock::SingleInstanceServer;

class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_name = m_dir.filePath(QStringLiteral("instance"));
        ASSERT_TRUE(server.Listen(m_name)) << server.ErrorString().toStdString();
        QObject::connect(&server, &SingleInstanceServer::FileHanded, &server,
                         [this](const QByteArray& path) { handed.push_back(path); });
    }

    // A client connected and taken in by the server, before it writes anything.
    std::unique_ptr<QLocalSocket> Connect()
    {
        auto client = std::make_unique<QLocalSocket>();
        const int before = server.Clients();
        client->connectToServer(m_name);
        EXPECT_TRUE(client->waitForConnected(2000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.Clients() == before + 1; }, 2000));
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->state() == QLocalSocket::UnconnectedState; }, 5000))
            << "still connected after " << message.size() << " bytes";
        answer += client->readAll();
        return answer;
    }

    // Lets queued deliveries run.
    void Settle() { QTest::qWait(50); }

    SingleInstanceServer server;
    std::vector<QByteArray> handed;

private:
    QTemporaryDir m_dir;
    QString m_name;
};

TEST_F(SingleInstance, OneAbsolutePathOrNothingIsTakenAsItsBytes)
{
    const QByteArray longest = '/' + QByteArray(SingleInstanceServer::MaxPathBytes - 1, 'a');
    const std::vector<QByteArray> paths {
        "/home/ann/Pictures/Sea.QLP",
        "", // a start without a file: the window is only raised
        "/tmp/\xff\xfe not UTF-8\r.QLD", // names are bytes
        longest,
    };
    for (const QByteArray& path : paths) {
        handed.clear();
        EXPECT_EQ(Send(path + '\n'), QByteArray("ok\n")) << path.left(40).toStdString();
        Settle();
        EXPECT_EQ(handed, std::vector<QByteArray> { path }) << path.left(40).toStdString();
        EXPECT_EQ(server.Clients(), 0);
    }
}

TEST_F(SingleInstance, AnythingButOneAbsolutePathIsDroppedWithoutAnAnswer)
{
    struct Case
    {
        const char* what;
        QByteArray message;
        bool closeAfterwards;
    };
    const std::vector<Case> cases {
        { "a relative path", "Pictures/Sea.QLP\n", false },
        { "a path after a space", " /tmp/Sea.QLP\n", false },
        { "a home-relative path", "~/Sea.QLP\n", false },
        { "a NUL inside", QByteArray("/tmp/a\0/etc/passwd\n", 19), false },
        { "two paths", "/tmp/a.QLP\n/tmp/b.QLP\n", false },
        { "an empty line after a path", "/tmp/a.QLP\n\n", false },
        { "two empty lines", "\n\n", false },
        { "a path one byte too long", '/' + QByteArray(SingleInstanceServer::MaxPathBytes, 'a') + '\n', false },
        { "a path without its newline, then gone", "/tmp/a.QLP", true },
    };
    for (const Case& c : cases) {
        handed.clear();
        EXPECT_EQ(Send(c.message, c.closeAfterwards), QByteArray()) << c.what;
        Settle();
        EXPECT_TRUE(handed.empty()) << c.what;
        EXPECT_EQ(server.Clients(), 0) << c.what;
    }
    // Still listening, and still taking a good message.
    EXPECT_EQ(Send("/tmp/Sea.QLP\n"), QByteArray("ok\n"));
    Settle();
    EXPECT_EQ(handed, std::vector<QByteArray> { "/tmp/Sea.QLP" });
}

TEST_F(SingleInstance, ClientThatNeverEndsItsLineIsCutOffAndNotBuffered)
{
    std::unique_ptr<QLocalSocket> client = Connect();
    const qint64 flood = 64 << 20;
    qint64 written = 0;
    QObject::connect(client.get(), &QLocalSocket::bytesWritten, [&](qint64 n) { written += n; });
    client->write(QByteArray(flood, 'x'));
    qsizetype mostHeld = 0;
    const bool cut = QTest::qWaitFor(
        [&] {
            mostHeld = std::max(mostHeld, server.BytesHeld());
            return client->state() == QLocalSocket::UnconnectedState;
        },
        20000);
    EXPECT_TRUE(cut) << written << " bytes written and still connected";
    // What reached the window is at most a message in its own buffer and one in the socket's.
    EXPECT_LE(mostHeld, 2 * SingleInstanceServer::MaxMessageBytes);
    // The rest was never read: cut off long before the end, not after reading it all.
    EXPECT_LT(written, flood / 8);
    EXPECT_EQ(server.Clients(), 0);
    EXPECT_EQ(server.BytesHeld(), 0);
    Settle();
    EXPECT_TRUE(handed.empty());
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
    QObject::connect(&server, &SingleInstanceServer::FileHanded, &server, [&](const QByteArray& path) {
        readsBeforeHandler.push_back(readsReturned);
        mostDepth = std::max(mostDepth, ++depth);
        if (path == "/tmp/First.QLP") {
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
                    second->write("/tmp/Second.QLP\n");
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

    first->write("/tmp/First.QLP\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 2; }, 8000)) << handed.size();
    EXPECT_EQ(handed, (std::vector<QByteArray> { "/tmp/First.QLP", "/tmp/Second.QLP" }));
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
