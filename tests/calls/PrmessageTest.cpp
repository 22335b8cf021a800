// The answering window's sequence on a fake telephone line: greeting, beep, recording with
// silence detection and time limit, closing beep, and every way out of it.

#include "calls/Prmessage.h"
#include "platform/wave/LineAudio.h"
#include "platform/wave/WaveApi.h"
#include "tests/calls/CallsTestUtil.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// A line-range wave device id. `SetUp` registers the fake audio under it, and it serves as both
// output and input.
constexpr int kLine = wave::kLineWaveDeviceBase + 7;

// Sets up the answering window as a call would: greeting and beep files at 11025 Hz, a 30 s limit,
// 7 s of silence to stop, and each result appended to `results`.
class MessageTaking : public ::testing::Test {
protected:
    void SetUp() override {
        wave::RegisterLineAudio(kLine, &line);
        QDir().mkpath("Messages");
        ASSERT_TRUE(test::WriteWav("greeting.wav", test::Tone(600, 11025, 0.3)));
        ASSERT_TRUE(test::WriteWav("beep.wav", test::Tone(933, 11025, 0.2)));
        form.OnFinished = [this](int r) { results << r; };
        form.OutDevice = kLine;
        form.InDevice = kLine;
        form.CurrentFile = "greeting.wav";
        form.BeepFile = "beep.wav";
        form.MessagePath = "Messages/msg1700000000.wav";
        form.MaxRecordSeconds = 30;
        form.StreamToFile = true;
        form.SilenceSeconds = 7;
        form.ShownName = "JOHN";
        form.ShownNumber = "713-555-1234";
    }
    void TearDown() override {
        // Stops any sequence still running, without saving, before its device id is unregistered.
        form.AbortAnswering(false);
        wave::UnregisterLineAudio(kLine);
    }

    // The caller speaks into the line, a piece at a time.
    void Say(const QByteArray &pcm8k) {
        // Pieces of 3200 bytes are 0.2 s each at 8000 Hz. Three event-loop passes per piece let
        // the form consume every buffer.
        for (qsizetype at = 0; at < pcm8k.size(); at += 3200) {
            line.Feed(pcm8k.mid(at, 3200));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
    }
    bool WaitRecording() {
        return test::WaitFor([this] { return form.Recording && line.IsRecording(); }, 15000);
    }

    test::FakeLineAudio line{true};
    TPRMessageForm form;
    QList<int> results;
};

TEST_F(MessageTaking, GreetingBeepRecordingUntilSilenceThenBeepAndResult1) {
    form.Start();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Taking Message");
    // Right after `Start`, before any audio step has run, the status still reads "Setting up".
    EXPECT_EQ(form.StatusLabel->text(), "Setting up");
    EXPECT_EQ(form.NameLabel->text(), "JOHN");
    ASSERT_TRUE(WaitRecording());
    EXPECT_EQ(form.FileStatus->text(), "Recording:");
    EXPECT_EQ(form.StatusLabel->text(), "Recording Message");

    // What went out before the recording: the greeting, then the beep.
    const QByteArray sent = line.sent;
    // This is 7200 bytes, or 0.45 s at 8 kHz: the 0.3 s greeting plus part of the 0.2 s beep.
    ASSERT_GE(sent.size(), int(0.45 * 8000) * 2);
    // Samples 200 to 2200, about 0.025 to 0.275 s, fall inside the greeting. The greeting was
    // written at 11025 Hz, and its tone should still read about 600 Hz at the line's 8000 Hz.
    EXPECT_NEAR(test::ZeroCrossingFrequency(sent.mid(400, 2000 * 2), 8000), 600, 30);
    // At 0.33 s the beep, which starts at 0.3 s, is playing. The next 1000 samples should measure
    // near 933 Hz.
    EXPECT_NEAR(test::ZeroCrossingFrequency(sent.mid(int(0.33 * 8000) * 2, 1000 * 2), 8000), 933,
                40);

    // Four loud seconds, then quiet: the first quiet buffer starts the silence clock.
    Say(test::Tone(440, 8000, 4.0, 0.5));
    EXPECT_EQ(form.SilenceStart, 0);
    EXPECT_GT(form.PeakLevel, 10000);
    Say(test::Tone(440, 8000, 2.5, 0.02));
    ASSERT_TRUE(test::WaitFor([this] { return form.SilenceStart != 0; }, 5000));
    // The silence start is the test clock's reading, the same 1700000000 that appears in the
    // message file name.
    EXPECT_EQ(form.SilenceStart, 1'700'000'000);

    // After six of the seven silent seconds the label counts down the one second left, and no
    // result has come yet.
    test::TestClock().Advance(6);
    form.Timer3Timer();
    EXPECT_EQ(form.TimeoutLabel->text(), "Silence detected. Will stop recording in 1 seconds");
    EXPECT_TRUE(results.isEmpty());
    test::TestClock().Advance(1);
    form.Timer3Timer();
    ASSERT_TRUE(test::WaitFor([this] { return !results.isEmpty(); }, 10000));
    EXPECT_EQ(results, QList<int>{1});
    EXPECT_TRUE(form.isVisible()) << "shown until the queued hang-up";

    const test::MessageFile m = test::ReadMessageFile(form.MessagePath);
    ASSERT_TRUE(m.ok);
    // An 18-byte format block puts the "data" tag at 20 + 18 = 38 and the samples at 46. The RIFF
    // size is the file size minus 8, so 46 + dataSize − 8 = 38 + dataSize.
    EXPECT_EQ(m.fmtSize, 18u) << "a 46-byte header";
    EXPECT_EQ(m.tag, 1);
    EXPECT_EQ(m.rate, 11025u);
    EXPECT_EQ(m.bits, 16);
    EXPECT_EQ(m.channels, 1);
    EXPECT_EQ(m.dataSize, m.samples.size() * 2);
    EXPECT_EQ(m.riffSize, 38 + m.dataSize);
    // Every second the caller spoke is there, the last partial buffer included.
    EXPECT_NEAR(double(m.samples.size()) / 11025, 6.5, 0.15);
    EXPECT_GT(test::PeakBetween(m.samples, 11025, 0.5, 3.5), 10000);
    EXPECT_LT(test::PeakBetween(m.samples, 11025, 4.2, 6.3), 2000);

    // The closing beep followed the recording.
    EXPECT_NEAR(test::ZeroCrossingFrequency(line.sent.right(1000 * 2), 8000), 933, 40);

    // The queued hang-up then ends the window and reports once more.
    form.AbortAnswering(true);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(results, (QList<int>{1, 1}));
}

TEST_F(MessageTaking, TimeLimitStopsAContinuousCaller) {
    form.MaxRecordSeconds = 2;
    form.Start();
    ASSERT_TRUE(WaitRecording());
    // The end time is the test clock's start plus `MaxRecordSeconds`.
    EXPECT_EQ(form.EndTime, 1'700'000'002);
    Say(test::Tone(440, 8000, 3.0, 0.5));
    test::TestClock().Advance(2);
    form.Timer3Timer();
    ASSERT_TRUE(test::WaitFor([this] { return !results.isEmpty(); }, 10000));
    EXPECT_EQ(results, QList<int>{1});
    const test::MessageFile m = test::ReadMessageFile(form.MessagePath);
    ASSERT_TRUE(m.ok);
    // All three seconds fed before the timer check are kept, even though the limit was two.
    EXPECT_NEAR(double(m.samples.size()) / 11025, 3.0, 0.15);
}

TEST_F(MessageTaking, ClosingTheWindowByItsFrameKeepsTheTimeLimit) {
    form.MaxRecordSeconds = 2;
    form.Start();
    ASSERT_TRUE(WaitRecording());
    // Closing by the frame hides the window, but `Running` stays true. The form's own timer, not
    // the test, then ends the recording once the clock passes `EndTime`.
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Running());
    Say(test::Tone(440, 8000, 1.0, 0.5));
    test::TestClock().Advance(2);
    ASSERT_TRUE(test::WaitFor([this] { return !results.isEmpty(); }, 10000)) << "Timer3 ends it";
    EXPECT_EQ(results, QList<int>{1});
    EXPECT_FALSE(form.Running());
}

TEST_F(MessageTaking, GreetingOnlyEndsWith2AfterTheGreeting) {
    // With no input device and no recording time, only the greeting plays. The result is 2, no
    // beep is sent and no file is made.
    form.InDevice = 0;
    form.MaxRecordSeconds = 0;
    form.Start();
    ASSERT_TRUE(test::WaitFor([this] { return !results.isEmpty(); }, 10000));
    EXPECT_EQ(results, QList<int>{2});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.StatusLabel->text(), "Done playing greeting only");
    EXPECT_NEAR(line.sent.size() / 2.0 / 8000, 0.3, 0.05) << "no beep";
    EXPECT_FALSE(QFileInfo::exists(form.MessagePath));
}

TEST_F(MessageTaking, KeyDuringTheGreetingEndsSilently) {
    form.Start();
    ASSERT_TRUE(test::WaitFor([this] { return line.IsPlaying(); }, 10000));
    form.AbortAnswering(false);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.StopButton->isEnabled());
    // The predicate is never true, so this is just a 1.5 s pause that gives any late callback time
    // to arrive.
    test::WaitFor([] { return false; }, 1500);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(line.IsRecording());
}

TEST_F(MessageTaking, CallerHangingUpKeepsWhatWasRecorded) {
    form.Start();
    ASSERT_TRUE(WaitRecording());
    Say(test::Tone(440, 8000, 1.0, 0.5)); // less than one buffer
    // Saving while recording writes the partial buffer and reports 1 before `AbortAnswering`
    // returns.
    form.AbortAnswering(true);
    EXPECT_EQ(results, QList<int>{1});
    const test::MessageFile m = test::ReadMessageFile(form.MessagePath);
    ASSERT_TRUE(m.ok);
    EXPECT_NEAR(double(m.samples.size()) / 11025, 1.0, 0.1);
    EXPECT_EQ(m.dataSize, m.samples.size() * 2);
}

TEST_F(MessageTaking, CallerHangingUpDuringTheGreetingLeavesNoMessage) {
    form.Start();
    ASSERT_TRUE(test::WaitFor([this] { return line.IsPlaying(); }, 10000));
    // A hang-up before recording has begun reports 2, even with save requested.
    form.AbortAnswering(true);
    EXPECT_EQ(results, QList<int>{2});
}

TEST_F(MessageTaking, StopButtonReportsTwoASecondLater) {
    form.Start();
    ASSERT_TRUE(WaitRecording());
    Say(test::Tone(440, 8000, 0.5, 0.5));
    // Stop hides the window and disables the button at once. Result 2 arrives only later, through
    // the event loop.
    form.StopButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.StopButton->isEnabled());
    EXPECT_TRUE(results.isEmpty());
    ASSERT_TRUE(test::WaitFor([this] { return !results.isEmpty(); }, 5000));
    EXPECT_EQ(results, QList<int>{2});
    EXPECT_FALSE(line.IsRecording());
}

TEST_F(MessageTaking, MissingGreetingStillLeadsToTheBeepAndRecording) {
    form.CurrentFile = "nosuch.wav";
    form.Start();
    ASSERT_TRUE(
        test::WaitFor([this] { return form.StatusLabel->text().startsWith("Could"); }, 5000));
    // The failure text names the greeting file, and the sequence carries on to the beep.
    EXPECT_EQ(form.StatusLabel->text(), "Could not play beep nosuch.wav");
    ASSERT_TRUE(WaitRecording());
    // Everything sent is the beep, since no greeting was played.
    EXPECT_NEAR(test::ZeroCrossingFrequency(line.sent, 8000), 933, 40);
}

TEST_F(MessageTaking, RecordingThatCannotStartEndsWith2) {
    // Nothing is registered under this id, so recording cannot start and the form ends with 2.
    form.InDevice = wave::kLineWaveDeviceBase + 55;
    form.Start();
    ASSERT_TRUE(test::WaitFor([this] { return !results.isEmpty(); }, 10000));
    EXPECT_EQ(results, QList<int>{2});
    EXPECT_EQ(form.StatusLabel->text(), "Can't record from modem");
}

// Each buffer is 0.1 s at 11025 Hz. A buffer counts as silent when its peak is below half the
// loudest peak seen so far. Steady line noise sets that peak itself, so it is never below half of
// it.
TEST_F(MessageTaking, SilenceIsABufferBelowHalfTheLoudestPeakSoFar) {
    struct Case {
        const char *name;
        std::vector<double> peaks; // amplitude of each buffer
        std::vector<bool> silentAfter;
    } cases[] = {
        {"speech then quiet", {0.5, 0.5, 0.2, 0.1}, {false, false, true, true}},
        {"quiet buffer then speech again", {0.5, 0.2, 0.4}, {false, true, false}},
        {"line noise from the start counts as sound", {0.01, 0.01, 0.01}, {false, false, false}},
    };
    for (const Case &c : cases) {
        // The same form is reused across cases, so both the peak and the silence clock start again
        // from zero.
        form.PeakLevel = 0;
        form.SilenceStart = 0;
        for (size_t i = 0; i < c.peaks.size(); ++i) {
            const QByteArray b = test::Tone(440, 11025, 0.1, c.peaks[i]);
            test::TestClock().Advance(2);
            // Calls the input handler directly, so only the silence rule is tested, with no line
            // audio involved.
            form.InputData(b.constData(), quint32(b.size()));
            EXPECT_EQ(form.SilenceStart != 0, c.silentAfter[i]) << c.name << " buffer " << i;
        }
    }
}

} // namespace
