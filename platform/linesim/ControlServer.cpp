/*
 * Turns newline-separated JSON requests on a local socket into calls on the simulator's public
 * interface, and answers each request on the same connection with one compact JSON line. Listen
 * creates the QLocalServer once and can rebind it later. OnConnection adds each accepted socket to
 * clients_, and OnReadable passes every complete line to the static Handle. Handle dispatches on
 * the "cmd" field, and the two helpers in this file build an IncomingCall or an OutgoingScript
 * from the request fields. Every reply carries an "ok" key, and the event lines BroadcastResult
 * writes to all clients carry none, so a client can tell the two apart.
 */
#include "platform/linesim/ControlServer.h"

#include "platform/linesim/Simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <cmath>

namespace veltrin::linesim {

namespace {

// One limit serves two purposes: it caps the length of a single read line, and it caps the bytes a
// client may leave buffered with no newline before OnReadable drops the connection.
constexpr qint64 kMaxLine = 1 << 20; // no newline in a megabyte: not our protocol

// Tones with a digit are written as the digit and its length only. Flash ("!") entries and plain
// frequency tones also keep their non-zero frequencies. For example, a digitless tone with freq1
// 440, freq2 0 and 0.5 s becomes {"freq":440,"seconds":0.5}.
QJsonArray TonesJson(const QList<Tone> &tones) {
    QJsonArray a;
    for (const Tone &t : tones) {
        QJsonObject o;
        if (!t.digit.isEmpty()) o["digit"] = t.digit;
        // A flash has no key frequencies of its own, so it is treated like a frequency tone here.
        if (t.digit.isEmpty() || t.digit == "!") {
            if (t.freq1) o["freq"] = t.freq1;
            if (t.freq2) o["freq2"] = t.freq2;
        }
        o["seconds"] = t.seconds;
        a.append(o);
    }
    return a;
}

QByteArray Compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray Error(const QString &why) { return Compact({{"ok", false}, {"error", why}}); }

QByteArray Ok() { return Compact({{"ok", true}}); }

// {"cmd":"call",...}: an incoming call, as the caller behaves.
QByteArray HandleCall(Simulator &sim, const QJsonObject &req) {
    IncomingCall c;
    // toString(default) keeps the IncomingCall default whenever the field is missing or is not a
    // string.
    c.number = req.value("number").toString(c.number);
    c.name = req.value("name").toString(c.name);
    const QString cid = req.value("cid").toString("full");
    // The list index is cast straight to CallerId, so this order has to follow that enum's order.
    static const QStringList kCid = {"full", "number-only", "private", "out-of-area", "none"};
    if (!kCid.contains(cid)) return Error("unknown cid " + cid);
    c.cid = CallerId(kCid.indexOf(cid));
    c.cidBeforeFirstRing = req.value("cid_before_ring").toBool(false);
    c.audioFile = req.value("audio").toString();
    // Any value other than "answer", including a missing field, leaves the audio starting at the
    // recording time.
    c.audioAtAnswer = req.value("audio_at").toString("record") == "answer";
    // A missing or non-array "dtmf" yields no keys. One malformed pair rejects the whole request
    // before any call is placed.
    for (const QJsonValue &v : req.value("dtmf").toArray()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isString())
            return Error("dtmf wants [[seconds,\"digits\"],...]");
        c.dtmf.append({pair[0].toDouble(), pair[1].toString()});
    }
    // -1 when absent. The simulator hangs up on its own only for a non-negative value, so the
    // caller stays on the line until a "hangup" command arrives.
    c.hangupAfter = req.value("hangup_after").toDouble(-1);
    const QString with = req.value("hangup_with").toString("busy");
    if (with == "busy")
        c.hangupWith = CallerHangup::Busy;
    else if (with == "loop")
        c.hangupWith = CallerHangup::LoopBreak;
    else if (with == "dialtone")
        c.hangupWith = CallerHangup::DialTone;
    else
        return Error("unknown hangup_with " + with);
    // PlaceCall raises anything below 1 to one ring.
    c.maxRings = req.value("max_rings").toInt(10);
    c.fax = req.value("fax").toBool(false);
    // A non-positive value makes the simulator use its own ring interval for this call.
    c.ringInterval = req.value("ring_interval").toDouble(-1);
    c.recordTo = req.value("record_to").toString();
    QString why;
    // PlaceCall refuses when a call is already up, the line is off hook, or the audio file cannot
    // be read. Its reason goes back to the client as the error text.
    if (!sim.PlaceCall(c, &why)) return Error(why);
    return Ok();
}

// {"cmd":"expect-call",...}: how the far end treats the next call the host dials.
QByteArray HandleExpectCall(Simulator &sim, const QJsonObject &req) {
    OutgoingScript s;
    // The index becomes OutgoingScript::Mode, so this order has to follow that enum's order.
    static const QStringList kModes = {"answer", "busy", "no-answer", "no-dialtone", "pager"};
    const QString mode = req.value("mode").toString("answer");
    if (!kModes.contains(mode)) return Error("unknown mode " + mode);
    s.mode = OutgoingScript::Mode(kModes.indexOf(mode));
    s.answerAfterRings = req.value("answer_after_rings").toInt(1);
    s.ringInterval = req.value("ring_interval").toDouble(-1);
    s.recordTo = req.value("record_to").toString();
    // The script applies to the next call the host dials. The simulator drops it once that
    // outgoing call's result has been reported.
    sim.SetNextOutgoing(s);
    return Ok();
}

} // namespace

// Both durations are rounded to two decimals. For example, 3.14159 s becomes round(314.159) / 100
// = 3.14.
QJsonObject ResultToJson(const CallResult &r) {
    QJsonObject o;
    o["direction"] = r.direction;
    o["answered"] = r.answered;
    o["rings"] = r.rings;
    o["connected_seconds"] = std::round(r.connectedSeconds * 100) / 100;
    o["digits_sent"] = r.digitsSent;
    o["ended"] = r.ended;
    o["heard_seconds"] = std::round(r.heardSeconds * 100) / 100;
    o["tones_heard"] = TonesJson(r.tonesHeard);
    o["tones_generated"] = TonesJson(r.tonesGenerated);
    o["dialed"] = r.dialed;
    o["digits"] = r.digits;
    return o;
}

// The server is parented to the simulator, so it is destroyed along with it.
ControlServer::ControlServer(Simulator *simulator) : QObject(simulator), simulator_(simulator) {}

// Socket signals are detached first, so a socket that closes during teardown no longer runs the
// lambdas that touch clients_ on this object.
ControlServer::~ControlServer() {
    for (QLocalSocket *s : clients_)
        s->disconnect(this);
}

// Empty until Listen has created the server.
QString ControlServer::Path() const { return server_ ? server_->fullServerName() : QString(); }

// Listen may be called again to move to a new path. The existing server is closed before it is
// reused.
bool ControlServer::Listen(const QString &socketPath, QString *error) {
    if (!server_) {
        server_ = new QLocalServer(this);
        // Restricts connections to the user that runs the simulator.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &ControlServer::OnConnection);
    }
    server_->close();
    // If something accepts a connection within 200 ms, a live simulator owns this path, and it is
    // left alone.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(200)) {
        if (error) *error = QString("%1: another simulator is listening there").arg(socketPath);
        return false;
    }
    // Only a stale socket file is left at this point. Removing it keeps listen from failing
    // because the address is in use.
    QLocalServer::removeServer(socketPath);
    if (!server_->listen(socketPath)) {
        if (error) *error = QString("%1: %2").arg(socketPath, server_->errorString());
        return false;
    }
    return true;
}

void ControlServer::OnConnection() {
    // One newConnection signal can stand for several queued connections, so the loop drains them
    // all.
    while (QLocalSocket *s = server_->nextPendingConnection()) {
        clients_.append(s);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { OnReadable(s); });
        // deleteLater is used because this signal may be emitted from inside the socket's own call
        // stack.
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            clients_.removeAll(s);
            s->deleteLater();
        });
    }
}

void ControlServer::OnReadable(QLocalSocket *socket) {
    // Only complete lines are handled. A partial line stays buffered until its newline arrives,
    // and blank lines get no reply.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLine).trimmed();
        if (!line.isEmpty()) socket->write(Handle(*simulator_, line) + "\n");
    }
    // Whatever remains after the loop holds no newline. More than kMaxLine of it means no line
    // will ever arrive, so the client is dropped.
    if (socket->bytesAvailable() > kMaxLine) socket->disconnectFromServer();
}

void ControlServer::BroadcastResult(const CallResult &result) {
    QJsonObject o = ResultToJson(result);
    // LineSimTool waits for exactly these two event names, chosen by the result's direction.
    o["event"] = result.direction == "out" ? "outgoing-ended" : "call-ended";
    const QByteArray line = Compact(o) + "\n";
    for (QLocalSocket *s : clients_)
        s->write(line);
}

// Handle touches no socket, so it can be driven directly with one line and returns the reply text
// without a newline.
QByteArray ControlServer::Handle(Simulator &sim, const QByteArray &line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) return Error("not a JSON object");
    const QJsonObject req = doc.object();
    const QString cmd = req.value("cmd").toString();
    if (cmd == "call") return HandleCall(sim, req);
    if (cmd == "expect-call") return HandleExpectCall(sim, req);
    // "hangup" and "dtmf" always report ok. When there is no call for them to act on, the
    // simulator ignores them.
    if (cmd == "hangup") {
        sim.CallerHangsUp();
        return Ok();
    }
    if (cmd == "dtmf") {
        sim.CallerPresses(req.value("digits").toString());
        return Ok();
    }
    if (cmd == "status") {
        return Compact({{"ok", true},
                        {"persona", sim.Persona()},
                        {"device", sim.DevicePath()},
                        {"state", sim.State()},
                        {"off_hook", sim.OffHook()},
                        {"speakerphone", sim.SpeakerphoneOn()},
                        {"voice_class", sim.VoiceClass()}});
    }
    // Returns the log of AT command lines the host has sent.
    if (cmd == "commands")
        return Compact({{"ok", true}, {"commands", QJsonArray::fromStringList(sim.Commands())}});
    return Error("unknown command " + cmd);
}

} // namespace veltrin::linesim
