// One window a user and display: the running window listens on a local socket, and a second start hands it
// its file (or nothing) and ends.
//
// A message is one line: the file's full name as the file system's bytes, or nothing for a start without a
// file, then a newline; the window answers "ok\n" and closes. Anything else (a relative name, a NUL, a second
// line, a line longer than a path can be, a client that says nothing) is dropped and the client disconnected.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <climits>
#include <deque>

class QLocalServer;
class QLocalSocket;

namespace quillock {

// The socket's name for this user and display.
QString InstanceSocketName();

enum class HandOver {
    Handed, // the running window took the file
    NoWindow, // nobody listens: this start opens the window
    Refused, // a window listens but did not take the file
};

// The second start's side: hands path (a full name, or empty for none) to the window listening on name.
HandOver HandToRunningInstance(const QString& name, const QByteArray& path);

// The running window's side.
class SingleInstanceServer : public QObject
{
    Q_OBJECT
public:
    // PATH_MAX counts the closing NUL, which a message does not carry; the newline ends it.
    static constexpr qsizetype MaxPathBytes = PATH_MAX - 1;
    static constexpr qsizetype MaxMessageBytes = MaxPathBytes + 1;
    // A second start writes its line at once; one that says nothing is not kept waiting for.
    static constexpr int ClientTimeoutMs = 10000;

    // Empty, or one absolute name of at most MaxPathBytes with no NUL and no newline.
    static bool IsHandablePath(const QByteArray& path);

    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Listens on name; a socket left over from a window that crashed is removed first.
    bool Listen(const QString& name);
    QString ErrorString() const;

    // What the clients not yet answered have sent and the window holds, in bytes: at most two messages a client
    // (its line so far, and what the socket has read ahead).
    qsizetype BytesHeld() const;
    int Clients() const { return int(m_clients.size()); }

signals:
    // A handed file's full name (empty: a start without a file, the window is only raised). Emitted from the
    // event loop after the read that brought it returned, never under a socket's own signal; the next one
    // waits until the handler of this one (which may open modal dialogs) has returned.
    void FileHanded(const QByteArray& path);

private:
    void Accept();
    void Read(QLocalSocket* client);
    void Drop(QLocalSocket* client, const char* why);
    void DeliverNext();

    QLocalServer* m_server;
    QHash<QLocalSocket*, QByteArray> m_clients; // the clients not yet answered, each with its message so far
    std::deque<QByteArray> m_handed; // taken, not yet delivered
    bool m_delivering = false;
};

} // namespace quillock
