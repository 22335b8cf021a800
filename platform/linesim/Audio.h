#pragma once

// Sample formats, DLE shielding, tone synthesis and detection, and WAV files for the line
// simulator. Line audio is 8000 Hz signed 16-bit mono throughout.

#include "platform/linesim/Simulator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

namespace veltrin::linesim {

constexpr int kLineRate = 8000;

enum class SampleFormat { Unsigned8, Signed8, Ulaw, Alaw, Signed16 };

int BytesPerSample(SampleFormat format);
QVector<qint16> Decode(SampleFormat format, const QByteArray &bytes);
QByteArray Encode(SampleFormat format, const QVector<qint16> &pcm);
quint8 LinearToUlaw(qint16 sample);
qint16 UlawToLinear(quint8 code);
quint8 LinearToAlaw(qint16 sample);
qint16 AlawToLinear(quint8 code);

// Doubles every DLE (0x10) so the bytes can travel in a voice stream.
QByteArray ShieldDle(const QByteArray &data);

// The two frequencies of a DTMF key; false for anything else.
bool DtmfFrequencies(QChar key, int *low, int *high);
// f2 may be 0. Amplitude per component, in sample units.
QVector<qint16> SynthTone(int f1, int f2, double seconds, double amplitude = 6000);
void MixInto(QVector<qint16> &target, qint64 at, const QVector<qint16> &source);

// Steady tones of at least 40 ms in the audio: DTMF keys (digit set) and single or dual
// tones (digit empty), frequencies rounded to 5 Hz, durations to 10 ms.
QList<Tone> DetectTones(const QVector<qint16> &pcm);

// Reads a PCM WAV file of any common layout (8/16/24/32-bit integer, 32/64-bit float,
// mu-law, A-law; any channel count and rate) as 8000 Hz mono. False with a reason for
// anything else, never a crash on a damaged file.
bool ReadWav(const QString &path, QVector<qint16> *out, QString *error = nullptr);
bool ParseWav(const QByteArray &bytes, QVector<qint16> *out, QString *error = nullptr);
bool WriteWav(const QString &path, const QVector<qint16> &pcm, QString *error = nullptr);

} // namespace veltrin::linesim
