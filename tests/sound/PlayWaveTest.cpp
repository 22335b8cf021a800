// "Listen to message" on the null sound device.

#include "sound/Playwave.h"
#include "platform/wave/WaveConvert.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

// Lets the test macros print QStrings.
inline std::ostream &operator<<(std::ostream &os, const QString &s) {
    return os << s.toStdString();
}

using namespace veltrin;
using namespace veltrin::wave;
using veltrin::test::Prompts;
using veltrin::test::WaitFor;

namespace {

// A 16-bit mono 11025 Hz message file with a 46-byte header, as recordings are written.
void WriteMessage(const QString &name, double seconds) {
    // The extra 18 gives an 18-byte format block, so the header is 12 (RIFF) + 8 + 18 (fmt) + 8
    // (data) = 46 bytes; one second then adds 11025 samples of 2 bytes, 22050 bytes.
    const QByteArray f = test::PcmWave(test::Sine(440, 11025, seconds), 11025, 18);
    ASSERT_TRUE(test::WriteFile(name, f));
}

class PlayWave : public ::testing::Test {
protected:
    // Each test starts from the default audio selection with a null device that supports volume,
    // so a test that turns volume support off cannot affect the next one.
    void SetUp() override {
        ResetAudioSelection();
        SetNullDeviceHasVolume(true);
    }
    // Restored here as well as in SetUp, because VolumeSliderFollowsTheDevice turns volume support
    // off and may end early on a failed assertion.
    void TearDown() override { SetNullDeviceHasVolume(true); }
};

TEST_F(PlayWave, ControlsAndTexts) {
    TPlayWaveForm form;
    EXPECT_EQ(form.windowTitle(), "Listen to message");
    EXPECT_EQ(form.StatusLabel->text(), "Click the play button to hear message");
    // Each control is looked up by object name, so renaming one in the form breaks this test even
    // if the visible text stays the same.
    for (const char *name :
         {"StatusLabel", "WaveFile", "CallerLabel", "CalledFromLabel", "WhenLabel", "VolumeLabel"})
        EXPECT_NE(form.findChild<QLabel *>(name), nullptr) << name;
    for (const char *name : {"TrackBar1", "VolumeControl"})
        EXPECT_NE(form.findChild<QSlider *>(name), nullptr) << name;
    for (const char *name : {"PlayButton", "StopButton", "CloseButton", "Button1", "QuitButton"})
        EXPECT_NE(form.findChild<QPushButton *>(name), nullptr) << name;
    EXPECT_EQ(form.CloseButton->text(), "Keep Message");
    EXPECT_EQ(form.Button1->text(), "Erase Message");
    EXPECT_EQ(form.VolumeControl->toolTip(), "Set your speaker volume.");
    EXPECT_EQ(form.TrackBar1->maximum(), 100);
    EXPECT_EQ(form.OutDevice, 0);
    EXPECT_TRUE(form.QuitButton->isHidden());

    // A file that does not exist still shows its name, but leaves both Play and Stop disabled.
    form.SetFile("missing.wav");
    EXPECT_FALSE(form.PlayButton->isEnabled());
    EXPECT_FALSE(form.StopButton->isEnabled());
    EXPECT_EQ(form.WaveFile->text(), "missing.wav");
    WriteMessage("m.wav", 1.0);
    form.SetFile("m.wav");
    EXPECT_TRUE(form.PlayButton->isEnabled());
    // FileSize counts the whole file, header included: 46 + 1.0 s × 11025 × 2 bytes.
    EXPECT_EQ(form.FileSize, 46 + 22050);
    form.SetCaller("Ann Smith");
    form.SetCalledFrom("555-0100");
    form.SetWhen("Tue 14 Nov 2023 22:13");
    EXPECT_EQ(form.CallerLabel->text(), "Ann Smith");
    EXPECT_EQ(form.CalledFromLabel->text(), "555-0100");
    EXPECT_EQ(form.WhenLabel->text(), "Tue 14 Nov 2023 22:13");
}

TEST_F(PlayWave, KeepEraseAndQuitResults) {
    WriteMessage("m.wav", 0.5);
    struct Case {
        const char *button;
        int result;
    };
    // Each button ends the dialog with its own result code; the form is rebuilt each round so one
    // round's close does not carry into the next.
    for (const Case &c : {Case{"CloseButton", 6}, Case{"Button1", 7}, Case{"QuitButton", 3}}) {
        TPlayWaveForm form;
        form.SetFile("m.wav");
        // The Quit button is hidden by default (see ControlsAndTexts), so it is made visible for
        // the round that clicks it.
        form.SetQuitVisible(true);
        bool closed = false;
        form.OnClose = [&] { closed = true; };
        // The hook presses the button once the dialog is running; OnClose must fire for every
        // button, Quit included.
        Prompts().OnDialog([&](QDialog &d) {
            d.findChild<QPushButton *>(c.button)->click();
            return -1;
        });
        EXPECT_EQ(Prompt().Exec(form), c.result) << c.button;
        EXPECT_TRUE(closed);
    }
}

// Play, watch the track bar follow the position, and the closing texts.
TEST_F(PlayWave, PlaysAndTheTrackBarFollows) {
    WriteMessage("m.wav", 1.5);
    TPlayWaveForm form;
    form.SetFile("m.wav");
    form.show();
    EXPECT_TRUE(form.VolumeControl->isEnabled());
    form.PlayButton->click();
    // The status text changes when playback starts; the second argument is only the text printed
    // if the wait fails.
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Playing"; }))
        << form.StatusLabel->text();
    EXPECT_TRUE(form.StopButton->isEnabled());
    // A 1.5 s sound must move the track bar to at least a fifth of its range before it ends.
    ASSERT_TRUE(WaitFor([&] { return form.TrackBar1->value() >= 20; }, 5000));
    EXPECT_LE(form.TrackBar1->value(), 100);
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Done playing"; }, 10000));
    EXPECT_FALSE(form.StopButton->isEnabled());
    // When playback ends the track bar returns to 0 and Stop is disabled again.
    EXPECT_EQ(form.TrackBar1->value(), 0);
    // Normal playback must not open any error prompt.
    EXPECT_TRUE(Prompts().History().empty()) << "no error box";
}

TEST_F(PlayWave, PlaysFromTheTrackBarPositionCountedOnTheWholeFile) {
    // 44146 bytes in all: 46 of header and 44100 of samples.
    WriteMessage("m.wav", 2.0);
    TPlayWaveForm form;
    form.SetFile("m.wav");
    // 46 header bytes + 2.0 s × 11025 × 2 = 44146.
    ASSERT_EQ(form.FileSize, 44146);
    form.show();
    form.TrackBar1->setValue(50);
    form.PlayButton->click();
    // Byte 22073 would start between the two bytes of a sample and play noise: the start is
    // kept on a sample boundary.
    const quint32 pos = form.Wave->GetPosition();
    // Half of 44146 is 22073; it is moved down to the even offset 22072. The upper limit allows
    // for half a second of 16-bit samples (11025 bytes) to have played before the position is
    // read.
    EXPECT_GE(pos, 22072u);
    EXPECT_LT(pos, 22072u + 11025u);
    EXPECT_EQ(pos % 2, 0u);
    form.StopButton->click();
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Done playing"; }));

    // At 100 the offset is past the samples: limited to their end, it completes at once.
    form.TrackBar1->setValue(100);
    QElapsedTimer clock;
    clock.start();
    form.PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Done playing"; }));
    // The sound lasts 2 s, so finishing in under 1.5 s shows it did not play from the beginning.
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(PlayWave, PlayWhilePlayingRestartsFromTheBeginning) {
    WriteMessage("m.wav", 3.0);
    TPlayWaveForm form;
    form.SetFile("m.wav");
    form.show();
    form.PlayButton->click();
    // Playback must have moved noticeably before the second click, so a return to 0 shows that
    // playback restarted.
    ASSERT_TRUE(WaitFor([&] { return form.TrackBar1->value() >= 10; }, 5000));
    form.PlayButton->click();
    // The second click resets the track bar at once, and the new position is within the first half
    // second of samples.
    EXPECT_EQ(form.TrackBar1->value(), 0);
    EXPECT_LT(form.Wave->GetPosition(), 11025u);
    // Used as a pause: the predicate never holds, so only the timeout ends the wait. The stopped
    // playback's late messages arrive during it.
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(form.Wave->IsPlaying()) << "the restarted playback keeps playing";
    EXPECT_EQ(form.StatusLabel->text(), "Playing");
}

TEST_F(PlayWave, EnteringTheTrackBarStopsPlayback) {
    WriteMessage("m.wav", 3.0);
    TPlayWaveForm form;
    form.SetFile("m.wav");
    form.show();
    form.PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return form.StopButton->isEnabled(); }));
    form.activateWindow();
    // Moving keyboard focus to the track bar is enough to stop playback; activateWindow comes
    // first so the focus change can take effect.
    form.TrackBar1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Done playing"; }));
    EXPECT_FALSE(form.Wave->IsPlaying());
}

TEST_F(PlayWave, VolumeSliderFollowsTheDevice) {
    HWAVEOUT h = 0;
    const WAVEFORMATEX f = PcmFormat(1, 11025, 16);
    // Device 0 is opened directly to set its level before any form exists, so the form must read
    // the level from the device.
    ASSERT_EQ(waveOutOpen(&h, 0, &f, nullptr, CALLBACK_NULL | WAVE_MAPPED), MMSYSERR_NOERROR);
    // The low word of a waveOut volume is the left channel and the high word the right; 0x4000 of
    // 0xFFFF is about a quarter, so the slider shows 25.
    waveOutSetVolume(h, 0x40004000);
    waveOutClose(h);
    {
        TPlayWaveForm form;
        form.show();
        EXPECT_EQ(form.VolumeControl->value(), 25);
        EXPECT_TRUE(form.VolumeControl->isVisible());
        form.VolumeControl->setValue(80);
        // Moving the slider sets the device volume at once, with no playback running.
        EXPECT_EQ(form.Wave->GetVolume(0), 80);
        EXPECT_TRUE(Prompts().History().empty());
    }
    // With no volume support the control is disabled and hidden and its tooltip says why, but
    // playback must still run to the end.
    SetNullDeviceHasVolume(false);
    TPlayWaveForm form;
    WriteMessage("m.wav", 0.3);
    form.SetFile("m.wav");
    form.show();
    EXPECT_FALSE(form.VolumeControl->isEnabled());
    EXPECT_FALSE(form.VolumeControl->isVisible());
    EXPECT_EQ(form.VolumeControl->toolTip(), "Your sound card does not support setting volume");
    form.PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Done playing"; }));
}

TEST_F(PlayWave, AFileThatDoesNotLoadShowsTheWaveError) {
    // The RIFF header is followed by no fmt chunk, so loading fails at the chunk search; the form
    // shows this failure only when Play is pressed.
    ASSERT_TRUE(test::WriteFile("bad.wav", "RIFF\x10\0\0\0WAVEjunkjunk"));
    TPlayWaveForm form;
    form.SetFile("bad.wav");
    form.show();
    form.PlayButton->click();
    // Exactly one prompt, with the wave engine's caption and text; nothing starts playing.
    ASSERT_EQ(Prompts().History().size(), 1u);
    EXPECT_EQ(Prompts().History()[0].caption, "Wave Error");
    EXPECT_TRUE(Prompts().History()[0].text.startsWith("Sound error during mmioDescend"));
    EXPECT_FALSE(form.Wave->IsPlaying());
}

} // namespace
