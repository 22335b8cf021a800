#pragma once

// Wave bytes for tests, built by hand (not with the program's own writer, so that the tests
// check it): sine tones as PCM, format blocks, chunks and whole RIFF WAVE files, including
// damaged ones.

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>

#include <cmath>

namespace veltrin::test {

// A sine tone as signed 16-bit samples; amplitude is a fraction of full scale.
inline QVector<qint16> SineSamples(double frequency, int rate, double seconds,
                                   double amplitude = 0.5) {
    const int n = int(std::lround(rate * seconds));
    QVector<qint16> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = qint16(std::lround(std::sin(2 * M_PI * frequency * i / rate) * amplitude * 32767));
    return out;
}

// Samples as 16-bit little-endian PCM bytes.
inline QByteArray Pcm16(const QVector<qint16> &samples) {
    QByteArray out(samples.size() * 2, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], out.data() + 2 * i);
    return out;
}

// A sine tone as 16-bit little-endian mono PCM.
inline QByteArray Sine(double frequency, int rate, double seconds, double amplitude = 0.5) {
    return Pcm16(SineSamples(frequency, rate, seconds, amplitude));
}

namespace wav {

inline QByteArray U16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray U32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A format block: 16 bytes, or 18 with the extra-size field (0).
inline QByteArray Format(quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                         bool withExtra = false) {
    const quint16 align = quint16(channels * bits / 8);
    QByteArray f =
        U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
    if (withExtra) f += U16(0);
    return f;
}

// A chunk with its identifier and size (the body's own, unless declared), padded to even.
inline QByteArray Chunk(const char *id, const QByteArray &body, qint64 declaredSize = -1) {
    QByteArray c(id, 4);
    c += U32(declaredSize < 0 ? quint32(body.size()) : quint32(declaredSize));
    c += body;
    if (body.size() & 1) c += '\0';
    return c;
}

// "RIFF", size (the chunks' own, unless declared), "WAVE" and the chunks.
inline QByteArray Riff(const QByteArray &chunks, qint64 declaredSize = -1) {
    return QByteArray("RIFF") +
           U32(declaredSize < 0 ? quint32(4 + chunks.size()) : quint32(declaredSize)) + "WAVE" +
           chunks;
}

} // namespace wav

// A file of the given samples as most tools write it: "fmt " then "data", nothing else.
// formatSize 18 gives the 46-byte header the answering machine writes.
struct WaveBuilder {
    quint16 tag = 1;
    quint16 channels = 1;
    quint32 rate = 11025;
    quint16 bits = 16;
    int formatSize = 16;
    qint64 declaredData = -1; // the data size written in the header; -1: the real one

    QByteArray Bytes(const QByteArray &samples) const {
        return wav::Riff(
            wav::Chunk("fmt ", wav::Format(tag, channels, rate, bits, formatSize == 18)) +
            wav::Chunk("data", samples, declaredData));
    }
};

// A 16-bit mono PCM file at the given rate with a 16-byte format block.
inline QByteArray PcmWave(const QByteArray &pcm16, int rate = 11025, int formatSize = 16) {
    WaveBuilder b;
    b.rate = quint32(rate);
    b.formatSize = formatSize;
    return b.Bytes(pcm16);
}

} // namespace veltrin::test
