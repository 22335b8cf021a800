/*
 * Exercises the line simulator's audio helpers: the sample codecs and their DLE shielding, tone
 * detection, and WAV reading and writing. Ramp gives every codec a spread of values across the
 * 16-bit range. Wav builds headers through WaveBuilder so that single fields can be set to bad
 * values. ParseWav is expected to turn any layout it accepts into 8000 Hz mono 16-bit samples,
 * which DetectTones then checks by frequency.
 */
#include "platform/linesim/Audio.h"

#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace veltrin::linesim;

namespace {

// Steps up from -32768 by 37, so it never passes 32767. The last value is -32768 + 37 * 1771 =
// 32759, which gives 1772 samples.
QVector<qint16> Ramp() {
    QVector<qint16> pcm;
    for (int v = -32768; v <= 32767; v += 37)
        pcm.append(qint16(v));
    return pcm;
}

// A canonical WAV header plus data, for building damaged files.
QByteArray Wav(int format, int channels, int rate, int bits, const QByteArray &data,
               qint64 declaredData = -1) {
    veltrin::test::WaveBuilder b;
    b.tag = quint16(format);
    b.channels = quint16(channels);
    b.rate = quint32(rate);
    b.bits = quint16(bits);
    // A declaredData larger than the supplied bytes makes the header claim a data chunk longer
    // than the file.
    b.declaredData = declaredData;
    return b.Bytes(data);
}

} // namespace

TEST(LinesimCodec, EachFormatRoundTripsWithinItsError) {
    const QVector<qint16> pcm = Ramp();
    // Each sample may be off by maxAbsolute plus maxRelative times its own magnitude, so the
    // companded formats may stray further on loud samples while Signed16 must come back exact.
    struct Case {
        SampleFormat format;
        double maxRelative; // error relative to the sample's magnitude (companding)
        int maxAbsolute;
    };
    // A tolerance of 255 covers the low byte that an 8-bit sample cannot hold; below, 0xC0 reads
    // back as 64 * 256.
    for (const Case &c : {Case{SampleFormat::Signed16, 0, 0}, Case{SampleFormat::Unsigned8, 0, 255},
                          Case{SampleFormat::Signed8, 0, 255}, Case{SampleFormat::Ulaw, 0.07, 40},
                          Case{SampleFormat::Alaw, 0.07, 40}}) {
        const QByteArray bytes = Encode(c.format, pcm);
        // The encoded size must be exactly samples times BytesPerSample, so the codec adds no
        // header or padding.
        ASSERT_EQ(bytes.size(), pcm.size() * BytesPerSample(c.format));
        const QVector<qint16> back = Decode(c.format, bytes);
        ASSERT_EQ(back.size(), pcm.size());
        for (int i = 0; i < pcm.size(); ++i) {
            // The error is computed in double so it can be compared with the fractional relative
            // bound.
            const double err = std::abs(double(back[i]) - pcm[i]);
            ASSERT_LE(err, c.maxAbsolute + c.maxRelative * std::abs(pcm[i]))
                << "format " << int(c.format) << " sample " << pcm[i] << " came back " << back[i];
        }
    }
    // The known code points: silence and the 8-bit offset.
    EXPECT_EQ(Encode(SampleFormat::Ulaw, {0}), QByteArray("\xFF", 1));
    EXPECT_EQ(Encode(SampleFormat::Alaw, {0}), QByteArray("\xD5", 1));
    EXPECT_EQ(Encode(SampleFormat::Unsigned8, {0}), QByteArray("\x80", 1));
}

// Each 0x10 byte is doubled and the other bytes pass unchanged, so five bytes holding three DLEs
// become eight. Empty input stays empty.
TEST(LinesimCodec, ShieldingDoublesOnlyDle) {
    EXPECT_EQ(ShieldDle(QByteArray("\x01\x10\x03\x10\x10", 5)),
              QByteArray("\x01\x10\x10\x03\x10\x10\x10\x10", 8));
    EXPECT_EQ(ShieldDle(QByteArray()), QByteArray());
}

// Builds one buffer of segments separated by silence: a keypad pair, a single 933 Hz tone, a dual
// pair that is not a key, then noise. Exactly three tones must come back, in that order.
TEST(LinesimTones, DetectsKeysBeepsAndDualTonesButNotNoise) {
    QVector<qint16> pcm;
    pcm += QVector<qint16>(800, 0);
    pcm += SynthTone(941, 1477, 0.1); // '#'
    pcm += QVector<qint16>(400, 0);
    pcm += SynthTone(933, 0, 1.5);
    pcm += QVector<qint16>(400, 0);
    pcm += SynthTone(480, 620, 0.5); // busy tone
    pcm += QVector<qint16>(400, 0);
    quint32 seed = 1;
    for (int i = 0; i < 4000; ++i) { // white noise
        // A fixed-seed linear congruential step makes the noise identical on every run. (seed >>
        // 16) % 8000 - 4000 keeps samples within -4000..3999.
        seed = seed * 1103515245 + 12345;
        pcm.append(qint16(int(seed >> 16) % 8000 - 4000));
    }
    const QList<Tone> tones = DetectTones(pcm);
    ASSERT_EQ(tones.size(), 3) << "noise must not count as a tone";
    EXPECT_EQ(tones[0].digit, "#");
    EXPECT_NEAR(tones[0].seconds, 0.1, 0.03);
    // A lone frequency that is no keypad pair gives an empty digit and a freq2 of 0.
    EXPECT_TRUE(tones[1].digit.isEmpty());
    EXPECT_NEAR(tones[1].freq1, 933, 5);
    EXPECT_EQ(tones[1].freq2, 0);
    EXPECT_NEAR(tones[1].seconds, 1.5, 0.03);
    EXPECT_NEAR(tones[2].freq1, 480, 5);
    EXPECT_NEAR(tones[2].freq2, 620, 5);
}

TEST(LinesimWav, ReadsCommonLayoutsAsLineAudio) {
    // 11025 Hz stereo 16-bit, 1 s of 440 Hz: comes back as 1 s of 8000 Hz mono 440 Hz.
    QByteArray data;
    // An amplitude of 8000/32767 gives peaks near 8000. Each sample is written little-endian
    // twice, once for each stereo channel.
    for (qint16 s : veltrin::test::SineSamples(440, 11025, 1.0, 8000 / 32767.0)) {
        char c[2];
        qToLittleEndian(s, c);
        data.append(c, 2).append(c, 2);
    }
    QVector<qint16> pcm;
    QString error;
    ASSERT_TRUE(ParseWav(Wav(1, 2, 11025, 16, data), &pcm, &error)) << error.toStdString();
    // 11025 input samples over 1 s are resampled to about 8000, with 2 samples allowed for
    // rounding.
    EXPECT_NEAR(pcm.size(), 8000, 2);
    const QList<Tone> tones = DetectTones(pcm);
    ASSERT_EQ(tones.size(), 1);
    EXPECT_NEAR(tones[0].freq1, 440, 5);

    // 8-bit unsigned at the line rate is taken as is.
    ASSERT_TRUE(ParseWav(Wav(1, 1, 8000, 8, QByteArray(100, char(0xC0))), &pcm, &error));
    ASSERT_EQ(pcm.size(), 100);
    // 0xC0 is 192, which is 64 above the unsigned midpoint of 128; it is scaled by 256 into 16
    // bits.
    EXPECT_EQ(pcm[0], 64 * 256);

    // Written and read back unchanged.
    const QVector<qint16> ramp = Ramp();
    ASSERT_TRUE(WriteWav("ramp.wav", ramp, &error));
    ASSERT_TRUE(ReadWav("ramp.wav", &pcm, &error));
    // Exact equality: 16-bit samples written by WriteWav must read back with no loss.
    EXPECT_EQ(pcm, ramp);
}

TEST(LinesimWav, DamagedFilesAreRefusedOrCutShort) {
    QVector<qint16> pcm;
    QString error;
    // 200 data bytes of 16-bit mono make 100 samples, the count the cut-short cases expect.
    const QByteArray good = Wav(1, 1, 8000, 16, QByteArray(200, '\x01'));
    struct Case {
        const char *what;
        QByteArray bytes;
        bool ok;
        int samples;
    };
    // A declared length past the end of the file is cut to what is present, and an odd trailing
    // byte is dropped; both cases give 100 samples. Eight bytes of 32-bit float give 2 samples
    // even though their bits are NaN.
    const Case cases[] = {
        {"empty", QByteArray(), false, 0},
        {"not RIFF", QByteArray("RIFX") + good.mid(4), false, 0},
        {"header only", good.left(20), false, 0},
        {"no data chunk", good.left(36), false, 0},
        {"data longer than the file", Wav(1, 1, 8000, 16, QByteArray(200, '\x01'), 1 << 30), true,
         100},
        {"odd trailing byte", good + QByteArray(1, '\x01'), true, 100},
        {"zero channels", Wav(1, 0, 8000, 16, QByteArray(200, '\x01')), false, 0},
        {"absurd rate", Wav(1, 1, 5, 16, QByteArray(200, '\x01')), false, 0},
        {"compressed", Wav(2, 1, 8000, 4, QByteArray(200, '\x01')), false, 0},
        {"12-bit", Wav(1, 1, 8000, 12, QByteArray(200, '\x01')), false, 0},
        {"float NaN", Wav(3, 1, 8000, 32, QByteArray(8, '\xFF')), true, 2},
    };
    // pcm is cleared each round so the size check sees only this case's output. A refusal must
    // also fill in error.
    for (const Case &c : cases) {
        pcm.clear();
        EXPECT_EQ(ParseWav(c.bytes, &pcm, &error), c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ(pcm.size(), c.samples) << c.what;
        else
            EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    EXPECT_FALSE(ReadWav("missing.wav", &pcm, &error));
}
