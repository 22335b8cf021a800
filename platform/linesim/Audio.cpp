/*
 * Converts line audio between the modem's sample formats and 16-bit linear, makes and mixes tones,
 * finds tones in recorded audio, and reads and writes WAV files. DetectTones cuts audio into
 * 200-sample blocks, and Classify uses Goertzel power to label each block as a DTMF key, one tone,
 * two tones or nothing. Runs of matching blocks become Tones. ParseWav averages the channels into
 * mono, resamples to kLineRate and scales to 16 bits. WriteWav writes 8000 Hz 16-bit mono.
 */
#include "platform/linesim/Audio.h"

#include "platform/wave/WaveConvert.h"
#include "platform/wave/WaveFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace veltrin::linesim {

// Every format except Signed16 is one byte per sample.
int BytesPerSample(SampleFormat format) { return format == SampleFormat::Signed16 ? 2 : 1; }

// G.711 mu-law: the sign comes from bit 15, and the magnitude is clipped and biased by 0x84 so the
// exponent is the position of its top bit among bits 14 to 7. For sample 0, s becomes 132, the
// exponent counts down to 0, the mantissa is 0, and the inverted code is 0xFF.
quint8 LinearToUlaw(qint16 sample) {
    constexpr int kBias = 0x84, kClip = 32635;
    int s = sample;
    int sign = (s >> 8) & 0x80;
    if (sign) s = -s;
    if (s > kClip) s = kClip;
    s += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    int mantissa = (s >> (exponent + 3)) & 0x0F;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

// Reverses the steps: 0xFF inverts to 0, and (0 + 0x84) << 0 minus the bias gives 0.
qint16 UlawToLinear(quint8 code) {
    code = ~code;
    int sign = code & 0x80, exponent = (code >> 4) & 0x07, mantissa = code & 0x0F;
    int s = ((mantissa << 3) + 0x84) << exponent;
    s -= 0x84;
    return qint16(sign ? -s : s);
}

// G.711 A-law: a negative sample takes mask 0x55 and magnitude -s-1, and 3 low bits are dropped.
// The segment is the first range 0x1F, 0x3F, ... holding the value. For 0 the segment and code are
// 0, and XOR with 0xD5 gives 0xD5.
quint8 LinearToAlaw(qint16 sample) {
    int s = sample;
    int mask = 0xD5;
    if (s < 0) {
        mask = 0x55;
        s = -s - 1;
    }
    s >>= 3;
    int seg = 0;
    for (int end = 0x1F; seg < 8 && s > end; end = (end << 1) | 1)
        ++seg;
    int aval;
    if (seg >= 8)
        aval = 0x7F;
    else
        aval = (seg << 4) | ((seg < 2 ? s >> 1 : s >> seg) & 0x0F);
    return quint8(aval ^ mask);
}

// 0xD5 XOR 0x55 is 0x80: segment 0, so t is 8, and the sign bit makes it +8, the middle of the
// first step.
qint16 AlawToLinear(quint8 code) {
    code ^= 0x55;
    int t = (code & 0x0F) << 4;
    int seg = (code & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return qint16((code & 0x80) ? t : -t);
}

QVector<qint16> Decode(SampleFormat format, const QByteArray &bytes) {
    QVector<qint16> pcm;
    const auto *p = reinterpret_cast<const quint8 *>(bytes.constData());
    // Signed16 is little-endian byte pairs; an odd trailing byte is dropped.
    if (format == SampleFormat::Signed16) {
        pcm.resize(bytes.size() / 2);
        for (int i = 0; i < pcm.size(); ++i)
            pcm[i] = qint16(p[2 * i] | (p[2 * i + 1] << 8));
        return pcm;
    }
    pcm.resize(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        switch (format) {
        // The byte goes to the top of the 16-bit sample: Unsigned8 0x80 is 0, and 0xFF is 127 << 8
        // = 32512.
        case SampleFormat::Unsigned8: pcm[i] = qint16((int(p[i]) - 128) << 8); break;
        case SampleFormat::Signed8: pcm[i] = qint16(int(qint8(p[i])) << 8); break;
        case SampleFormat::Ulaw: pcm[i] = UlawToLinear(p[i]); break;
        case SampleFormat::Alaw: pcm[i] = AlawToLinear(p[i]); break;
        case SampleFormat::Signed16: break;
        }
    }
    return pcm;
}

QByteArray Encode(SampleFormat format, const QVector<qint16> &pcm) {
    QByteArray out(pcm.size() * BytesPerSample(format), Qt::Uninitialized);
    auto *p = reinterpret_cast<quint8 *>(out.data());
    for (int i = 0; i < pcm.size(); ++i) {
        const int s = pcm[i];
        switch (format) {
        case SampleFormat::Unsigned8:
            // Adding 128 rounds to the nearest step before the low byte is dropped. 32767 gives
            // 32895 >> 8 = 128, which is clamped to 127 and stored as 255.
            p[i] = quint8(std::clamp((s + 128) >> 8, -128, 127) + 128);
            break;
        case SampleFormat::Signed8:
            p[i] = quint8(qint8(std::clamp((s + 128) >> 8, -128, 127)));
            break;
        case SampleFormat::Ulaw: p[i] = LinearToUlaw(qint16(s)); break;
        case SampleFormat::Alaw: p[i] = LinearToAlaw(qint16(s)); break;
        case SampleFormat::Signed16:
            p[2 * i] = quint8(s & 0xFF);
            p[2 * i + 1] = quint8((s >> 8) & 0xFF);
            break;
        }
    }
    return out;
}

QByteArray ShieldDle(const QByteArray &data) {
    QByteArray out;
    // The reserve is only a size hint for the few DLE bytes expected.
    out.reserve(data.size() + data.size() / 64 + 8);
    for (char c : data) {
        out.append(c);
        if (c == 0x10) out.append(c);
    }
    return out;
}

bool DtmfFrequencies(QChar key, int *low, int *high) {
    // The keys form a 4 by 4 grid: the row picks the low frequency and the column the high one.
    // '5' is index 5, giving 770 and 1336 Hz. A character with no Latin-1 form becomes 0 and
    // matches nothing.
    static const char kKeys[] = "123A456B789C*0#D";
    static const int kLow[] = {697, 770, 852, 941};
    static const int kHigh[] = {1209, 1336, 1477, 1633};
    const char c = char(key.toUpper().toLatin1());
    for (int i = 0; i < 16; ++i) {
        if (c != 0 && kKeys[i] == c) {
            *low = kLow[i / 4];
            *high = kHigh[i % 4];
            return true;
        }
    }
    return false;
}

QVector<qint16> SynthTone(int f1, int f2, double seconds, double amplitude) {
    // 0.1 s gives 800 samples; a negative length gives none.
    const int n = std::max(0, int(std::lround(seconds * kLineRate)));
    QVector<qint16> out(n);
    const double w1 = 2 * M_PI * f1 / kLineRate, w2 = 2 * M_PI * f2 / kLineRate;
    for (int i = 0; i < n; ++i) {
        double v = 0;
        // A frequency of 0 or less adds nothing, so f2 = 0 makes a single tone.
        if (f1 > 0) v += amplitude * std::sin(w1 * i);
        if (f2 > 0) v += amplitude * std::sin(w2 * i);
        out[i] = qint16(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

void MixInto(QVector<qint16> &target, qint64 at, const QVector<qint16> &source) {
    // A negative position adds nothing; otherwise the target grows to fit, and each sum saturates
    // at the 16-bit limits.
    if (at < 0) return;
    if (target.size() < at + source.size()) target.resize(at + source.size());
    for (int i = 0; i < source.size(); ++i) {
        int v = target[at + i] + source[i];
        target[at + i] = qint16(std::clamp(v, -32768, 32767));
    }
}

namespace {

double GoertzelPower(const qint16 *x, int n, double freq) {
    const double w = 2 * M_PI * freq / kLineRate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Scaled so that a full-block sine of amplitude A gives A^2 / 2 * n (the block's energy).
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) * 2 / n;
}

struct Block {
    QString digit;
    int f1 = 0, f2 = 0;
    bool tone = false;
};

// One 25 ms block: a DTMF key, one or two steady tones, or nothing.
Block Classify(const qint16 *x, int n) {
    Block b;
    // Energy is the block's sum of squares; the test below needs a mean square of at least 10000.
    double energy = 0;
    for (int i = 0; i < n; ++i)
        energy += double(x[i]) * x[i];
    if (energy / n < 100.0 * 100.0) // quieter than about -50 dBFS
        return b;
    static const char kKeys[] = "123A456B789C*0#D";
    static const int kLow[] = {697, 770, 852, 941};
    static const int kHigh[] = {1209, 1336, 1477, 1633};
    // The strongest key of the low group and of the high group are chosen separately.
    int bl = 0, bh = 0;
    double pl = 0, ph = 0;
    for (int i = 0; i < 4; ++i) {
        const double p = GoertzelPower(x, n, kLow[i]);
        if (p > pl) {
            pl = p;
            bl = i;
        }
        const double q = GoertzelPower(x, n, kHigh[i]);
        if (q > ph) {
            ph = q;
            bh = i;
        }
    }
    // Because the Goertzel scaling matches block energy, the powers compare directly with energy.
    // A clean key pair holds nearly all of it, and each half must hold over 20%.
    if (pl + ph > 0.8 * energy && pl > 0.2 * energy && ph > 0.2 * energy) {
        b.tone = true;
        b.digit = QString(QChar(kKeys[bl * 4 + bh]));
        b.f1 = kLow[bl];
        b.f2 = kHigh[bh];
        return b;
    }
    // Coarse scan for the strongest frequency, then refine.
    double best = 0;
    int bestF = 0;
    // A 20 Hz coarse scan is followed by a ±20 Hz pass in 2 Hz steps that can only raise best.
    for (int f = 200; f <= 3800; f += 20) {
        const double p = GoertzelPower(x, n, f);
        if (p > best) {
            best = p;
            bestF = f;
        }
    }
    for (int f = bestF - 20; f <= bestF + 20; f += 2) {
        const double p = GoertzelPower(x, n, f);
        if (p > best) {
            best = p;
            bestF = f;
        }
    }
    // One frequency holding over 75% of the energy is a single tone.
    if (best > 0.75 * energy) {
        b.tone = true;
        b.f1 = bestF;
        return b;
    }
    // Two tones (dial tone, busy, ringback, a host's [f1,f2,d]).
    double second = 0;
    int secondF = 0;
    for (int f = 200; f <= 3800; f += 20) {
        // Frequencies within 60 Hz of the first peak are skipped so its own spread is not found
        // again.
        if (std::abs(f - bestF) < 60) continue;
        const double p = GoertzelPower(x, n, f);
        if (p > second) {
            second = p;
            secondF = f;
        }
    }
    for (int f = secondF - 20; f <= secondF + 20; f += 2) {
        if (std::abs(f - bestF) < 60) continue;
        const double p = GoertzelPower(x, n, f);
        if (p > second) {
            second = p;
            secondF = f;
        }
    }
    // The pair is reported lower frequency first.
    if (best + second > 0.75 * energy) {
        b.tone = true;
        b.f1 = std::min(bestF, secondF);
        b.f2 = std::max(bestF, secondF);
    }
    return b;
}

// Rounds to the nearest multiple of 5: 437 gives 435 and 438 gives 440.
int Round5(int f) { return (f + 2) / 5 * 5; }

} // namespace

QList<Tone> DetectTones(const QVector<qint16> &pcm) {
    constexpr int kBlock = 200; // 25 ms: 40 Hz resolution, enough for DTMF and beeps
    QList<Tone> tones;
    Block run;
    int runBlocks = 0;
    auto flush = [&] {
        // A run is kept only when it spans at least two blocks (400 samples). Its length is
        // rounded to 10 ms: 3 blocks give 7.5, which rounds to 8, so 0.08 s. DTMF frequencies stay
        // exact.
        if (run.tone && runBlocks >= 2) {
            Tone t;
            t.digit = run.digit;
            t.freq1 = run.digit.isEmpty() ? Round5(run.f1) : run.f1;
            t.freq2 = run.digit.isEmpty() ? Round5(run.f2) : run.f2;
            t.seconds = std::round(runBlocks * kBlock * 100.0 / kLineRate) / 100.0;
            tones.append(t);
        }
        runBlocks = 0;
        run = Block();
    };
    // A final part shorter than 200 samples is not examined.
    for (int at = 0; at + kBlock <= pcm.size(); at += kBlock) {
        Block b = Classify(pcm.constData() + at, kBlock);
        // The run keeps its first block's frequencies, so each later block is compared with those
        // and must be within 25 Hz.
        const bool same = b.tone && run.tone && b.digit == run.digit &&
                          std::abs(b.f1 - run.f1) <= 25 && std::abs(b.f2 - run.f2) <= 25;
        if (same) {
            ++runBlocks;
            continue;
        }
        // A differing block ends the run; a tone starts a new one, silence leaves none open.
        flush();
        if (b.tone) {
            run = b;
            runBlocks = 1;
        }
    }
    flush();
    return tones;
}

bool ReadWav(const QString &path, QVector<qint16> *out, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // Files over 512 MiB are refused before the whole file is read.
    if (f.size() > 512LL * 1024 * 1024) {
        if (error) *error = "file too large";
        return false;
    }
    return ParseWav(f.readAll(), out, error);
}

bool ParseWav(const QByteArray &bytes, QVector<qint16> *out, QString *error) {
    auto fail = [&](const char *why) {
        if (error) *error = QString::fromLatin1(why);
        return false;
    };
    const wave::WaveLayout layout = wave::ParseWaveLayout(bytes);
    if (!layout.isWave) return fail("not a WAV file");
    const quint32 formatBytes = layout.hasFormat ? layout.Available(layout.format) : 0;
    if (formatBytes < 16) return fail("no format chunk");
    if (!layout.hasData) return fail("no data chunk");
    const char *block = bytes.constData() + layout.format.offset;
    const wave::WAVEFORMATEX fmt = wave::ReadFormatBlock(block, formatBytes);
    // The encoding codes are WAVE format tags: 1 integer PCM, 3 float, 6 A-law, 7 mu-law.
    const int format = wave::FormatEncoding(block, formatBytes);
    const int channels = fmt.nChannels, rate = int(fmt.nSamplesPerSec), bits = fmt.wBitsPerSample;
    if (channels < 1 || channels > 32 || rate < 1000 || rate > 384000)
        return fail("unsupported channel count or rate");
    const bool pcm = format == 1, flt = format == 3, alaw = format == 6, ulaw = format == 7;
    if (!((pcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
          (flt && (bits == 32 || bits == 64)) || ((alaw || ulaw) && bits == 8)))
        return fail("unsupported sample format");
    const int bytesPer = bits / 8;
    const int blockAlign = bytesPer * channels;
    // A truncated file keeps what is there.
    const qint64 frames = layout.Available(layout.data) / blockAlign;
    std::vector<float> mono(size_t(frames), 0.0f);
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData() + layout.data.offset);
    for (qint64 i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const uchar *s = d + i * blockAlign + c * bytesPer;
            double v = 0;
            // Each sample is scaled to -1..1. A 24-bit sample is built in the top three bytes of a
            // 32-bit word and shifted back to extend its sign, so bytes 00 00 80 give -8388608,
            // which is -1.0.
            if (pcm && bits == 8)
                v = (int(s[0]) - 128) / 128.0;
            else if (pcm && bits == 16)
                v = qFromLittleEndian<qint16>(s) / 32768.0;
            else if (pcm && bits == 24)
                v = (qint32(quint32(s[0]) << 8 | quint32(s[1]) << 16 | quint32(s[2]) << 24) >> 8) /
                    8388608.0;
            else if (pcm && bits == 32)
                v = qFromLittleEndian<qint32>(s) / 2147483648.0;
            else if (flt && bits == 32) {
                float x;
                // The float's bits are read little-endian and copied bitwise into the value.
                quint32 u = qFromLittleEndian<quint32>(s);
                memcpy(&x, &u, 4);
                v = x;
            } else if (flt && bits == 64) {
                double x;
                quint64 u = qFromLittleEndian<quint64>(s);
                memcpy(&x, &u, 8);
                v = x;
            } else if (alaw)
                v = AlawToLinear(s[0]) / 32768.0;
            else if (ulaw)
                v = UlawToLinear(s[0]) / 32768.0;
            // NaN and infinity count as 0, and each channel is clamped before the average.
            if (!std::isfinite(v)) v = 0;
            sum += std::clamp(v, -1.0, 1.0);
        }
        mono[size_t(i)] = float(sum / channels);
    }
    const std::vector<float> resampled = wave::Resample(mono, rate, kLineRate);
    // Empty data succeeds with no samples; only non-empty input that resamples to nothing fails.
    if (resampled.empty() && !mono.empty()) return fail("resampling failed");
    out->resize(qsizetype(resampled.size()));
    for (size_t i = 0; i < resampled.size(); ++i)
        (*out)[qsizetype(i)] =
            qint16(std::clamp(std::lround(resampled[i] * 32768.0), -32768L, 32767L));
    return true;
}

bool WriteWav(const QString &path, const QVector<qint16> &pcm, QString *error) {
    QByteArray samples(pcm.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < pcm.size(); ++i)
        qToLittleEndian<qint16>(pcm[i], samples.data() + 2 * i);
    const QByteArray b =
        wave::WaveFileBytes(wave::FormatBlockBytes(wave::PcmFormat(1, kLineRate, 16), 16), samples);
    QFile f(path);
    // A failed open or a short write both report the file's error text.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace veltrin::linesim
