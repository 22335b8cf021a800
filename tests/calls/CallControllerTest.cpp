// The call controller's decisions against a scripted session: rings, caller identification,
// answering, the per-call state, digits, the end of message taking and the deferred actions.

#include "calls/CallController.h"
#include "app/CallControls.h"
#include "calls/Prmessage.h"
#include "history/CallLog.h"
#include "history/HistoryRows.h"
#include "paging/Pager.h"
#include "phonebook/PhoneBook.h"
#include "settings/Settings.h"
#include "tests/calls/CallsTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

using namespace veltrin;

namespace {

// Wires a call controller to a call log, a history list, plain widgets used as the call controls,
// a pager and a scripted line. SetUp then opens the line, so every test starts from a reset call.
class CallController : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        // An empty ring sound, so rings play nothing.
        settings.RingSound[0] = '\0';
        // Message and greeting folders relative to the working directory, which later tests write
        // into and read back.
        QDir().mkpath("Messages");
        QDir().mkpath("Greetings");
        log = std::make_unique<TCallLog>(settings);
        rows = std::make_unique<THistoryRows>(*log, &list);
        // Five columns, so the hc* column indexes that LastRowText reads exist.
        list.setColumnCount(5);
        calls = std::make_unique<TCallController>(settings, *log);
        // The adapter carries controller state onto these widgets; tests read answer, flash,
        // status and takeMessage to see decisions.
        adapter = std::make_unique<TCallControlsAdapter>(
            *calls,
            TCallControls{&window, &answer, &flash, &takeMessage, &speaker, &status, &thisCall});
        // Message taking shows its form in window; TakeMessageSetsTheSequenceUp casts Answering()
        // back to this type.
        calls->AnsweringFactory = [this] {
            return std::make_unique<TMessageFormAnswering>(&window);
        };
        // Collects trace lines so tests can look for messages such as "Ignoring caller ID".
        calls->Hooks.Trace = [this](const QString &t) { trace << t; };
        calls->Pager = &pager;
        calls->SetLine(&line);
        // The line-opened event also clears per-call state, as LineOpenedResetsTheCall shows.
        calls->OnLineEvent(EV_LINE_OPENED, "Opened Simulated Voice Modem");
    }

    void Ring(int times) {
        for (int i = 0; i < times; ++i)
            calls->OnLineEvent(EV_RINGING, "Ringing");
    }
    // Text of the top history row in a column, or an empty string when the list has no rows.
    QString LastRowText(int column) const {
        return list.topLevelItemCount() ? list.topLevelItem(0)->text(column) : QString();
    }

    TSettings settings{};
    QTreeWidget list;
    QWidget window;
    QToolButton answer, flash, takeMessage;
    QCheckBox speaker;
    QLabel status;
    QWidget thisCall;
    // Built from settings, which must therefore be declared above it, because members are
    // constructed in declaration order.
    TPager pager{settings};
    std::unique_ptr<TCallLog> log;
    std::unique_ptr<TCallController> calls;
    std::unique_ptr<THistoryRows> rows;
    // Declared after the controller, so it is destroyed before the controller it refers to.
    std::unique_ptr<TCallControlsAdapter> adapter;
    test::FakeCallLine line;
    QStringList trace;
};

// Fills every per-call field, and makes a record through caller ID. A second line-opened event
// must then zero the fields, drop the record and put a disabled Answer button back.
TEST_F(CallController, LineOpenedResetsTheCall) {
    calls->RingCount = 4;
    calls->CallFlags = CF_TALK;
    calls->DigitCount = 3;
    calls->GreetingPath = "Greetings/x.wav";
    calls->PendingCallerName = "JOHN";
    calls->CallStartTime = 2;
    calls->OnCallerId(0, "JOHN", "5551234");
    ASSERT_TRUE(calls->CurrentCallRecord());
    answer.setText("Hangup");
    flash.setEnabled(true);
    calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    EXPECT_EQ(calls->RingCount, 0);
    EXPECT_EQ(calls->CallFlags, 0);
    EXPECT_EQ(calls->DigitCount, 0);
    EXPECT_EQ(calls->CallStartTime, 0);
    EXPECT_TRUE(calls->GreetingPath.isEmpty());
    EXPECT_TRUE(calls->PendingCallerName.isEmpty());
    EXPECT_FALSE(calls->CurrentCallRecord());
    EXPECT_EQ(answer.text(), "Answer");
    EXPECT_FALSE(answer.isEnabled());
    EXPECT_FALSE(flash.isEnabled());
}

// With five rings to answer: ring 1 shows Take-message and enables Answer, ring 3 logs a record
// without caller ID, and ring 5 answers exactly once with message-taking flags.
TEST_F(CallController, AnswersAtTheSetRingWithMessageTakingAndLogsUnidentifiedCallsAtRingThree) {
    window.show();
    settings.RingsToAnswer = 5;
    Ring(1);
    EXPECT_TRUE(takeMessage.isVisible()) << "the Take-message button is shown from ring 1";
    EXPECT_EQ(status.text(), "Ringing 1");
    EXPECT_EQ(answer.toolTip(), "Answer this call");
    EXPECT_TRUE(answer.isEnabled());
    Ring(1);
    EXPECT_EQ(log->Count(), 0);
    Ring(1);
    ASSERT_EQ(log->Count(), 1) << "a call without caller ID is logged at ring 3";
    EXPECT_STREQ(log->Head()->Record.CallerName, "No callerID info");
    EXPECT_STREQ(log->Head()->Record.Number, "000-000-0000");
    EXPECT_EQ(QFileInfo("CALL.LOG").size(), 616);
    Ring(1);
    EXPECT_FALSE(line.calls.contains("Answer"));
    Ring(1);
    EXPECT_EQ(line.calls.count("Answer"), 1);
    EXPECT_EQ(calls->CallFlags, CF_TAKE_MESSAGE | CF_TALK);
    EXPECT_EQ(log->Count(), 1) << "no second record at the answer";
}

// With zero rings to answer, the controller never answers and never shows Take-message.
TEST_F(CallController, RingsToAnswerZeroNeverAnswers) {
    window.show();
    settings.RingsToAnswer = 0;
    Ring(12);
    EXPECT_FALSE(takeMessage.isVisible());
    EXPECT_FALSE(line.calls.contains("Answer"));
    EXPECT_EQ(log->Count(), 1) << "the record is still made at ring 3";
}

// Caller ID trims the name and writes ten digits as 713-555-1234. It stamps the test clock's
// second, fills the history row and becomes the current record. It does not answer before ring 4.
TEST_F(CallController, CallerIdMakesTheRecordBeforeTheAnswerAndIsAcceptedOncePer10Seconds) {
    settings.RingsToAnswer = 4;
    Ring(1);
    calls->OnCallerId(0, "  JOHN Q PUBLIC  ", "7135551234");
    ASSERT_EQ(log->Count(), 1);
    const TCallRecord &r = log->Head()->Record;
    EXPECT_STREQ(r.Number, "713-555-1234");
    EXPECT_STREQ(r.CallerName, "JOHN Q PUBLIC");
    EXPECT_EQ(r.CallTime, 1'700'000'000);
    EXPECT_EQ(QFileInfo("CALL.LOG").size(), 616);
    EXPECT_EQ(LastRowText(hcName), "JOHN Q PUBLIC");
    EXPECT_EQ(LastRowText(hcNumber), "713-555-1234");
    EXPECT_EQ(calls->CurrentCallRecord(), &log->Head()->Record);
    EXPECT_FALSE(line.calls.contains("Answer"));

    // A second caller ID 10 seconds after the first is ignored, but one at 11 seconds makes a new
    // record. Only caller IDs more than 10 seconds apart are accepted.
    test::TestClock().Advance(10);
    calls->OnCallerId(0, "OTHER", "5550000");
    EXPECT_EQ(log->Count(), 1);
    EXPECT_TRUE(trace.contains("Ignoring caller ID"));
    test::TestClock().Advance(1);
    calls->OnCallerId(0, "OTHER", "5550000");
    EXPECT_EQ(log->Count(), 2);

    // Texts longer than the fields are cut.
    test::TestClock().Advance(11);
    // Inputs of 80 and 40 characters are cut to 63 and 31.
    calls->OnCallerId(0, QString(80, 'N'), QString(40, '9'));
    EXPECT_EQ(calls->PendingCallerName.size(), 63);
    EXPECT_EQ(calls->PendingCallerNumber.size(), 31);
}

// A phone book entry with pbHangUp counts the call and marks the record hung up. It takes the
// entry's greeting from Greetings/ and pops up the name and formatted number joined by \r. The
// answer is queued rather than sent at once.
TEST_F(CallController, BlockedCallerIsAnsweredNextTickHearsTheGreetingAndIsHungUp) {
    TPhoneBookEntry entry{};
    std::strcpy(entry.DisplayName, "Pushy Seller");
    std::strcpy(entry.PersonalGreeting, "Go away.wav");
    entry.Action = pbHangUp;
    calls->Hooks.FindPhoneBookEntry = [&](const TCallRecord &) { return &entry; };
    QString popup;
    calls->Hooks.RequestPopup = [&](const QString &text) { popup = text; };
    settings.FlashCaller = true;
    calls->OnCallerId(0, "SELLER INC", "8005550000");
    const TCallRecord &r = log->Head()->Record;
    EXPECT_TRUE(r.Result & crHungUp);
    EXPECT_EQ(entry.TimesCalled, 1);
    EXPECT_EQ(calls->GreetingPath, "Greetings/Go away.wav");
    EXPECT_EQ(popup, "Pushy Seller\r800-555-0000");
    EXPECT_EQ(calls->CallFlags, CF_HANGUP_AFTER);
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Type, ACT_ANSWER);
    EXPECT_EQ(QFileInfo("CALL.LOG").size(), 616);

    test::TestClock().Advance(1);
    // The queued answer runs on the first tick after its second has passed.
    EXPECT_TRUE(calls->RunDueActions());
    EXPECT_TRUE(line.calls.contains("Answer"));
    // Connected: the greeting alone (it cannot be played on this line: the sequence goes on as
    // if it had, and ends with 2), then a hang-up two seconds later.
    line.waveOut = 0x10000 + 99;
    calls->OnLineEvent(EV_CONNECTED, "Connected");
    EXPECT_EQ(calls->CallFlags, 0);
    // The hang-up is queued only when the greeting sequence ends, after the event has returned,
    // hence the wait.
    ASSERT_TRUE(test::WaitFor([&] { return calls->HasActions(); }, 5000));
    EXPECT_EQ(calls->Actions()[0].Type, ACT_HANGUP);
    EXPECT_EQ(calls->Actions()[0].Due, Now() + 2);
    EXPECT_FALSE(calls->MessageFormVisible());
}

// Taking a message before caller ID logs "Unknown" and answers. The later ring 3 makes no second
// record.
TEST_F(CallController, TakeMessageNowBeforeCallerIdLogsUnknown) {
    Ring(1);
    calls->TakeMessageButtonClick();
    ASSERT_EQ(log->Count(), 1);
    EXPECT_STREQ(log->Head()->Record.CallerName, "Unknown");
    EXPECT_STREQ(log->Head()->Record.Number, "000-000-0000");
    EXPECT_EQ(line.calls.count("Answer"), 1);
    Ring(2);
    EXPECT_EQ(log->Count(), 1) << "ring 3 finds a caller already";
}

// The connected event starts message taking only when the line reports owner 1. Message taking
// clears the flags, avoids the speaker even with UseSpeakerPhone set, reports that sound is
// missing, prompts, sets the start time and enables Flash.
TEST_F(CallController, ConnectStartsMessageTakingOnlyForOwnedIncomingCalls) {
    calls->CallFlags = CF_TAKE_MESSAGE | CF_TALK;
    settings.UseSpeakerPhone = true;
    line.owner = 0;
    calls->OnLineEvent(EV_CONNECTED, "Connected");
    EXPECT_EQ(calls->CallFlags, CF_TAKE_MESSAGE | CF_TALK) << "a call we don't own is left alone";

    line.owner = 1;
    line.calls.clear();
    calls->OnLineEvent(EV_CONNECTED, "Connected");
    EXPECT_EQ(calls->CallFlags, 0);
    EXPECT_FALSE(line.calls.contains("Speakerphone 1")) << "machine answers stay off the speaker";
    EXPECT_EQ(status.text(), "Can't take message modem does not support sound");
    ASSERT_FALSE(test::Prompts().History().empty());
    EXPECT_GT(calls->CallStartTime, 0);
    EXPECT_TRUE(flash.isEnabled());

    // The user's own answer connects on the speakerphone.
    calls->CallFlags = 0;
    answer.setText("Answer");
    // Clicking the button while it reads "Answer" sets only CF_TALK, so this connection goes to
    // the speakerphone.
    calls->AnswerHangupButtonClick();
    EXPECT_EQ(calls->CallFlags, CF_TALK);
    line.calls.clear();
    calls->OnLineEvent(EV_CONNECTED, "Connected");
    EXPECT_EQ(line.calls, QStringList{"Speakerphone 1"});
}

TEST_F(CallController, DigitsAreCollectedUpTo80AndHashStartsAgain) {
    SetFieldText(settings.RemoteAccessCode, QString());
    // Sends 85 digits; only the first 80 are kept.
    for (int i = 0; i < 85; ++i)
        calls->OnLineEvent(EV_DIGIT, QString::number(i % 10));
    EXPECT_EQ(calls->DigitCount, 80);
    EXPECT_EQ(QByteArray(calls->Digits).size(), 80);
    calls->RemoteSession = true;
    // "#" ends a remote session and restarts collection, so the buffer then holds only "#".
    calls->OnLineEvent(EV_DIGIT, "#");
    EXPECT_FALSE(calls->RemoteSession);
    EXPECT_EQ(calls->DigitCount, 1);
    EXPECT_STREQ(calls->Digits, "#");
}

TEST_F(CallController, DisconnectQueuesAnImmediateHangup) {
    // A disconnect queues a hang-up with zero delay.
    calls->OnLineEvent(EV_DISCONNECTED, "Call State Disconnected");
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Type, ACT_HANGUP);
    EXPECT_TRUE(trace.contains("Qued to hangup in 0 seconds"));
}

TEST_F(CallController, DeferredActionsRunOneAtATimeStrictlyAfterTheirSecond) {
    // Zero-delay actions still wait for the clock to pass the second they were queued in. Each
    // tick runs at most one action, in queue order, and the 5-second action waits until a later
    // second.
    calls->QueueAction(ACT_ANSWER, 0);
    calls->QueueAction(ACT_HANGUP, 0);
    calls->QueueAction(ACT_HANGUP, 5);
    EXPECT_TRUE(trace.contains("Qued to answer in 0 seconds"));
    line.calls.clear();
    EXPECT_FALSE(calls->RunDueActions()) << "a tick in the same second leaves them";
    test::TestClock().Advance(1);
    EXPECT_TRUE(calls->RunDueActions());
    EXPECT_EQ(line.calls, QStringList{"Answer"});
    EXPECT_TRUE(calls->RunDueActions());
    EXPECT_EQ(line.calls, (QStringList{"Answer", "Hangup"}));
    EXPECT_FALSE(calls->RunDueActions());
    test::TestClock().Advance(5);
    EXPECT_TRUE(calls->RunDueActions());
    EXPECT_FALSE(calls->HasActions());

    // Without a session the queue waits.
    calls->QueueAction(ACT_HANGUP, 0);
    // With no line, due actions stay queued. RemoveActions then drops every hang-up and leaves the
    // answer.
    calls->SetLine(nullptr);
    test::TestClock().Advance(3);
    EXPECT_FALSE(calls->RunDueActions());
    EXPECT_TRUE(calls->HasActions());
    calls->QueueAction(ACT_ANSWER, 0);
    calls->RemoveActions(ACT_HANGUP);
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Type, ACT_ANSWER);
}

// Ending code 1 marks the record as a taken message and clears MessageHeard. It schedules a
// message scan 5 seconds ahead, queues a hang-up 2 seconds ahead, and sends the collected digits
// to the pager.
TEST_F(CallController, MessageTakenMarksTheRecordAndHangsUpTwoSecondsLater) {
    settings.AllowRemotePage = true;
    SetFieldText(settings.PagerNumber, "5551000");
    qint64 scan = 0;
    calls->Hooks.ScheduleMessageScan = [&](qint64 when) { scan = when; };
    calls->OnCallerId(0, "JOHN", "7135551234");
    TCallRecord *r = calls->CurrentCallRecord();
    ASSERT_TRUE(r);
    r->MessageHeard = 1;
    // Each of the 35 digits is sent as its own digit event.
    for (char d : QByteArray("12345678901234567890123456789012345")) // 35 digits
        if (d) calls->OnLineEvent(EV_DIGIT, QString(QLatin1Char(d)));
    calls->MessageTakingFinished(1);
    EXPECT_TRUE(r->Result & crTookMessage);
    EXPECT_EQ(r->MessageHeard, 0);
    EXPECT_EQ(scan, 1'700'000'005);
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Due, 1'700'000'002);
    ASSERT_EQ(pager.Requested.size(), 1);
    EXPECT_EQ(pager.Requested[0].first, "12345678901234567890123") << "32 digits or more: 23";
    EXPECT_EQ(pager.Requested[0].second, 30);
    EXPECT_EQ(LastRowText(hcAction), "Took message");

    // The queued hang-up reports the end again; twice is harmless.
    calls->MessageTakingFinished(1);
    EXPECT_TRUE(r->Result & crTookMessage);
    EXPECT_EQ(log->Count(), 1);
    // The change is on disk at once.
    TCallLog reread(settings);
    ASSERT_EQ(reread.LoadCallLog(), 1);
    EXPECT_TRUE(reread.Head()->Record.Result & crTookMessage);
}

TEST_F(CallController, NoMessageDeletesTheFileAndHangsUpOrGoesToTheSpeaker) {
    calls->OnCallerId(0, "JOHN", "7135551234");
    TCallRecord *r = calls->CurrentCallRecord();
    const QString name = log->NameMessageFile(*r);
    ASSERT_TRUE(test::WriteFile("Messages/" + name, "partial"));
    // Ending code 2 empties MessageFile, deletes the partial file, leaves the record unflagged and
    // queues one hang-up.
    calls->MessageTakingFinished(2);
    EXPECT_STREQ(r->MessageFile, "");
    EXPECT_FALSE(QFileInfo::exists("Messages/" + name));
    EXPECT_FALSE(r->Result & crTookMessage);
    ASSERT_EQ(calls->Actions().size(), 1u);

    speaker.setChecked(true);
    line.calls.clear();
    // With the speaker box checked, code 2 turns on the speakerphone instead of queuing another
    // hang-up.
    calls->MessageTakingFinished(2);
    EXPECT_EQ(line.calls, QStringList{"Speakerphone 1"});
    EXPECT_EQ(calls->Actions().size(), 1u);

    // During remote access the end of a greeting leaves the call alone.
    calls->RemoteSession = true;
    speaker.setChecked(false);
    calls->MessageTakingFinished(2);
    EXPECT_EQ(calls->Actions().size(), 1u);
}

// TakeMessage names the message after the clock's second, moving on to the next second because
// msg1700000000.wav exists. Record time choice 7 gives 240 seconds. A missing greeting falls back
// to the default list. Both devices come from the line.
TEST_F(CallController, TakeMessageSetsTheSequenceUp) {
    line.waveOut = line.waveIn = 0x10000 + 42;
    settings.MaxRecordTime = 7;
    calls->OnCallerId(0, "JOHN", "7135551234");
    calls->GreetingPath = "Greetings/Missing.wav";
    calls->CallFlags = CF_TAKE_MESSAGE | CF_TALK;
    ASSERT_TRUE(test::WriteFile("Messages/msg1700000000.wav", "a message of the same second"));
    calls->TakeMessage();
    TPRMessageForm *form = static_cast<TMessageFormAnswering *>(calls->Answering())->Form();
    EXPECT_EQ(calls->CallFlags, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(status.text(), "Taking Message");
    EXPECT_EQ(form->MessagePath, "Messages/msg1700000001.wav") << "the next free second";
    EXPECT_STREQ(calls->CurrentCallRecord()->MessageFile, "msg1700000001.wav");
    EXPECT_EQ(form->MaxRecordSeconds, 240);
    EXPECT_EQ(form->InDevice, 0x10000 + 42);
    EXPECT_EQ(form->OutDevice, 0x10000 + 42);
    EXPECT_EQ(form->CurrentFile, "Greetings/Default Greeting 1.wav") << "the fallback greeting";
    EXPECT_EQ(form->BeepFile, "System Sounds/beep.wav");
    EXPECT_EQ(form->ShownName, "JOHN");
    EXPECT_EQ(form->ShownNumber, "713-555-1234");
    EXPECT_TRUE(form->StreamToFile);
    EXPECT_EQ(form->SilenceSeconds, 7);
    calls->AbortAnswering(false);
    EXPECT_FALSE(calls->MessageFormVisible());

    // Greeting only with MaxRecordTime 0.
    settings.MaxRecordTime = 0;
    // Choice 0 gives zero recording seconds and no input device, so only the greeting plays.
    calls->TakeMessage();
    EXPECT_EQ(form->InDevice, 0);
    EXPECT_EQ(form->MaxRecordSeconds, 0);
    calls->AbortAnswering(false);
}

TEST_F(CallController, RecordTimeChoicesAreTheListedOnes) {
    // Choices 0 to 8 map to these seconds. Choices above 8 give 480 and negative choices give 15.
    const int expected[] = {0, 15, 30, 45, 60, 90, 120, 240, 480};
    for (int choice = 0; choice <= 8; ++choice)
        EXPECT_EQ(TCallController::MaxRecordSecondsFor(choice), expected[choice]) << choice;
    EXPECT_EQ(TCallController::MaxRecordSecondsFor(99), 480);
    EXPECT_EQ(TCallController::MaxRecordSecondsFor(-3), 15);
}

TEST_F(CallController, DefaultGreetingComesFromTheListUpToTheFirstShortLine) {
    struct Case {
        QByteArray list;
        QStringList allowed;
    } cases[] = {
        {"Default Greeting 1.wav\r\nDefault Greeting 2.wav\r\n",
         {"Greetings/Default Greeting 1.wav", "Greetings/Default Greeting 2.wav"}},
        {"Only.wav\r\nx\r\nNever.wav\r\n", {"Greetings/Only.wav"}},
        {"", {"Greetings/"}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(test::WriteFile("DefaultGreetings", c.list));
        // The clock moves before each pick, so picks are made in different seconds. Every pick
        // must come from the lines before the first short one.
        for (int i = 0; i < 5; ++i) {
            test::TestClock().Advance(1);
            calls->PickDefaultGreeting();
            EXPECT_TRUE(c.allowed.contains(calls->GreetingPath))
                << calls->GreetingPath.toStdString();
        }
    }
    QFile::remove("DefaultGreetings");
    // With no list file, the greeting path is the bare folder.
    calls->PickDefaultGreeting();
    EXPECT_EQ(calls->GreetingPath, "Greetings/");
}

TEST_F(CallController, ButtonsActThroughTheSession) {
    // After a flash and an answered event the button reads Hangup, and the hook button sends
    // Hangup.
    calls->FlashButtonClick();
    calls->OnLineEvent(EV_ANSWERED, "Answered");
    EXPECT_EQ(answer.text(), "Hangup");
    calls->HookButtonClick();
    EXPECT_EQ(line.calls.mid(line.calls.size() - 2), (QStringList{"Flash", "Hangup"}));
    calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    settings.UseSpeakerPhone = true;
    line.calls.clear();
    // Once the line is reopened with UseSpeakerPhone set, the hook button turns the speakerphone
    // on and then calls ' '. Unchecking the box and clicking clears the setting and sends
    // Speakerphone 2.
    calls->HookButtonClick();
    EXPECT_EQ(line.calls, (QStringList{"Speakerphone 1", "MakeCall ' '"}));
    speaker.setChecked(false);
    line.calls.clear();
    calls->UseSpeakerPhoneButtonClick();
    EXPECT_FALSE(settings.UseSpeakerPhone);
    EXPECT_EQ(line.calls, QStringList{"Speakerphone 2"});

    // Without a session the hook button connects first.
    calls->SetLine(nullptr);
    bool connected = false;
    calls->Hooks.ConnectButtonClick = [&] {
        connected = true;
        calls->SetLine(&line);
    };
    line.calls.clear();
    // With no line, the hook button first calls the ConnectButtonClick hook, then calls out on the
    // line that hook set.
    calls->HookButtonClick();
    EXPECT_TRUE(connected);
    EXPECT_TRUE(line.calls.contains("MakeCall ' '"));
}

TEST_F(CallController, RemoteWindowCloseHangsUp15SecondsLaterWhenAsked) {
    // Closing the remote window without asking queues nothing; asking queues a hang-up 15 seconds
    // after the clock.
    calls->RemoteWindowClosed(false);
    EXPECT_FALSE(calls->HasActions());
    calls->RemoteWindowClosed(true);
    ASSERT_EQ(calls->Actions().size(), 1u);
    EXPECT_EQ(calls->Actions()[0].Due, 1'700'000'015);
}

} // namespace
