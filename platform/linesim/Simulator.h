#pragma once

// The simulated telephone line with a V.253 voice modem on it.
//
// One engine, used two ways: on a pseudo-terminal (veltrin-linesim serve) and inside the
// program as the built-in "Simulated Voice Modem". Either way the host talks real AT commands
// to DevicePath(), so the simulated path exercises the real modem driver. The simulator also
// plays the other end of the line (a caller ringing in, or the far end of a call the host
// places) from a script, and records what the host sent.
//
// Everything runs on the Qt event loop of the thread that owns the object: a socket notifier
// on the pty master and timers for ring cadence and audio pacing. Nothing polls while idle.
//
// Personas (Personas(); the table is in Persona.cpp):
//   "v253"        generic V.253. Codecs 0 SIGNED PCM/8, 1 UNSIGNED PCM/8, 4 ULAW, 5 ALAW,
//                 128 16-BIT LINEAR. Has a speakerphone (+VLS=7 "MST", +VSP).
//   "conexant"    spaced caller ID ("NMBR = 555"), #CID and #CLS accepted, codecs 1 and 130
//                 UNSIGNED PCM/8, 129 IMA ADPCM, 140 2-BIT ADPCM, 141 4-BIT ADPCM, 131 ULAW,
//                 132 ALAW, 133 16-BIT LINEAR. Has a speakerphone.
//   "usr"         +VSM=? lines prefixed "+VSM: ", #CID and #CLS accepted; codecs 1 UNSIGNED
//                 PCM, 128 8-BIT LINEAR, 129 ADPCM, 130 UNSIGNED PCM, 131 ULAW, 132 ALAW,
//                 133 16-BIT LINEAR. No speakerphone.
//   "lucent"      reports only 's' for silence (never 'q'); codecs 128 8-BIT LINEAR,
//                 129 16-BIT LINEAR, 130 ALAW, 131 ULAW, 132 IMA ADPCM. No speakerphone.
//   "legacy-dtmf" as v253, but touch tones come as a single "DLE d" instead of "DLE / d DLE ~".
//   "data-only"   a data/fax modem: +FCLASS=? lists 0,1 and every voice command is ERROR.
// Sample formats: "8-BIT LINEAR" and "UNSIGNED PCM"/8 are unsigned 8-bit (0x80 = silence),
// "SIGNED PCM"/8 is two's complement 8-bit, 16-bit linear is signed little-endian. Only
// 8000 samples per second is offered. ADPCM codecs are listed (as real modems do) but
// selecting one answers ERROR.
//
// Voice streams: +VTX audio is played out at 8000 samples/s; OK follows DLE ETX once the
// buffer has played. A host more than a second ahead gets XOFF (0x13), then XON (0x11) when
// under a quarter second is left; a host that paces itself never sees them. +VRX sends the
// caller's audio in real time; the caller starts speaking at the host's first +VRX of the call
// (a caller waits for the beep) unless told to speak at once. Touch tones arrive as
// "DLE / DLE d DLE ~" (legacy-dtmf: "DLE d") in every state, silence as 's' (nothing heard
// since +VRX) or 'q' (after voice) once +VSD's interval passes, and the caller's hang-up as
// 'b' every 4 s, 'd' every 3 s or one 'l'; a fax machine calling sends its calling tone and
// 'c' every 3.5 s. Dialing: ',' waits S8 seconds, 'W' half a second,
// '!' flashes for S29 hundredths; after ringback the modem waits +VRA tenths (or 5 s for '@'),
// at most one ring period, before OK; NO ANSWER after S7 seconds or four ring periods.
//
// Control protocol (ControlServer.cpp). A QLocalSocket open to this user only; one JSON
// object per line, UTF-8, both ways. Each request gets one reply line, {"ok":true,...} or
// {"ok":false,"error":"..."} (not JSON, an unknown "cmd" or value, a busy line, an unreadable
// audio file); results of calls arrive later as event lines sent to every connected client.
// A client that sends a megabyte without a newline is disconnected.
//   {"cmd":"call", "number":"5551234", "name":"JOHN DOE",
//    "cid":"full|number-only|private|out-of-area|none", "cid_before_ring":false,
//    "audio":"/path/caller.wav", "audio_at":"record|answer",
//    "dtmf":[[2.5,"12"],[7,"#"]], "hangup_after":30, "hangup_with":"busy|loop|dialtone",
//    "max_rings":10, "ring_interval":6, "record_to":"/path/heard.wav", "fax":false}
//        -> {"ok":true}, or an error when a call is up or the line is off-hook; later
//        {"event":"call-ended", <CallResult fields, see below>}. Every field may be left out
//        (defaults as shown, and no audio, no keys, no hang-up of its own). "dtmf" times and
//        "hangup_after" count seconds from the answer, keys of one string 0.25 s apart.
//        "record_to" gets what the caller heard (8000 Hz 16-bit mono WAV) when the call ends.
//   {"cmd":"expect-call", "mode":"answer|busy|no-answer|no-dialtone|pager",
//    "answer_after_rings":1, "ring_interval":6, "record_to":"/path/heard.wav"}
//        -> {"ok":true}; it applies to the next call the host dials only (without it, the far
//        end answers after one ring); later {"event":"outgoing-ended", <CallResult fields>}.
//        "pager" answers as "answer" does; the host's touch tones show in "digits".
//   {"cmd":"hangup"}            the far end hangs up now: a ringing caller gives up, a
//                               connected caller as its hangup_with says, the far end of an
//                               answered outgoing call with a busy tone. Otherwise nothing.
//   {"cmd":"dtmf","digits":"5"} the far end presses keys now (ignored unless connected)
//   {"cmd":"status"}            -> {"ok":true,"persona":..,"device":..,"state":"idle|ringing|
//                                  connected|dialing|caller-gone","off_hook":..,"speakerphone":..,
//                                  "voice_class":..}
//   {"cmd":"commands"}          -> {"ok":true,"commands":[the AT command lines received, the
//                                  last 10000]}
// CallResult fields: "direction" ("in"|"out"), "answered", "rings", "connected_seconds",
// "digits_sent" (keys the far end pressed), "ended", "heard_seconds" (host audio the far end
// heard), "tones_heard" ([{"freq":933,"seconds":1.5}, {"digit":"5","seconds":0.1}] detected
// in the first five minutes of that audio), "tones_generated" (the host's AT+VTS tones),
// "dialed" (dial string), "digits" (touch tones the host generated, from AT+VTS and after the
// dial string's ';'). "ended" of an incoming call: "host-hangup", "caller-hangup" or
// "no-answer" (max_rings rang out); of an outgoing call: "host-hangup", "far-hangup" (the far
// end was told to hang up), "busy", "no-answer" or "no-dialtone".
// A RING while the host is in a voice stream arrives as "DLE R" (and no caller ID then).

#include "platform/linesim/CallScript.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QTimer;

namespace veltrin::linesim {

class ControlServer;
class Pty;
class VoiceStream;
struct ModemPersona;

// The JSON form of a result, as the control protocol sends it.
QJsonObject ResultToJson(const CallResult &result);

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const QString &persona = "v253", QObject *parent = nullptr);
    ~Simulator() override;

    static QStringList Personas();
    static bool HasSpeakerphone(const QString &persona);
    // $VELTRIN_LINESIM_SOCKET, else $XDG_RUNTIME_DIR/veltrin-linesim.sock, else
    // /tmp/veltrin-linesim-<uid>.sock.
    static QString DefaultControlSocket();

    QString Persona() const { return persona_; }
    bool IsValidPersona() const;

    // Opens the pty (raw mode; the slave stays open here so the master never sees a hang-up
    // between clients). False with a reason on failure or for an unknown persona.
    bool Start(QString *error = nullptr);
    QString DevicePath() const;
    bool ListenControl(const QString &socketPath, QString *error = nullptr);
    QString ControlSocket() const;

    // Seconds from RING to RING (6 by default: 2 s on, 4 s off).
    void SetRingInterval(double seconds) { ringInterval_ = seconds; }
    double RingInterval() const { return ringInterval_; }

    // Scripting (the same as the control commands).
    bool PlaceCall(const IncomingCall &call, QString *error = nullptr);
    void SetNextOutgoing(const OutgoingScript &script);
    void CallerHangsUp();
    void CallerPresses(const QString &digits);

    // State.
    QString State() const;
    bool OffHook() const { return offHook_; }
    bool SpeakerphoneOn() const { return speakerphone_; }
    int VoiceClass() const { return fclass_; }
    bool InVoiceStream() const;

    // What the host sent.
    QStringList Commands() const { return commands_; }
    QStringList DialStrings() const { return dialStrings_; }
    QList<Tone> TonesGenerated() const { return tonesGenerated_; }
    // The host's audio of the current or last call as heard by the far end (8000 Hz, with the
    // host's generated tones mixed in), and only what arrived through +VTX/+VTR.
    QVector<qint16> HeardAudio() const { return heard_; }
    QVector<qint16> ReceivedAudio() const { return received_; }
    void ClearRecord();

    // The result of the last call that ended.
    CallResult LastResult() const { return lastResult_; }

Q_SIGNALS:
    void CommandReceived(const QString &line);
    void Ringing(int ring);
    void CallConnected();
    // An incoming call ended (answered or not).
    void CallEnded(const veltrin::linesim::CallResult &result);
    // A call the host placed ended.
    void OutgoingCallEnded(const veltrin::linesim::CallResult &result);
    void HookChanged(bool offHook);
    void SpeakerphoneChanged(bool on);

private:
    enum class Call { Idle, Ringing, Connected, CallerGone, Dialing, OutConnected };
    enum class Step { Next, Error, Pending, Done };

    // The members are defined by concern: set-up and state in Simulator.cpp, the AT command
    // engine in SimulatorCommands.cpp, the line and the far end's script in SimulatorLine.cpp.
    // The pty, the voice stream, the control socket, the personas and the tones are parts of
    // their own (Pty, VoiceStream, ControlServer, Persona, Tones).

    // replies to the host
    void Send(const QByteArray &bytes);
    void SendResult(const char *text);
    void SendInfo(const QString &text);
    void SendEvent(char code);

    // command state
    void Feed(QByteArray data);
    int HandleCommandBytes(const QByteArray &data);
    void ProcessLine(const QByteArray &line);
    void ExecuteLine(const QByteArray &body);
    void ContinueLine();
    void CompleteAsync(const char *finalResult);
    void DrainQueued();
    Step ExecuteExtended(const QByteArray &name, const QByteArray &op, const QByteArray &value);
    Step ExecuteBasic(char cmd, const QByteArray &arg, QByteArray &rest);
    void ResetSettings();
    QStringList VsmLines() const;
    QStringList VlsLines() const;

    // voice stream
    Step StartStream(bool tx, bool rx);
    void PlayToCaller(const QVector<qint16> &pcm, bool fromStream);

    // tones and dialing
    Step StartTones(const QByteArray &value);
    Step StartDial(const QByteArray &dial);
    void DialOutcome(quint64 gen, bool stayCommand, bool quietAnswer);

    // line
    QVector<qint16> CallerSamples(qint64 connIndex, int count,
                                  QVector<qint16> *speech = nullptr) const;
    qint64 ConnSamples() const;
    void SetOffHook(bool on);
    void SetSpeakerphone(bool on);
    void RingStep(quint64 gen);
    void SendCallerId();
    void Answer();
    void HostHangsUp();
    void OnLineTick();
    void DeliverDigit(QChar digit);
    void BeginRecord(const QString &direction);
    void FinishCall(const QString &how);

    QString persona_;
    const ModemPersona *traits_; // the persona's data (the generic modem's for an unknown name)
    Pty *pty_ = nullptr;
    ControlServer *control_ = nullptr;
    bool infoOpen_ = false; // an information reply has begun

    // modem settings
    bool echo_ = true, quiet_ = false, verbose_ = true;
    int fclass_ = 0;
    int vcid_ = 0;
    int codecId_ = -1; // -1 = the persona's default
    int sds_ = 128, sdi_ = 50;
    int vtd_ = 100;
    int vra_ = 70, vrn_ = 10;
    int sregs_[100] = {};
    bool offHook_ = false, speakerphone_ = false;
    int lineLabel_ = 0;

    // command line in progress
    QByteArray lineBuffer_;
    QByteArray lastLine_;
    QByteArray pendingRest_; // what is left of a command line while a command runs
    bool pending_ = false;
    QByteArray queuedInput_; // bytes that arrived while a command ran

    VoiceStream *stream_ = nullptr;

    // the far end
    double ringInterval_ = 6.0;
    Call call_ = Call::Idle;
    quint64 gen_ = 0; // bumped whenever a call starts or ends; stale timers check it
    IncomingCall in_;
    OutgoingScript out_;
    bool outScripted_ = false;
    CallResult result_;
    CallResult lastResult_;
    QString recordTo_;
    QTimer *lineTimer_ = nullptr; // while a call is up: keys, hang-up, repeating tones
    QElapsedTimer connected_;
    QVector<qint16> callerAudio_;
    qint64 speechStart_ = -1; // connection sample where the caller starts talking
    QVector<qint16> keyMix_;  // the caller's key tones, from keyMixStart_
    qint64 keyMixStart_ = 0;
    QList<QPair<double, QChar>> keys_;
    int nextKey_ = 0;
    qint64 goneAt_ = -1; // connection sample where the caller hung up
    double nextGoneEvent_ = 0;
    double nextFaxEvent_ = 4;
    int toneStart_ = 0; // tonesGenerated_ index where this call began

    // record
    QStringList commands_;
    QStringList dialStrings_;
    QList<Tone> tonesGenerated_;
    QString digitsGenerated_;
    QVector<qint16> heard_, received_;
};

} // namespace veltrin::linesim

Q_DECLARE_METATYPE(veltrin::linesim::CallResult)
