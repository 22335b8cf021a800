// The device side of TWave on the null device and on a fake telephone line.

#include "platform/wave/LineAudio.h"
#include "platform/wave/WaveConvert.h"
#include "sound/tWave.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Lets the test macros print QStrings.
inline std::ostream &operator<<(std::ostream &os, const QString &s) {
    return os << s.toStdString();
}

using namespace veltrin;
using namespace veltrin::wave;
using veltrin::test::FakeLineAudio;
using veltrin::test::Prompts;
using veltrin::test::ReadFile;
using veltrin::test::WaitFor;

namespace {

// The fake line is registered under this device number, one past the base used for telephone-line
// devices.
constexpr int kLine = kLineWaveDeviceBase + 1;

// Records the callbacks in the order they came.
struct Recorder {
    // Names of the callbacks in arrival order; each test compares the whole sequence, so duplicate
    // or missing callbacks are caught.
    std::vector<std::string> log;
    std::vector<quint32> dataSizes;
    // Optional hooks run inside OutputDone and InputData, so a test can act from inside a
    // callback.
    std::function<void()> onDone;
    std::function<void()> onData;
    TWaveEvents events;
    Recorder() {
        events.OutputOpened = [this] { log.push_back("OutputOpened"); };
        events.OutputDone = [this] {
            log.push_back("OutputDone");
            if (onDone) onDone();
        };
        events.OutputClosed = [this] { log.push_back("OutputClosed"); };
        events.InputOpened = [this] { log.push_back("InputOpened"); };
        events.InputData = [this](const char *, quint32 bytes) {
            log.push_back("InputData");
            dataSizes.push_back(bytes);
            if (onData) onData();
        };
        events.InputClosed = [this] { log.push_back("InputClosed"); };
    }
    // True if the callback appeared at least once in the log.
    bool Has(const std::string &what) const {
        return std::find(log.begin(), log.end(), what) != log.end();
    }
};

// Loads a sound of the given 16-bit mono PCM at the given rate into the wave.
bool LoadPcm(TWave &w, const QByteArray &pcm, int rate = 11025) {
    // Always writes to sound.wav, so each call replaces the previous file before loading it.
    const QByteArray f = test::PcmWave(pcm, rate);
    if (!test::WriteFile("sound.wav", f)) return false;
    return w.Load("sound.wav");
}

// Feeds the far end's audio to a fake line in pieces, letting the engine take each in turn.
void FeedLine(FakeLineAudio &line, const QByteArray &pcm, int pieceBytes = 4000) {
    // The default 4000 bytes is 2000 samples, a quarter second at the line's 8000 Hz. Events are
    // processed three times after each piece so the engine consumes it before the next one
    // arrives.
    for (qsizetype at = 0; at < pcm.size(); at += pieceBytes) {
        line.Feed(pcm.mid(at, pieceBytes));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
}

class WaveEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAudioSelection();
        SetNullDeviceHasVolume(true);
        // The fake line member is registered before each test body runs and unregistered
        // afterwards, so a test that registers a different fake under the same number replaces it
        // only until TearDown.
        RegisterLineAudio(kLine, &line);
    }
    void TearDown() override { UnregisterLineAudio(kLine); }
    FakeLineAudio line;
    Recorder rec;
};

TEST_F(WaveEngine, PlayCompletesWithOpenedDoneClosedInThatOrder) {
    TWave w(&rec.events);
    ASSERT_TRUE(LoadPcm(w, test::Sine(440, 11025, 0.2)));
    ASSERT_TRUE(w.Play(-1, false));
    // Callbacks arrive later through the event loop, never from inside the Play call.
    EXPECT_TRUE(rec.log.empty()) << "no callback from inside Play";
    EXPECT_TRUE(w.IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return rec.Has("OutputClosed"); }));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"OutputOpened", "OutputDone", "OutputClosed"}));
    EXPECT_FALSE(w.IsPlaying());
    EXPECT_FALSE(w.IsBusy());
    // Playback does not release the loaded sound.
    EXPECT_NE(w.Data(), nullptr) << "the sound stays loaded";
}

TEST_F(WaveEngine, LoopRepeatsUntilStopAndDoneComesOnlyAfter) {
    TWave w(&rec.events);
    ASSERT_TRUE(LoadPcm(w, test::Sine(440, 11025, 0.1)));
    ASSERT_TRUE(w.Play(0, true));
    WaitFor([] { return false; }, 600);
    EXPECT_FALSE(rec.Has("OutputDone"));
    // 0.1 s of 16-bit samples at 11025 Hz is 2205 bytes, so a position past 4410 shows the sound
    // has looped at least twice.
    EXPECT_GT(w.GetPosition(), 2205u * 2u) << "the position runs on past the sound's length";
    EXPECT_TRUE(w.Stop());
    // Stop resets the position to 0 at once; the Done and Closed callbacks still follow through
    // the event loop.
    EXPECT_EQ(w.GetPosition(), 0u);
    ASSERT_TRUE(WaitFor([&] { return rec.Has("OutputClosed"); }));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"OutputOpened", "OutputDone", "OutputClosed"}));
}

TEST_F(WaveEngine, PlayFromTheEndCompletesAtOnceAndOffsetsAreLimited) {
    TWave w(&rec.events);
    const QByteArray pcm = test::Sine(440, 11025, 3.0);
    ASSERT_TRUE(LoadPcm(w, pcm));
    QElapsedTimer clock;
    clock.start();
    // An offset 5000 bytes past the data is limited to the data's end, so the buffer is empty and
    // playback completes at once.
    ASSERT_TRUE(w.PlayFrom(0, quint32(pcm.size()) + 5000));
    EXPECT_EQ(w.GetPosition(), quint32(pcm.size()));
    ASSERT_TRUE(WaitFor([&] { return rec.Has("OutputClosed"); }));
    // The sound is 3 s long, so finishing within 2.5 s shows it was not played from the start.
    EXPECT_LT(clock.elapsed(), 2500) << "an empty buffer must not play the whole sound";

    // 22050 bytes is one second into the data; the upper limit allows up to one more second to
    // pass before the position is read.
    ASSERT_TRUE(w.PlayFrom(0, 22050));
    EXPECT_GE(w.GetPosition(), 22050u);
    EXPECT_LT(w.GetPosition(), 22050u + 22050u);
    w.Stop();
}

// Pressing Play while playing: the stopped playback's late done message must not end the new
// one.
TEST_F(WaveEngine, RestartingPlaybackIsNotStoppedByTheOldDoneMessage) {
    TWave w(&rec.events);
    ASSERT_TRUE(LoadPcm(w, test::Sine(440, 11025, 2.0)));
    ASSERT_TRUE(w.Play(0, false));
    // Restarting closes the first playback, so its Done and Closed arrive, then the new Opened. No
    // second Done may follow that ends the new playback.
    ASSERT_TRUE(w.PlayFrom(0, 0));
    WaitFor([] { return false; }, 200);
    EXPECT_TRUE(w.IsPlaying());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"OutputOpened", "OutputDone", "OutputClosed",
                                                 "OutputOpened"}));
    w.Stop();
}

TEST_F(WaveEngine, StopIsSafeFromInsideItsOwnCallbacks) {
    TWave w(&rec.events);
    rec.onDone = [&] {
        // Stop and Clear from inside OutputDone must not crash, and the Closed callback still
        // arrives after them.
        w.Stop();
        w.Clear();
    };
    ASSERT_TRUE(LoadPcm(w, test::Sine(440, 11025, 0.05)));
    ASSERT_TRUE(w.Play(0, false));
    ASSERT_TRUE(WaitFor([&] { return rec.Has("OutputClosed"); }));
    EXPECT_EQ(w.Data(), nullptr);
    // Stop on an idle wave with no data still succeeds.
    EXPECT_TRUE(w.Stop());
}

TEST_F(WaveEngine, DestroyingTheWaveFromACallbackIsSafe) {
    auto *w = new TWave(&rec.events);
    rec.onDone = [&] {
        // The wave is deleted inside its own callback; w is set to null so the wait can see that
        // the callback ran.
        delete w;
        w = nullptr;
    };
    ASSERT_TRUE(LoadPcm(*w, test::Sine(440, 11025, 0.05)));
    ASSERT_TRUE(w->Play(0, false));
    ASSERT_TRUE(WaitFor([&] { return w == nullptr; }));
    WaitFor([] { return false; }, 100);
    // Callbacks already queued for the deleted wave are dropped rather than delivered.
    EXPECT_FALSE(rec.Has("OutputClosed")) << "messages for a destroyed wave are dropped";
}

TEST_F(WaveEngine, VolumeInPercentOfTheRightChannel) {
    TWave w(&rec.events);
    HWAVEOUT h = 0;
    const WAVEFORMATEX f = PcmFormat(1, 11025, 16);
    ASSERT_EQ(waveOutOpen(&h, 0, &f, nullptr, CALLBACK_NULL | WAVE_MAPPED), MMSYSERR_NOERROR);
    // The high word, the right channel, is set to 0x8000 and the left to full; GetVolume reports
    // the right channel, 32768 of 65535, as 50.
    waveOutSetVolume(h, 0x8000FFFF);
    waveOutClose(h);
    EXPECT_EQ(w.GetVolume(0), 50);

    ASSERT_TRUE(LoadPcm(w, test::Sine(440, 11025, 1.0)));
    ASSERT_TRUE(w.Play(0, false));
    // The level is set while playing and is checked after Stop by reopening device 0 directly, so
    // it must be stored on the device rather than on the playback.
    EXPECT_TRUE(w.SetVolume(2, 50));
    w.Stop();
    ASSERT_EQ(waveOutOpen(&h, 0, &f, nullptr, CALLBACK_NULL | WAVE_MAPPED), MMSYSERR_NOERROR);
    quint32 v = 0;
    waveOutGetVolume(h, &v);
    waveOutClose(h);
    // 50 percent of 0xFFFF becomes 0x7FFF, written to both channels.
    EXPECT_EQ(v, 0x7FFF7FFFu);
    EXPECT_EQ(w.GetVolume(0), 49) << "0x7FFF is just under half";
}

TEST_F(WaveEngine, VolumeFailuresAreReported) {
    TWave w(&rec.events);
    QObject owner;
    // An owner window enables the error prompts that the History checks below count.
    w.SetOwnerWindow(&owner);
    // With nothing playing, this call fails with an invalid handle message.
    EXPECT_FALSE(w.SetVolume(2, 50)) << "no output open";
    EXPECT_EQ(w.Message(),
              "Sound error during Get Volume\rReason:The specified device handle is invalid.");
    SetNullDeviceHasVolume(false);
    // With volume support turned off on the null device, reading the volume returns -1 and leaves
    // the not-supported message.
    EXPECT_EQ(w.GetVolume(0), -1);
    EXPECT_EQ(w.Message(), "Sound error during Get Volume\rReason:The function isn't supported.");
    SetNullDeviceHasVolume(true);
    // A line device number with no registered audio cannot be opened.
    EXPECT_EQ(w.GetVolume(kLineWaveDeviceBase + 77), -1) << "a device that cannot be opened";
    // Three calls fail above but only two prompts are recorded; the second one has the wave
    // caption.
    ASSERT_EQ(Prompts().History().size(), 2u);
    EXPECT_EQ(Prompts().History()[1].caption, "Wave Error");
}

TEST_F(WaveEngine, OpenFailuresAreReportedAndLeaveTheWaveIdle) {
    TWave w(&rec.events);
    QObject owner;
    w.SetOwnerWindow(&owner);
    ASSERT_TRUE(LoadPcm(w, test::Sine(440, 11025, 0.5)));
    // No fake is registered at this number, so opening the device fails.
    EXPECT_FALSE(w.Play(kLineWaveDeviceBase + 50, false));
    EXPECT_TRUE(w.Message().startsWith("Sound error during Open sound device\rReason:"));
    // A registered line that reports itself unavailable fails both playback and recording opens.
    line.available = false;
    EXPECT_FALSE(w.PlayFrom(kLine, 0));
    EXPECT_FALSE(w.RecordToFile(kLine, "msg.wav"));
    EXPECT_TRUE(w.Message().startsWith("Sound error during Record open\rReason:"));
    // A failed recording open must not leave a partly written file.
    EXPECT_FALSE(QFile::exists("msg.wav"));
    EXPECT_FALSE(w.IsBusy());
    EXPECT_EQ(Prompts().History().size(), 3u);
    WaitFor([] { return false; }, 100);
    // None of the failed opens may send a callback, even after the event loop has run.
    EXPECT_TRUE(rec.log.empty());
}

// A line whose provider refuses to start playing after the open: the failed attempt sends no
// opened or closed callback that would move the owner's step machine.
TEST_F(WaveEngine, WriteFailureSendsNoCallbacks) {
    class Refusing : public FakeLineAudio {
    public:
        // The open succeeds but the start fails; the engine must undo the open without sending
        // Opened or Closed.
        bool StartPlayback() override { return false; }
    } refusing;
    RegisterLineAudio(kLine, &refusing);
    TWave w(&rec.events);
    ASSERT_TRUE(LoadPcm(w, test::Sine(440, 11025, 0.5)));
    EXPECT_FALSE(w.Play(kLine, false));
    EXPECT_TRUE(w.Message().startsWith("Sound error during Wave out write"));
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FALSE(w.IsBusy());
}

TEST_F(WaveEngine, PlaybackOnTheLineIsTheFileResampled) {
    TWave w(&rec.events);
    const QByteArray pcm = test::Sine(800, 11025, 1.5);
    ASSERT_TRUE(LoadPcm(w, pcm));
    ASSERT_TRUE(w.Play(kLine, false));
    ASSERT_TRUE(WaitFor([&] { return rec.Has("OutputClosed"); }));
    // 1.5 s at the line's 8000 Hz is 12000 16-bit samples, with a small margin for resampling at
    // the edges.
    EXPECT_NEAR(line.sent.size() / 2, 12000, 60);
    EXPECT_NEAR(test::ZeroCrossingFrequency(line.sent, 8000), 800, 8);
    const QByteArray ref =
        ConvertPcm(pcm.constData(), pcm.size(), PcmFormat(1, 11025, 16), PcmFormat(1, 8000, 16));
    // What reaches the line is byte for byte what ConvertPcm produces from 11025 Hz to 8000 Hz, so
    // playback uses that converter and nothing else.
    EXPECT_EQ(line.sent, ref);
}

TEST_F(WaveEngine, HangupDuringAGreetingEndsIt) {
    FakeLineAudio paced(true);
    RegisterLineAudio(kLine, &paced);
    TWave w(&rec.events);
    // Ten seconds is long enough that playback is still running when the line hangs up after 200
    // ms.
    ASSERT_TRUE(LoadPcm(w, test::Sine(800, 11025, 10.0)));
    ASSERT_TRUE(w.Play(kLine, false));
    WaitFor([] { return false; }, 200);
    EXPECT_GT(w.GetPosition(), 0u);
    paced.Hangup();
    // A hangup ends playback through the normal Closed callback and leaves the wave idle.
    ASSERT_TRUE(WaitFor([&] { return rec.Has("OutputClosed"); }));
    EXPECT_FALSE(w.IsBusy());
}

// A fixed recording of 60 seconds fills exactly 1323000 bytes and then ends by itself.
TEST_F(WaveEngine, FixedRecordingFillsItsBufferAndStops) {
    TWave w(&rec.events);
    ASSERT_TRUE(w.RecordFixed(kLine, 60));
    // Recordings use the 18-byte format block, and the buffer starts empty.
    EXPECT_EQ(w.FormatSize(), 18u);
    EXPECT_EQ(w.RecordedSize(), 0u);
    // 61 s are fed in 16000-byte pieces, one second each at 8000 Hz, a second more than the
    // recording needs.
    FeedLine(line, test::Sine(300, 8000, 61.0), 16000);
    ASSERT_TRUE(WaitFor([&] { return rec.Has("InputClosed"); }));
    // 60 s at 11025 Hz × 2 bytes = 1323000; the recording is stored at 11025 Hz even though the
    // line delivers 8000 Hz.
    EXPECT_EQ(w.RecordedSize(), 1323000u);
    EXPECT_FALSE(line.IsRecording());
    // A fixed recording sends no InputData callbacks, only Opened and Closed.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"InputOpened", "InputClosed"}));
    // The first second (22050 bytes) is skipped and 1300000 bytes of the rest must still hold the
    // 300 Hz tone after resampling.
    EXPECT_NEAR(test::ZeroCrossingFrequency(QByteArray(w.Data() + 22050, 1300000), 11025), 300, 3);
}

// Assumes the 46-byte header that streaming recordings write.
QByteArray DataOf(const QByteArray &file) { return file.mid(46); }
// Reads a little-endian 32-bit value; in a 46-byte header offset 4 is the RIFF size and offset 42
// the data size (12 + 8 + 18 + 4).
quint32 U32At(const QByteArray &b, int at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// Five and a half seconds of a caller's speech, then Stop: the two full 2-second buffers and
// the partial one at the end are all in the file, and the header describes them.
TEST_F(WaveEngine, StreamingRecordingKeepsEveryBufferAndTheEnd) {
    TWave w(&rec.events);
    ASSERT_TRUE(w.RecordToFile(kLine, "msg.wav"));
    // The header is written when recording starts, before any samples arrive.
    EXPECT_EQ(ReadFile("msg.wav").size(), 46) << "a complete header before the samples";
    const QByteArray speech = test::Sine(400, 8000, 5.5);
    // The first half, 2.75 s, becomes about 60600 bytes at 11025 Hz, enough for one full 2-second
    // buffer of 44100 bytes.
    FeedLine(line, speech.left(speech.size() / 2));
    // After each full buffer the header already describes the file (a killed program's file
    // is still readable).
    ASSERT_GE(rec.dataSizes.size(), 1u);
    QByteArray partial = ReadFile("msg.wav");
    // The data size equals the bytes after the header and the RIFF size the file minus 8, so the
    // file can be read even if the program stops now.
    EXPECT_EQ(U32At(partial, 42), quint32(partial.size() - 46));
    EXPECT_EQ(U32At(partial, 4), quint32(partial.size() - 8));
    FeedLine(line, speech.mid(speech.size() / 2));
    WaitFor([] { return false; }, 50);
    // All 5.5 s give exactly two full buffers, each reported with its size; the remainder waits
    // for Stop.
    ASSERT_EQ(rec.dataSizes, (std::vector<quint32>{44100, 44100}));
    EXPECT_TRUE(w.Stop());
    EXPECT_FALSE(line.IsRecording());
    // For a streaming recording SaveAs succeeds without writing to the given name, because the
    // samples are already in the recording's file.
    EXPECT_TRUE(w.SaveAs("ignored.wav"));
    EXPECT_FALSE(QFile::exists("ignored.wav"));
    ASSERT_TRUE(WaitFor([&] { return rec.Has("InputClosed"); }));

    const QByteArray file = ReadFile("msg.wav");
    // 5.5 × 11025 × 2 = 121275 bytes.
    const quint32 expected = 5.5 * 11025 * 2;
    // Two full buffers are 88200 bytes; more than 10000 beyond that shows the partial last buffer
    // was written.
    EXPECT_GT(file.size() - 46, 88200 + 10000) << "the partial last buffer was lost";
    EXPECT_NEAR(double(file.size() - 46), double(expected), 400);
    EXPECT_EQ(U32At(file, 42), quint32(file.size() - 46));
    EXPECT_EQ(w.StreamedSize(), quint32(file.size() - 46));
    // Reloading the file checks that the finished header gives an 18-byte format at 11025 Hz.
    TWave check;
    ASSERT_TRUE(check.Load("msg.wav"));
    EXPECT_EQ(check.FormatSize(), 18u);
    EXPECT_EQ(check.Format()->nSamplesPerSec, 11025u);
    // The first 2000 bytes are skipped before the frequency is measured.
    EXPECT_NEAR(test::ZeroCrossingFrequency(DataOf(file).mid(2000), 11025), 400, 3);
    EXPECT_GT(test::Peak(DataOf(file)), 15000);
}

// The caller hangs up: the line closes, the owner stops and saves what there is.
TEST_F(WaveEngine, StreamingRecordingSurvivesTheLineClosing) {
    TWave w(&rec.events);
    ASSERT_TRUE(w.RecordToFile(kLine, "msg.wav"));
    FeedLine(line, test::Sine(400, 8000, 1.0));
    // After the hangup the owner still has to call Stop and SaveAs; the file must then hold the
    // one second that arrived.
    line.Hangup();
    WaitFor([] { return false; }, 50);
    w.Stop();
    EXPECT_TRUE(w.SaveAs(QString()));
    TWave check;
    ASSERT_TRUE(check.Load("msg.wav"));
    // One second of 8000 Hz audio is stored as about 11025 × 2 = 22050 bytes.
    EXPECT_NEAR(double(check.RecordedSize()), 22050, 300);
}

TEST_F(WaveEngine, StopInsideInputDataEndsTheRecordingCleanly) {
    TWave w(&rec.events);
    // Stop is called from inside the first InputData, so only that first 2-second buffer reaches
    // the file.
    rec.onData = [&] { w.Stop(); };
    ASSERT_TRUE(w.RecordToFile(kLine, "msg.wav"));
    FeedLine(line, test::Sine(400, 8000, 3.0));
    ASSERT_TRUE(WaitFor([&] { return rec.Has("InputClosed"); }));
    w.SaveAs(QString());
    // 46 header bytes plus the one buffer of 44100.
    EXPECT_EQ(ReadFile("msg.wav").size(), 46 + 44100);
}

// Real time on the null device: a short streaming recording stopped part-way.
TEST_F(WaveEngine, StreamingOnTheNullDeviceInRealTime) {
    TWave w(&rec.events);
    // Device -1 records in real time, so the first 2-second buffer takes about two seconds to
    // arrive.
    ASSERT_TRUE(w.RecordToFile(-1, "null.wav"));
    ASSERT_TRUE(WaitFor([&] { return rec.dataSizes.size() >= 1; }, 15000));
    WaitFor([] { return false; }, 700);
    w.Stop();
    w.SaveAs(QString());
    const QByteArray file = ReadFile("null.wav");
    // The file must hold the first full buffer plus at least half a second (11025 bytes) of the
    // 700 ms recorded after it.
    EXPECT_GE(file.size(), 46 + 44100 + 11025);
    EXPECT_EQ(U32At(file, 42), quint32(file.size() - 46));
    ASSERT_TRUE(WaitFor([&] { return rec.Has("InputClosed"); }));
    EXPECT_EQ(rec.log.front(), "InputOpened");
}

// Destroying the wave while streaming must finish the file: more than one buffer of data and a
// data size that matches the file.
TEST_F(WaveEngine, DestroyedWhileStreamingLeavesAValidFile) {
    {
        TWave w(&rec.events);
        ASSERT_TRUE(w.RecordToFile(kLine, "msg.wav"));
        FeedLine(line, test::Sine(400, 8000, 3.0));
    }
    const QByteArray file = ReadFile("msg.wav");
    EXPECT_GT(file.size(), 46 + 44100);
    EXPECT_EQ(U32At(file, 42), quint32(file.size() - 46));
}

} // namespace
