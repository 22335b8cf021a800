/*
 * Drives one voice modem over an I/O device as a queue of AT commands and, after +VTX or +VRX, as
 * a DLE-shielded sample stream. Bytes go from OnReadyRead through the StreamDecoder to OnItem,
 * which sends text lines to the current command or to ring and caller-ID handling, and DLE events
 * to digits, silence and hang-up. Pump runs one command at a time in command state and, once the
 * queue is empty on a connected line, starts playback or recording; a waiting command first makes
 * StopStream end the stream. Operations with several steps are Sequence tables run by Run, Advance
 * and StepDone. Start must come first, and timeouts or the watchdog re-initialise a silent modem
 * until repeated failure closes the line.
 */
#include "platform/modem/ModemLine.h"

#include <QIODevice>
#include <QSerialPort>
#include <QSocketNotifier>

#include <algorithm>

namespace veltrin::modem {

namespace {
constexpr char DLE = 0x10, ETX = 0x03, CAN = 0x18;

// A queued call on ctx's thread, so the callback runs from the event loop after the current call
// has returned.
void Later(QObject *ctx, std::function<void()> f) {
    QMetaObject::invokeMethod(ctx, std::move(f), Qt::QueuedConnection);
}

// The DLE event codes that stand for keys: the digits, '*', '#' and 'A' to 'D'.
bool IsDigitEvent(char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D');
}
} // namespace

// ---- ModemLineAudio ---------------------------------------------------------------------------

ModemLineAudio::ModemLineAudio(ModemLine *line) : wave::LineAudio(line), line_(line) {}
// Every call passes straight to the line. Audio counts as available while a call is connected,
// whatever the stream mode.
int ModemLineAudio::SampleRate() const { return line_->Caps().rate; }
bool ModemLineAudio::IsAvailable() const { return line_->IsConnected(); }
bool ModemLineAudio::StartPlayback() { return line_->StartPlayback(); }
void ModemLineAudio::QueuePlayback(const QByteArray &pcm16) { line_->QueuePlayback(pcm16); }
qint64 ModemLineAudio::PlaybackQueuedSamples() const { return line_->PlaybackQueuedSamples(); }
void ModemLineAudio::StopPlayback() { line_->StopPlayback(); }
bool ModemLineAudio::StartRecording() { return line_->StartRecording(); }
void ModemLineAudio::StopRecording() { line_->StopRecording(); }

// ---- ModemLine --------------------------------------------------------------------------------

ModemLine::ModemLine(QIODevice *io, QObject *parent) : QObject(parent), io_(io) {
    // Registered so that CallerId values can travel through queued signal connections.
    qRegisterMetaType<CallerId>();
    audio_ = new ModemLineAudio(this);
    for (QTimer *t : {&cmdTimer_, &ringTimer_, &cidTimer_})
        t->setSingleShot(true);
    connect(&cmdTimer_, &QTimer::timeout, this, &ModemLine::OnCommandTimeout);
    // Every RING restarts this timer. If the rings stop for ringGapMs before the call is answered,
    // the offer is withdrawn.
    connect(&ringTimer_, &QTimer::timeout, this, [this] {
        if (offered_ && !connected_ && !hangingUp_) {
            ResetCallState();
            Q_EMIT OfferGone();
        }
    });
    // Caller-ID lines are collected until none has arrived for 400 ms, and then they are reported
    // as one block.
    cidTimer_.setInterval(400);
    connect(&cidTimer_, &QTimer::timeout, this, &ModemLine::FlushCallerId);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        // Only when nothing else is going on: a quiet modem in command state must still answer.
        if (!ready_ || haveCurrent_ || !queue_.empty() || mode_ != Mode::Command || offered_ ||
            connected_ || speaker_)
            return;
        // A modem that does not answer this AT hits the command timeout, which re-initialises it.
        Queue("AT");
        Pump();
    });
    // A receiving modem sends samples all the time; a silent one has stopped working.
    streamWatch_.setSingleShot(true);
    connect(&streamWatch_, &QTimer::timeout, this, [this] {
        // Only a receive stream that has sent nothing for rxSilenceMs counts as dead; OnReadyRead
        // restarts this timer on every read.
        if (mode_ == Mode::Rx && !stopped_ && !failed_) RunInit(true);
    });
    connect(&txTimer_, &QTimer::timeout, this, &ModemLine::TxTick);
    // While receiving, what arrives is read a slice at a time: the port's notifier rests in
    // between, so that the modem's stream of small packets does not wake the program for each.
    rxHold_.setSingleShot(true);
    connect(&rxHold_, &QTimer::timeout, this, [this] {
        SetReadNotification(true);
        // Bytes that arrived while the notifier rested are read now instead of waiting for the
        // next notification.
        if (io_ && io_->bytesAvailable() > 0) OnReadyRead();
    });
    if (io_) {
        connect(io_, &QIODevice::readyRead, this, &ModemLine::OnReadyRead);
        connect(io_, &QIODevice::aboutToClose, this,
                [this] { Fail(QStringLiteral("The port was closed")); });
        if (auto *port = qobject_cast<QSerialPort *>(io_.data())) {
            connect(port, &QSerialPort::errorOccurred, this,
                    [this, port](QSerialPort::SerialPortError e) {
                        // NoError and TimeoutError are not treated as a failure of the port.
                        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
                        // On a pty whose master went away the error text is misleading and the port
                        // stays "open": close it ourselves.
                        Fail(QStringLiteral("The modem's port failed (%1)").arg(int(e)));
                    });
        }
    }
}

// Only marks the line stopped and drops the device's connections; ending a stream or a call is
// left to Stop.
ModemLine::~ModemLine() {
    stopped_ = true;
    if (io_) io_->disconnect(this);
}

// When the modem uses '#' commands, "AT+V..." becomes "AT#V..." and "+V..." becomes "#V..."; for
// example "AT+VTX" is sent as "AT#VTX". Every other command passes unchanged.
QByteArray ModemLine::V(const char *cmd) const {
    QByteArray c(cmd);
    if (caps_.hashCommands) {
        if (c.startsWith("AT+V"))
            c[2] = '#';
        else if (c.startsWith("+V"))
            c[0] = '#';
    }
    return c;
}

namespace {

// One trace shared by every line in the process and set by SetTrafficTrace; an empty function
// means no tracing.
ModemLine::TrafficTrace &Traffic() {
    static ModemLine::TrafficTrace trace;
    return trace;
}

void ReportTraffic(const char *direction, const QByteArray &text) {
    if (Traffic()) Traffic()(QLatin1String(direction) + QString::fromLatin1(text));
}

} // namespace

void ModemLine::SetTrafficTrace(TrafficTrace trace) { Traffic() = std::move(trace); }

// Writes are dropped after a failure or Stop, and a failed write fails the whole line.
void ModemLine::Write(const QByteArray &bytes) {
    if (!io_ || failed_ || stopped_) return;
    if (io_->write(bytes) < 0) Fail(QStringLiteral("Can't write to the modem"));
}

void ModemLine::Queue(const QByteArray &text,
                      std::function<void(Result, const QList<QByteArray> &)> done, int timeoutMs,
                      Cmd::Enter enter) {
    Cmd c;
    c.text = text;
    c.done = std::move(done);
    // A timeout of zero or less means the line's commandTimeoutMs.
    c.timeoutMs = timeoutMs > 0 ? timeoutMs : commandTimeoutMs;
    c.enter = enter;
    // Commands queued while a completion runs go right after it, in order, so that a step's
    // follow-up commands come before whatever was queued behind it.
    if (insertFront_) {
        // insertPos_ counts up from the 0 that RunDone sets. Example: a completion queues A and
        // then B while X is waiting, and the queue becomes A, B, X.
        queue_.insert(queue_.begin() + std::min<qsizetype>(insertPos_++, qsizetype(queue_.size())),
                      std::move(c));
    } else {
        queue_.push_back(std::move(c));
    }
}

// Parts are pushed in reverse, so the first part ends up on top and runs first, and empty parts
// are left out. The run is shared with each queued completion, which keeps it alive until its last
// step has answered.
void ModemLine::Run(std::initializer_list<Sequence> parts,
                    std::function<void(const StepAnswer &)> finished, const QByteArray &arg) {
    auto run = std::make_shared<SequenceRun>();
    for (auto it = std::rbegin(parts); it != std::rend(parts); ++it)
        if (!it->empty()) run->stack.push_back({*it, 0});
    run->arg = arg;
    run->finished = std::move(finished);
    Advance(run);
}

// Queues at most one command per call: the first remaining step of the top table that has a
// command for this modem. A dial wait uses dialTimeoutMs; every other step gets commandTimeoutMs
// plus its own extra time.
void ModemLine::Advance(const std::shared_ptr<SequenceRun> &run) {
    while (!run->stack.empty()) {
        SequenceRun::Frame &f = run->stack.back();
        if (f.next >= f.steps.size()) {
            run->stack.pop_back();
            continue;
        }
        const Step *step = &f.steps[f.next++];
        const std::optional<QByteArray> text = StepCommand(*step, caps_, run->arg);
        if (!text) continue; // not for this modem
        const int timeout =
            step->wait == Wait::Dial ? dialTimeoutMs : commandTimeoutMs + step->extraMs;
        Queue(
            *text,
            [this, run, step](Result r, const QList<QByteArray> &info) {
                StepDone(run, *step, r, info);
            },
            timeout);
        return;
    }
    // A run with no finished callback simply ends. A run that sent nothing completes with a
    // default StepAnswer.
    if (!run->finished) return;
    // Completions run inside the last step's completion, like every other command's; a run
    // with nothing to send completes from the event loop.
    if (insertFront_) {
        run->finished(run->last);
    } else {
        Later(this, [run] { run->finished(run->last); });
    }
}

// Result::None comes from a timeout. It is retried once when the step asks for that and otherwise
// fails the line, unless the step allows going on without an answer.
void ModemLine::StepDone(const std::shared_ptr<SequenceRun> &run, const Step &step, Result r,
                         const QList<QByteArray> &info) {
    if (r == Result::None) {
        if (step.silence == Silence::RetryThenFail && !run->retrying) {
            run->retrying = true;
            // Advance has already moved next past this step, so moving it back by one sends the
            // same step again.
            --run->stack.back().next;
            Advance(run);
            return;
        }
        if (step.silence != Silence::GoOn) {
            Fail(QStringLiteral("The modem does not answer"));
            return;
        }
    }
    // Any answer clears the retry flag, so the next step may be retried once more.
    run->retrying = false;
    run->last = StepAnswer{r, IsExpected(step.expect, r), info};
    const Outcome next = step.then ? step.then(caps_, run->last) : Outcome{};
    // The branch is pushed on top, so it runs before the rest of the current table.
    if (!next.branch.empty()) run->stack.push_back({next.branch, 0});
    Advance(run);
}

// While the completion runs, the commands it queues go to the front of the queue in the order they
// were queued. The earlier settings are put back afterwards, so nested completions keep their own
// insert position.
void ModemLine::RunDone(Cmd &c, Result r, const QList<QByteArray> &info) {
    if (!c.done) return;
    const bool oldFront = insertFront_;
    const qsizetype oldPos = insertPos_;
    insertFront_ = true;
    insertPos_ = 0;
    c.done(r, info);
    insertFront_ = oldFront;
    insertPos_ = oldPos;
}

void ModemLine::Pump() {
    // Only one command is ever outstanding. Until the drain after RunInit ends, nothing is sent.
    if (haveCurrent_ || stopped_ || failed_ || draining_) return;
    switch (mode_) {
    case Mode::Stopping: return;
    case Mode::Rx:
        // In receive mode, a waiting command, a request to play or the end of the call ends the
        // stream.
        if (!queue_.empty() || txWanted_ || !connected_) StopStream();
        return;
    case Mode::Tx:
        // Commands wait until what was queued for playback has gone out.
        if ((!queue_.empty() && txQueuePos_ >= txQueue_.size()) || !txWanted_ || !connected_)
            StopStream();
        return;
    case Mode::Command: break;
    }
    if (!queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        haveCurrent_ = true;
        SendCurrent();
        return;
    }
    // With nothing queued, a line that is connected, ready and has a codec always streams: it
    // plays when playback is wanted and records otherwise.
    if (!connected_ || !ready_ || caps_.codec == Codec::None) return;
    if (txWanted_) {
        // The Tx and Rx marks tell Complete to switch modes when CONNECT comes back.
        Queue(V("AT+VTX"), {}, 0, Cmd::Tx);
        Pump();
    } else {
        // Listening keeps touch tones and hang-up tones coming on modems that detect them only
        // while receiving.
        Queue(V("AT+VRX"), {}, 0, Cmd::Rx);
        Pump();
    }
}

void ModemLine::SendCurrent() {
    info_.clear();
    if (current_.text.isEmpty()) {
        // A marker that only runs its completion in queue order.
        QTimer::singleShot(0, this, [this] {
            if (haveCurrent_ && current_.text.isEmpty() && mode_ == Mode::Command)
                Complete(Result::Ok);
        });
        return;
    }
    // Only commands with text get a timeout.
    cmdTimer_.start(current_.timeoutMs);
    ReportTraffic("-> ", current_.text);
    Write(current_.text + "\r");
}

void ModemLine::Complete(Result r) {
    cmdTimer_.stop();
    haveCurrent_ = false;
    Cmd c = std::move(current_);
    current_ = Cmd();
    const QList<QByteArray> info = info_;
    info_.clear();
    // On CONNECT after +VTX, playback starts with a fresh clock, no in-flight samples and the
    // first slice sent at once.
    if (r == Result::Connect && c.enter == Cmd::Tx) {
        mode_ = Mode::Tx;
        flowPaused_ = false;
        txClock_.start();
        txVirtual_ = 0;
        txInFlight_.clear();
        txTimer_.start(std::max(1, txSliceMs));
        TxTick();
    } else if (r == Result::Connect && c.enter == Cmd::Rx) {
        // On CONNECT after +VRX, the decoder reads samples from now on and the silence watch
        // starts.
        mode_ = Mode::Rx;
        dec_.SetDataState(true);
        streamWatch_.start(rxSilenceMs);
    } else if (c.enter == Cmd::Tx) {
        txWanted_ = false; // the modem refused to play
    } else if (c.enter == Cmd::Rx) {
        RunDone(c, r, info);
        return; // a modem that refuses +VRX is not asked again until something else happens
    }
    RunDone(c, r, info);
    Pump();
}

// With no command outstanding, a timeout that fires late does nothing.
void ModemLine::OnCommandTimeout() {
    if (!haveCurrent_) return;
    if (mode_ == Mode::Stopping) {
        // No DLE ETX / OK after ending a stream: carry on in command state.
        dec_.SetDataState(false);
        mode_ = Mode::Command;
        Complete(Result::Ok);
        return;
    }
    haveCurrent_ = false;
    Cmd c = std::move(current_);
    current_ = Cmd();
    // During initialisation a step's timeout goes to its completion as Result::None, where
    // StepDone may retry the step or fail the line. A command with no completion fails the line at
    // once.
    if (initializing_) {
        if (!c.done) {
            Fail(QStringLiteral("The modem does not answer"));
            return;
        }
        RunDone(c, Result::None, {});
        Pump();
        return;
    }
    // A modem that stops answering gets a fresh initialisation (ahead of whatever is queued);
    // repeated silence closes the line.
    mode_ = Mode::Command;
    RunDone(c, Result::None, {});
    // RunInit(true) counts the re-initialisation and fails the line after too many of them.
    if (!stopped_ && !failed_) RunInit(true);
}

void ModemLine::OnReadyRead() {
    if (!io_ || stopped_ || failed_) return;
    // While a slice is held, the bytes wait in the device until rxHold_ fires.
    if (rxHold_.isActive()) return; // read when the slice is due
    // Reading before the draining check empties the device, so old answers do not pile up for
    // later.
    const QByteArray bytes = io_->readAll();
    if (draining_) return; // answers to whatever was sent before this session
    if (mode_ == Mode::Rx) streamWatch_.start(rxSilenceMs);
    dec_.Feed(bytes.constData(), bytes.size(), [this](const StreamItem &i) { OnItem(i); });
    // In receive mode the notifier rests for rxSliceMs after each read, so the bytes gather into
    // bigger chunks; rxHold_ switches it back on and reads them.
    if (mode_ == Mode::Rx && rxSliceMs > 0 && io_ && !stopped_ && !failed_) {
        SetReadNotification(false);
        rxHold_.start(rxSliceMs);
    }
}

// Reading resumes at once whenever the stream ends or the driver needs the modem's answer.
void ModemLine::SetReadNotification(bool on) {
    // Switching reading on also cancels any slice hold that is still running.
    if (on) rxHold_.stop();
    if (!io_) return;
    // A serial port reads through its own notifier (a child of the port); other devices have
    // none and simply keep their bytes until they are read.
    for (QSocketNotifier *n : io_->findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly))
        if (n->type() == QSocketNotifier::Read) n->setEnabled(on);
}

void ModemLine::OnItem(const StreamItem &item) {
    if (stopped_ || failed_) return;
    switch (item.kind) {
    case StreamItem::Line:
        ReportTraffic("<- ", item.bytes);
        OnLine(item.bytes);
        break;
    case StreamItem::Event:
        ReportTraffic("<- DLE ", QByteArray(1, item.event));
        OnEvent(item.event);
        break;
    case StreamItem::Data: OnData(item.bytes); break;
    case StreamItem::EndOfData:
        if (mode_ == Mode::Rx) mode_ = Mode::Stopping; // the modem ended it; OK follows
        break;
    case StreamItem::FlowOff:
        // The time of the XOFF lets TxTick lift a pause that has lasted more than 2 s.
        flowPaused_ = true;
        flowPausedAt_.start();
        break;
    case StreamItem::FlowOn: flowPaused_ = false; break;
    }
}

// The order matters: RING comes first, DRON and DROF lines are dropped, and caller-ID lines go to
// the caller-ID block except during initialisation. Everything else belongs to the current
// command.
void ModemLine::OnLine(const QByteArray &line) {
    const Result r = ParseResult(line);
    if (r == Result::Ring) {
        HandleRing();
        return;
    }
    if (line.toUpper().startsWith("DRON") || line.toUpper().startsWith("DROF")) return;
    if (auto f = ParseCallerIdLine(line); f && !initializing_) {
        HandleCallerIdLine(*f);
        return;
    }
    if (!haveCurrent_) {
        // A modem that ends its own stream sends DLE ETX and then a final result while no command
        // is outstanding; that result returns the line to command state.
        if (mode_ == Mode::Stopping && IsFinal(r)) {
            mode_ = Mode::Command;
            Pump();
        }
        return; // unsolicited text we do not know
    }
    if (IsFinal(r)) {
        // A final result while stopping also ends the stop itself, after the decoder has been
        // switched back to text.
        if (mode_ == Mode::Stopping) {
            dec_.SetDataState(false);
            mode_ = Mode::Command;
        }
        Complete(r);
        return;
    }
    // Echo of the command itself (echo on before ATE0 takes effect).
    if (!current_.text.isEmpty() && line.trimmed().compare(current_.text, Qt::CaseInsensitive) == 0)
        return;
    // Info lines are kept to at most 64 per command.
    if (info_.size() < 64) info_.append(line);
}

void ModemLine::OnEvent(char c) {
    if (IsDigitEvent(c)) {
        // Between '/' and '~' (or 0x7F) a key that is held repeats its code, and only a change of
        // key is reported. Outside a call, digits are not reported at all.
        if (inDtmfWrap_) {
            if (wrapDigit_ == c) return; // the same key still held
            wrapDigit_ = c;
        }
        if (connected_) Q_EMIT Digit(c);
        return;
    }
    switch (c) {
    case '/':
        inDtmfWrap_ = true;
        wrapDigit_ = 0;
        break;
    case '~':
    case 0x7F:
        inDtmfWrap_ = false;
        wrapDigit_ = 0;
        break;
    case 'b':
    case 'K':
    case 'd':
    case 'l':
        // 'K' is reported as 'b'. An event that arrives while a hang-up is already running is
        // ignored.
        if (connected_ && !hangingUp_) EndCall(c == 'K' ? 'b' : c);
        break;
    case 's':
    case 'q':
        if (connected_) {
            Q_EMIT Silence(c);
            Q_EMIT audio_->SilenceDetected(c);
        }
        break;
    case 'R':
        // A ring event counts like a RING line while no call is connected.
        if (!connected_) HandleRing();
        break;
    case ETX:
        // DLE ETX after a stream in command state; the OK follows.
        break;
    default: break; // unknown codes are ignored
    }
}

// Samples are dropped unless recording is on; each chunk is decoded to 16-bit PCM before it is
// handed on.
void ModemLine::OnData(const QByteArray &data) {
    if (!recording_ || caps_.codec == Codec::None) return;
    QByteArray pcm;
    DecodeToPcm16(caps_.codec, reinterpret_cast<const uint8_t *>(data.constData()), data.size(),
                  pcm);
    if (!pcm.isEmpty()) Q_EMIT audio_->SamplesRecorded(pcm);
}

// The first ring of a call emits Offered, and each ring restarts the gap timer and reports the
// count, 1 on the first ring.
void ModemLine::HandleRing() {
    if (connected_ || hangingUp_ || !ready_) return;
    if (!offered_) {
        offered_ = true;
        Q_EMIT Offered();
    }
    ++rings_;
    ringTimer_.start(ringGapMs);
    Q_EMIT Ringing(rings_);
}

// Caller ID may come before the first RING, so it too opens the offer and starts the gap timer.
// Each line restarts the 400 ms block timer.
void ModemLine::HandleCallerIdLine(const CallerIdField &f) {
    if (connected_ || !ready_) return;
    if (!offered_) {
        offered_ = true;
        ringTimer_.start(ringGapMs);
        Q_EMIT Offered();
    }
    ApplyCallerIdField(cid_, f);
    cidPending_ = true;
    cidTimer_.start();
}

void ModemLine::FlushCallerId() {
    if (!cidPending_) return;
    cidPending_ = false;
    FinishCallerId(cid_);
    const CallerId c = cid_;
    cid_ = CallerId();
    // A block that ends after the call was answered or withdrawn is dropped.
    if (offered_ && !connected_) Q_EMIT CallerIdReceived(c);
}

// Clears the offer, the ring count, any caller-ID block still being collected and the state of a
// held key.
void ModemLine::ResetCallState() {
    offered_ = false;
    rings_ = 0;
    cid_ = CallerId();
    cidPending_ = false;
    cidTimer_.stop();
    ringTimer_.stop();
    inDtmfWrap_ = false;
    wrapDigit_ = 0;
}

// Receiving ends with DLE '!'. Playback ends with DLE ETX, or, when abandoned, with a zero byte,
// DLE CAN and DLE ETX. Either way the line then waits in Stopping under a blank current command,
// and OnLine or OnCommandTimeout brings it back to command state.
void ModemLine::StopStream() {
    if (mode_ == Mode::Rx) {
        Write(QByteArray() + DLE + '!');
        SetReadNotification(true);
    } else if (mode_ == Mode::Tx) {
        txTimer_.stop();
        if (!txWanted_ || !connected_) {
            // Abandoned playback: clear the modem's buffer too.
            Write(QByteArray() + char(0) + DLE + CAN + DLE + ETX);
        } else {
            Write(QByteArray() + DLE + ETX);
        }
        txQueue_.clear();
        txQueuePos_ = 0;
        txInFlight_.clear();
        // PlaybackDrained is emitted at most once for each batch that is queued; QueuePlayback
        // clears drainedSent_.
        if (!drainedSent_) {
            drainedSent_ = true;
            Q_EMIT audio_->PlaybackDrained();
        }
    }
    mode_ = Mode::Stopping;
    current_ = Cmd();
    // The wait covers the modem playing out txLeadMs of buffered audio, plus 2 s.
    current_.timeoutMs = std::max(commandTimeoutMs, txLeadMs + 2000);
    haveCurrent_ = true;
    info_.clear();
    cmdTimer_.start(current_.timeoutMs);
}

// Paces playback by sample time. Example: at rate 8000 after 250 ms, now is 2000; if txLeadMs is
// 200, target is 3600, so at most 1600 samples beyond txVirtual_ are sent.
void ModemLine::TxTick() {
    if (mode_ != Mode::Tx || !io_) {
        txTimer_.stop();
        return;
    }
    const int rate = caps_.rate;
    const qint64 now = txClock_.elapsed() * rate / 1000;
    // Samples whose time has come have been played.
    qint64 played = 0;
    // Each in-flight entry holds the sample time at which its batch has played out and the size of
    // that batch.
    while (!txInFlight_.empty() && txInFlight_.front().first <= now) {
        played += txInFlight_.front().second;
        txInFlight_.pop_front();
    }
    if (played) Q_EMIT audio_->SamplesPlayed(played);
    // XOFF that is never lifted must not stall the call for ever.
    if (flowPaused_ && flowPausedAt_.elapsed() > 2000) flowPaused_ = false;
    // Two bytes per queued PCM sample.
    const qint64 queued = (txQueue_.size() - txQueuePos_) / 2;
    if (queued == 0) {
        if (txVirtual_ < now) txVirtual_ = now; // an underrun: the modem played silence
        if (txInFlight_.empty() && !drainedSent_) {
            drainedSent_ = true;
            Q_EMIT audio_->PlaybackDrained();
        }
        if (!queue_.empty()) Pump(); // a command is waiting for the end of playback
        return;
    }
    // While paused, nothing is sent, but played samples are still reported and drain is still
    // detected.
    if (flowPaused_) return;
    // After an underrun or a pause the schedule starts again at now instead of catching up.
    if (txVirtual_ < now) txVirtual_ = now;
    const qint64 target = now + qint64(txLeadMs) * rate / 1000;
    qint64 n = std::min(queued, target - txVirtual_);
    if (n <= 0) return;
    QByteArray coded;
    EncodeFromPcm16(caps_.codec,
                    reinterpret_cast<const int16_t *>(txQueue_.constData() + txQueuePos_), n,
                    coded);
    QByteArray wire;
    wire.reserve(coded.size() + coded.size() / 16 + 8);
    DleShieldAppend(wire, coded.constData(), coded.size());
    Write(wire);
    txQueuePos_ += n * 2;
    if (txQueuePos_ >= txQueue_.size()) {
        txQueue_.clear();
        txQueuePos_ = 0;
    } else if (txQueuePos_ > (1 << 20)) {
        txQueue_.remove(0, txQueuePos_);
        txQueuePos_ = 0;
    }
    txVirtual_ += n;
    txRealSent_ += n;
    txInFlight_.emplace_back(txVirtual_, n);
}

// Only asks for playback: Pump ends a running receive stream and sends +VTX. drainedSent_ is set
// so that an empty queue does not report drained before anything has been queued.
bool ModemLine::StartPlayback() {
    if (!connected_ || caps_.codec == Codec::None || failed_) return false;
    txWanted_ = true;
    drainedSent_ = true;
    Pump();
    return true;
}

void ModemLine::QueuePlayback(const QByteArray &pcm16) {
    if (!txWanted_ || pcm16.isEmpty()) return;
    // An odd trailing byte is cut off, so the buffer only ever holds whole 16-bit samples.
    txQueue_.append(pcm16.constData(), pcm16.size() & ~qsizetype(1));
    drainedSent_ = false;
    if (mode_ == Mode::Tx) TxTick();
}

// Samples not yet sent plus samples sent but not yet due to have played.
qint64 ModemLine::PlaybackQueuedSamples() const {
    qint64 inFlight = 0;
    for (const auto &f : txInFlight_)
        inFlight += f.second;
    return (txQueue_.size() - txQueuePos_) / 2 + inFlight;
}

void ModemLine::StopPlayback() {
    // Clearing the wish to play makes Pump end the Tx stream and abandon the modem's buffer.
    if (!txWanted_) return;
    txWanted_ = false;
    txQueue_.clear();
    txQueuePos_ = 0;
    txInFlight_.clear();
    drainedSent_ = true;
    Pump();
}

bool ModemLine::StartRecording() {
    if (!connected_ || caps_.codec == Codec::None || failed_) return false;
    recording_ = true;
    Pump();
    return true;
}

// Only stops samples being handed on; the receive stream keeps running so that events still
// arrive.
void ModemLine::StopRecording() { recording_ = false; }

void ModemLine::EndCall(char why) {
    // The far end went away: put the modem on hook, then tell.
    const bool wasConnected = connected_;
    // RemoteHangup is emitted only after the modem is back on hook, and only if a call was
    // connected when the event came.
    HangUp([this, why, wasConnected] {
        if (wasConnected) Q_EMIT RemoteHangup(why);
    });
}

// Media stops at once. Then the mute (only with the speakerphone on), hang-up (only when a call,
// offer, speakerphone or stream was active) and settle sequences run; the completion clears the
// call state, reports the speakerphone off and closes the audio before calling done.
void ModemLine::HangUp(std::function<void()> done) {
    const bool wasActive = connected_ || offered_ || speaker_;
    // hangingUp_ keeps rings and hang-up events from being taken while this runs.
    hangingUp_ = true;
    connected_ = false;
    txWanted_ = false;
    recording_ = false;
    txQueue_.clear();
    txQueuePos_ = 0;
    const bool onHook = wasActive || mode_ != Mode::Command;
    const Sequence mute = onHook && speaker_ ? kSpeakerMuteSequence : Sequence{};
    Run({mute, onHook ? kHangUpSequence : Sequence{}, kSettleSequence},
        [this, done, wasSpeaker = speaker_](const StepAnswer &) {
            hangingUp_ = false;
            ResetCallState();
            if (wasSpeaker) {
                speaker_ = false;
                Q_EMIT SpeakerphoneChanged(false);
            }
            Q_EMIT audio_->Closed();
            if (done) done();
        });
    Pump();
}

void ModemLine::Answer(std::function<void(bool)> done) {
    // Refused while not ready, while already connected, or on a modem without voice.
    if (!ready_ || connected_ || !caps_.voice) {
        Later(this, [done] { done(false); });
        return;
    }
    ringTimer_.stop();
    Run({kVoiceClassSequence, kPickUpSequence}, [this, done](const StepAnswer &a) {
        const bool ok = a.expected;
        if (ok) {
            // connected_ is set only when the pick-up's last answer was the expected one, so Pump
            // starts streaming only then.
            connected_ = true;
            ringTimer_.stop();
        }
        done(ok);
    });
    Pump();
}

void ModemLine::Dial(const QByteArray &dial, std::function<void(Result)> done) {
    // Refused while a call is ringing or connected.
    if (!ready_ || connected_ || offered_) {
        Later(this, [done] { done(Result::Error); });
        return;
    }
    offered_ = false;
    const Sequence voice = caps_.voice ? kVoiceClassSequence : Sequence{};
    Run(
        {voice, kDialSequence},
        [this, done](const StepAnswer &a) {
            const Result r = a.result;
            if (a.expected) {
                connected_ = true;
                done(Result::Ok);
                return;
            }
            // A dial that timed out counts as no answer.
            const Result reason = r == Result::None ? Result::NoAnswer : r;
            // Back on hook and in the idle class.
            HangUp([done, reason] { done(reason); });
        },
        dial);
    Pump();
}

void ModemLine::GenerateDigits(const QByteArray &digits, std::function<void(bool)> done) {
    if (!connected_ && !speaker_) {
        Later(this, [done] { done(false); });
        return;
    }
    // Split at '!': digits go out with +VTS, a flash with ATD!;
    QList<QByteArray> parts;
    QByteArray cur;
    for (char c : digits) {
        if (c == '!') {
            if (!cur.isEmpty()) parts << cur;
            cur.clear();
            parts << "!";
        } else {
            cur.append(c);
        }
    }
    if (!cur.isEmpty()) parts << cur;
    // One shared flag: any part that is not answered OK makes the result false. The empty marker
    // queued last reports it after every part has completed.
    auto ok = std::make_shared<bool>(true);
    for (const QByteArray &p : parts) {
        if (p == "!") {
            Queue(
                "ATD!;",
                [ok](Result r, const QList<QByteArray> &) { *ok = *ok && r == Result::Ok; }, 5000);
            continue;
        }
        const QByteArray list = VtsDigits(p);
        // A part with no digit VtsDigits accepts sends nothing.
        if (list.isEmpty()) continue;
        // Example: "1,2,3" has two commas, so count is 3 and the timeout is commandTimeoutMs plus
        // 3600 ms.
        const int count = int(list.count(',')) + 1;
        Queue(
            V("AT+VTS=") + list,
            [ok](Result r, const QList<QByteArray> &) { *ok = *ok && r == Result::Ok; },
            commandTimeoutMs + count * 1200);
    }
    Queue("", [done, ok](Result, const QList<QByteArray> &) { done(*ok); });
    Pump();
}

void ModemLine::Beep(std::function<void(bool)> done) {
    if (!connected_) {
        Later(this, [done] { done(false); });
        return;
    }
    // The result is whether the beep's last answer was the expected one.
    Run({kBeepSequence}, [done](const StepAnswer &a) { done(a.expected); });
    Pump();
}

void ModemLine::SetSpeakerphone(bool on, std::function<void(bool)> done) {
    if (!ready_ || !caps_.speakerphone) {
        Later(this, [done] { done(false); });
        return;
    }
    if (on) {
        // Turning on queues two runs: the voice class (unless a call is up) with the speaker
        // label, then one that reports whether the first run set speaker_.
        Run({connected_ ? Sequence{} : kVoiceClassOnlySequence, kSpeakerLabelSequence},
            [this](const StepAnswer &a) {
                if (a.expected && !speaker_) {
                    speaker_ = true;
                    Q_EMIT SpeakerphoneChanged(true);
                }
            });
        // One completion, after +VSP: whether the speakerphone is on by then.
        Run({kSpeakerOnSequence}, [this, done](const StepAnswer &) { done(speaker_); });
    } else {
        // Turning off mutes the speaker, goes back to the line during a call or releases it
        // otherwise, then settles; it always reports true.
        Run({kSpeakerMuteSequence, connected_ ? kSpeakerToLineSequence : kSpeakerReleaseSequence,
             kSettleSequence},
            [this, done](const StepAnswer &) {
                if (speaker_) {
                    speaker_ = false;
                    Q_EMIT SpeakerphoneChanged(false);
                }
                done(true);
            });
    }
    Pump();
}

// Runs once. It stops every timer, drops queued work without calling its completions, closes the
// device and reports closed audio before Failed.
void ModemLine::Fail(const QString &why) {
    if (failed_ || stopped_) return;
    failed_ = true;
    ready_ = false;
    connected_ = false;
    for (QTimer *t :
         {&cmdTimer_, &ringTimer_, &cidTimer_, &watchdog_, &txTimer_, &streamWatch_, &rxHold_})
        t->stop();
    queue_.clear();
    haveCurrent_ = false;
    if (io_) {
        io_->disconnect(this);
        if (io_->isOpen()) io_->close();
    }
    Q_EMIT audio_->Closed();
    Q_EMIT Failed(why);
}

// Starts the first initialisation; Ready follows once it has finished.
void ModemLine::Start() { RunInit(false); }

void ModemLine::Stop() {
    if (stopped_) return;
    // Only a line that is busy gets the closing bytes.
    if (!failed_ && io_ && io_->isOpen() &&
        (connected_ || offered_ || speaker_ || hangingUp_ || mode_ != Mode::Command)) {
        // Best effort: end any stream and go on hook without waiting for answers.
        if (mode_ == Mode::Rx || mode_ == Mode::Stopping) Write(QByteArray() + DLE + '!');
        if (mode_ == Mode::Tx) Write(QByteArray() + char(0) + DLE + CAN + DLE + ETX);
        // Selects +VLS label 0 and goes on hook with ATH0.
        Write("\rAT" + V("+VLS=0") + "\rATH0\r");
        // The port is closed next: let these bytes leave first.
        if (qobject_cast<QSerialPort *>(io_.data())) io_->waitForBytesWritten(200);
    }
    // Reading is switched back on, so a slice hold does not outlive the line.
    SetReadNotification(true);
    stopped_ = true;
    for (QTimer *t :
         {&cmdTimer_, &ringTimer_, &cidTimer_, &watchdog_, &txTimer_, &streamWatch_, &rxHold_})
        t->stop();
    // Queued commands are dropped without their completions being called.
    queue_.clear();
    haveCurrent_ = false;
    if (io_) io_->disconnect(this);
}

void ModemLine::RunInit(bool reinit) {
    // A re-initialisation requested while one is running means the init itself got no answer, so
    // the line fails.
    if (initializing_) {
        if (reinit) Fail(QStringLiteral("The modem stopped answering"));
        return;
    }
    // The third re-initialisation without a finished init in between fails the line; a finished
    // init resets the count.
    if (reinit && ++initFailures_ > 2) {
        Fail(QStringLiteral("The modem stopped answering"));
        return;
    }
    initializing_ = true;
    ready_ = false;
    // A call or offer that was in progress is reported as gone: an offer as OfferGone, a connected
    // call as RemoteHangup('t').
    if (connected_ || offered_ || hangingUp_) {
        // Whatever call there was has gone with the modem's state.
        const bool wasOffered = offered_ && !connected_;
        const bool wasConnected = connected_;
        connected_ = false;
        hangingUp_ = false;
        txWanted_ = false;
        recording_ = false;
        ResetCallState();
        Q_EMIT audio_->Closed();
        if (wasOffered) Q_EMIT OfferGone();
        if (wasConnected) Q_EMIT RemoteHangup('t');
    }
    mode_ = Mode::Command;
    txTimer_.stop();
    streamWatch_.stop();
    SetReadNotification(true);
    dec_.Reset();
    dec_.SetDataState(false);
    haveCurrent_ = false;
    cmdTimer_.stop();
    const bool oldFront = insertFront_;
    const qsizetype oldPos = insertPos_;
    // Front insertion puts the init steps ahead of whatever is already queued.
    insertFront_ = true;
    insertPos_ = 0;
    // End a stream the modem may still be in, then start from a known state.
    Write(QByteArray() + DLE + '!' + DLE + ETX + "\r");
    Run({kInitSequence}, [this](const StepAnswer &) {
        initializing_ = false;
        initFailures_ = 0;
        ready_ = true;
        if (watchdogIntervalMs > 0) watchdog_.start(watchdogIntervalMs);
        // The watchdog starts only after the first finished init, and only when watchdogIntervalMs
        // is positive.
        Q_EMIT Ready(true, QString());
    });
    insertFront_ = oldFront;
    insertPos_ = oldPos;
    // Let answers to earlier commands (a previous session's hang-up, a stream being ended)
    // arrive and be thrown away, so that every answer below belongs to its command.
    draining_ = true;
    // After drainMs the leftovers are read and thrown away and the decoder starts clean before the
    // first init step is sent.
    QTimer::singleShot(drainMs, this, [this] {
        draining_ = false;
        if (!io_ || stopped_ || failed_) return;
        io_->readAll();
        dec_.Reset();
        dec_.SetDataState(false);
        Pump();
    });
}

} // namespace veltrin::modem
