#pragma once

// Helpers of the call-handling tests: a scripted session, wave files, the message file's bytes.

#include "calls/CallLine.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace veltrin::test {

// A session that answers as told and remembers what it was asked.
class FakeCallLine : public TCallLine {
public:
    int Answer() override {
        calls << "Answer";
        return answerResult;
    }
    int Hangup() override {
        calls << "Hangup";
        return 1;
    }
    int MakeCall(const char *number) override {
        calls << QStringLiteral("MakeCall '%1'").arg(QLatin1String(number ? number : ""));
        return 1;
    }
    int Flash() override {
        calls << "Flash";
        return 1;
    }
    int IsCallOwner() override { return owner; }
    bool CallOffered() const override { return offered; }
    int GetDeviceId(const char *deviceClass) override {
        const QString c = QLatin1String(deviceClass);
        waveId_ = c == "wave/out" ? waveOut : c == "wave/in" ? waveIn : 0;
        return waveId_ != 0;
    }
    quint32 WaveDeviceId() const override { return waveId_; }
    int SetSpeakerphone(int mode) override {
        calls << QStringLiteral("Speakerphone %1").arg(mode);
        return mode == SPEAKER_TEST ? speakerphone : 1;
    }

    QStringList calls;
    int answerResult = 1;
    int owner = 1;
    bool offered = true;
    bool speakerphone = true;
    quint32 waveOut = 0;
    quint32 waveIn = 0;

private:
    quint32 waveId_ = 0;
};

// A sine tone as 16-bit little-endian mono PCM.
inline QByteArray Tone(double frequency, int rate, double seconds, double amplitude = 0.5) {
    return Sine(frequency, rate, seconds, amplitude);
}

// A PCM wave file (16-bit mono) with a 16-byte format block.
inline bool WriteWav(const QString &name, const QByteArray &pcm, int rate = 11025) {
    return WriteFile(name, PcmWave(pcm, rate));
}

// A message file as the answering machine writes it: 46-byte header, then samples.
struct MessageFile {
    bool ok = false;
    quint32 riffSize = 0, fmtSize = 0, rate = 0, dataSize = 0;
    quint16 tag = 0, channels = 0, bits = 0;
    std::vector<qint16> samples;
};

inline MessageFile ReadMessageFile(const QString &name) {
    MessageFile m;
    const QByteArray b = ReadFile(name);
    if (b.size() < 46 || !b.startsWith("RIFF") || b.mid(8, 8) != "WAVEfmt ") return m;
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    m.riffSize = qFromLittleEndian<quint32>(p + 4);
    m.fmtSize = qFromLittleEndian<quint32>(p + 16);
    m.tag = qFromLittleEndian<quint16>(p + 20);
    m.channels = qFromLittleEndian<quint16>(p + 22);
    m.rate = qFromLittleEndian<quint32>(p + 24);
    m.bits = qFromLittleEndian<quint16>(p + 34);
    const int data = 20 + int(m.fmtSize);
    if (b.mid(data, 4) != "data") return m;
    m.dataSize = qFromLittleEndian<quint32>(p + data + 4);
    for (int i = data + 8; i + 1 < b.size(); i += 2)
        m.samples.push_back(qFromLittleEndian<qint16>(p + i));
    m.ok = true;
    return m;
}

// The peak of a stretch of samples, [from, to) in seconds.
inline int PeakBetween(const std::vector<qint16> &s, int rate, double from, double to) {
    int peak = 0;
    for (size_t i = size_t(std::max(0.0, from * rate)); i < s.size() && i < size_t(to * rate); ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

} // namespace veltrin::test
