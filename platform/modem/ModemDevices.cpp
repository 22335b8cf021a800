/*
 * Finds voice modems and turns each one into a line device. ProbePorts opens every path raw and
 * non-blocking, writes a stream-ending reset, then walks each port through kProbeSequence inside
 * one shared poll loop. SendNext picks and writes the next step that has a command for the port,
 * and OnProbeLine hands each final result to that step's handler, which may push a branch table.
 * EnumerateModems keeps given paths always and serial ports only when they answered and showed
 * voice, drops duplicate names and adds the built-in simulator. ModemDevice opens a QSerialPort on
 * each Open, wraps it in a ModemLine, forwards the line's signals and passes every call on to it.
 */
#include "platform/modem/ModemDevices.h"

#include "platform/tapi/Tapi.h"

#if __has_include("platform/linesim/Simulator.h")
#include "platform/linesim/Simulator.h"
#define VELTRIN_HAVE_LINESIM 1
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace veltrin::modem {

// ---- Probe ------------------------------------------------------------------------------------

namespace {
// One port's walk through kProbeSequence.
struct ProbeState {
    int fd = -1;
    ProbeResult result;
    ModemCaps caps;
    // The walk starts at step 0 of the top table. Handlers push branch tables on top, so a branch
    // runs before the rest of the table below it.
    std::vector<std::pair<Sequence, size_t>> stack{{kProbeSequence, 0}}; // (table, next step)
    // The step whose answer is awaited. It is null before the first send and once the walk has run
    // out of steps.
    const Step *step = nullptr;
    QByteArray command;
    QByteArray buffer;
    // Info lines gathered since the last command was sent, kept to at most 32.
    QList<QByteArray> info;
    // Set when the walk ends or the port fails; the poll loop then stops watching this port.
    bool done = false;
};

// Pops finished tables and skips steps for which StepCommand gives no text, so the first step that
// applies is the one sent. With no step left the port is done, and a short write also ends the
// port's walk.
void SendNext(ProbeState &p) {
    p.info.clear();
    p.step = nullptr;
    while (!p.stack.empty() && !p.step) {
        auto &[steps, next] = p.stack.back();
        if (next >= steps.size()) {
            p.stack.pop_back();
            continue;
        }
        const Step &s = steps[next++];
        if (auto text = StepCommand(s, p.caps)) {
            p.step = &s;
            p.command = *text;
        }
    }
    if (!p.step) {
        p.done = true;
        return;
    }
    const QByteArray cmd = p.command + "\r";
    if (::write(p.fd, cmd.constData(), size_t(cmd.size())) != cmd.size()) p.done = true;
}

// Non-final lines, RING included, are collected as info unless they echo the command. A final
// result becomes a StepAnswer for the current step's handler, and then the next step is sent.
void OnProbeLine(ProbeState &p, const QByteArray &line) {
    const Result r = ParseResult(line);
    if (!IsFinal(r)) {
        if (r == Result::None && p.info.size() < 32 && line.trimmed() != p.command.trimmed())
            p.info.append(line.trimmed());
        return;
    }
    // A final result that arrives after the last step has been answered is ignored.
    if (!p.step) return;
    // Any OK marks the port as answered, whichever step it belonged to.
    if (r == Result::Ok) p.result.answered = true;
    const StepAnswer answer{r, IsExpected(p.step->expect, r), p.info};
    const Outcome next = p.step->then ? p.step->then(p.caps, answer) : Outcome{};
    // The branch goes on top of the stack, so its steps run before the remaining steps of the
    // current table.
    if (!next.branch.empty()) p.stack.emplace_back(next.branch, 0);
    SendNext(p);
}
} // namespace

// Each port is opened and set up in turn, then every port is served by the same poll loop until
// each one is done or the shared deadline has passed.
std::vector<ProbeResult> ProbePorts(const QStringList &paths, int timeoutMs) {
    std::vector<ProbeState> states(size_t(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        ProbeState &p = states[size_t(i)];
        p.result.path = paths[i];
        // O_NONBLOCK keeps open and read from blocking, and O_NOCTTY keeps the port from becoming
        // a controlling terminal.
        p.fd = ::open(QFile::encodeName(paths[i]).constData(),
                      O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (p.fd < 0) {
            p.done = true;
            continue;
        }
        termios t{};
        // Raw mode stops echo and CR/LF translation. CLOCAL makes the port ignore the modem
        // control lines, and the speed is fixed at 115200.
        if (::tcgetattr(p.fd, &t) == 0) {
            ::cfmakeraw(&t);
            t.c_cflag |= CLOCAL | CREAD;
            ::cfsetspeed(&t, B115200);
            ::tcsetattr(p.fd, TCSANOW, &t);
        }
        // A stream left running, then a fresh line.
        const char reset[] = {0x10, '!', 0x10, 0x03, '\r'};
        // A port that refuses the reset is given up on without sending any probe step.
        if (::write(p.fd, reset, sizeof reset) < 0) {
            p.done = true;
            continue;
        }
        SendNext(p);
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<ProbeState *> who;
        for (ProbeState &p : states)
            if (!p.done) {
                fds.push_back(pollfd{p.fd, POLLIN, 0});
                who.push_back(&p);
            }
        // Every poll is given only what remains of the one deadline, so the whole probe ends after
        // about timeoutMs however many ports are answering.
        const qint64 left = timeoutMs - clock.elapsed();
        if (fds.empty() || left <= 0) break;
        const int n = ::poll(fds.data(), nfds_t(fds.size()), int(left));
        // A poll timeout or interrupted poll goes round again, and the deadline check above ends
        // the loop.
        if (n <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            ProbeState &p = *who[i];
            // Hang-up or error on a port ends that port's walk.
            if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                p.done = true;
                continue;
            }
            if (!(fds[i].revents & POLLIN)) continue;
            char buf[512];
            const ssize_t got = ::read(p.fd, buf, sizeof buf);
            if (got <= 0) {
                // EAGAIN and EINTR are harmless on a non-blocking descriptor. End of file or any
                // other error ends the port.
                if (got == 0 || (errno != EAGAIN && errno != EINTR)) p.done = true;
                continue;
            }
            // Bytes are cut into lines at CR or LF, so a CR LF pair gives one line and no empty
            // line. XON and XOFF are skipped, a line stops growing at 256 bytes, and the loop
            // stops mid-buffer once the walk is done.
            for (ssize_t k = 0; k < got && !p.done; ++k) {
                const char c = buf[k];
                if (c == '\r' || c == '\n') {
                    if (!p.buffer.isEmpty()) OnProbeLine(p, p.buffer);
                    p.buffer.clear();
                } else if (c != 0x11 && c != 0x13 && p.buffer.size() < 256) {
                    p.buffer.append(c);
                }
            }
        }
    }
    std::vector<ProbeResult> out;
    for (ProbeState &p : states) {
        // Every port opened is closed here, whatever state its walk reached.
        if (p.fd >= 0) ::close(p.fd);
        // The capabilities gathered by the step handlers fill in the result.
        p.result.ident = p.caps.ident;
        p.result.voice = p.caps.voice;
        p.result.speakerphone = p.caps.speakerphone;
        out.push_back(p.result);
    }
    return out;
}

// Example: an ident of "  Model  X " on /dev/ttyS0 gives "Model X (/dev/ttyS0)". An empty ident
// gives "Voice Modem (/dev/ttyS0)", and a model name is cut to 60 characters.
QString ModemName(const QByteArray &ident, const QString &path) {
    QString model = QString::fromLatin1(ident).simplified();
    if (model.size() > 60) model.truncate(60);
    if (model.isEmpty()) model = QStringLiteral("Voice Modem");
    return QStringLiteral("%1 (%2)").arg(model, path);
}

// ---- ModemDevice ------------------------------------------------------------------------------

ModemDevice::ModemDevice(const QString &name, const QString &path, bool voice, bool speakerphone,
                         QObject *parent)
    : tapi::LineDevice(parent), name_(name), path_(path), voice_(voice),
      speakerphone_(speakerphone) {}

ModemDevice::~ModemDevice() { Close(); }

QString ModemDevice::ProviderInfo() const { return QStringLiteral("Voice modem on %1").arg(path_); }

// Voice modems report both voice modes, data and unknown; the others report only data and
// interactive voice.
uint32_t ModemDevice::MediaModes() const {
    using namespace tapi;
    return voice_ ? (LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE |
                     LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_UNKNOWN)
                  : (LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_INTERACTIVEVOICE);
}

// A queued call on this object's thread, so the callback runs from the event loop after the
// current call has returned.
void ModemDevice::Later(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

int32_t ModemDevice::Open() {
    // An open device already has a line, so a second Open is refused.
    if (line_) return tapi::LINEERR_ALLOCATED;
    port_ = new QSerialPort(this);
    port_->setPortName(path_);
    if (!port_->open(QIODevice::ReadWrite)) {
        const auto err = port_->error();
        delete port_;
        port_ = nullptr;
        // A missing device maps to LINEERR_NODEVICE; every other open error means the resource is
        // unavailable.
        return err == QSerialPort::DeviceNotFoundError ? tapi::LINEERR_NODEVICE
                                                       : tapi::LINEERR_RESOURCEUNAVAIL;
    }
    port_->setBaudRate(115200);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    line_ = new ModemLine(port_, this);
    // The test hook runs before any signal is connected and before Start, so changed timeouts
    // already apply to the first commands.
    if (configure) configure(*line_);
    ModemLine *l = line_;
    connect(l, &ModemLine::Offered, this, &ModemDevice::Offered);
    connect(l, &ModemLine::Ringing, this, &ModemDevice::Ringing);
    connect(l, &ModemLine::CallerIdReceived, this, [this](const CallerId &c) {
        Q_EMIT CallerIdReceived(c.flags, c.name, c.number, c.date, c.time);
    });
    connect(l, &ModemLine::OfferGone, this, &ModemDevice::OfferGone);
    connect(l, &ModemLine::Digit, this, &ModemDevice::Digit);
    connect(l, &ModemLine::Silence, this, &ModemDevice::Silence);
    connect(l, &ModemLine::RemoteHangup, this, &ModemDevice::RemoteHangup);
    connect(l, &ModemLine::SpeakerphoneChanged, this, &ModemDevice::SpeakerphoneChanged);
    // The device's own flags are updated only after a successful initialisation.
    connect(l, &ModemLine::Ready, this, [this](bool ok, const QString &) {
        if (!ok) return;
        // What the modem says now wins over the probe.
        voice_ = line_->Caps().voice;
        speakerphone_ = line_->Caps().speakerphone;
    });
    connect(l, &ModemLine::Failed, this, [this](const QString &) {
        // Tear down after the signal has been handled everywhere.
        Later([this] {
            // Close deletes the line and the port with deleteLater, so both outlive this call.
            Close();
            Q_EMIT Closed();
        });
    });
    l->Start();
    return 0;
}

// Stops the line before dropping its signals, so Stop's last writes go out while the port is still
// open. Both objects are deleted later, which lets Close run from within their own signal
// handlers.
void ModemDevice::Close() {
    if (line_) {
        line_->Stop();
        line_->disconnect(this);
        line_->deleteLater();
        line_ = nullptr;
    }
    if (port_) {
        if (port_->isOpen()) port_->close();
        port_->deleteLater();
        port_ = nullptr;
    }
}

void ModemDevice::Answer(std::function<void(bool)> done) {
    // Without an open line every call still completes, with failure, from the event loop.
    if (!line_) return Later([done] { done(false); });
    line_->Answer(std::move(done));
}

void ModemDevice::Drop(std::function<void()> done) {
    if (!line_) return Later(std::move(done));
    line_->HangUp(std::move(done));
}

void ModemDevice::Dial(const QByteArray &dial, std::function<void(uint32_t)> done) {
    using namespace tapi;
    if (!line_) return Later([done] { done(LINEDISCONNECTMODE_UNAVAIL); });
    // Only Ok counts as a connected call and gives 0. Results that have no mapping of their own,
    // including a timeout, become LINEDISCONNECTMODE_UNAVAIL.
    line_->Dial(dial, [done](Result r) {
        switch (r) {
        case Result::Ok: done(0); break;
        case Result::Busy: done(LINEDISCONNECTMODE_BUSY); break;
        case Result::NoAnswer: done(LINEDISCONNECTMODE_NOANSWER); break;
        case Result::NoDialtone: done(LINEDISCONNECTMODE_NODIALTONE); break;
        default: done(LINEDISCONNECTMODE_UNAVAIL); break;
        }
    });
}

void ModemDevice::GenerateDigits(const QByteArray &digits, std::function<void(bool)> done) {
    if (!line_) return Later([done] { done(false); });
    line_->GenerateDigits(digits, std::move(done));
}

void ModemDevice::SetSpeakerphone(bool on, std::function<void(bool)> done) {
    if (!line_) return Later([done] { done(false); });
    line_->SetSpeakerphone(on, std::move(done));
}

// Reports off whenever no line is open.
bool ModemDevice::SpeakerphoneOn() const { return line_ && line_->SpeakerphoneOn(); }

wave::LineAudio *ModemDevice::Audio() { return line_ ? line_->Audio() : nullptr; }

// ---- Enumeration ------------------------------------------------------------------------------

namespace {
#ifdef VELTRIN_HAVE_LINESIM
// Creates and starts the simulator once per process. A failed start is not tried again and leaves
// a null pointer, and the QPointer also turns null if the simulator is deleted with the
// application.
linesim::Simulator *BuiltInSimulator() {
    static QPointer<linesim::Simulator> sim;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto *s = new linesim::Simulator(QStringLiteral("v253"));
        // The application owns the simulator when there is one; otherwise the simulator has no
        // parent.
        if (QCoreApplication::instance()) s->setParent(QCoreApplication::instance());
        QString error;
        if (s->Start(&error)) {
            s->ListenControl(linesim::Simulator::DefaultControlSocket());
            sim = s;
        } else {
            delete s;
        }
    }
    return sim;
}
#endif
} // namespace

// Paths from VELTRIN_MODEMS are probed together with the serial ports in one ProbePorts call.
std::vector<std::unique_ptr<tapi::LineDevice>> EnumerateModems() {
    std::vector<std::unique_ptr<tapi::LineDevice>> out;
    QStringList paths;
    // Paths given by the user first (simulators on ptys), then serial ports.
    const QString env = qEnvironmentVariable("VELTRIN_MODEMS");
    QStringList given;
    for (const QString &p : env.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        given << p;
    QStringList serial;
    // VELTRIN_SERIAL_PROBE=0 turns the serial scan off, and a port already given by the user is
    // not probed twice.
    if (qEnvironmentVariable("VELTRIN_SERIAL_PROBE") != QLatin1String("0"))
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            if (!given.contains(info.systemLocation())) serial << info.systemLocation();
    const auto results = ProbePorts(given + serial);
    for (const ProbeResult &r : results) {
        const bool isGiven = given.contains(r.path);
        // Serial ports count only when they answer and offer voice; given paths always.
        if (!isGiven && !(r.answered && r.voice)) continue;
        QString name = ModemName(r.ident, r.path);
        // Devices with the same name keep only the first one found.
        bool dup = false;
        for (const auto &d : out)
            dup = dup || d->Name() == name;
        if (dup) continue;
        out.push_back(std::make_unique<ModemDevice>(name, r.path, r.voice, r.speakerphone));
    }
#ifdef VELTRIN_HAVE_LINESIM
    // VELTRIN_BUILTIN_SIMULATOR=0 leaves the simulator out; it always counts as a voice device.
    if (qEnvironmentVariable("VELTRIN_BUILTIN_SIMULATOR") != QLatin1String("0")) {
        if (linesim::Simulator *sim = BuiltInSimulator())
            out.push_back(std::make_unique<ModemDevice>(
                QString::fromLatin1(kSimulatedModemName), sim->DevicePath(), true,
                linesim::Simulator::HasSpeakerphone(sim->Persona())));
    }
#endif
    return out;
}

void RegisterModemLineProvider() {
    // The provider name and EnumerateModems are handed to the line service as one entry.
    tapi::RegisterLineProvider({QString::fromLatin1(kModemProviderName), &EnumerateModems});
}

} // namespace veltrin::modem
