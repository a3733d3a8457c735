#include "app/SingleInstance.h"

#include "platform/Folder.h"
#include "platform/StepLock.h"
#include "platform/qt/NativePath.h"
#include "platform/Status.h"
#include "quillock/Identity.h"
#include "widgets/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace quillock {

namespace {
constexpr int ConnectTimeoutMs = 1000;
constexpr int AnswerTimeoutMs = 5000;
const QByteArray Answer = QByteArrayLiteral("ok\n");
const QByteArray End = QByteArrayLiteral("\n\n"); // the last path's newline and the empty line

// A start that holds the lock is between its look for a window and its listen: building a window takes far less.
constexpr int StartLockWaitMs = 20000;

bool IsRequest(const QByteArray& request)
{
    return request == "open" || request == "encrypt" || request == "decrypt" || request == "wipe";
}

// The starts' locks this process holds, by socket name: from the look for a running window to the listen.
std::mutex g_startLocksMutex;
std::map<QString, platform::StepLock> g_startLocks;

void TakeStartLock(const QString& name)
{
    const std::lock_guard<std::mutex> guard(g_startLocksMutex);
    if (g_startLocks.count(name))
        return;
    platform::Result<platform::StepLock> lock = platform::StepLock::Take(ToNativePath(name) + ".lock", StartLockWaitMs);
    if (!lock) {
        // Without it a start is as it was before there was one: it may race another start, nothing more.
        qCDebug(lcQuillock) << "going on without the single-instance lock:" << platform::ErrorReason(lock.Error()).c_str();
        return;
    }
    g_startLocks.emplace(name, std::move(*lock));
}

void ReleaseStartLock(const QString& name)
{
    const std::lock_guard<std::mutex> guard(g_startLocksMutex);
    g_startLocks.erase(name);
}

// Whether a window listens on the socket at name: a socket nobody listens on refuses the connection at once.
bool SomeoneListens(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(ConnectTimeoutMs)) {
        probe.abort();
        return true;
    }
    return probe.error() != QLocalSocket::ConnectionRefusedError && probe.error() != QLocalSocket::ServerNotFoundError;
}
} // namespace

// The socket lies in the user's own runtime folder; its name carries the display, so that a start on
// another display (or another X server of the same user) gets a window of its own.
QString InstanceSocketName()
{
    QString display = QGuiApplication::platformName();
    for (const char* variable : { "WAYLAND_DISPLAY", "DISPLAY" })
        if (!qEnvironmentVariableIsEmpty(variable)) {
            display += QLatin1Char('-') + qEnvironmentVariable(variable);
            break;
        }
    for (QChar& c : display)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QLatin1Char('/') + QString::fromLatin1(identity::Maker) + QLatin1Char('-')
        + QString::fromLatin1(identity::SettingsApplication) + QLatin1Char('-') + display;
}

HandOver HandToRunningInstance(const QString& name, const Handing& handing)
{
    TakeStartLock(name);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return HandOver::NoWindow; // the lock is kept until this start listens
    ReleaseStartLock(name);
    // A window listens: from here on this start never opens a second one, whatever the answer.
    const std::optional<QByteArray> message = SingleInstanceServer::Message(handing);
    if (!message)
        return HandOver::Refused;
    socket.write(*message);
    // The window answers once it has taken the request, so that this start ends after the hand-over.
    const QDeadlineTimer deadline(AnswerTimeoutMs);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return HandOver::Refused;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < Answer.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.read(Answer.size() - answer.size());
    }
    return answer == Answer ? HandOver::Handed : HandOver::Refused;
}

bool SingleInstanceServer::IsHandablePath(const QByteArray& path)
{
    return !path.isEmpty() && path.size() <= MaxPathBytes && path.startsWith('/') && !path.contains('\0')
        && !path.contains('\n');
}

std::optional<QByteArray> SingleInstanceServer::Message(const Handing& handing)
{
    if (!IsRequest(handing.request))
        return std::nullopt;
    const bool open = handing.request == "open";
    if (handing.paths.size() > (open ? 1 : MaxPaths))
        return std::nullopt;
    QByteArray message = handing.request + '\n';
    for (const QByteArray& path : handing.paths) {
        if (!IsHandablePath(path) || message.size() + path.size() + 1 + 1 > MaxMessageBytes)
            return std::nullopt;
        message += path + '\n';
    }
    message += '\n';
    return message;
}

std::optional<Handing> SingleInstanceServer::Parse(const QByteArray& message)
{
    if (message.size() > MaxMessageBytes || !message.endsWith(End))
        return std::nullopt;
    QByteArrayList lines = message.chopped(End.size()).split('\n');
    Handing handing;
    handing.request = lines.takeFirst();
    handing.paths = std::move(lines);
    // Only the one way of writing a request is taken: its message built again must be the very bytes.
    const std::optional<QByteArray> again = Message(handing);
    if (!again || *again != message)
        return std::nullopt;
    return handing;
}

SingleInstanceServer::SingleInstanceServer(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceServer::Accept);
}

SingleInstanceServer::~SingleInstanceServer()
{
    // The clients are the local server's children; none may call back into a half-destroyed object.
    for (QLocalSocket* client : m_server->findChildren<QLocalSocket*>())
        client->disconnect(this);
}

bool SingleInstanceServer::Listen(const QString& name)
{
    TakeStartLock(name);
    m_error.clear();
    const std::string path = ToNativePath(name);
    if (const platform::Result<platform::FileState> there = platform::Inspect(path)) {
        if (there->kind != platform::EntryKind::Socket) {
            // Never removed: it is not what a window left behind. Said here, the one time this start tries.
            m_error = QCoreApplication::translate("SingleInstance",
                                                  "%1 is not a socket and is in the way: each start opens a window "
                                                  "of its own.")
                          .arg(name);
            std::fprintf(stderr, "quillock: %s\n", qPrintable(m_error));
        } else if (SomeoneListens(name)) {
            // A window that took no lock (this start could not have it, or the window is of an older build).
            m_error = QStringLiteral("a window listens on %1 already").arg(name);
        } else {
            (void)platform::RemovePath(path); // left over from a window that crashed
        }
    }
    const bool listening = m_error.isEmpty() && m_server->listen(name);
    ReleaseStartLock(name);
    return listening;
}

QString SingleInstanceServer::ErrorString() const
{
    return m_error.isEmpty() ? m_server->errorString() : m_error;
}

qsizetype SingleInstanceServer::BytesHeld() const
{
    qsizetype held = 0;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        held += it.value().size() + it.key()->bytesAvailable();
    return held;
}

void SingleInstanceServer::Accept()
{
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        if (m_clients.size() >= MaxClients) {
            qCDebug(lcQuillock) << "dropped a second start:" << MaxClients << "are being heard already";
            client->abort();
            client->deleteLater();
            continue;
        }
        // Qt reads no more ahead than a message; the kernel holds the rest until the client is dropped.
        client->setReadBufferSize(MaxMessageBytes);
        m_clients.insert(client, QByteArray());
        // A socket goes only through deleteLater: never while one of its own signals is being emitted.
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::disconnected, this, [this, client] { m_clients.remove(client); });
        connect(client, &QLocalSocket::readyRead, this, [this, client] { Read(client); });
        auto* timer = new QTimer(client);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, client] {
            if (m_clients.contains(client))
                Drop(client, "no message in time");
        });
        timer->start(ClientTimeoutMs);
        if (client->bytesAvailable() > 0)
            Read(client);
    }
}

void SingleInstanceServer::Read(QLocalSocket* client)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end()) {
        // Answered already: a well-formed client sends nothing more.
        if (client->bytesAvailable() > 0)
            Drop(client, "more after its message");
        return;
    }
    QByteArray& message = it.value();
    while (client->bytesAvailable() > 0) {
        // The end is looked for only in what came now (and the byte before it).
        const qsizetype from = std::max<qsizetype>(0, message.size() - 1);
        message += client->read(MaxMessageBytes - message.size());
        const qsizetype end = message.indexOf(End, from);
        if (end < 0) {
            if (message.size() >= MaxMessageBytes)
                return Drop(client, "a message longer than allowed");
            continue;
        }
        if (end + End.size() != message.size() || client->bytesAvailable() > 0)
            return Drop(client, "more after its message");
        std::optional<Handing> handing = Parse(message);
        if (!handing)
            return Drop(client, "not a request with its paths");
        m_clients.erase(it);
        client->write(Answer);
        client->disconnectFromServer(); // after the answer is written; then deleteLater
        m_handed.push_back(std::move(*handing));
        QMetaObject::invokeMethod(this, &SingleInstanceServer::DeliverNext, Qt::QueuedConnection);
        return;
    }
}

void SingleInstanceServer::Drop(QLocalSocket* client, const char* why)
{
    qCDebug(lcQuillock) << "dropped a second start's message:" << why;
    m_clients.remove(client);
    client->disconnect(this);
    client->abort();
    client->deleteLater();
}

void SingleInstanceServer::DeliverNext()
{
    if (m_delivering || m_handed.empty())
        return;
    const Handing handing = m_handed.front();
    m_handed.pop_front();
    m_delivering = true;
    const QPointer<SingleInstanceServer> self(this);
    emit Handed(handing);
    if (!self)
        return;
    m_delivering = false;
    if (!m_handed.empty())
        QMetaObject::invokeMethod(this, &SingleInstanceServer::DeliverNext, Qt::QueuedConnection);
}

} // namespace quillock
