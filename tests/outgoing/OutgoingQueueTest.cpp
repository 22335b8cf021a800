// The to-call queue against a scripted session: queuing, placement with its dial strings and
// texts, retries, one call per tick, the time remaining, and the end of a call.

#include "outgoing/OutgoingQueue.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "tests/calls/CallsTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace veltrin;

namespace {

// Drives TOutgoingQueue through its callback members, each wired in the fixture to a field that
// the checks read back, with ScriptedLine as the line it dials on. QueueOutgoingCall copies a
// record into a sorted row. PlaceCall or ScanOutgoingQueue turns a due row into one MakeCall.
// Connected and Ended then decide whether the row leaves for the history or waits 30 seconds for a
// retry. Times are day counts from the clock, so seconds are written as n/86400. When the Line
// callback returns null there is no connection, which holds rows back without counting an attempt.
class ScriptedLine : public test::FakeCallLine {
public:
    // Lets the base class log the call, then keeps the exact dial string with its lead character
    // so cases can compare it whole. The return is scripted: 1 lets the call go through, while -1
    // makes the queue count a failed attempt, as in the retry test.
    int MakeCall(const char *number) override {
        test::FakeCallLine::MakeCall(number);
        dialed << QString::fromLatin1(number);
        return makeCallResult;
    }
    // Every dial string in order, e.g. " 9,555-8900". A refused call is logged too, so the size
    // counts attempts, not placed calls.
    QStringList dialed;
    int makeCallResult = 1;
};

// Builds a queue record from NewOutgoingCall's defaults. When is in days, so Now() - 0.001 is
// about 86 seconds past and due at once. An empty pagerText makes a voice call; any other text
// makes a page unless DialPadCall is set.
TOutgoingCall Call(const char *name, const char *number, double when, const char *pagerText = "") {
    TOutgoingCall c = NewOutgoingCall();
    SetFieldText(c.Name, name);
    SetFieldText(c.Number, number);
    SetFieldText(c.PagerText, pagerText);
    c.When = when;
    return c;
}

class OutgoingQueue : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        // With "9," as the prefix and 713 as the local code, 713-555-8900 dials as 9,555-8900,
        // while 409-555-8900 becomes 9,1 409 555-8900.
        SetFieldText(settings.PreDialString, "9,");
        SetFieldText(settings.LocalAreaCodes, "713");
        // With the dial tone wait off, the dial string starts with a space; with it on, it starts
        // with '~', as the second placement case shows.
        settings.WaitForDialtone = 0;
        settings.UseSpeakerPhone = 0;
        // There is no line while disconnected, so the queue marks due rows "Waiting for connect"
        // instead of dialing.
        queue.Line = [this]() -> TCallLine * { return connected ? &line : nullptr; };
        queue.SetCallFlags = [this](int f) { flags = f; };
        queue.AddCallFlags = [this](int f) { flags |= f; };
        queue.SetCurrent = [this](TOutgoingCall *c) { current = c; };
        queue.ShowStatus = [this](const QString &t) { status = t; };
        queue.SpeechLoaded = [this] { return speechLoaded; };
        // Each spoken text is kept with its delay, e.g. "Calling BOB (1)".
        queue.QueueSpeech = [this](const QString &t, int delay) {
            spoken << QStringLiteral("%1 (%2)").arg(t).arg(delay);
        };
        queue.AddOutgoingHistory = [this](const TOutgoingCall &c) { history.push_back(c); };
    }
    double Now() const { return Clock::Current().NowDays(); }
    // Indexes follow the queue's list order, which is the sort of the When column, not the order
    // of queuing.
    TOutgoingCall &Row(int i) { return *queue.Entries()[std::size_t(i)].Call; }
    QString StatusOf(int i) { return queue.Entries()[std::size_t(i)].Status; }

    TSettings settings{};
    TOutgoingQueue queue{settings};
    ScriptedLine line;
    bool connected = true;
    bool speechLoaded = false;
    int flags = 0;
    TOutgoingCall *current = nullptr;
    QString status;
    QStringList spoken;
    std::vector<TOutgoingCall> history;
};

TEST_F(OutgoingQueue, QueuingCopiesTheRecordAndKeepsTheRowsInTimeOrder) {
    TOutgoingCall late = Call("LATE", "5551000", Now() + 0.5);
    late.Attempts = 7;
    late.State = ocPlaced;
    // The returned pointer is the queue's own row, so renaming the caller's record afterwards must
    // not reach it. The copy starts with no attempts and the waiting state, whatever it was given.
    TOutgoingCall *copy = queue.QueueOutgoingCall(late);
    std::strcpy(late.Name, "CHANGED");
    queue.QueueOutgoingCall(Call("EARLY", "5552000", Now() + 0.1));
    ASSERT_EQ(queue.Count(), 2);
    EXPECT_STREQ(Row(0).Name, "EARLY");
    EXPECT_EQ(&Row(1), copy);
    EXPECT_STREQ(copy->Name, "LATE") << "the queue holds its own copy";
    EXPECT_EQ(copy->Attempts, 0);
    EXPECT_EQ(copy->State, ocWaiting);
    EXPECT_EQ(StatusOf(1), "Waiting");

    // Sorted the other way when the user sorted the "When" column downwards.
    settings.OutgoingSortDown[3] = 1;
    // With the sort turned down, the three rows read LATE, MIDDLE, EARLY: latest first.
    queue.QueueOutgoingCall(Call("MIDDLE", "5553000", Now() + 0.3));
    EXPECT_STREQ(Row(0).Name, "LATE");
    EXPECT_STREQ(Row(2).Name, "EARLY");
}

// One placement: the record's inputs, then the dial string, status text, call flags and NoCharge
// expected after PlaceCall.
struct PlaceCase {
    const char *name;
    const char *number;
    const char *pagerText;
    bool dialPad, dialAsIs, waitForDialtone;
    const char *dialed;
    const char *status;
    int flags;
    bool noCharge;
};

class Placement : public OutgoingQueue, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Placement, DialsAndTellsWhatItDoes) {
    const PlaceCase &c = GetParam();
    settings.WaitForDialtone = c.waitForDialtone;
    TOutgoingCall call = Call(c.name, c.number, Now() - 0.001, c.pagerText);
    call.DialPadCall = c.dialPad;
    call.DialAsIs = c.dialAsIs;
    // Nonzero charge fields show that placing clears them; both must read 0 afterwards.
    call.ConnectTime = 5;
    call.FirstMinutesCharge = 1.5;
    TOutgoingCall *row = queue.QueueOutgoingCall(call);
    EXPECT_TRUE(queue.PlaceCall(*row));
    ASSERT_EQ(line.dialed.size(), 1);
    EXPECT_EQ(line.dialed[0], c.dialed);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(row->NoCharge, c.noCharge);
    EXPECT_EQ(row->State, ocPlaced);
    EXPECT_EQ(queue.Status(row), "Calling");
    EXPECT_EQ(current, row);
    EXPECT_EQ(double(row->ConnectTime), 0);
    EXPECT_EQ(double(row->FirstMinutesCharge), 0);
    // A placed row is not placed again.
    EXPECT_FALSE(queue.PlaceCall(*row));
    EXPECT_EQ(line.dialed.size(), 1);
}

// Trace of the first row: 713 is local, so the area code is dropped, "9," goes in front and the
// no-wait space leads. The status then names BOB with the dial text minus its lead character. Only
// the 409 long-distance row is charged in this table.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlaceCase{"BOB", "713-555-8900", "", false, false, false, " 9,555-8900",
                  "Calling BOB @ 9,555-8900", 0, true},
        PlaceCase{"", "409-555-8900", "", false, false, true, "~9,1 409 555-8900",
                  "Calling 9,1 409 555-8900", 0, false},
        // Dialed as typed: never charged.
        PlaceCase{"", "409-555-8900", "", false, true, false, " 409-555-8900",
                  "Calling 409-555-8900", 0, true},
        // A full stop at the end: dialed without it, hung up after the far end answers.
        PlaceCase{"BOB", "555-8900. \t", "", false, false, false, " 555-8900",
                  "Calling BOB @ 555-8900", 4, true},
        // A page: the pager number, '@' for the pager's quiet answer, then the digits to send.
        PlaceCase{"To Pager", "5551000", "713-555-0100-88", false, false, false,
                  " 5551000@713-555-0100-88", "Paging with 713-555-0100-88", 4, true},
        // The dial pad keeps the spoken number in PagerText: still a voice call.
        PlaceCase{"", "5551000", "five five five", true, false, false, " 5551000",
                  "Calling 5551000", 0, true}));

TEST_F(OutgoingQueue, SpeakerphoneAndSpokenTexts) {
    settings.UseSpeakerPhone = 1;
    settings.SpeakOnDial = 1;
    speechLoaded = true;
    struct Case {
        const char *name, *pagerText;
        bool dialPad;
        const char *spoken;
    } cases[] = {{"BOB", "", false, "Calling BOB (1)"},
                 {"", "five five five", true, "Dialing five five five (1)"},
                 {"", "", false, "Calling 5551000 (1)"}};
    // Each case places a fresh row and then removes it, so the queue holds one row at a time and
    // both logs start empty.
    for (const Case &c : cases) {
        spoken.clear();
        line.calls.clear();
        TOutgoingCall call = Call(c.name, "5551000", Now() - 0.001, c.pagerText);
        call.DialPadCall = c.dialPad;
        TOutgoingCall *row = queue.QueueOutgoingCall(call);
        ASSERT_TRUE(queue.PlaceCall(*row));
        // The text is "Calling" with the name, else "Dialing" with the dial pad's spoken words,
        // else "Calling" with the number. The delay is 1 in every case.
        EXPECT_EQ(spoken, QStringList{c.spoken});
        EXPECT_TRUE(line.calls.contains("Speakerphone 1")) << line.calls.join(", ").toStdString();
        queue.Remove(row);
    }
    // Without an engine nothing is spoken.
    speechLoaded = false;
    spoken.clear();
    // A When of 0 is long past, so the row is due.
    ASSERT_TRUE(queue.PlaceCall(*queue.QueueOutgoingCall(Call("BOB", "5551000", 0))));
    EXPECT_TRUE(spoken.isEmpty());
}

TEST_F(OutgoingQueue, AFailedAttemptIsRetriedThirtySecondsLaterAndTheTenthAtOnce) {
    // Every MakeCall fails from here on.
    line.makeCallResult = -1;
    TOutgoingCall *row =
        queue.QueueOutgoingCall(Call("TO PAGER", "5551000", Now() - 0.001, "1-88"));
    for (int attempt = 1; attempt <= 9; ++attempt) {
        EXPECT_FALSE(queue.PlaceCall(*row)) << attempt;
        EXPECT_EQ(queue.Status(row), QStringLiteral("Retry %1").arg(attempt));
        // When - Now() in days times 86400 gives the delay in seconds: 30 after each failure.
        EXPECT_NEAR((row->When - Now()) * 86400, 30, 0.01);
        // Made due again so that the next PlaceCall dials at once.
        row->When = Now() - 0.001;
    }
    EXPECT_EQ(flags, 0) << "a page that was not placed leaves the call flags alone";
    const double when = row->When;
    EXPECT_TRUE(queue.PlaceCall(*row)) << "the tenth failure ends the scan";
    EXPECT_EQ(row->Attempts, 10);
    EXPECT_EQ(double(row->When), when) << "and leaves the row due";
    // The tenth failure neither moves When nor renames the status, which still shows the ninth
    // text. The next failure sets "Retry 11".
    EXPECT_EQ(queue.Status(row), "Retry 9");
    EXPECT_FALSE(queue.PlaceCall(*row));
    EXPECT_EQ(queue.Status(row), "Retry 11");
    // A call that never went out is never made current.
    EXPECT_EQ(current, nullptr);
}

TEST_F(OutgoingQueue, WithoutAModemTheRowWaitsForTheConnect) {
    connected = false;
    TOutgoingCall *row = queue.QueueOutgoingCall(Call("BOB", "5551000", Now() - 0.001));
    queue.ScanOutgoingQueue();
    EXPECT_EQ(queue.Status(row), "Waiting for connect");
    // Waiting for the connect is not counted as an attempt.
    EXPECT_EQ(row->Attempts, 0);
    connected = true;
    queue.ScanOutgoingQueue();
    EXPECT_EQ(queue.Status(row), "Calling");
}

TEST_F(OutgoingQueue, OneCallPerTickAndTheOthersCountDown) {
    queue.QueueOutgoingCall(Call("FIRST", "5551001", Now() - 0.002));
    queue.QueueOutgoingCall(Call("SECOND", "5551002", Now() - 0.001));
    // Due 1 day and 2:03:04 from now: 1 + 7384/86400 days.
    queue.QueueOutgoingCall(
        Call("LATER", "5551003", Now() + 1 + (2 * 3600 + 3 * 60 + 4) / 86400.0));
    queue.QueueOutgoingCall(Call("SOON", "5551004", Now() + 65 / 86400.0));
    // The rows sort as FIRST, SECOND, SOON, LATER. Walking back from LATER, SECOND is the first
    // due row reached, and only it is dialed this tick.
    queue.ScanOutgoingQueue();
    // The scan walks from the last row: the latest due call goes first.
    EXPECT_EQ(line.dialed, QStringList{" 5551002"});
    // Remaining time shows whole days apart from hh:mm:ss; a due row shows zeros.
    EXPECT_EQ(queue.Entries()[3].TimeRemaining, "1 days 02:03:04");
    EXPECT_EQ(queue.Entries()[2].TimeRemaining, "00:01:05");
    EXPECT_EQ(queue.Entries()[1].TimeRemaining, "00:00:00");

    // A due row while the call is up fails (the session refuses a second call) and waits.
    line.makeCallResult = -1;
    // FIRST is now the due row. The refused call still goes through MakeCall, so two dial strings
    // are logged.
    queue.ScanOutgoingQueue();
    EXPECT_EQ(line.dialed.size(), 2);
    EXPECT_EQ(queue.Status(&Row(0)), "Retry 1");
}

TEST_F(OutgoingQueue, TheEndOfACall) {
    TOutgoingCall *answered = queue.QueueOutgoingCall(Call("BOB", "5551000", Now() - 0.001));
    ASSERT_TRUE(queue.PlaceCall(*answered));
    // Connected stamps ConnectTime and renames the status.
    queue.Connected(*answered);
    EXPECT_EQ(queue.Status(answered), "Connected");
    EXPECT_GT(double(answered->ConnectTime), 0);
    // Ended after a connect removes the row and hands a copy, with EndTime set, to
    // AddOutgoingHistory.
    queue.Ended(*answered, true);
    EXPECT_TRUE(queue.IsEmpty()) << "an answered call leaves the queue whoever hangs up";
    ASSERT_EQ(history.size(), 1u);
    EXPECT_STREQ(history[0].Name, "BOB");
    EXPECT_GT(double(history[0].EndTime), 0);

    // Busy, no answer or no dial tone: a failed attempt, tried again 30 seconds later.
    TOutgoingCall *busy = queue.QueueOutgoingCall(Call("BUSY", "5552000", Now() - 0.001));
    ASSERT_TRUE(queue.PlaceCall(*busy));
    // Ended with true on a row that never connected counts a failed attempt, moves When 30 seconds
    // on and writes no history.
    queue.Ended(*busy, true);
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(busy->State, ocWaiting);
    EXPECT_EQ(queue.Status(busy), "Retry 1");
    EXPECT_NEAR((busy->When - Now()) * 86400, 30, 0.01);
    EXPECT_EQ(history.size(), 1u);

    // Hung up here before it connected: the user gave up on it.
    busy->When = Now() - 0.001;
    ASSERT_TRUE(queue.PlaceCall(*busy));
    // Ended with false before a connect drops the row and still records it, as the second history
    // entry.
    queue.Ended(*busy, false);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(history.size(), 2u);
}

TEST_F(OutgoingQueue, APageThatKeepsFailingMarksItsCall) {
    qint64 marked = 0;
    queue.PageFailed = [&](qint64 callTime) { marked = callTime; };
    TOutgoingCall *page =
        queue.QueueOutgoingCall(Call("To Pager", "5551000", Now() - 0.001, "1-88"), 1'699'999'000);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        page->When = Now() - 0.001;
        ASSERT_TRUE(queue.PlaceCall(*page));
        queue.Ended(*page, true);
        // PageFailed fires only on the tenth failed attempt, with that time; before it, marked
        // stays 0.
        EXPECT_EQ(marked, attempt < 10 ? 0 : 1'699'999'000) << attempt;
    }
    EXPECT_EQ(queue.Count(), 1) << "and is still tried";
}

TEST(TimeTexts, RemainingAndDateTime) {
    EXPECT_EQ(TimeRemainingText(0), "00:00:00");
    // A negative remaining time is shown as zero.
    EXPECT_EQ(TimeRemainingText(-0.5), "00:00:00");
    // 2.5 days is 2 whole days plus half a day, printed as 12:00:00.
    EXPECT_EQ(TimeRemainingText(2 + 0.5), "2 days 12:00:00");
    EXPECT_EQ(TimeRemainingText(59.0 / 86400), "00:00:59");
    const QLocale locale;
    // 0.75 day is 18:00; with no whole days, only the time is printed.
    EXPECT_EQ(DateTimeText(0.75), locale.toString(QTime(18, 0), QLocale::ShortFormat));
    // A whole number prints only the date, 45000 being 15 March 2023 here.
    EXPECT_EQ(DateTimeText(45000), locale.toString(QDate(2023, 3, 15), QLocale::ShortFormat));
    // With both parts set, the date and the time are printed, .5 giving noon.
    EXPECT_EQ(DateTimeText(45000.5),
              locale.toString(QDateTime(QDate(2023, 3, 15), QTime(12, 0)), QLocale::ShortFormat));
}

} // namespace
