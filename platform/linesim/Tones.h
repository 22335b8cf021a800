#pragma once

// Tones on the simulated line, apart from the audio codecs: the host's AT+VTS tone lists, the
// silence detector behind the 's' and 'q' events, the touch-tone events a key press sends,
// and the tones the far end plays (busy, dial tone, a fax machine's calling tone).
// Synthesis and detection of the tones themselves live in Audio.h.

#include "platform/linesim/CallScript.h"

#include <QByteArray>
#include <QList>
#include <QVector>

namespace veltrin::linesim {

// An AT+VTS parameter list: keys ("5", "!" for a flash), [f1,f2,duration] and {key,duration},
// durations in hundredths of a second (defaultDuration when left out, flashDuration for a
// flash), each capped at 10 s. A list longer than two minutes is cut short. *seconds is how
// long the modem takes to play what was kept, gaps included. False for a malformed list.
bool ParseToneList(const QByteArray &value, int defaultDuration, int flashDuration,
                   QList<Tone> *tones, double *seconds);

// The bytes a modem sends when the far end presses a key.
QByteArray TouchToneEvent(QChar digit, bool shortForm);

// +VSD silence detection over the caller's speech in a receive stream.
class SilenceDetector {
public:
    void Reset();
    // sensitivity and interval as +VSD sets them (interval in tenths of a second). Returns
    // the event to send ('s': nothing heard yet, 'q': after voice; quietEvent false: always
    // 's'), or 0 for none. Each stretch of silence is reported once.
    char Feed(const QVector<qint16> &block, int sensitivity, int interval, bool quietEvent);

private:
    qint64 silentSamples_ = 0;
    bool heardVoice_ = false;
    bool reported_ = false;
};

// One sample of what the line carries seconds after the far end hung up.
int HangupToneSample(CallerHangup with, double seconds);
// One sample of a fax machine's calling tone (1100 Hz, half a second every 3.5 s).
int CallingToneSample(double seconds);

} // namespace veltrin::linesim
