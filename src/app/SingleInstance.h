// One window a user and display: the running window listens on a local socket, and a second start hands it
// what its command line asked for and ends.
//
// A message is a request line, then its paths one a line (each a full name as the file system's bytes), then
// an empty line: "open" with at most one path (a file to open; none: the window is only raised), or "encrypt",
// "decrypt" or "wipe" with up to MaxPaths paths for the work list (none: the page only turns to that mode). The window
// answers "ok\n" and closes. Anything else (an unknown request, a relative name, a NUL, a path too many, a line longer
// than a path can be, more than MaxMessageBytes, anything after the empty line, a client that says nothing) is dropped
// and the client disconnected.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QString>
#include <climits>
#include <deque>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace quillock {

// The socket's name for this user and display.
QString InstanceSocketName();

enum class HandOver {
    Handed, // the running window took the request
    NoWindow, // nobody listens: this start opens the window
    Refused, // a window listens but did not take the request
};

// What a second start hands over.
struct Handing
{
    QByteArray request; // "open", "encrypt", "decrypt" or "wipe"
    QByteArrayList paths; // full names
    bool operator==(const Handing& other) const { return request == other.request && paths == other.paths; }
};

// The second start's side: hands handing to the window listening on name. A lock beside the socket (name plus
// ".lock") is taken first, so that of two starts at the same moment one listens and the other finds it: when
// nobody listens (NoWindow) the lock stays with this process until SingleInstanceServer::Listen(name) has
// listened, or the process ends.
HandOver HandToRunningInstance(const QString& name, const Handing& handing);

// The running window's side.
class SingleInstanceServer : public QObject
{
    Q_OBJECT
public:
    // PATH_MAX counts the closing NUL, which a message does not carry; the newline ends it.
    static constexpr qsizetype MaxPathBytes = PATH_MAX - 1;
    // A file manager's selection fits; a command line's arguments cannot be much longer than MaxMessageBytes.
    static constexpr qsizetype MaxPaths = 10000;
    static constexpr qsizetype MaxMessageBytes = 4 << 20;
    // A second start writes its message at once; one that says nothing is not kept waiting for.
    static constexpr int ClientTimeoutMs = 10000;
    // Clients heard at once: a second start is held only until its message is read, and what the window holds
    // stays below MaxClients times two messages. A client beyond them is disconnected as it comes.
    static constexpr int MaxClients = 8;

    // One absolute name of at most MaxPathBytes with no NUL and no newline.
    static bool IsHandablePath(const QByteArray& path);
    // The message for handing, or nothing when it breaks a rule above.
    static std::optional<QByteArray> Message(const Handing& handing);
    // A whole message (its empty line included) as handed, or nothing when it breaks a rule above.
    static std::optional<Handing> Parse(const QByteArray& message);

    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Listens on name, under the lock HandToRunningInstance took (taken here when it did not); a socket left over
    // from a window that crashed is removed first. Anything else at name (a folder, a file, a link) is left as
    // it is: the window goes on without listening, and says why on standard error.
    bool Listen(const QString& name);
    QString ErrorString() const;

    // What the clients not yet answered have sent and the window holds, in bytes: at most two messages a client
    // (its message so far, and what the socket has read ahead).
    qsizetype BytesHeld() const;
    int Clients() const { return int(m_clients.size()); }

signals:
    // A well-formed request, taken. Emitted from the event loop after the read that brought it returned, never
    // under a socket's own signal; the next one waits until the handler of this one (which may open modal
    // dialogs) has returned.
    void Handed(const quillock::Handing& handing);

private:
    void Accept();
    void Read(QLocalSocket* client);
    void Drop(QLocalSocket* client, const char* why);
    void DeliverNext();

    QLocalServer* m_server;
    QString m_error; // why Listen did not listen, when it did not try
    QHash<QLocalSocket*, QByteArray> m_clients; // the clients not yet answered, each with its message so far
    std::deque<Handing> m_handed; // taken, not yet delivered
    bool m_delivering = false;
};

} // namespace quillock
