#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

// One main window per user: the first instance listens on a local socket in the user's runtime folder (only
// the user can connect); a later start hands its command line to it and ends. The socket stands for the
// window class "QuilloraKEClass".
//
// The message is outside input: it is read up to kMaxMessageBytes (a longer one is dropped whole) and holds
// the arguments separated by zero bytes. Each argument has one leading and one trailing double quote
// stripped; it is then exactly "-r", exactly "-s", or the path of a file to open. Other options are ignored;
// nothing is executed.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 256 * 1024;

    // serverPath: the socket's path; empty: $XDG_RUNTIME_DIR/QuilloraKEClass (or a per-user temporary
    // folder when the runtime folder is unusable).
    explicit CSingleInstance(QString serverPath = {});
    ~CSingleInstance() override;

    static QString GetDefaultServerPath();
    // Hands the arguments to a running instance; true when one took them (this start should then end).
    bool HandOver(const QStringList& arguments, int timeoutMs = 2000);
    // Starts listening; a stale socket left by a killed instance is removed first. False when it cannot.
    bool Listen();
    const QString& GetServerPath() const { return m_serverPath; }

    // Splits a received message into its arguments with the quotes stripped.
    static QStringList ParseMessage(const QByteArray& message);
    static QByteArray MakeMessage(const QStringList& arguments);
    // One leading and one trailing double quote removed.
    static QString StripQuotes(const QString& argument);

signals:
    // A running instance was started again: raise the window; then each argument in order.
    void Activated();
    void ArgumentReceived(const QString& argument);

private:
    void OnNewConnection();

    QString m_serverPath;
    QLocalServer* m_server = nullptr;
};
