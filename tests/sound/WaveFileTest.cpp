// The file side of TWave: Load, SaveAs, GetWaveInfo, MakePcmFormat, and hostile files.

#include "sound/tWave.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// Lets the test macros print QStrings.
inline std::ostream &operator<<(std::ostream &os, const QString &s) {
    return os << s.toStdString();
}

using namespace veltrin;
using namespace veltrin::wave;
using veltrin::test::Prompts;
using veltrin::test::ReadFile;
using veltrin::test::WriteFile;

namespace {

using test::wav::Chunk;
using test::wav::Riff;
using test::wav::U16;
using test::wav::U32;
// Always PCM; withExtra chooses between the 16-byte block and the 18-byte one that has cbSize.
QByteArray Fmt(quint16 channels, quint32 rate, quint16 bits, bool withExtra) {
    return test::wav::Format(WAVE_FORMAT_PCM, channels, rate, bits, withExtra);
}
// A repeating non-zero byte pattern, so data read from the wrong offset or left unread does not
// compare equal.
QByteArray Samples(int bytes) {
    QByteArray s(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        s[i] = char((i * 37 + 11) & 0xFF);
    return s;
}
// A plain 16-bit mono 11025 Hz file as most tools write it: 16-byte format chunk, 44-byte header.
QByteArray PlainWave(int dataBytes = 1000) {
    return Riff(Chunk("fmt ", Fmt(1, 11025, 16, false)) + Chunk("data", Samples(dataBytes)));
}

// A refused load must leave the format, its size, the data and the recorded size all empty.
bool IsEmpty(const TWave &w) {
    return !w.Format() && w.FormatSize() == 0 && !w.Data() && w.RecordedSize() == 0;
}

TEST(WaveFile, SixteenByteFormatLoadsAndSavesBackAs44ByteHeader) {
    const QByteArray original = PlainWave(1000);
    ASSERT_TRUE(WriteFile("in.wav", original));
    TWave w;
    ASSERT_TRUE(w.Load("in.wav"));
    EXPECT_EQ(w.FormatSize(), 16u);
    EXPECT_EQ(w.RecordedSize(), 1000u);
    EXPECT_EQ(w.Format()->nSamplesPerSec, 11025u);
    // The missing cbSize is set to 0 rather than read from the bytes after the 16-byte chunk.
    EXPECT_EQ(w.Format()->cbSize, 0) << "padded, not read past the 16 bytes";
    ASSERT_TRUE(w.SaveAs("out.wav"));
    const QByteArray saved = ReadFile("out.wav");
    EXPECT_EQ(saved.size(), 44 + 1000);
    // A plain file saves back byte for byte.
    EXPECT_EQ(saved, original);
}

TEST(WaveFile, RecordingSavesWithTheEighteenByteFormatAnd46ByteHeader) {
    TWaveEvents events;
    TWave w(&events);
    ASSERT_TRUE(w.RecordFixed(-1, 1));
    // A fixed one-second recording on the default input; the wait ends when the wave is no longer
    // busy.
    ASSERT_TRUE(test::WaitFor([&] { return !w.IsBusy(); }, 10000));
    ASSERT_EQ(w.RecordedSize(), 22050u);
    ASSERT_TRUE(w.SaveAs("rec.wav"));
    const QByteArray f = ReadFile("rec.wav");
    ASSERT_EQ(f.size(), 46 + 22050);
    // 20 + 18 + 22050 is "WAVE" (4), the fmt header (8), its 18 bytes and the data header (8),
    // then the samples.
    QByteArray header = QByteArray("RIFF") + U32(20 + 18 + 22050) + "WAVEfmt " + U32(18) +
                        Fmt(1, 11025, 16, true) + "data" + U32(22050);
    EXPECT_EQ(f.left(46).toHex(), header.toHex());
}

TEST(WaveFile, OtherChunksBetweenFormatAndDataAreSkipped) {
    const QByteArray file = Riff(Chunk("fmt ", Fmt(1, 8000, 8, true)) +
                                 Chunk("LIST", QByteArray("INFOISFT\x05\0\0\0abcde", 17)) +
                                 Chunk("fact", U32(500)) + Chunk("data", Samples(500)));
    ASSERT_TRUE(WriteFile("a.wav", file));
    TWave w;
    ASSERT_TRUE(w.Load("a.wav"));
    EXPECT_EQ(w.RecordedSize(), 500u);
    EXPECT_EQ(QByteArray(w.Data(), 500), Samples(500));
    EXPECT_EQ(w.FormatSize(), 18u);
}

TEST(WaveFile, SaveAsWithoutDataFailsAndLeavesNoFile) {
    TWave w;
    EXPECT_FALSE(w.SaveAs("none.wav"));
    EXPECT_FALSE(QFile::exists("none.wav"));
}

TEST(WaveFile, MakePcmFormatBuildsTheEighteenByteBlock) {
    // The caller owns the returned block; 18 bytes, cbSize included, must match the test's own
    // layout.
    std::unique_ptr<WAVEFORMATEX> f(TWave::MakePcmFormat(2, 22050, 8));
    ASSERT_TRUE(f);
    QByteArray bytes(reinterpret_cast<const char *>(f.get()), 18);
    EXPECT_EQ(bytes.toHex(), Fmt(2, 22050, 8, true).toHex());
}

TEST(WaveFile, LoadErrorsAreReportedOnlyWithAnOwnerWindow) {
    TWave w;
    EXPECT_FALSE(w.Load("missing.wav"));
    // Without an owner window the failure sets Message but shows no prompt.
    EXPECT_EQ(w.Message(), "Sound error during mmioOpen()\rReason:Failed to open file: ");
    EXPECT_TRUE(Prompts().History().empty());

    QObject owner;
    w.SetOwnerWindow(&owner);
    EXPECT_FALSE(w.Load("missing.wav"));
    ASSERT_EQ(Prompts().History().size(), 1u);
    EXPECT_EQ(Prompts().History()[0].caption, "Wave Error");
    EXPECT_EQ(Prompts().History()[0].text,
              "Sound error during mmioOpen()\rReason:Failed to open file: ");

    // A RIFX header fails at the chunk search and adds a second prompt.
    ASSERT_TRUE(WriteFile("notwave.wav", "RIFX0000WAVEfmt "));
    EXPECT_FALSE(w.Load("notwave.wav"));
    EXPECT_TRUE(w.Message().startsWith("Sound error during mmioDescend\rReason:"));
    EXPECT_EQ(Prompts().History().size(), 2u);
}

// Hostile and broken files: each is refused, leaves the object empty, allocates no more than
// the file holds (ASan would see an over-read) and says why in the trace.
TEST(WaveFile, HostileFilesAreRefused) {
    const QByteArray fmt16 = Chunk("fmt ", Fmt(1, 11025, 16, false));
    struct Case {
        const char *name;
        QByteArray bytes;
        // The trace text is compared exactly, so any change to those messages breaks this test.
        const char *trace; // nullptr: a chunk-search failure (reported, not traced)
    };
    const Case cases[] = {
        {"empty", QByteArray(), nullptr},
        {"not RIFF", QByteArray("JUNKJUNKJUNKJUNK"), nullptr},
        {"RIFF but not WAVE", Riff(fmt16).replace(8, 4, "AVI "), nullptr},
        {"no fmt", Riff(Chunk("data", Samples(100))), nullptr},
        {"fmt after data", Riff(Chunk("data", Samples(100)) + fmt16), nullptr},
        {"no data", Riff(fmt16), nullptr},
        {"data size 0", Riff(fmt16 + Chunk("data", QByteArray())),
         "Data chunk actually has no data\n"},
        {"fmt size 0", Riff(Chunk("fmt ", QByteArray()) + Chunk("data", Samples(10))),
         "mmioRead() -- Failed to read FMT chunk\n"},
        {"fmt size odd",
         Riff(Chunk("fmt ", Fmt(1, 11025, 16, false) + "x") + Chunk("data", Samples(10))),
         "mmioRead() -- Failed to read FMT chunk\n"},
        {"fmt too short", Riff(Chunk("fmt ", QByteArray(8, '\1')) + Chunk("data", Samples(10))),
         "mmioRead() -- Failed to read FMT chunk\n"},
        {"fmt size past the file", Riff(Chunk("fmt ", Fmt(1, 11025, 16, false), 1000)),
         "mmioRead() -- Failed to read FMT chunk\n"},
        {"fmt size 4 GiB", Riff(Chunk("fmt ", Fmt(1, 11025, 16, false), 0xFFFFFFFEll)),
         "mmioRead() -- Failed to read FMT chunk\n"},
        {"data size past the file", Riff(fmt16 + Chunk("data", Samples(100), 5000)),
         "mmioRead() -- Failed to read waveform data subchunk\n"},
        {"data size 4 GiB", Riff(fmt16 + Chunk("data", Samples(100), 0xFFFFFFFFll)),
         "mmioRead() -- Failed to read waveform data subchunk\n"},
        {"truncated data", PlainWave(1000).left(600),
         "mmioRead() -- Failed to read waveform data subchunk\n"},
        {"truncated in a chunk header", PlainWave(1000).left(40), nullptr},
        {"chunk size wraps the search",
         Riff(Chunk("JUNK", QByteArray(4, 'x'), 0xFFFFFFF8ll) + fmt16), nullptr},
    };
    QObject owner;
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteFile("hostile.wav", c.bytes));
        TWave w;
        w.SetOwnerWindow(&owner);
        EXPECT_FALSE(w.Load("hostile.wav")) << c.name;
        // Each case uses a new wave so an earlier load leaves nothing behind.
        EXPECT_TRUE(IsEmpty(w)) << c.name;
        if (c.trace)
            EXPECT_EQ(w.LastTrace(), c.trace) << c.name;
        else
            EXPECT_TRUE(w.Message().startsWith("Sound error during mmioDescend")) << c.name;
    }
}

// A file left by a program that died while streaming (RIFF size still 0): its chunks are read
// up to the end of the file.
TEST(WaveFile, RiffSizeZeroOrPastTheEndIsReadToTheEndOfTheFile) {
    // 0 is the size a streaming recording leaves until it finishes; 0xFFFFFFFF is far past any
    // file. Both are read up to the end of the file.
    for (quint32 riffSize : {0u, 0xFFFFFFFFu}) {
        const QByteArray file =
            Riff(Chunk("fmt ", Fmt(1, 11025, 16, true)) + Chunk("data", Samples(300)), riffSize);
        ASSERT_TRUE(WriteFile("s.wav", file));
        TWave w;
        ASSERT_TRUE(w.Load("s.wav")) << riffSize;
        EXPECT_EQ(w.RecordedSize(), 300u);
    }
}

// Every file kept in the fixtures folder: "bad-*" must be refused, "good-*" must load. Crafted
// inputs that once misbehaved are kept there.
TEST(WaveFile, FixtureFiles) {
    // Fixture names decide the expectation: "bad-" files must fail and leave the wave empty, and
    // any other file must load.
    const QDir dir(test::SourceDir() + "/tests/fixtures/wave");
    const QStringList files = dir.entryList({"*.wav"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << dir.path();
    for (const QString &name : files) {
        TWave w;
        const QString path = dir.filePath(name);
        const bool loaded = w.Load(path);
        if (name.startsWith("bad-")) {
            EXPECT_FALSE(loaded) << name.toStdString();
            EXPECT_TRUE(IsEmpty(w)) << name.toStdString();
        } else {
            EXPECT_TRUE(loaded) << name.toStdString();
            // A loaded file's data can never be larger than the file.
            EXPECT_LE(w.RecordedSize(), QFileInfo(path).size());
        }
        WAVEFORMATEX f;
        // GetWaveInfo runs on every fixture only to show it does not crash; its result is not
        // checked.
        w.GetWaveInfo(path, &f);
    }
}

// Random mutations of a valid file, always the same sequence: nothing may crash, read past
// the file or allocate beyond it (run under the sanitizers to see over-reads).
TEST(WaveFile, MutatedFilesNeverCrashLoadOrGetWaveInfo) {
    const QByteArray base = Riff(Chunk("fmt ", Fmt(1, 11025, 16, true)) +
                                 Chunk("LIST", QByteArray(10, 'i')) + Chunk("data", Samples(200)));
    // A fixed seed makes every run make the same 1500 mutations, so a failure can be repeated.
    std::mt19937 rng(20261212);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray f = base;
        // One to four edits per round.
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Files under 8 bytes take no more edits, so f.size() - 4 below stays positive.
            if (f.size() < 8) break;
            switch (rng() % 5) {
            case 0: f[int(rng() % f.size())] = char(rng()); break;
            case 1: { // a size field gets a hostile value
                // Sizes a chunk header could hold, written at any offset, in or out of a real size
                // field.
                const quint32 values[] = {0, 1, 17, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF8, 1u << 20};
                const int at = int(rng() % (f.size() - 4));
                qToLittleEndian(values[rng() % 7], f.data() + at);
                break;
            }
            // Truncates to a random length shorter than the file.
            case 2: f.truncate(int(rng() % f.size())); break;
            case 3: f.append(QByteArray(int(rng() % 64), char(rng()))); break;
            // Removes one to four bytes at a random offset.
            case 4: f.remove(int(rng() % (f.size() - 4)), int(1 + rng() % 4)); break;
            }
        }
        ASSERT_TRUE(WriteFile("m.wav", f));
        TWave w;
        if (w.Load("m.wav")) {
            ++loaded;
            EXPECT_LE(qint64(w.RecordedSize()), qint64(f.size()));
            // A file that still loads has a format block of at least 16 bytes.
            EXPECT_GE(w.FormatSize(), 16u);
        } else {
            EXPECT_TRUE(IsEmpty(w));
        }
        WAVEFORMATEX info;
        w.GetWaveInfo("m.wav", &info);
    }
    // Some mutated files must still load, so the loop also exercises the successful path.
    EXPECT_GT(loaded, 0);
}

TEST(WaveInfo, TenSecondsOfElevenKilohertzSixteenBitMono) {
    QByteArray file =
        Riff(Chunk("fmt ", Fmt(1, 11025, 16, false)) + Chunk("data", QByteArray(220500, '\0')));
    ASSERT_TRUE(WriteFile("ten.wav", file));
    TWave w;
    WAVEFORMATEX f;
    // 0xAB in every byte shows which fields GetWaveInfo writes.
    std::memset(&f, 0xAB, sizeof f);
    // 220500 bytes at 22050 bytes per second is 10 s.
    EXPECT_EQ(w.GetWaveInfo("ten.wav", &f), 10u);
    EXPECT_EQ(f.wFormatTag, 0);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 11025u);
    EXPECT_EQ(f.nAvgBytesPerSec, 22050u);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.cbSize, 0);
}

TEST(WaveInfo, ReadingOrderAndLimits) {
    struct Case {
        const char *name;
        QByteArray bytes;
        quint32 seconds;
    };
    const QByteArray fmt = Chunk("fmt ", Fmt(1, 8000, 8, false));
    // Rates are 8000 bytes per second for 8-bit mono, so 24000 bytes gives 3 s and 16000 gives 2.
    const Case cases[] = {
        {"lower-case data", Riff(fmt + Chunk("data", QByteArray(24000, '\0'))), 3},
        {"mixed-case data", Riff(fmt + Chunk("DaTa", QByteArray(24000, '\0'))), 3},
        {"data within 64 bytes",
         Riff(fmt + Chunk("LIST", QByteArray(40, 'x')) + Chunk("data", QByteArray(16000, '\0'))),
         2},
        {"data beyond 64 bytes",
         Riff(fmt + Chunk("LIST", QByteArray(80, 'x')) + Chunk("data", QByteArray(16000, '\0'))),
         0},
        {"data size 0", Riff(fmt + Chunk("data", QByteArray())), 0},
        {"bits 0",
         Riff(Chunk("fmt ", Fmt(1, 8000, 0, false)) + Chunk("data", QByteArray(100, '\0'))), 0},
        {"rate 0", Riff(Chunk("fmt ", Fmt(1, 0, 16, false)) + Chunk("data", QByteArray(100, '\0'))),
         0},
        {"channels 0",
         Riff(Chunk("fmt ", Fmt(0, 8000, 16, false)) + Chunk("data", QByteArray(100, '\0'))), 0},
        {"stereo",
         Riff(Chunk("fmt ", Fmt(2, 8000, 16, false)) + Chunk("data", QByteArray(64000, '\0'))), 2},
        // "data" found at the very end of what was read: the size lies past it and counts as 0
        {"size cut off", Riff(fmt).append(QByteArray(57, 'x')).append("data").append('\x01'), 0},
        {"header only", QByteArray("RIFF\0\0\0\0WAVE", 12), 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteFile("i.wav", c.bytes));
        TWave w;
        WAVEFORMATEX f;
        EXPECT_EQ(w.GetWaveInfo("i.wav", &f), c.seconds) << c.name;
    }
}

TEST(WaveInfo, FailuresLeaveTheirText) {
    TWave w;
    WAVEFORMATEX f;
    // A header that does not start with RIFF, and one without WAVE, both give the corrupt-file
    // text with the file name.
    ASSERT_TRUE(WriteFile("x.wav", "RIFX1234WAVE"));
    EXPECT_EQ(w.GetWaveInfo("x.wav", &f), 0u);
    EXPECT_EQ(w.Message(), "x.wav is a corrupt wave file");
    ASSERT_TRUE(WriteFile("y.wav", "RIFF1234WAVX"));
    EXPECT_EQ(w.GetWaveInfo("y.wav", &f), 0u);
    EXPECT_EQ(w.Message(), "y.wav is a corrupt wave file");
    // A file that cannot be opened gives the open-failure text and 0 seconds.
    EXPECT_EQ(w.GetWaveInfo("nothere.wav", &f), 0u);
    EXPECT_TRUE(w.Message().startsWith("Can't open nothere.wav\rReason "))
        << w.Message().toStdString();
    // GetWaveInfo only sets the message text; it shows no prompt.
    EXPECT_TRUE(Prompts().History().empty()) << "GetWaveInfo shows nothing itself";
}

} // namespace
