/*
 * Passes the command line of a later start to the instance already running, over a local socket.
 * HandOver is the sending side: it connects, writes one message and disconnects. Listen opens the
 * receiving side, where OnNewConnection collects the bytes of each connection and emits the
 * signals once the sender has disconnected, since the end of the connection marks the end of the
 * message.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <unistd.h>

#include "platform/ShellUtilities.h"

CSingleInstance::CSingleInstance(QString serverPath)
    : m_serverPath(serverPath.isEmpty() ? GetDefaultServerPath() : std::move(serverPath)) {}

CSingleInstance::~CSingleInstance() = default;

// A runtime folder that is unset, relative or does not exist is replaced by a temporary one named
// after the user id, which keeps the sockets of different users apart.
QString CSingleInstance::GetDefaultServerPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    QString folder;
    if (runtime != nullptr && runtime[0] == '/' && QDir(runtime).exists())
        folder = QString::fromLocal8Bit(runtime);
    else
        folder = QDir::tempPath() + QString("/quillora-%1").arg(::getuid());
    QDir().mkpath(folder);
    // A folder of our own making is for the user alone.
    if (runtime == nullptr || runtime[0] != '/')
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder + "/QuilloraKEClass";
}

// The two ends are treated independently and lose one quote at most: ""a"" becomes "a", and a lone
// quote becomes an empty string.
QString CSingleInstance::StripQuotes(const QString& argument) {
    QString text = argument;
    if (text.startsWith('"'))
        text.remove(0, 1);
    if (text.size() >= 1 && text.endsWith('"'))
        text.chop(1);
    return text;
}

QByteArray CSingleInstance::MakeMessage(const QStringList& arguments) {
    QByteArray message;
    for (const QString& argument : arguments) {
        message += argument.toUtf8();
        message += '\0';
    }
    return message;
}

QStringList CSingleInstance::ParseMessage(const QByteArray& message) {
    QStringList arguments;
    // The zero byte after the last argument leaves an empty part at the end of the split, which is
    // skipped here; empty arguments disappear the same way.
    for (const QByteArray& part : message.split('\0'))
        if (!part.isEmpty())
            arguments.push_back(StripQuotes(QString::fromUtf8(part)));
    return arguments;
}

bool CSingleInstance::HandOver(const QStringList& arguments, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message = MakeMessage(arguments);
    if (message.size() > kMaxMessageBytes)
        message.clear(); // too long to be taken: the first instance is only raised
    socket.write(message);
    socket.flush();
    socket.disconnectFromServer();
    // The socket is local to this method, so it waits for the pending bytes to go out before the
    // socket is destroyed.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool CSingleInstance::Listen() {
    m_server = new QLocalServer(this);
    // The access option has to be set before listen, which creates the socket with it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverPath)) {
        // A socket file left by an instance that was killed: nobody answers on it, so it is removed.
        QLocalSocket probe;
        probe.connectToServer(m_serverPath);
        // An answer means a live instance owns the path, so its socket must not be removed.
        if (probe.waitForConnected(200))
            return false;
        QLocalServer::removeServer(m_serverPath);
        if (!m_server->listen(m_serverPath))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection() {
    struct SState {
        QByteArray buffer;
        bool dropped = false;
        bool finished = false;
    };
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Shared by the handlers below, which run after this method has returned.
        auto state = std::make_shared<SState>();
        auto take = [socket, state] {
            const QByteArray chunk = socket->readAll();
            // Checked before appending, so the buffer never grows past the bound; later chunks are
            // still read but discarded.
            if (state->dropped || state->buffer.size() + chunk.size() > kMaxMessageBytes) {
                state->dropped = true; // a message past the bound is dropped whole
                state->buffer.clear();
                return;
            }
            state->buffer.append(chunk);
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, state, take] {
            if (state->finished)
                return;
            state->finished = true;
            // Bytes that arrived together with the disconnect are collected before the message is
            // parsed.
            if (socket->bytesAvailable() > 0)
                take();
            emit Activated();
            if (!state->dropped)
                for (const QString& argument : ParseMessage(state->buffer))
                    emit ArgumentReceived(argument);
            socket->deleteLater();
        });
        // A peer that never ends its message is cut off, and what it sent is dropped.
        QTimer::singleShot(10000, socket, [socket, state] {
            // Set before abort, because aborting can run the disconnected handler, which must then
            // see the message as dropped and emit only Activated.
            state->dropped = true;
            socket->abort();
        });
    }
}
