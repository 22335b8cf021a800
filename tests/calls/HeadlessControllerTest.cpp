// The call controller and the answering sequence with no window at all (this test links no
// windows code): the controller's state and texts come out as signals, it answers through
// whatever TAnswering it is given, and the sequence takes a message unseen.

#include "calls/AnsweringSequence.h"
#include "calls/CallController.h"
#include "history/CallLog.h"
#include "settings/Settings.h"
#include "tests/calls/CallsTestUtil.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace veltrin;

namespace {

// Stands in for the answering sequence. It plays nothing: it keeps the request and the completion
// callback, so a test ends the sequence itself by calling `finished` with a result code. It also
// counts starts and keeps each abort's save flag in order.
class FakeAnswering final : public TAnswering {
public:
    void Start(const TAnsweringRequest &r, std::function<void(int)> onFinished) override {
        request = r;
        finished = std::move(onFinished);
        running = true;
        ++starts;
    }
    // Only clears `running` and logs the flag. It never calls `finished`, so whether a result
    // follows an abort is left to the test.
    void AbortAnswering(bool save) override {
        running = false;
        aborts.push_back(save);
    }
    bool Active() const override { return running; }

    TAnsweringRequest request;
    std::function<void(int)> finished;
    bool running = false;
    int starts = 0;
    std::vector<bool> aborts;
};

// Collects the names of added calls and every node reported as changed, so tests can check what
// the log told its view. The other notifications are ignored.
class FakeView final : public TCallLogView {
public:
    void CallAdded(TCallNode *node, const QString &name) override {
        added << name;
        (void)node;
    }
    void CallRemoved(TCallNode *) override { ++removed; }
    void AllCallsRemoved() override {}
    void CallChanged(TCallNode *node) override { changed.push_back(node); }
    void CallFocused(TCallNode *) override {}
    void TimesChanged() override {}
    void SaveFailed(const QString &) override {}

    QStringList added;
    int removed = 0;
    std::vector<TCallNode *> changed;
};

// Wires a controller to the fake line, a real call log with the fake view, and a factory of fake
// sequences. Every signal it emits is appended to a vector, in order.
class HeadlessController : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        settings.RingSound[0] = '\0';
        // With two rings to answer, the test expects `Answer` on the second `EV_RINGING` and not
        // on the first.
        settings.RingsToAnswer = 2;
        QDir().mkpath("Messages");
        log = std::make_unique<TCallLog>(settings);
        log->SetView(&view);
        calls = std::make_unique<TCallController>(settings, *log);
        // The controller owns the sequence it gets; the fixture keeps only a raw pointer to it.
        // `answering` stays null until the controller asks the factory for one, which the
        // no-wave-device test relies on.
        calls->AnsweringFactory = [this] {
            auto a = std::make_unique<FakeAnswering>();
            answering = a.get();
            return a;
        };
        calls->SetLine(&line);
        QObject::connect(calls.get(), &TCallController::StateChanged,
                         [this](TCallState s) { states.push_back(s); });
        QObject::connect(calls.get(), &TCallController::StatusText,
                         [this](const QString &t) { statusTexts << t; });
        QObject::connect(calls.get(), &TCallController::TakeMessageAvailable,
                         [this](bool on) { takeMessage.push_back(on); });
        QObject::connect(calls.get(), &TCallController::Notice,
                         [this](int id) { notices.push_back(id); });
        // Both directions get the same nonzero id, so `GetDeviceId` succeeds for "wave/out" and
        // "wave/in". The first test checks that this id reaches the request unchanged.
        line.waveOut = line.waveIn = 0x10000 + 7;
        // Sent after the signal connections so the resulting Idle state is the first entry in
        // `states`.
        calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    }

    TSettings settings{};
    FakeView view;
    std::unique_ptr<TCallLog> log;
    std::unique_ptr<TCallController> calls;
    FakeAnswering *answering = nullptr;
    test::FakeCallLine line;
    std::vector<TCallState> states;
    QStringList statusTexts;
    std::vector<bool> takeMessage;
    std::vector<int> notices;
};

TEST_F(HeadlessController, TakesAMessageThroughItsAnsweringSequence) {
    EXPECT_EQ(states, std::vector<TCallState>{TCallState::Idle});
    EXPECT_FALSE(calls->HangsUp());

    // Caller ID arrives before any ring, and the view gets the caller's name at once.
    calls->OnCallerId(0, "JOHN", "7135551234");
    EXPECT_EQ(view.added, QStringList{"JOHN"});
    calls->OnLineEvent(EV_RINGING, "Ringing");
    EXPECT_EQ(calls->State(), TCallState::Ringing);
    EXPECT_FALSE(line.calls.contains("Answer"));
    calls->OnLineEvent(EV_RINGING, "Ringing");
    EXPECT_EQ(line.calls.count("Answer"), 1) << "answered at the set ring";
    // `TakeMessageAvailable(true)` is emitted once per ring, hence two entries after two rings.
    EXPECT_EQ(takeMessage, (std::vector<bool>{true, true}));

    calls->OnLineEvent(EV_ANSWERED, "Answered");
    EXPECT_EQ(calls->State(), TCallState::Answered);
    EXPECT_TRUE(calls->HangsUp());
    calls->OnLineEvent(EV_CONNECTED, "Connected");
    ASSERT_NE(answering, nullptr);
    EXPECT_EQ(answering->starts, 1);
    const TAnsweringRequest &r = answering->request;
    // The file name carries the test clock's reading. The shown number is the ten raw digits
    // regrouped with dashes.
    EXPECT_EQ(r.MessagePath, "Messages/msg1700000000.wav");
    EXPECT_EQ(r.ShownName, "JOHN");
    EXPECT_EQ(r.ShownNumber, "713-555-1234");
    EXPECT_EQ(r.BeepFile, "System Sounds/beep.wav");
    EXPECT_EQ(r.OutDevice, 0x10000 + 7);
    EXPECT_EQ(r.InDevice, 0x10000 + 7);
    EXPECT_TRUE(r.StreamToFile);
    EXPECT_EQ(statusTexts, (QStringList{"Ringing 1", "Ringing 2", "Taking Message"}));
    EXPECT_TRUE(calls->MessageFormVisible());

    // Result 1 marks the record as having taken a message, tells the view once, and queues a
    // hang-up due two seconds after now.
    answering->finished(1);
    TCallRecord *record = calls->CurrentCallRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->Result & crTookMessage);
    ASSERT_EQ(view.changed.size(), 1u);
    EXPECT_EQ(&view.changed[0]->Record, record);
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Type, ACT_HANGUP);
    EXPECT_EQ(calls->Actions()[0].Due, Now() + 2);

    // The Answer/Hangup button hangs up while the call is answered, whatever any caption says.
    line.calls.clear();
    calls->AnswerHangupButtonClick();
    EXPECT_EQ(line.calls, QStringList{"Hangup"});

    // The queued hang-up ends the sequence, keeping what was recorded.
    test::TestClock().Advance(3);
    // Moving the clock three seconds passes the two-second due time, so the queued hang-up runs.
    // It aborts the sequence with save set to true.
    EXPECT_TRUE(calls->RunDueActions());
    EXPECT_EQ(answering->aborts, std::vector<bool>{true});
    // The line reopening after the hang-up returns the controller to Idle and drops its current
    // record, while the log keeps it.
    calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    EXPECT_EQ(calls->State(), TCallState::Idle);
    EXPECT_EQ(calls->CurrentCallRecord(), nullptr);
    EXPECT_EQ(log->Count(), 1) << "the record stays with the log";
}

TEST_F(HeadlessController, WithoutWaveDevicesItAsksForTheNoticeInstead) {
    line.waveIn = 0;
    // Setting the flags directly lets `EV_CONNECTED` go down the take-message path with no caller
    // ID or rings.
    calls->CallFlags = CF_TAKE_MESSAGE | CF_TALK;
    calls->OnLineEvent(EV_CONNECTED, "Connected");
    // The controller only emits the notice id and a status text. Showing anything is left to
    // whoever listens.
    EXPECT_EQ(notices, std::vector<int>{207});
    EXPECT_EQ(statusTexts, QStringList{"Can't take message modem does not support sound"});
    EXPECT_EQ(answering, nullptr) << "no sequence was made";
    EXPECT_TRUE(test::Prompts().History().empty()) << "nothing is shown by the controller itself";
}

TEST_F(HeadlessController, WithoutAFactoryTheSequenceRunsWithNoWindow) {
    calls->AnsweringFactory = nullptr;
    // With no factory, the controller falls back to its own `TSequenceAnswering`.
    EXPECT_NE(dynamic_cast<TSequenceAnswering *>(calls->Answering()), nullptr);
}

// Drives a real `TSequenceAnswering` against fake line audio registered under a line wave device
// id.
TEST(HeadlessAnswering, TakesAMessageWithNoWindow) {
    constexpr int kLine = wave::kLineWaveDeviceBase + 9;
    test::FakeLineAudio line{true};
    wave::RegisterLineAudio(kLine, &line);
    QDir().mkpath("Messages");
    ASSERT_TRUE(test::WriteWav("greeting.wav", test::Tone(600, 11025, 0.3)));
    ASSERT_TRUE(test::WriteWav("beep.wav", test::Tone(933, 11025, 0.2)));

    TSequenceAnswering answering;
    TAnsweringRequest request;
    request.CurrentFile = "greeting.wav";
    request.BeepFile = "beep.wav";
    request.MessagePath = "Messages/msg1700000000.wav";
    request.OutDevice = request.InDevice = kLine;
    request.MaxRecordSeconds = 30;
    request.SilenceSeconds = 7;
    QList<int> results;
    answering.Start(request, [&](int r) { results << r; });
    EXPECT_TRUE(answering.Active());
    TAnsweringSequence &sequence = answering.Sequence();
    // Recording has begun only when the sequence's flag and the fake line both report it. Greeting
    // and beep play first, hence the long wait.
    ASSERT_TRUE(test::WaitFor([&] { return sequence.Recording && line.IsRecording(); }, 15000));

    // The caller speaks, then falls silent: seven quiet seconds end the recording.
    const QByteArray speech = test::Tone(440, 8000, 4.0, 0.5) + test::Tone(440, 8000, 2.5, 0.02);
    // Each 3200-byte piece is 1600 samples, which is 0.2 s at 8000 Hz. The events processed
    // between pieces let the sequence take each buffer before the next one arrives.
    for (qsizetype at = 0; at < speech.size(); at += 3200) {
        line.Feed(speech.mid(at, 3200));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The silence clock starts once the first quiet buffer (amplitude 0.02 after 0.5) comes in.
    ASSERT_TRUE(test::WaitFor([&] { return sequence.SilenceStart != 0; }, 5000));
    test::TestClock().Advance(7);
    // Seven seconds is `SilenceSeconds`. Calling the timer handler directly checks the silence at
    // once instead of waiting for the timer to fire.
    sequence.Timer3Timer();
    ASSERT_TRUE(test::WaitFor([&] { return !results.isEmpty(); }, 10000));
    EXPECT_EQ(results, QList<int>{1});
    const test::MessageFile m = test::ReadMessageFile(request.MessagePath);
    EXPECT_TRUE(m.ok);
    EXPECT_GT(m.samples.size(), 8000u);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "no window was made";
    // Removes the registration so the id is free for the next test.
    wave::UnregisterLineAudio(kLine);
}

} // namespace
