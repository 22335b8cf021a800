#include "platform/linesim/Simulator.h"

#include "platform/linesim/ControlServer.h"
#include "platform/linesim/Persona.h"
#include "platform/linesim/Pty.h"
#include "platform/linesim/VoiceStream.h"

#include <QDir>
#include <QTimer>

#include <unistd.h>

namespace veltrin::linesim {

Simulator::Simulator(const QString &persona, QObject *parent)
    : QObject(parent), persona_(persona),
      traits_(FindPersona(persona) ? FindPersona(persona) : &ModemPersonas().first()) {
    pty_ = new Pty(this);
    connect(pty_, &Pty::Received, this, &Simulator::Feed);
    VoiceStream::Hooks hooks;
    hooks.send = [this](const QByteArray &bytes) { Send(bytes); };
    hooks.play = [this](const QVector<qint16> &pcm) { PlayToCaller(pcm, true); };
    hooks.farEnd = [this](qint64 from, int count, QVector<qint16> *speech) {
        return CallerSamples(from, count, speech);
    };
    hooks.event = [this](char code) { SendEvent(code); };
    hooks.draining = [this] { pending_ = true; };
    hooks.txEnded = [this] {
        pending_ = false;
        ContinueLine(); // the OK, then whatever the host sent meanwhile
    };
    hooks.rxEnded = [this] { SendResult("OK"); };
    stream_ = new VoiceStream(std::move(hooks), this);
    lineTimer_ = new QTimer(this);
    lineTimer_->setInterval(50);
    connect(lineTimer_, &QTimer::timeout, this, &Simulator::OnLineTick);
    ResetSettings();
}

Simulator::~Simulator() = default;

QStringList Simulator::Personas() {
    QStringList names;
    for (const ModemPersona &p : ModemPersonas())
        names.append(QString::fromLatin1(p.name));
    return names;
}

bool Simulator::HasSpeakerphone(const QString &persona) {
    const ModemPersona *p = FindPersona(persona);
    return p && p->speakerphone;
}

bool Simulator::IsValidPersona() const { return FindPersona(persona_) != nullptr; }

QString Simulator::DefaultControlSocket() {
    const QByteArray env = qgetenv("VELTRIN_LINESIM_SOCKET");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(QString::fromLocal8Bit(runtime)).filePath("veltrin-linesim.sock");
    return QString("/tmp/veltrin-linesim-%1.sock").arg(::getuid());
}

bool Simulator::Start(QString *error) {
    if (!IsValidPersona()) {
        if (error)
            *error =
                QString("unknown persona \"%1\" (known: %2)").arg(persona_, Personas().join(", "));
        return false;
    }
    return pty_->Open(error);
}

QString Simulator::DevicePath() const { return pty_->DevicePath(); }

bool Simulator::ListenControl(const QString &socketPath, QString *error) {
    if (!control_) control_ = new ControlServer(this);
    return control_->Listen(socketPath, error);
}

QString Simulator::ControlSocket() const { return control_ ? control_->Path() : QString(); }

bool Simulator::InVoiceStream() const { return stream_->Active(); }

QString Simulator::State() const {
    switch (call_) {
    case Call::Idle: return "idle";
    case Call::Ringing: return "ringing";
    case Call::Connected:
    case Call::OutConnected: return "connected";
    case Call::CallerGone: return "caller-gone";
    case Call::Dialing: return "dialing";
    }
    return "idle";
}

void Simulator::ClearRecord() {
    commands_.clear();
    dialStrings_.clear();
    tonesGenerated_.clear();
    digitsGenerated_.clear();
    heard_.clear();
    received_.clear();
    toneStart_ = 0;
}

} // namespace veltrin::linesim
