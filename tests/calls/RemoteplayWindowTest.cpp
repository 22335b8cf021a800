// The "Remote Messenger" window over the remote playback, and the "Record Wave File" window,
// on the null sound device (it keeps real time and records silence).

#include "calls/Remoteplay.h"
#include "platform/base/Clock.h"
#include "sound/Recordwave.h"
#include "tests/calls/CallsTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Saves a PNG of the widget into the folder named by VELTRIN_SCREENSHOTS, creating the folder if
// needed; when the variable is unset or empty nothing is written, so screenshots are taken only on
// request.
void Shot(QWidget *w, const QString &name) {
    const QString dir = qEnvironmentVariable("VELTRIN_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Each test runs on a SystemClock installed as the current clock, so playback, recording and
// WaitFor timeouts all move in wall time; TearDown clears the pointer before realTime_ is
// destroyed with the fixture.
class Windows : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetCurrent(&realTime_); }
    void TearDown() override { Clock::SetCurrent(nullptr); }
    SystemClock realTime_;
};

TEST_F(Windows, RemoteMessengerPlaysEachStepAndItsButtonsMove) {
    // The rows point at these files; System Sounds/msg0.wav is never written, so the second row's
    // announcement is missing.
    QDir().mkpath("System Sounds");
    QDir().mkpath("Messages");
    ASSERT_TRUE(WriteWav("System Sounds/msg1.wav", Tone(1000, 11025, 0.2)));
    ASSERT_TRUE(WriteWav("System Sounds/menu.wav", Tone(1300, 11025, 0.2)));
    ASSERT_TRUE(WriteWav("Messages/a.wav", Tone(700, 11025, 0.3)));

    TRemotePlayForm form;
    EXPECT_EQ(form.windowTitle(), "Remote Messenger");
    EXPECT_EQ(form.StatusLabel->text(), "Click the play button to hear message");
    EXPECT_FALSE(form.QuitButton->isVisible());
    form.OutDevice = -1;
    int closed = 0;
    // Counts OnClosed calls, so the Quit check can prove the callback fires exactly once.
    form.OnClosed = [&] { ++closed; };
    form.AddItem("JOHN DOE", "713-555-1234", "Mon 10:15 AM", "System Sounds/msg1.wav",
                 "Messages/a.wav", "System Sounds/menu.wav");
    // Closing row: blank number and time, a missing announcement, menu.wav as its message and "0"
    // as its last field.
    form.AddItem("No more messages", " ", " ", "System Sounds/msg0.wav", "System Sounds/menu.wav",
                 "0");
    ASSERT_EQ(form.MsgList->topLevelItemCount(), 2);
    EXPECT_EQ(form.MsgList->headerItem()->text(0), "Message");
    EXPECT_EQ(form.MsgList->headerItem()->text(1), "State");

    // Begin shows the form, selects the first row, fills the caller labels from it and starts its
    // announcement.
    form.Begin();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.HangUpOnClose);
    EXPECT_TRUE(form.QuitButton->isVisible());
    EXPECT_EQ(form.CallerLabel->text(), "JOHN DOE");
    EXPECT_EQ(form.CalledFromLabel->text(), "713-555-1234");
    EXPECT_EQ(form.WhenLabel->text(), "Mon 10:15 AM");
    EXPECT_EQ(form.WaveFile->text(), "System Sounds/msg1.wav");
    EXPECT_EQ(form.MsgList->currentItem(), form.MsgList->topLevelItem(0));
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Playing"; }));
    EXPECT_TRUE(form.StopButton->isEnabled());
    Shot(&form, "remote-messenger");

    // Announcement, message, menu, then the wait for a key.
    ASSERT_TRUE(WaitFor([&] { return form.Waiting(); }));
    // Once the first row reaches the wait for a key, its State column reads "2"; the checks after
    // Button1 and Rewind show that leaving or rewinding the row sets it back to "0".
    EXPECT_EQ(form.MsgList->topLevelItem(0)->text(1), "2");
    EXPECT_EQ(form.WaveFile->text(), "System Sounds/menu.wav");
    EXPECT_FALSE(form.StopButton->isEnabled());
    EXPECT_EQ(form.TrackBar1->value(), 0);

    form.Button1->click(); // next: the closing row; its missing announcement goes to the wait
    // CurrentItem counts rows from 1, so 2 is the closing row.
    EXPECT_EQ(form.CurrentItem, 2);
    EXPECT_EQ(form.CallerLabel->text(), "No more messages");
    EXPECT_EQ(form.MsgList->topLevelItem(0)->text(1), "0");
    ASSERT_TRUE(WaitFor([&] { return form.Waiting(); }));
    form.CloseButton->click(); // previous
    EXPECT_EQ(form.CurrentItem, 1);
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Playing"; }));
    // Rewind replays the current row from its start: its State returns to "0" while CurrentItem
    // stays 1.
    form.RewindButton->click();
    ASSERT_TRUE(WaitFor([&] { return form.MsgList->topLevelItem(0)->text(1) == "0"; }));
    EXPECT_EQ(form.CurrentItem, 1);

    // Quit hides the form, fires OnClosed once and empties both the tree and the item count.
    form.QuitButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(form.MsgList->topLevelItemCount(), 0);
    EXPECT_EQ(form.Count(), 0);
}

TEST_F(Windows, DigitGroupsAndTheFileDescription) {
    // Cases on both sides of each thousands boundary: 999 has no separator, 1000 gets one.
    const std::pair<qint64, const char *> groups[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}};
    for (const auto &[value, text] : groups)
        EXPECT_EQ(DigitGroups(value), text) << value;

    // 3 s at 11025 Hz, 16-bit mono is 3 × 11025 × 2 = 66150 data bytes; with a 44-byte header the
    // file is 66194 bytes, the total expected below.
    ASSERT_TRUE(WriteWav("greeting.wav", Tone(440, 11025, 3.0)));
    TRecordWaveForm form;
    EXPECT_EQ(form.windowTitle(), "Record Wave File");
    EXPECT_EQ(form.StatusLabel->text(), "Click the Record button to begin");
    EXPECT_EQ(form.RecordSeconds, 60);
    EXPECT_EQ(form.InDevice, -1);
    EXPECT_FALSE(form.StreamToFile);
    // A file that does not exist disables Play and leaves the format label empty.
    form.SetFile("missing.wav");
    EXPECT_FALSE(form.PlayButton->isEnabled());
    EXPECT_EQ(form.WaveFormatLabel->text(), "");
    form.SetFile("greeting.wav");
    EXPECT_TRUE(form.PlayButton->isEnabled());
    EXPECT_EQ(form.WaveFile->text(), "greeting.wav");
    EXPECT_EQ(form.WaveFormatLabel->text(), "11025khz 16 Bit Mono");
    EXPECT_EQ(form.RecordTimeLabel->text(), "3 seconds");
    // The bytes label is the file size grouped by DigitGroups followed by " bytes".
    EXPECT_EQ(form.TotalBytesLabel->text(),
              DigitGroups(QFileInfo("greeting.wav").size()) + " bytes");
    EXPECT_EQ(form.TotalBytesLabel->text(), "66,194 bytes");
    form.show();
    Shot(&form, "record-wave-file");

    // A damaged file is described as nothing at all.
    ASSERT_TRUE(WriteFile("broken.wav", "RIFF\x10\0\0\0WAVEjunk"));
    // The header starts like a RIFF/WAVE file, but its chunks cannot be read, so every description
    // label is cleared.
    form.ShowInfo("broken.wav");
    EXPECT_EQ(form.WaveFormatLabel->text(), "");
    EXPECT_EQ(form.RecordTimeLabel->text(), "");
}

TEST_F(Windows, FixedRecordingEndsByItselfAndCancelKeepsTheOldFile) {
    TRecordWaveForm form;
    // A non-zero RecordSeconds makes this a fixed-length recording that stops by itself after 2 s.
    form.RecordSeconds = 2;
    form.SetFile("new.wav");
    form.show();
    form.RecordButton->click();
    EXPECT_EQ(form.StatusLabel->text(), "Recording");
    // HasRecorded turns true once recording is under way; Close stays disabled until the recording
    // is finished.
    ASSERT_TRUE(WaitFor([&] { return form.HasRecorded; }));
    EXPECT_EQ(form.StatusLabel->text(), "Recording Message");
    EXPECT_FALSE(form.CloseButton->isEnabled());
    EXPECT_EQ(form.RecordTimeLabel->text(), "") << "a fixed recording shows nothing meanwhile";
    ASSERT_TRUE(
        WaitFor([&] { return form.StatusLabel->text() == "Done Recording Message"; }, 8000));
    EXPECT_TRUE(QFileInfo::exists("new.wav"));
    // The length is read back from the finished file.
    EXPECT_EQ(form.RecordTimeLabel->text(), "2 seconds");
    EXPECT_TRUE(form.CloseButton->isEnabled());
    form.CloseButton->click();
    EXPECT_TRUE(form.Accepted);

    // Cancelled while recording: the greeting that was there stays as it was.
    ASSERT_TRUE(WriteWav("old.wav", Tone(440, 11025, 1.0)));
    const QByteArray before = ReadFile("old.wav");
    TRecordWaveForm again;
    again.SetFile("old.wav");
    again.show();
    again.RecordButton->click();
    ASSERT_TRUE(WaitFor([&] { return again.HasRecorded; }));
    // Cancel during a recording rejects the form and hides it, and old.wav keeps the bytes it had
    // before.
    again.CancelButton->click();
    EXPECT_FALSE(again.Accepted);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(ReadFile("old.wav"), before);
}

TEST_F(Windows, StreamedRecordingStopsAndIsDescribed) {
    TRecordWaveForm form;
    // In streaming mode the recording runs until it is stopped, and the labels update while the
    // data is written.
    form.StreamToFile = true;
    form.SetFile("family.wav");
    form.show();
    form.RecordButton->click();
    ASSERT_TRUE(WaitFor([&] { return form.BytesRecorded > 0; }, 5000));
    // A comma means that more than 999 bytes are already shown with digit grouping.
    EXPECT_TRUE(form.TotalBytesLabel->text().contains(','));
    // While streaming, the time label shows minutes:seconds, still under ten seconds here.
    EXPECT_TRUE(form.RecordTimeLabel->text().startsWith("0:0"));
    // RemoteStart(false) stops the recording while Stop is enabled, and the form then describes
    // the file it wrote.
    form.RemoteStart(false);
    ASSERT_TRUE(WaitFor([&] { return form.StatusLabel->text() == "Done Recording Message"; }));
    EXPECT_EQ(form.WaveFormatLabel->text(), "11025khz 16 Bit Mono");
    EXPECT_TRUE(form.TotalBytesLabel->text().endsWith(" bytes"));
    form.RemoteStart(false); // Stop is off now: nothing happens
    EXPECT_EQ(form.StatusLabel->text(), "Done Recording Message");
}

} // namespace
