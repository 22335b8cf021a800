// The RIFF WAVE reader and writer shared by TWave, the capture device and the line simulator,
// and the choice of the sound-card backend by name.

#include "platform/wave/LineAudio.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/WaveFile.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::wave;
using namespace veltrin::test::wav;

namespace {

// A 16-byte PCM format block, mono at 11025 Hz and 16 bits; every case with data expects exactly
// these 16 bytes as the format payload.
QByteArray Fmt16() { return Format(WAVE_FORMAT_PCM, 1, 11025, 16); }

// Offsets follow the RIFF layout. The 12-byte RIFF header is followed by the "fmt " chunk, 8 + 16
// bytes ending at 36, so plain data starts at 36 + 8 = 44. The 7-byte LIST takes 8 + 7 plus one
// pad byte, moving data to 44 + 16 = 60. A RIFF size of 4 + 24 ends the RIFF at 36, just before
// the data chunk, so no data is found. A size of 0, or one reaching past the file, still yields
// all 300 bytes.
TEST(WaveLayout, FindsTheChunksOfGoodAndDamagedFiles) {
    const QByteArray samples(300, '\x11');
    struct Case {
        const char *what;
        QByteArray bytes;
        bool isWave, hasFormat, hasData;
        qint64 dataOffset;
        quint32 dataAvailable;
        bool dataComplete;
    } cases[] = {
        {"plain", Riff(Chunk("fmt ", Fmt16()) + Chunk("data", samples)), true, true, true, 44, 300,
         true},
        {"list chunk between",
         Riff(Chunk("fmt ", Fmt16()) + Chunk("LIST", QByteArray(7, 'x')) + Chunk("data", samples)),
         true, true, true, 60, 300, true},
        {"RIFF size 0 (a recording cut off)",
         Riff(Chunk("fmt ", Fmt16()) + Chunk("data", samples), 0), true, true, true, 44, 300, true},
        {"RIFF size past the file",
         Riff(Chunk("fmt ", Fmt16()) + Chunk("data", samples), 0x7FFFFFFF), true, true, true, 44,
         300, true},
        {"RIFF size ends before data",
         Riff(Chunk("fmt ", Fmt16()) + Chunk("data", samples), 4 + 24), true, true, false, 0, 0,
         false},
        {"data truncated", Riff(Chunk("fmt ", Fmt16()) + Chunk("data", samples, 1 << 20)), true,
         true, true, 44, 300, false},
        {"chunk size wraps",
         Riff(Chunk("fmt ", Fmt16()) + Chunk("junk", QByteArray(4, 'x'), 0xFFFFFFFF) +
              Chunk("data", samples)),
         true, true, false, 0, 0, false},
        {"data before fmt", Riff(Chunk("data", samples) + Chunk("fmt ", Fmt16())), true, true,
         false, 0, 0, false},
        {"no fmt", Riff(Chunk("data", samples)), true, false, false, 0, 0, false},
        {"not WAVE", Riff(Chunk("fmt ", Fmt16())).replace(8, 4, "AVI "), false, false, false, 0, 0,
         false},
        {"header cut short", QByteArray("RIFF\x10\0\0\0WAV", 11), false, false, false, 0, 0, false},
        {"empty", QByteArray(), false, false, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const WaveLayout l = ParseWaveLayout(c.bytes);
        EXPECT_EQ(l.isWave, c.isWave);
        EXPECT_EQ(l.hasFormat, c.hasFormat);
        EXPECT_EQ(l.hasData, c.hasData);
        if (!c.hasData) continue;
        // The format payload lies right after the RIFF header and the "fmt " chunk header: 12 + 8
        // = 20.
        EXPECT_EQ(l.format.offset, 20);
        EXPECT_EQ(l.format.size, 16u);
        EXPECT_EQ(l.data.offset, c.dataOffset);
        // Available counts the payload bytes the file really holds, while Complete tells whether
        // all declared bytes are there; "data truncated" declares 1 << 20 but holds 300.
        EXPECT_EQ(l.Available(l.data), c.dataAvailable);
        EXPECT_EQ(l.Complete(l.data), c.dataComplete);
    }
}

TEST(WaveLayout, HeaderWrittenIsTheOneParsed) {
    // Block align 2 and 22050 bytes a second follow from one 16-bit channel at 11025 Hz.
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    const QByteArray format = FormatBlockBytes(pcm);
    // With no length given, FormatBlockBytes yields the 18-byte block including cbSize.
    ASSERT_EQ(format, Format(WAVE_FORMAT_PCM, 1, 11025, 16, true));
    // The RIFF size counts "WAVE" (4), the fmt chunk header (8), the 18-byte block, the data chunk
    // header (8) and the samples, hence 20 + 18 + 22050.
    const QByteArray header = WaveHeader(format.constData(), 18, 22050);
    EXPECT_EQ(header, QByteArray("RIFF") + U32(20 + 18 + 22050) + "WAVEfmt " + U32(18) + format +
                          "data" + U32(22050));

    // A length of 16 stops the block before cbSize, which gives the 44-byte header.
    const QByteArray file = WaveFileBytes(FormatBlockBytes(pcm, 16), QByteArray(1000, '\x22'));
    ASSERT_EQ(file.size(), 44 + 1000);
    const WaveLayout l = ParseWaveLayout(file);
    ASSERT_TRUE(l.hasData);
    EXPECT_EQ(l.riffEnd, file.size());
    EXPECT_EQ(l.data.size, 1000u);
    const WAVEFORMATEX back = ReadFormatBlock(file.constData() + l.format.offset, l.format.size);
    EXPECT_EQ(back.nSamplesPerSec, 11025u);
    EXPECT_EQ(back.nBlockAlign, 2);
    EXPECT_EQ(back.cbSize, 0) << "fields past the block read as 0";
}

TEST(WaveLayout, EncodingOfExtensibleFormatIsItsSubFormat) {
    // After the 16 basic bytes come cbSize 22, valid bits 32, channel mask 3 and a 16-byte
    // sub-format whose first two bytes are 3, 40 bytes in all.
    QByteArray ext = Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32) + U16(22) + U16(32) + U32(3) +
                     U16(3) + QByteArray(14, '\0');
    EXPECT_EQ(FormatEncoding(ext.constData(), ext.size()), 3);
    // The sub-format starts at 16 + 2 + 2 + 4 = 24, outside a 20-byte block, so the encoding reads
    // as 0.
    EXPECT_EQ(FormatEncoding(ext.constData(), 20), 0) << "too short to name its sub-format";
    EXPECT_EQ(FormatEncoding(Fmt16().constData(), 16), WAVE_FORMAT_PCM);
}

TEST(WavePeek, ReadsTheStartOfAFileAsTheRecorderDoes) {
    // 220500 bytes of samples is 10 seconds of 16-bit mono at 11025 Hz.
    const QByteArray plain = Riff(Chunk("fmt ", Fmt16()) + Chunk("data", QByteArray(220500, '\0')));
    WavePeek p = PeekWave(plain.constData(), std::min<qsizetype>(plain.size(), kWavePeekBytes));
    EXPECT_TRUE(p.isRiff && p.isWave);
    EXPECT_EQ(p.samplesPerSec, 11025u);
    EXPECT_EQ(p.bitsPerSample, 16);
    EXPECT_EQ(p.dataSize, 220500u);

    const QByteArray lower =
        Riff(Chunk("fmt ", Fmt16()) + Chunk("data", QByteArray(100, '\0'))).replace(36, 4, "dAtA");
    EXPECT_EQ(PeekWave(lower.constData(), lower.size()).dataSize, 100u);

    // "data" beyond the 64 bytes that follow the format fields is not found.
    const QByteArray far = Riff(Chunk("fmt ", Fmt16()) + Chunk("LIST", QByteArray(70, 'x')) +
                                Chunk("data", QByteArray(100, '\0')));
    // The format fields end at 36 and the 70-byte LIST puts "data" at 36 + 8 + 70 = 114, 78 bytes
    // past them.
    EXPECT_EQ(PeekWave(far.constData(), kWavePeekBytes).dataSize, 0u);

    // "data" must start before the last four bytes read; a size cut off by the end of the file
    // reads as zero bytes there.
    EXPECT_EQ(PeekWave(plain.constData(), 40).dataSize, 0u);
    // The data id fills bytes 36 to 39 and its size 40 to 43; 41 bytes give only the low size
    // byte, 42 bytes the low two.
    EXPECT_EQ(PeekWave(plain.constData(), 41).dataSize, 220500u & 0xFF);
    EXPECT_EQ(PeekWave(plain.constData(), 42).dataSize, 220500u & 0xFFFF);

    EXPECT_FALSE(PeekWave("RIFX", 4).isRiff);
    EXPECT_FALSE(PeekWave(nullptr, 0).isRiff);
    EXPECT_FALSE(PeekWave("RIFF\0\0\0\0WAVX", 12).isWave);
}

// A sound card that only names itself, to see which backend a device id reaches.
class NamedBackend : public WaveBackend {
public:
    // The factory's argument is kept and echoed in both device names, so a name shows which
    // backend, with which argument, was reached.
    explicit NamedBackend(const QString &argument) : argument_(argument) {}
    QString OutputName(int) const override { return QStringLiteral("out ") + argument_; }
    QString InputName(int) const override { return QStringLiteral("in ") + argument_; }
    // Opening fails with MMSYSERR_NOTSUPPORTED, which the test can tell apart from the bad-device
    // error of the line path.
    MMRESULT OpenOutput(const WaveOpen &, std::unique_ptr<OutStream> *) override {
        return MMSYSERR_NOTSUPPORTED;
    }
    MMRESULT OpenInput(const WaveOpen &, std::unique_ptr<InStream> *) override {
        return MMSYSERR_NOTSUPPORTED;
    }

private:
    QString argument_;
};

TEST(WaveBackends, SoundCardChosenByNameOnceLineDevicesApart) {
    // The name before the colon in VELTRIN_AUDIO picks this factory, and the text after it,
    // "card", becomes its argument.
    RegisterWaveBackend(QStringLiteral("named"), [](const QString &argument) {
        return std::make_unique<NamedBackend>(argument);
    });
    // The variable is saved here and restored at the end with a reset, so later tests select from
    // the same environment.
    const QByteArray saved = qgetenv("VELTRIN_AUDIO");
    qputenv("VELTRIN_AUDIO", "named:card");
    ResetAudioSelection();
    EXPECT_EQ(AudioBackendName(), "named");
    EXPECT_EQ(waveOutGetDeviceName(0), "out card");
    EXPECT_EQ(waveInGetDeviceName(WAVE_MAPPER), "in card");
    // Chosen once: a later change of the variable counts only after a reset.
    qputenv("VELTRIN_AUDIO", "null");
    EXPECT_EQ(AudioBackendName(), "named");
    // Line devices never reach the sound card.
    EXPECT_EQ(waveOutGetDeviceName(kLineWaveDeviceBase + 3), QString());
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    HWAVEOUT h = 0;
    // Device 0 reaches NamedBackend and its refusal comes back unchanged; the line device id, even
    // with WAVE_MAPPED, is turned away as a bad device id.
    EXPECT_EQ(waveOutOpen(&h, 0, &pcm, nullptr, 0), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutOpen(&h, kLineWaveDeviceBase + 3, &pcm, nullptr, WAVE_MAPPED),
              MMSYSERR_BADDEVICEID);

    ResetAudioSelection();
    EXPECT_EQ(AudioBackendName(), "null");
    EXPECT_EQ(waveOutGetDeviceName(0), "Null Output");
    qputenv("VELTRIN_AUDIO", saved);
    ResetAudioSelection();
}

} // namespace
