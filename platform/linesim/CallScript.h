#pragma once

// What the simulator's far end does, and what it reports when a call ends: the scripts of
// an incoming call (as the caller behaves) and of the next outgoing call (as the far end
// answers), and the record of a finished call. Simulator.h says how the simulator plays them
// and how the control protocol spells them.

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

namespace veltrin::linesim {

// A tone the host generated (AT+VTS) or one detected in the host's audio.
struct Tone {
    QString digit;      // DTMF key ("0".."9","*","#","A".."D"), "!" for a hook flash, or empty
    int freq1 = 0;      // Hz; for a DTMF key, its low frequency
    int freq2 = 0;      // Hz, 0 for a single tone
    double seconds = 0; // duration
    bool operator==(const Tone &) const = default;
};

enum class CallerId { Full, NumberOnly, Private, OutOfArea, None };
enum class CallerHangup { Busy, LoopBreak, DialTone };

// One incoming call, as the caller behaves.
struct IncomingCall {
    QString number = "5551234";
    QString name = "VELTRIN CALLER";
    CallerId cid = CallerId::Full;
    bool cidBeforeFirstRing = false;
    QString audioFile;          // the caller's speech (any PCM WAV); empty = silence
    QVector<qint16> audio;      // or the speech as 8000 Hz samples (used when audioFile is empty)
    bool audioAtAnswer = false; // start speaking at answer instead of when the host first records
    QList<QPair<double, QString>> dtmf; // keys pressed, seconds into the connection
    double hangupAfter = -1;            // seconds into the connection; < 0 = when the host hangs up
    CallerHangup hangupWith = CallerHangup::Busy;
    bool fax = false;         // a fax machine calling: CNG tone and 'c' events, no speech
    int maxRings = 10;        // the caller gives up after this many unanswered rings
    double ringInterval = -1; // seconds from RING to RING; < 0 = the simulator's setting
    QString recordTo;         // write what the caller heard here (8000 Hz 16-bit mono WAV)
};

// How the far end treats the next call the host dials.
struct OutgoingScript {
    enum class Mode { Answer, Busy, NoAnswer, NoDialTone, Pager } mode = Mode::Answer;
    int answerAfterRings = 1;
    double ringInterval = -1; // ringback period; < 0 = the simulator's setting
    QString recordTo;
};

struct CallResult {
    QString direction; // "in" or "out"
    bool answered = false;
    int rings = 0;
    double connectedSeconds = 0;
    QString digitsSent; // keys the far end pressed
    QString ended;      // see Simulator.h
    double heardSeconds = 0;
    QList<Tone> tonesHeard;     // detected in the host's audio
    QList<Tone> tonesGenerated; // from AT+VTS
    QString dialed;             // outgoing: the dial string
    QString digits;             // touch tones the host generated
};

} // namespace veltrin::linesim
