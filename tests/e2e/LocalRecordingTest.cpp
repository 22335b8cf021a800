// Recording at the computer through the whole program, in real time: the conversation recorder
// records a call from its connection to the caller's hang-up; with the test microphone (the
// headless sound server's sine source), a family message is filed as a new message and a
// greeting recorded from the setup dialog is what the next caller hears.

#include "platform/wave/WaveApi.h"
#include "settings/Setup.h"
#include "sound/Recordwave.h"
#include "tests/e2e/E2eSupport.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// A fixture for recordings made at the computer. It adds a caller whose audio is a steady tone, so
// that the level of a recording shows whether the caller was captured.
class LocalRecording : public E2eCall {
protected:
    // The caller talks (a 440 Hz tone) from the answer on.
    linesim::IncomingCall Talker(double hangupAfter) const {
        linesim::IncomingCall c = Caller();
        const QByteArray speech = Tone(440, 8000, 20.0, 0.5);
        // The buffer gets half as many elements as the tone has bytes, because the memcpy below
        // writes all speech.size() bytes at two per element.
        c.audio.resize(int(speech.size() / 2));
        std::memcpy(c.audio.data(), speech.constData(), size_t(speech.size()));
        c.audioAtAnswer = true;
        c.hangupAfter = hangupAfter;
        return c;
    }
};

// The recorder is armed before any call comes in. It must start recording only at the connect and
// stop by itself when the caller hangs up, with no click on Stop.
TEST_F(LocalRecording, ConversationRecorderStartsAtConnectAndStopsWhenTheCallerHangsUp) {
    settings.RingsToAnswer = 0; // the user answers, and talks
    StartAndConnect();
    ASSERT_TRUE(form->RecordConversationButton->isEnabled());
    const QString file = StartDir() + "/talk.wav";
    // The answer to the file prompt that the button raises is queued ahead of time, so the click
    // does not wait on a save dialog.
    Prompts().AnswerFile(file);
    form->RecordConversationButton->click();
    TRecordWaveForm *recorder = calls->ConversationRecorder();
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(recorder->isVisible());
    EXPECT_FALSE(recorder->RecordButton->isEnabled()) << "waits for a call";
    EXPECT_TRUE(recorder->StatusLabel->text().startsWith("When a call is received"));
    // Both the chosen file and its folder are stored as settings, so the next recording starts
    // from the same place.
    EXPECT_EQ(RegistrySetting("Record File", QString(), false), file);
    EXPECT_EQ(RegistrySetting("Record Directory", QString(), false), StartDir());
    // The history holds every prompt shown. A notice dialog must come before the file prompt that
    // was answered above.
    ASSERT_FALSE(Prompts().History().empty());
    EXPECT_EQ(Prompts().History().front().kind, "dialog") << "the notice comes first";

    // The user's answer is simulated. On the first ring, the Answer button is clicked through a
    // zero-delay timer, so the click runs from the event loop after the line event is handled
    // rather than inside it.
    QObject::connect(&calls->Connection(), &TModemConnection::LineEvent, form.get(),
                     [&](int code, const QString &) {
                         // Only the first ring triggers a click, so later ring events cannot
                         // answer the call again or hang it up.
                         if (code == EV_RINGING && calls->Calls().RingCount == 1)
                             QTimer::singleShot(0, form.get(),
                                                [&] { form->AnswerHangupButton->click(); });
                     });
    QString statusWhileRecording;
    QTimer watch;
    // The label is sampled every 200 ms while the wave reports it is recording. The last sample
    // taken before the stop is the one checked.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (recorder && recorder->Wave().IsRecording())
            statusWhileRecording = recorder->StatusLabel->text();
    });
    watch.start(200);
    // The caller hangs up 6 s after the answer, so the recording should last roughly that long,
    // within the 3.5 to 8 s bounds checked below.
    ASSERT_TRUE(RunCall(Talker(6.0)));
    EXPECT_EQ(ended->ended, "caller-hangup");
    EXPECT_EQ(statusWhileRecording, "Recording Message");
    ASSERT_TRUE(WaitFor([&] { return recorder->StatusLabel->text() == "Done Recording Message"; },
                        kE2eWait));
    EXPECT_FALSE(recorder->Wave().IsRecording()) << "stopped by the hang-up";

    const MessageFile m = ReadMessageFile(file);
    ASSERT_TRUE(m.ok);
    // The data chunk holds two bytes per sample.
    EXPECT_EQ(m.dataSize, m.samples.size() * 2);
    // The length is the sample count divided by the rate. For example, 48000 samples at 8000 Hz
    // gives 6.0 s.
    const double seconds = double(m.samples.size()) / m.rate;
    EXPECT_GT(seconds, 3.5);
    EXPECT_LT(seconds, 8.0);
    // Half a second is skipped at each end, so the start and stop edges do not count toward the
    // caller's level.
    EXPECT_GT(PeakBetween(m.samples, int(m.rate), 0.5, seconds - 0.5), 8000)
        << "the caller's voice";
    // The label shows whole seconds with the fraction dropped. For example, 5.7 s shows as "5
    // seconds".
    EXPECT_EQ(recorder->RecordTimeLabel->text(), QStringLiteral("%1 seconds").arg(int(seconds)));
    EXPECT_TRUE(recorder->TotalBytesLabel->text().endsWith(" bytes"));
    EXPECT_TRUE(recorder->WaveFormatLabel->text().endsWith("Bit Mono"));
}

// ---- with the test microphone ----

bool SoundServerAnswers() {
    // This returns true only if pactl finishes within 5 s with a normal exit and code 0. A missing
    // pactl or a dead server gives false.
    QProcess p;
    p.start("pactl", {"info"});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class MicrophoneRecording : public LocalRecording {
protected:
    void SetUp() override {
        if (!SoundServerAnswers()) GTEST_SKIP() << "no sound server (pactl info failed)";
        // A backend other than "qt" after the reset is taken to mean that no device was listed,
        // and the test is skipped rather than failed.
        wave::ResetAudioSelection();
        if (wave::AudioBackendName() != "qt") GTEST_SKIP() << "Qt lists no audio devices";
        // The base fixture is set up only after both checks pass, so a skipped test starts
        // nothing.
        LocalRecording::SetUp();
    }

    // Records for about `seconds` in the modal recorder and closes it with OK.
    static void RecordAndAccept(double seconds) {
        // The handler runs in place of the next modal dialog's event loop. The value it returns
        // becomes that dialog's result.
        Prompts().OnDialog([seconds](QDialog &d) {
            // The cast relies on the next dialog being the recorder, so this handler must be
            // registered just before the click that opens it.
            auto &r = static_cast<TRecordWaveForm &>(d);
            EXPECT_TRUE(r.RecordButton->isEnabled());
            r.RecordButton->click();
            EXPECT_EQ(r.StatusLabel->text(), "Recording");
            QElapsedTimer t;
            t.start();
            // The wait ends once the time has passed. Its limit is 2 s longer, so for 5.0 s the
            // limit is 7000 ms.
            WaitFor([&] { return t.elapsed() > seconds * 1000; }, int(seconds * 1000) + 2000);
            r.StopButton->click();
            EXPECT_TRUE(WaitFor([&] { return r.StatusLabel->text() == "Done Recording Message"; },
                                kE2eWait));
            r.CloseButton->click();
            return int(QDialog::Accepted);
        });
    }
};

TEST_F(MicrophoneRecording, FamilyMessageIsListedAsANewMessage) {
    StartAndConnect();
    RecordAndAccept(5.0);
    form->FamilyMessageButton->click();
    TCallLog &log = calls->CallLog();
    // Exactly one record must exist: the family message, and no call.
    ASSERT_EQ(log.Count(), 1);
    const TCallRecord &r = log.Head()->Record;
    EXPECT_STREQ(r.CallerName, "Family Message");
    EXPECT_STREQ(r.Number, "000-000-0000");
    EXPECT_EQ(r.Result, crTookMessage);
    // Zero means the message is unheard, which is what lists it as new.
    EXPECT_EQ(r.MessageHeard, 0);
    EXPECT_EQ(form->ListView1->topLevelItem(0)->text(hcName), "Family Message");
    const MessageFile m = ReadMessageFile("Messages/" + QString::fromLatin1(r.MessageFile));
    ASSERT_TRUE(m.ok) << r.MessageFile;
    const double seconds = double(m.samples.size()) / m.rate;
    EXPECT_GT(seconds, 3.5);
    // The upper bound leaves 1.5 s over the 5 s recorded for the time the stop takes.
    EXPECT_LT(seconds, 6.5);
    EXPECT_GT(PeakBetween(m.samples, int(m.rate), 0, seconds), 3000) << "the microphone's tone";
    EXPECT_EQ(calls->Calls().CurrentCallRecord(), nullptr) << "not a call in progress";
    // A second log read from disk shows that the record was saved, not only held in memory.
    TCallLog reread(settings);
    ASSERT_EQ(reread.LoadCallLog(), 1);
    EXPECT_STREQ(reread.Head()->Record.CallerName, "Family Message");
}

TEST_F(MicrophoneRecording, GreetingRecordedFromTheSetupDialogPlaysToTheNextCaller) {
    settings.MaxRecordTime = 0; // greeting only
    StartAndConnect();
    TSetup &setup = form->SetupDialog();
    // OpenRecorder is a callable hook, so it must be set before it is called below.
    ASSERT_TRUE(setup.OpenRecorder);
    RecordAndAccept(3.0);
    bool saved = false;
    // The hook opens the modal recorder, which the handler registered above drives. The callback
    // has run by the time the call returns.
    setup.OpenRecorder(StartDir() + "/Greetings/Recorded.wav", [&] { saved = true; });
    EXPECT_TRUE(saved);
    ASSERT_TRUE(QFileInfo::exists("Greetings/Recorded.wav"));
    // The greeting list names the file to play, one line per name ending in CRLF.
    ASSERT_TRUE(WriteFile("DefaultGreetings", "Recorded.wav\r\n"));
    ASSERT_TRUE(RunCall(Caller()));
    EXPECT_TRUE(Heard(440, 1.5)) << HeardList().toStdString();
    EXPECT_FALSE(Heard(600)) << "not the old greeting";
}

} // namespace
