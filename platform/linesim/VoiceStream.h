#pragma once

// One voice stream (+VTX, +VRX or +VTR) between the host and the line. Bytes from the host
// are unshielded (DLE DLE, DLE SUB) and played out at the line rate; a host more than a second
// ahead gets XOFF, then XON under a quarter second. The far end's audio goes to the host
// shielded, in real time, with the +VSD silence events. DLE ETX ends a +VTX once what is
// buffered has played, DLE ! or DLE ESC a +VRX, DLE ^ a +VTR; the modem's reply to that is
// the owner's, through the hooks.

#include "platform/linesim/Audio.h"
#include "platform/linesim/Tones.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <functional>

class QTimer;

namespace veltrin::linesim {

class VoiceStream : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QByteArray &)> send;      // bytes to the host
        std::function<void(const QVector<qint16> &)> play; // the host's audio, as it plays out
        // The far end's audio from sample `from` of the connection; *speech gets the same
        // without the key tones, for silence detection.
        std::function<QVector<qint16>(qint64 from, int count, QVector<qint16> *speech)> farEnd;
        std::function<void(char)> event; // a DLE event (silence) to the host
        std::function<void()> draining;  // DLE ETX seen: commands wait for the play-out
        std::function<void()> txEnded;   // +VTX played out, or +VTR ended by DLE ^
        std::function<void()> rxEnded;   // +VRX ended by the host
    };
    struct Silence {
        int sensitivity = 128; // +VSD's first value
        int interval = 50;     // +VSD's second value, tenths of a second
        bool quietEvent = true;
    };

    explicit VoiceStream(Hooks hooks, QObject *parent = nullptr);

    // farEndFrom: the connection sample the far end's audio starts from.
    void Start(bool tx, bool rx, SampleFormat format, qint64 farEndFrom, Silence silence);
    // Ends the stream without a word to the host (hang-up, reset).
    void Stop();
    bool Active() const { return tx_ || rx_; }
    // While true, the host's bytes belong to the stream, not to the command engine.
    bool TakesInput() const { return (tx_ && !txEnding_) || rx_; }
    // Consumes host bytes up to and including a code that ends the stream; returns how many.
    int Feed(const QByteArray &data);

private:
    void OnPaceTick();
    void EndTx();
    void EndRx();

    Hooks hooks_;
    QTimer *paceTimer_ = nullptr;
    SampleFormat format_ = SampleFormat::Unsigned8;
    Silence silenceSettings_;
    SilenceDetector silence_;
    bool tx_ = false, rx_ = false, vtr_ = false;
    bool dle_ = false; // last stream byte was DLE
    bool xoff_ = false;
    bool txEnding_ = false; // DLE ETX seen: play out, then OK
    QByteArray txPending_;  // received codec bytes not yet played
    QElapsedTimer txClock_, rxClock_;
    qint64 txPlayed_ = 0, rxSent_ = 0, rxFrom_ = 0;
};

} // namespace veltrin::linesim
