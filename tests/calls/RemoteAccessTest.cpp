// Remote access in the controller and the playback sequence with no window (logic only): the
// access code and the remote speakerphone code, the list of new messages, the keys that move
// through it, how it ends, and the two ways a call used to go wrong around the greeting.

#include "calls/CallController.h"
#include "calls/RemotePlayback.h"
#include "history/CallLog.h"
#include "settings/Settings.h"
#include "tests/calls/CallsTestUtil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace veltrin;
using veltrin::test::Tone;
using veltrin::test::WriteWav;

namespace {

class FakeAnswering final : public TAnswering {
public:
    void Start(const TAnsweringRequest &r, std::function<void(int)> onFinished) override {
        request = r;
        finished = std::move(onFinished);
        running = true;
    }
    void AbortAnswering(bool save) override {
        running = false;
        aborts.push_back(save);
    }
    bool Active() const override { return running; }

    TAnsweringRequest request;
    std::function<void(int)> finished;
    bool running = false;
    std::vector<bool> aborts;
};

class RemoteAccess : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        settings.RingSound[0] = '\0';
        SetFieldText(settings.RemoteAccessCode, QStringLiteral("947"));
        QDir().mkpath("Messages");
        QDir().mkpath("System Sounds");
        log = std::make_unique<TCallLog>(settings);
        calls = std::make_unique<TCallController>(settings, *log);
        calls->AnsweringFactory = [this] {
            auto a = std::make_unique<FakeAnswering>();
            answering = a.get();
            return a;
        };
        calls->SetLine(&line);
        calls->Hooks.Trace = [this](const QString &t) { trace << t; };
        line.waveOut = line.waveIn = 0x10000 + 7;
        calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    }

    void Keys(const QString &keys) {
        for (QChar k : keys)
            calls->OnLineEvent(EV_DIGIT, QString(k));
    }
    TRemotePlayback *Remote() const { return calls->CurrentRemotePlayback(); }
    bool RemoteOpen() const { return Remote() && Remote()->IsOpen(); }

    TCallNode *AddCall(const char *name, const char *file, int heard) {
        TCallNode *n = log->NewCall(QStringLiteral("7135550000"), QLatin1String(name));
        SetFieldText(n->Record.MessageFile, QLatin1String(file));
        n->Record.MessageHeard = heard;
        log->SetCurrentCallRecord(nullptr);
        return n;
    }

    // A call answered by the machine, taking a message.
    void AnsweredCall() {
        calls->OnCallerId(0, "JOHN", "7135551234");
        calls->TakeMessageButtonClick();
        calls->OnLineEvent(EV_CONNECTED, "Connected");
        ASSERT_TRUE(answering && answering->running);
    }

    TSettings settings{};
    std::unique_ptr<TCallLog> log;
    std::unique_ptr<TCallController> calls;
    FakeAnswering *answering = nullptr;
    test::FakeCallLine line;
    QStringList trace;
};

TEST_F(RemoteAccess, TheAccessCodeIsComparedAfterEveryKeySkippingTheFirst) {
    struct Case {
        const char *code;
        const char *keys;
        int startsAfter; // keys typed when playback started; 0 = never
    } cases[] = {
        {"947", "#947", 4},  {"947", "5947", 4},  // the first key is skipped whatever it is
        {"947", "947", 0},                        // ... so its first digit is lost
        {"947", "#94", 0},   {"947", "#9470", 4}, // accepted as the last digit arrives
        {"947", "#*947", 0},                      // reading stops at the first non-digit
        {"", "#", 0},        {"", "#0", 0},       // empty: remote access is off
        {"9a", "#9", 0},                          // not a number: off as well
        {"0047", "#47", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.keys);
        SetUp();
        SetFieldText(settings.RemoteAccessCode, QLatin1String(c.code));
        int startedAt = 0;
        const QString keys = QLatin1String(c.keys);
        for (int i = 0; i < keys.size(); ++i) {
            calls->OnLineEvent(EV_DIGIT, QString(keys[i]));
            if (!startedAt && RemoteOpen()) startedAt = i + 1;
        }
        EXPECT_EQ(startedAt, c.startsAfter);
        EXPECT_EQ(calls->RemoteSession, c.startsAfter != 0);
    }
}

TEST_F(RemoteAccess, SpeakerphoneCodeReplacesQueuedHangupsWithOneIn120Seconds) {
    settings.RemoteSpeakerphoneCode = 55;
    calls->QueueAction(ACT_HANGUP, 2);
    calls->QueueAction(ACT_ANSWER, 0);
    line.calls.clear();
    Keys("#55");
    EXPECT_EQ(line.calls, QStringList{"Speakerphone 1"});
    ASSERT_EQ(calls->Actions().size(), 2u);
    EXPECT_EQ(calls->Actions()[0].Type, ACT_ANSWER);
    EXPECT_EQ(calls->Actions()[1].Type, ACT_HANGUP);
    EXPECT_EQ(calls->Actions()[1].Due, Now() + 120);
    EXPECT_FALSE(RemoteOpen());

    // Off (0): the same keys do nothing.
    SetUp();
    settings.RemoteSpeakerphoneCode = 0;
    line.calls.clear();
    Keys("#0");
    EXPECT_TRUE(line.calls.isEmpty());
}

TEST_F(RemoteAccess, NewMessagesAreListedOldestFirstWithTheirAnnouncements) {
    ASSERT_TRUE(WriteWav("System Sounds/msg1.wav", Tone(1000, 11025, 0.1)));
    TCallNode *heard = AddCall("HEARD", "msg1.wav", 1);
    AddCall("NO MESSAGE", "", 0);
    TCallNode *first = AddCall("FIRST", "msg100.wav", 0);
    TCallNode *second = AddCall("SECOND", "msg200.wav", 0);
    (void)heard;
    Keys("#947");
    ASSERT_TRUE(RemoteOpen());
    TRemotePlayback &r = *Remote();
    ASSERT_EQ(r.Count(), 3);
    EXPECT_STREQ(r.Item(0).Caller, "FIRST");
    EXPECT_STREQ(r.Item(0).CalledFrom, "713-555-0000");
    EXPECT_STREQ(r.Item(0).When, first->Record.WhenText);
    EXPECT_STREQ(r.Item(0).Announcement, "System Sounds/msg1.wav");
    EXPECT_STREQ(r.Item(0).Message, "Messages/msg100.wav");
    EXPECT_STREQ(r.Item(0).Menu, "System Sounds/menu.wav");
    EXPECT_EQ(r.ItemNode(0), first);
    EXPECT_STREQ(r.Item(1).Caller, "SECOND");
    EXPECT_STREQ(r.Item(1).Announcement, "System Sounds/msg.wav") << "msg2.wav does not exist";
    EXPECT_EQ(r.ItemNode(1), second);
    EXPECT_STREQ(r.Item(2).Caller, "No more messages");
    EXPECT_STREQ(r.Item(2).CalledFrom, " ");
    EXPECT_STREQ(r.Item(2).Announcement, "System Sounds/msg0.wav");
    EXPECT_STREQ(r.Item(2).Message, "System Sounds/menu.wav");
    EXPECT_STREQ(r.Item(2).Menu, "0");
    EXPECT_TRUE(r.HangUpOnClose);
    EXPECT_EQ(calls->DigitCount, 0);
}

TEST_F(RemoteAccess, KeysMoveThroughTheListAndEndsAreReplayed) {
    // Without a wave device every step fails into the wait for a key, so the steps can be
    // followed one by one.
    AddCall("FIRST", "msg100.wav", 0);
    AddCall("SECOND", "msg200.wav", 0);
    Keys("#947");
    TRemotePlayback &r = *Remote();
    ASSERT_EQ(r.Count(), 3);
    EXPECT_EQ(r.CurrentItem, 1);
    EXPECT_EQ(r.Item(0).Step, 1) << "the announcement was tried";
    EXPECT_TRUE(r.Waiting());
    Keys("1"); // rewind
    EXPECT_EQ(r.CurrentItem, 1);
    EXPECT_EQ(r.Item(0).Step, 1);
    Keys("2"); // previous on the first row replays it from its announcement
    EXPECT_EQ(r.CurrentItem, 1);
    EXPECT_EQ(r.Item(0).Step, 1);
    Keys("3");
    EXPECT_EQ(r.CurrentItem, 2);
    EXPECT_EQ(r.Item(0).Step, 0) << "the row left starts again when it comes back";
    EXPECT_EQ(r.Item(1).Step, 1);
    Keys("33"); // next on the closing row replays the closing row
    EXPECT_EQ(r.CurrentItem, 3);
    EXPECT_EQ(r.Item(2).Step, 1);
    Keys("5"); // not a menu key
    EXPECT_EQ(r.CurrentItem, 3);
    Keys("2");
    EXPECT_EQ(r.CurrentItem, 2);

    // The idle close queues the hang-up 15 seconds later; the session stays, and a key on
    // the empty list closes it again.
    r.Timer2Timer();
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.Count(), 0);
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Due, Now() + 15);
    EXPECT_TRUE(calls->RemoteSession);
    Keys("3");
    EXPECT_TRUE(r.Waiting());
}

TEST_F(RemoteAccess, HashQuitsAndAHangUpByTheCallerLeavesNoLateHangUp) {
    Keys("#947");
    ASSERT_TRUE(RemoteOpen());
    Keys("#");
    EXPECT_FALSE(RemoteOpen());
    EXPECT_FALSE(calls->RemoteSession);
    EXPECT_STREQ(calls->Digits, "#");
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Due, Now() + 15);

    // Again, and this time the caller hangs up: the hang-up is at once, and none is left to
    // fall on the next call.
    Keys("947");
    ASSERT_TRUE(RemoteOpen());
    calls->RemoveActions(ACT_HANGUP);
    calls->OnLineEvent(EV_DISCONNECTED, "Disconnected");
    EXPECT_FALSE(RemoteOpen());
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Due, Now());

    // Hung up from here while listening: the next line-open closes the playback quietly.
    calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    Keys("#947");
    ASSERT_TRUE(RemoteOpen());
    calls->RemoveActions(ACT_HANGUP);
    calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    EXPECT_FALSE(RemoteOpen());
    EXPECT_FALSE(calls->RemoteSession);
    EXPECT_FALSE(calls->HasActions());
}

TEST_F(RemoteAccess, CallerHangingUpDuringTheGreetingNeverSwitchesTheSpeakerphoneOn) {
    calls->SpeakerPhoneChecked = true;
    AnsweredCall();
    line.calls.clear();
    calls->OnLineEvent(EV_DISCONNECTED, "Disconnected");
    EXPECT_EQ(answering->aborts, std::vector<bool>{true});
    answering->finished(2); // nothing was recorded
    EXPECT_FALSE(line.calls.contains("Speakerphone 1")) << line.calls.join(", ").toStdString();

    // A greeting that ends with the caller still there does put the call on the speakerphone.
    calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    calls->LastCallerIdTime = 0;
    AnsweredCall();
    line.calls.clear();
    answering->finished(2);
    EXPECT_TRUE(line.calls.contains("Speakerphone 1"));
}

TEST_F(RemoteAccess, KeyWhileRecordingEndsItWithoutLeavingAFile) {
    AddCall("OLDER", "msg100.wav", 0);
    ASSERT_TRUE(WriteWav("Messages/msg100.wav", Tone(700, 11025, 0.5)));
    AnsweredCall();
    TCallRecord *record = calls->CurrentCallRecord();
    ASSERT_TRUE(record);
    const QString name = QString::fromLatin1(record->MessageFile);
    ASSERT_FALSE(name.isEmpty());
    // The recording is under way: the file is on disk.
    ASSERT_TRUE(WriteWav(TCallLog::MessagePath(name), Tone(440, 11025, 2.0)));

    Keys("#947");
    EXPECT_EQ(answering->aborts, std::vector<bool>{false});
    EXPECT_STREQ(record->MessageFile, "");
    EXPECT_FALSE(QFileInfo::exists(TCallLog::MessagePath(name)));
    EXPECT_EQ(log->DeleteOrphanMessages(), 0) << "no file that no record names";
    ASSERT_TRUE(RemoteOpen());
    ASSERT_EQ(Remote()->Count(), 2) << "the older message and the closing row";
    EXPECT_STREQ(Remote()->Item(0).Caller, "OLDER");
    EXPECT_TRUE(QFileInfo::exists("Messages/msg100.wav"));
    TCallLog reread(settings);
    reread.LoadCallLog();
    int named = 0;
    for (TCallNode *n = reread.Head(); n; n = n->Next)
        named += n->Record.MessageFile[0] != 0;
    EXPECT_EQ(named, 1) << "saved: the call names no message";
}

} // namespace
