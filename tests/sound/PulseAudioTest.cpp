// The sound card through Qt Multimedia on a PulseAudio server (the null sink and sine source
// that scripts/headless-env starts). Skipped where no server answers.

#include "platform/wave/WaveApi.h"
#include "platform/wave/WaveConvert.h"
#include "sound/Playwave.h"
#include "sound/tWave.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::wave;
using veltrin::test::WaitFor;

namespace {

// True only if pactl finishes within 5 seconds with a normal exit and exit code 0; if pactl cannot
// be run at all, the wait fails and so does the check.
bool ServerAnswers() {
    QProcess p;
    p.start("pactl", {"info"});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void WriteMessage(const QString &name, double seconds) {
    // The default header layout of PcmWave is used here, unlike the 46-byte message files in
    // PlayWaveTest.
    const QByteArray f = test::PcmWave(test::Sine(440, 11025, seconds));
    ASSERT_TRUE(test::WriteFile(name, f));
}

class PulseAudio : public ::testing::Test {
protected:
    void SetUp() override {
        // The server is checked before the audio selection is reset; the backend name is only
        // meaningful after the reset has chosen an output.
        if (!ServerAnswers()) GTEST_SKIP() << "no PulseAudio server (pactl info failed)";
        ResetAudioSelection();
        if (AudioBackendName() != "qt") GTEST_SKIP() << "Qt lists no audio outputs";
    }
};

TEST_F(PulseAudio, PlaysOnTheFirstOutputWithCompletionsInOrder) {
    std::vector<std::string> log;
    TWaveEvents ev;
    ev.OutputOpened = [&] { log.push_back("opened"); };
    ev.OutputDone = [&] { log.push_back("done"); };
    ev.OutputClosed = [&] { log.push_back("closed"); };
    TWave w(&ev);
    WriteMessage("m.wav", 0.6);
    ASSERT_TRUE(w.Load("m.wav"));
    // Device 0 is the first output Qt lists; on failure the engine's message is printed.
    ASSERT_TRUE(w.Play(0, false)) << w.Message().toStdString();
    quint32 maxPos = 0;
    // The position is sampled on every poll so the test can check that it moved while playing,
    // even though it returns to 0 by the end.
    ASSERT_TRUE(WaitFor(
        [&] {
            maxPos = std::max(maxPos, w.GetPosition());
            return log.size() == 3;
        },
        15000));
    EXPECT_EQ(log, (std::vector<std::string>{"opened", "done", "closed"}));
    EXPECT_GT(maxPos, 0u);
    // A level set while nothing plays holds for the device.
    EXPECT_TRUE(w.SetVolume(0, 50));
    // 50 percent is stored as 0x7FFF, which reads back as 49 because the reverse conversion drops
    // the fraction.
    EXPECT_EQ(w.GetVolume(0), 49);
    // Puts the device back at full level for whatever plays next.
    EXPECT_TRUE(w.SetVolume(0, 100));
}

TEST_F(PulseAudio, RecordsFromTheDefaultInput) {
    if (waveInGetNumDevs() == 0) GTEST_SKIP() << "no input";
    std::vector<std::string> log;
    TWaveEvents ev;
    ev.InputOpened = [&] { log.push_back("opened"); };
    ev.InputClosed = [&] { log.push_back("closed"); };
    TWave w(&ev);
    // Device -1 is the default input, and one fixed second is recorded at 11025 Hz in 16-bit mono:
    // 11025 × 2 = 22050 bytes.
    ASSERT_TRUE(w.RecordFixed(-1, 1)) << w.Message().toStdString();
    ASSERT_TRUE(WaitFor([&] { return log.size() == 2; }, 15000));
    EXPECT_EQ(w.RecordedSize(), 22050u);
    EXPECT_TRUE(w.SaveAs("rec.wav"));
}

TEST_F(PulseAudio, PlayWindowPlaysAMessage) {
    WriteMessage("m.wav", 1.5);
    TPlayWaveForm form;
    form.SetFile("m.wav");
    form.show();
    EXPECT_TRUE(form.VolumeControl->isEnabled());
    form.PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Playing"; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return form.TrackBar1->value() > 0; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Done playing"; }, 15000));
    EXPECT_TRUE(test::Prompts().History().empty());
}

} // namespace
