#pragma once

// The V.253 voice-modem driver for one open modem: initialisation, rings and caller ID,
// answering, dialling, tones, speakerphone, the voice stream both ways and the watchdog. It
// talks to any QIODevice (a QSerialPort on a real modem or a pty; a fake device in tests) and
// never blocks: every exchange is driven by readyRead and single-shot timers.

#include "platform/modem/AtParse.h"
#include "platform/modem/ModemSequences.h"
#include "platform/wave/LineAudio.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QIODevice;

namespace veltrin::modem {

class ModemLine;

// The line's voice path as the wave devices see it.
class ModemLineAudio final : public wave::LineAudio {
    Q_OBJECT
public:
    explicit ModemLineAudio(ModemLine *line);
    int SampleRate() const override;
    bool IsAvailable() const override;
    bool StartPlayback() override;
    void QueuePlayback(const QByteArray &pcm16) override;
    qint64 PlaybackQueuedSamples() const override;
    void StopPlayback() override;
    bool StartRecording() override;
    void StopRecording() override;

Q_SIGNALS:
    // The modem reported silence ('s': no voice since the start, 'q': quiet after voice).
    void SilenceDetected(char kind);

private:
    ModemLine *line_;
};

class ModemLine : public QObject {
    Q_OBJECT
public:
    // The device is not owned; it must be open for reading and writing.
    explicit ModemLine(QIODevice *io, QObject *parent = nullptr);
    ~ModemLine() override;

    // Timeouts (ms), adjustable for tests.
    int commandTimeoutMs = 3000;
    int dialTimeoutMs = 90000;
    int watchdogIntervalMs = 60000;
    int ringGapMs = 9000; // no RING for this long: the unanswered call has gone
    int txLeadMs = 250;   // audio sent ahead of real time
    // The voice stream moves in slices of this much audio: each wake-up of the program costs
    // far more than the samples it moves, and the modem buffers well over a slice.
    int txSliceMs = 80;
    int rxSliceMs = 80;
    int rxSilenceMs = 5000; // no bytes while receiving for this long: the modem is reset
    int drainMs = 300;      // at initialisation: late answers to earlier commands are dropped

    // Where every command sent and every line or event the modem answers is reported, for the
    // program's trace: "-> AT+VLS=1", "<- OK", "<- DLE d". Voice data is not reported.
    using TrafficTrace = std::function<void(const QString &line)>;
    static void SetTrafficTrace(TrafficTrace trace);

    // Initialises the modem; Ready follows.
    void Start();
    // Hangs up when needed and stops talking to the device (no further signals).
    void Stop();

    const ModemCaps &Caps() const { return caps_; }
    bool IsReady() const { return ready_; }
    bool IsConnected() const { return connected_; }
    bool IsOffered() const { return offered_; }
    bool SpeakerphoneOn() const { return speaker_; }
    ModemLineAudio *Audio() { return audio_; }

    // Call control; done runs on completion (never inside the call).
    void Answer(std::function<void(bool ok)> done);
    void HangUp(std::function<void()> done);
    // Dial string already sanitised; result: Ok (connected), Busy, NoAnswer, NoDialtone,
    // NoCarrier or Error.
    void Dial(const QByteArray &dial, std::function<void(Result)> done);
    // DTMF digits and '!' (hook flash).
    void GenerateDigits(const QByteArray &digits, std::function<void(bool ok)> done);
    // A 933 Hz beep of 1.5 s.
    void Beep(std::function<void(bool ok)> done);
    void SetSpeakerphone(bool on, std::function<void(bool ok)> done);

    // Voice stream (used through ModemLineAudio).
    bool StartPlayback();
    void QueuePlayback(const QByteArray &pcm16);
    qint64 PlaybackQueuedSamples() const;
    void StopPlayback();
    bool StartRecording();
    void StopRecording();

    // Statistics for tests.
    qint64 SamplesSent() const { return txRealSent_; }

Q_SIGNALS:
    void Ready(bool ok, const QString &error);
    // A new incoming call (first RING, or a caller-ID block before it).
    void Offered();
    void Ringing(int count);
    void CallerIdReceived(const veltrin::modem::CallerId &cid);
    // The offered call stopped ringing without being answered.
    void OfferGone();
    void Digit(char digit);
    void Silence(char kind);
    // The far end hung up (busy 'b', dial tone 'd', loop break 'l'), or 't' the modem stopped
    // answering during the call and was reset; the modem is on hook.
    void RemoteHangup(char why);
    // The modem stopped answering or the device failed; the line is unusable.
    void Failed(const QString &why);
    void SpeakerphoneChanged(bool on);

private:
    struct Cmd {
        QByteArray text; // without "AT" prefix handling: sent as is plus CR; empty = wait only
        int timeoutMs = 3000;
        std::function<void(Result, const QList<QByteArray> &)> done;
        enum Enter { None, Tx, Rx } enter = None;
    };
    enum class Mode { Command, Tx, Rx, Stopping };

    // One run of step tables (ModemSequences.h): the parts in order, a handler's branch run
    // before the step after it.
    struct SequenceRun {
        struct Frame {
            Sequence steps;
            size_t next = 0;
        };
        std::vector<Frame> stack; // the innermost table last
        QByteArray arg;
        StepAnswer last;
        bool retrying = false;
        std::function<void(const StepAnswer &last)> finished;
    };
    // Runs the tables in order; finished gets the last step's answer (never inside this call).
    void Run(std::initializer_list<Sequence> parts,
             std::function<void(const StepAnswer &)> finished = {}, const QByteArray &arg = {});
    void Advance(const std::shared_ptr<SequenceRun> &run);
    void StepDone(const std::shared_ptr<SequenceRun> &run, const Step &step, Result r,
                  const QList<QByteArray> &info);

    void Queue(const QByteArray &text,
               std::function<void(Result, const QList<QByteArray> &)> done = {}, int timeoutMs = 0,
               Cmd::Enter enter = Cmd::None);
    void Pump();
    void RunDone(Cmd &c, Result r, const QList<QByteArray> &info);
    void SendCurrent();
    void Complete(Result r);
    void OnReadyRead();
    void SetReadNotification(bool on);
    void OnItem(const StreamItem &item);
    void OnLine(const QByteArray &line);
    void OnEvent(char c);
    void OnData(const QByteArray &data);
    void OnCommandTimeout();
    void HandleRing();
    void HandleCallerIdLine(const CallerIdField &f);
    void FlushCallerId();
    void StopStream();
    void TxTick();
    void EndCall(char why);
    void Fail(const QString &why);
    void Write(const QByteArray &bytes);
    void RunInit(bool reinit);
    void ResetCallState();
    QByteArray V(const char *cmd) const; // "+VLS" or "#VLS"

    QPointer<QIODevice> io_;
    ModemLineAudio *audio_ = nullptr;
    StreamDecoder dec_;
    ModemCaps caps_;
    Mode mode_ = Mode::Command;
    std::deque<Cmd> queue_;
    bool haveCurrent_ = false;
    bool insertFront_ = false;
    qsizetype insertPos_ = 0;
    Cmd current_;
    QList<QByteArray> info_;
    QTimer cmdTimer_, ringTimer_, cidTimer_, watchdog_, txTimer_, streamWatch_, rxHold_;
    bool ready_ = false, stopped_ = false, failed_ = false, initializing_ = false,
         draining_ = false;
    int initFailures_ = 0;

    // Call state.
    bool offered_ = false, connected_ = false, speaker_ = false, hangingUp_ = false;
    int rings_ = 0;
    CallerId cid_;
    bool cidPending_ = false;
    bool inDtmfWrap_ = false;
    char wrapDigit_ = 0;

    // Voice stream.
    bool txWanted_ = false, recording_ = false, flowPaused_ = false, drainedSent_ = true;
    QByteArray txQueue_; // PCM16 not yet sent
    qsizetype txQueuePos_ = 0;
    QElapsedTimer txClock_;
    qint64 txVirtual_ = 0;  // line position (samples) of the next sample to send
    qint64 txRealSent_ = 0; // samples actually sent
    std::deque<std::pair<qint64, qint64>> txInFlight_; // (end position, samples)
    QElapsedTimer flowPausedAt_;
};

} // namespace veltrin::modem

Q_DECLARE_METATYPE(veltrin::modem::CallerId)
