#pragma once

// The simulator's control socket and its JSON protocol (described in Simulator.h). Requests
// are answered through the simulator's public scripting interface only; results of calls go
// out as event lines to every connected client.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace veltrin::linesim {

class Simulator;
struct CallResult;

class ControlServer : public QObject {
    Q_OBJECT
public:
    explicit ControlServer(Simulator *simulator);
    ~ControlServer() override;

    // Takes the place of a socket file left by a simulator that is gone, never of a live one.
    bool Listen(const QString &socketPath, QString *error = nullptr);
    QString Path() const;

    // {"event":"call-ended"|"outgoing-ended", <result fields>} to every client.
    void BroadcastResult(const CallResult &result);

    // One request line in, its reply line out (without the newline).
    static QByteArray Handle(Simulator &simulator, const QByteArray &line);

private:
    void OnConnection();
    void OnReadable(QLocalSocket *socket);

    Simulator *simulator_;
    QLocalServer *server_ = nullptr;
    QList<QLocalSocket *> clients_;
};

} // namespace veltrin::linesim
