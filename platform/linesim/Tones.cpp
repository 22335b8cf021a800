/*
 * Turns an AT+VTS parameter list into timed tones, builds the DLE bytes reported for a far-end key
 * press, watches blocks of received speech for silence, and computes samples of the busy, dial and
 * calling tones. The functions stand alone. Only SilenceDetector keeps state: Reset clears it when
 * a stream starts, and Feed updates it one block at a time.
 */
#include "platform/linesim/Tones.h"

#include "platform/linesim/AtSyntax.h"
#include "platform/linesim/Audio.h"

#include <algorithm>
#include <cmath>

namespace veltrin::linesim {

bool ParseToneList(const QByteArray &value, int defaultDuration, int flashDuration,
                   QList<Tone> *tones, double *seconds) {
    QList<Tone> parsed;
    double total = 0;
    for (QByteArray item : SplitTop(value)) {
        item = item.trimmed();
        Tone t;
        // Durations arrive in hundredths of a second and are kept in seconds, so a default of 10
        // gives 0.1 s.
        double dur = defaultDuration / 100.0;
        if (item.size() == 1) {
            const QChar k = QChar(item[0]).toUpper();
            if (k == '!') {
                t.digit = "!";
                dur = flashDuration / 100.0;
            } else if (!DtmfFrequencies(k, &t.freq1, &t.freq2)) {
                return false;
            } else {
                t.digit = k;
            }
        } else if (item.startsWith('[') && item.endsWith(']')) {
            const QList<QByteArray> f = SplitTop(item.mid(1, item.size() - 2));
            if (f.size() > 3) return false;
            // A field left empty keeps its default. For example, "[697,1209]" plays for
            // defaultDuration, and "[440]" leaves the second frequency at 0.
            int vals[3] = {0, 0, defaultDuration};
            for (int i = 0; i < f.size(); ++i)
                if (!f[i].trimmed().isEmpty() && !ParseInt(f[i], &vals[i])) return false;
            if (vals[0] < 0 || vals[0] > 4000 || vals[1] < 0 || vals[1] > 4000 || vals[2] < 0)
                return false;
            t.freq1 = vals[0];
            // Equal frequencies collapse to a single tone, so [440,440,20] becomes 440 Hz alone
            // for 0.2 s.
            t.freq2 = vals[1] == vals[0] ? 0 : vals[1];
            dur = vals[2] / 100.0;
        } else if (item.startsWith('{') && item.endsWith('}')) {
            const QList<QByteArray> f = SplitTop(item.mid(1, item.size() - 2));
            const QByteArray key = f[0].trimmed();
            int d = defaultDuration;
            if (key.size() != 1 || f.size() > 2 ||
                (f.size() == 2 && !f[1].trimmed().isEmpty() && !ParseInt(f[1], &d)) || d < 0)
                return false;
            const QChar k = QChar(key[0]).toUpper();
            if (k == '!')
                t.digit = "!";
            else if (!DtmfFrequencies(k, &t.freq1, &t.freq2))
                return false;
            else
                t.digit = k;
            dur = d / 100.0;
        } else {
            return false;
        }
        dur = std::min(dur, 10.0);
        // The tone that would pass two minutes is dropped, along with every tone after it, but the
        // list still counts as valid.
        if (total + dur > 120) // one command line plays two minutes at most
            break;
        t.seconds = dur;
        parsed.append(t);
        // Each kept tone adds a 50 ms gap, so two tones of 0.5 s report 1.1 s in total.
        total += dur + 0.05;
    }
    *tones = parsed;
    *seconds = total;
    return true;
}

QByteArray TouchToneEvent(QChar digit, bool shortForm) {
    constexpr char DLE = 0x10;
    const char d = char(digit.toLatin1());
    if (shortForm) return QByteArray() + DLE + d;
    // The long form wraps the digit between DLE '/' and DLE '~', which takes six bytes instead of
    // two.
    return QByteArray() + DLE + '/' + DLE + d + DLE + '~';
}

void SilenceDetector::Reset() {
    silentSamples_ = 0;
    heardVoice_ = false;
    reported_ = false;
}

char SilenceDetector::Feed(const QVector<qint16> &block, int sensitivity, int interval,
                           bool quietEvent) {
    // A sensitivity or interval of zero turns detection off. An empty block reports nothing and
    // leaves the state as it was.
    if (sensitivity == 0 || interval == 0 || block.isEmpty()) return 0;
    double energy = 0;
    for (qint16 s : block)
        energy += double(s) * s;
    const double rms = std::sqrt(energy / block.size());
    // 128 is the nominal sensitivity (about -43 dBFS); lower values are more sensitive.
    const double threshold = 230.0 * std::pow(2.0, (sensitivity - 128) / 32.0);
    if (rms > threshold) {
        heardVoice_ = true;
        silentSamples_ = 0;
        reported_ = false;
        return 0;
    }
    silentSamples_ += block.size();
    // With interval 50 the event fires after 5 s of line-rate samples. After that, reported_ holds
    // further events back until voice clears it.
    if (!reported_ && silentSamples_ >= qint64(interval) * kLineRate / 10) {
        reported_ = true;
        return heardVoice_ && quietEvent ? 'q' : 's';
    }
    return 0;
}

int HangupToneSample(CallerHangup with, double t) {
    switch (with) {
    case CallerHangup::Busy:
        // The busy tone is the 480 and 620 Hz pair, on for the first half of each second and
        // silent for the second half.
        if (std::fmod(t, 1.0) < 0.5)
            return int(2000 * (std::sin(2 * M_PI * 480 * t) + std::sin(2 * M_PI * 620 * t)));
        return 0;
    case CallerHangup::DialTone:
        return int(2000 * (std::sin(2 * M_PI * 350 * t) + std::sin(2 * M_PI * 440 * t)));
    case CallerHangup::LoopBreak: return 0;
    }
    return 0;
}

int CallingToneSample(double t) {
    if (std::fmod(t, 3.5) < 0.5) return int(6000 * std::sin(2 * M_PI * 1100 * t));
    return 0;
}

} // namespace veltrin::linesim
