// Remote access through the whole program and the simulated line, in real time: the caller keys
// the access code during the greeting and hears the new messages with their announcements and
// the key menu, moves through them with the keys, and is hung up on when silent; the remote
// speakerphone code puts the line on the speakerphone.

#include "calls/RemotePlayback.h"
#include "telephony/TelephonyTrace.h"
#include "tests/e2e/E2eSupport.h"

#include <QFileInfo>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The prompts as tones the far end can tell apart.
constexpr int kMsg1 = 1000, kMsg2 = 1150, kMenu = 1300, kMsg0 = 1500;
constexpr int kFirstMessage = 700, kSecondMessage = 850;

class RemoteAccess : public E2eCall {
protected:
    void SetUp() override {
        E2eCall::SetUp();
        if (HasFatalFailure()) return;
        // A long greeting, so that the code is keyed while it plays.
        ASSERT_TRUE(WriteWav("Greetings/Test Greeting.wav", Tone(600, 11025, 6.0)));
        QDir().mkpath("System Sounds");
        QDir().mkpath("Messages");
        ASSERT_TRUE(WriteWav("System Sounds/msg1.wav", Tone(kMsg1, 11025, 0.6)));
        ASSERT_TRUE(WriteWav("System Sounds/msg2.wav", Tone(kMsg2, 11025, 0.6)));
        ASSERT_TRUE(WriteWav("System Sounds/menu.wav", Tone(kMenu, 11025, 0.6)));
        ASSERT_TRUE(WriteWav("System Sounds/msg0.wav", Tone(kMsg0, 11025, 0.6)));
        SetFieldText(settings.RemoteAccessCode, QStringLiteral("947"));
    }

    // Two calls in "CALL.LOG" with new messages (the older first) and one heard long ago.
    void WriteMessages() {
        ASSERT_TRUE(WriteWav("Messages/msg1000.wav", Tone(kFirstMessage, 11025, 1.0)));
        ASSERT_TRUE(WriteWav("Messages/msg2000.wav", Tone(kSecondMessage, 11025, 1.0)));
        ASSERT_TRUE(WriteWav("Messages/msg500.wav", Tone(400, 11025, 1.0)));
        TCallLog log(settings);
        auto add = [&](const char *name, const char *file, int heard, int when) {
            TCallNode *n = log.NewCall(QStringLiteral("7135550000"), QLatin1String(name));
            ASSERT_TRUE(n);
            SetFieldText(n->Record.MessageFile, QLatin1String(file));
            n->Record.MessageHeard = heard;
            n->Record.Result = crTookMessage;
            n->Record.CallTime = when;
        };
        add("OLD HEARD", "msg500.wav", 1, 500);
        add("FIRST", "msg1000.wav", 0, 1000);
        add("SECOND", "msg2000.wav", 0, 2000);
        ASSERT_TRUE(log.SaveCallLog(true));
    }

    // The prompts and messages heard, in order, without the greeting.
    QList<int> HeardOrder() const {
        QList<int> out;
        for (const linesim::Tone &t : ended->tonesHeard) {
            if (!t.digit.isEmpty() || t.seconds < 0.25) continue;
            for (int f : {kMsg1, kMsg2, kMenu, kMsg0, kFirstMessage, kSecondMessage})
                if (std::abs(t.freq1 - f) <= 25) out << f;
        }
        return out;
    }

    static linesim::IncomingCall KeyedCode(linesim::IncomingCall c, double from) {
        c.dtmf << qMakePair(from, QStringLiteral("#")) << qMakePair(from + 0.4, QStringLiteral("9"))
               << qMakePair(from + 0.8, QStringLiteral("4"))
               << qMakePair(from + 1.2, QStringLiteral("7"));
        return c;
    }
};

TEST_F(RemoteAccess, CodeDuringTheGreetingPlaysTheNewMessagesAndTheKeysMoveThroughThem) {
    WriteMessages();
    if (HasFatalFailure()) return;
    StartAndConnect();
    ASSERT_EQ(calls->CallLog().Count(), 3);
    linesim::IncomingCall c = KeyedCode(Caller(), 1.5);
    // First message: announcement, message, menu (about 3.5 s); then next, then previous.
    c.dtmf << qMakePair(8.0, QStringLiteral("3")) << qMakePair(13.0, QStringLiteral("2"));
    bool remoteShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (TRemotePlayback *r = calls->Calls().CurrentRemotePlayback())
            remoteShown = remoteShown || r->IsOpen();
    });
    watch.start(200);
    ASSERT_TRUE(RunCall(c, 120000));
    EXPECT_TRUE(ended->answered);
    EXPECT_EQ(ended->ended, "host-hangup");
    EXPECT_TRUE(remoteShown);
    EXPECT_FALSE(Heard(933)) << "no message is taken: " << HeardList().toStdString();

    const QList<int> expected = {kMsg1, kFirstMessage, kMenu,         kMsg2, kSecondMessage,
                                 kMenu, kMsg1,         kFirstMessage, kMenu};
    const QList<int> heard = HeardOrder();
    QStringList shown;
    for (int f : heard)
        shown << QString::number(f);
    EXPECT_EQ(heard.mid(0, expected.size()), expected)
        << shown.join(' ').toStdString() << " / " << HeardList().toStdString();

    // Silent after the last menu: the window closes 10 seconds later and the call is hung up
    // 15 seconds after that.
    EXPECT_GT(ended->connectedSeconds, 15.0 + 10 + 14);
    EXPECT_LT(ended->connectedSeconds, 15.0 + 10 + 15 + 12);
    EXPECT_TRUE(TTelephonyTrace::Instance().Lines().contains("Qued to hangup in 15 seconds"));

    // Both messages were heard; the call keeps no message of its own.
    TCallLog &log = calls->CallLog();
    ASSERT_EQ(log.Count(), 4);
    int heardCount = 0;
    for (TCallNode *n = log.Head(); n; n = n->Next)
        if (n->Record.MessageFile[0] && n->Record.MessageHeard) ++heardCount;
    EXPECT_EQ(heardCount, 3);
    TCallNode *last = log.Head();
    while (last->Next)
        last = last->Next;
    EXPECT_STREQ(last->Record.MessageFile, "");
    EXPECT_FALSE(last->Record.Result & crTookMessage);
    EXPECT_EQ(QDir("Messages").entryList({"*.wav"}, QDir::Files).size(), 3);
    TCallLog reread(settings);
    ASSERT_EQ(reread.LoadCallLog(), 4);
    EXPECT_EQ(reread.Head()->Next->Record.MessageHeard, 1) << "saved as heard";
}

TEST_F(RemoteAccess, WithoutNewMessagesTheCallerHearsTheEndOfTheListAndIsHungUpOn) {
    StartAndConnect();
    ASSERT_TRUE(RunCall(KeyedCode(Caller(), 1.5), 120000));
    EXPECT_EQ(ended->ended, "host-hangup");
    EXPECT_EQ(HeardOrder(), QList<int>{kMsg0}) << HeardList().toStdString();
    EXPECT_GT(ended->connectedSeconds, 3.0 + 10 + 14);
    EXPECT_LT(ended->connectedSeconds, 3.0 + 10 + 15 + 12);
}

TEST_F(RemoteAccess, SpeakerphoneCodeTurnsTheSpeakerphoneOn) {
    settings.RemoteSpeakerphoneCode = 55;
    StartAndConnect();
    bool on = false;
    QObject::connect(sim.get(), &linesim::Simulator::SpeakerphoneChanged, form.get(),
                     [&](bool state) { on = on || state; });
    linesim::IncomingCall c = Caller();
    c.dtmf = {{1.5, QStringLiteral("#")}, {1.9, QStringLiteral("5")}, {2.3, QStringLiteral("5")}};
    c.hangupAfter = 6;
    ASSERT_TRUE(RunCall(c));
    EXPECT_TRUE(on) << "the simulated modem reports the speakerphone on";
    EXPECT_EQ(ended->ended, "caller-hangup");
    EXPECT_TRUE(TTelephonyTrace::Instance().Lines().contains("Qued to hangup in 120 seconds"));
}

} // namespace
