// The outgoing history's logic: lengths, the two-tier cost by the tick, totals and means, the
// tree of callers and calls, and the file across a restart (the 30 days, damaged files).

#include "outgoing/OutgoingHistory.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "tests/testlib/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace veltrin;

namespace {

// Times are kept in days as doubles, so one second is 1/86400 of a day; every length and offset
// below is built from these two units.
constexpr double Day = 1.0, Second = 1.0 / 86400;

// Starts from the blank record of NewOutgoingCall with a fixed number. A ConnectTime or EndTime
// left at 0 marks a call not yet answered or not yet ended, and the tests rely on that.
TOutgoingCall Call(const char *name, double when, double connect = 0, double end = 0) {
    TOutgoingCall c = NewOutgoingCall();
    SetFieldText(c.Name, name);
    SetFieldText(c.Number, "555-1212");
    c.When = when;
    c.ConnectTime = connect;
    c.EndTime = end;
    return c;
}

// Records stamped with this time fall well inside the 30 days that LoadOutgoingHistory keeps.
double Now() { return Clock::Current().NowDays(); }

// Each case checks both the whole seconds returned and the text written. A day or more gains a "N
// days" prefix: Day + 65 s gives 86465 and "1 days 00:01:05". Negative and NaN lengths both give 0
// and "00:00:00".
TEST(OutgoingDuration, TextsAndSeconds) {
    struct Case {
        double days;
        const char *text;
        qint64 seconds;
    } cases[] = {
        {0, "00:00:00", 0},
        {90 * Second, "00:01:30", 90},
        {Day + 65 * Second, "1 days 00:01:05", 86465},
        // 18 hours and more: in 16 bits this would wrap to a few minutes.
        {65536 * Second, "18:12:16", 65536},
        {31 * Day, "31 days 00:00:00", 31 * 86400},
        {-5 * Second, "00:00:00", 0},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00", 0},
    };
    for (const Case &c : cases) {
        QString text;
        EXPECT_EQ(FormatDuration(c.days, &text), c.seconds) << c.text;
        EXPECT_EQ(text, c.text);
    }
    // The text starts non-empty to show that DurationBetween clears it when the start is 0, the
    // unanswered case.
    QString text = "stale";
    EXPECT_EQ(DurationBetween(0, 10, &text), 0);
    EXPECT_TRUE(text.isEmpty());
    // A start at day 10 and an end 61 s later give 61 and "00:01:01".
    EXPECT_EQ(DurationBetween(10, 10 + 61 * Second, &text), 61);
    EXPECT_EQ(text, "00:01:01");
    EXPECT_EQ(MoneyText(0.15), "$0.15");
    EXPECT_EQ(MoneyText(0), "$0.00");
}

// Fixture for the two-tier rate: the first 20 minutes at $0.10 a minute, then $0.05 a minute. The
// call connects at its own start time 45000, so every tick counts from there.
class CallCost : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        settings.FirstMinutes = 20;
        settings.FirstMinutesCost = 0.10;
        settings.AdditionalMinuteCost = 0.05;
        call = Call("JANE ROE", 45000, 45000);
    }
    // The main timer's ticks, every 2 seconds from the connect, up to and including secs.
    TCallCostDisplay TickUntil(int secs) {
        TCallCostDisplay shown;
        // The charge builds up over successive UpdateCallCost calls, so the loop calls it at 2, 4,
        // … seconds, plus once at secs when secs is odd. Only the last display is returned.
        for (int t = 2; t <= secs; t += 2)
            shown = UpdateCallCost(call, call.ConnectTime + t * Second, settings);
        if (secs % 2) shown = UpdateCallCost(call, call.ConnectTime + secs * Second, settings);
        return shown;
    }
    TSettings settings{};
    TOutgoingCall call{};
};

// 90 s is 1.5 minutes, all within the first tier: 1.5 × 0.10 = $0.15.
TEST_F(CallCost, NinetySecondsCostFifteenCents) {
    const TCallCostDisplay shown = TickUntil(90);
    EXPECT_NEAR(double(call.FirstMinutesCharge), 0.15, 1e-9);
    EXPECT_EQ(double(call.ExtraMinutesCharge), 0);
    EXPECT_EQ(shown.Cost, "$0.15");
    EXPECT_EQ(shown.PerMinute, "$0.10");
    EXPECT_EQ(shown.Length, "00:01:30");
}

TEST_F(CallCost, PastTheFirstMinutesTheSecondRateRuns) {
    // At 1230 s the first tier holds 20 × 0.10 = $2.00. The 30 s past it at $0.05 a minute add
    // 0.025, and the shown total of 2.025 reads "$2.02".
    const TCallCostDisplay shown = TickUntil(20 * 60 + 30);
    EXPECT_NEAR(double(call.ExtraMinutesCharge), 0.025, 1e-9);
    // The first tier stops at its last tick before the limit (1200 s is not past it).
    EXPECT_NEAR(double(call.FirstMinutesCharge), 2.00, 1e-9);
    EXPECT_EQ(shown.PerMinute, "$0.05");
    EXPECT_EQ(shown.Cost, "$2.02");
    EXPECT_EQ(shown.Length, "00:20:30");
}

// NoCharge keeps the first-tier charge at 0 and blanks the cost, while the length still runs.
TEST_F(CallCost, UnchargedAndUnansweredCallsShowNoCost) {
    call.NoCharge = 1;
    TCallCostDisplay shown = TickUntil(90);
    EXPECT_EQ(double(call.FirstMinutesCharge), 0);
    EXPECT_TRUE(shown.Cost.isEmpty());
    EXPECT_EQ(shown.Length, "00:01:30");

    call.NoCharge = 0;
    call.ConnectTime = 0; // the far end has not answered yet
    // With ConnectTime 0 the length stays blank, the cost reads "$0.00" and LengthText gives "0".
    shown = UpdateCallCost(call, 45000 + 30 * Second, settings);
    EXPECT_TRUE(shown.Length.isEmpty());
    EXPECT_EQ(shown.Cost, "$0.00");
    EXPECT_EQ(LengthText(call), "0");
}

// The two answered calls give 60 + 120 = 180 s. Both means divide by all three calls: 180 / 3 = 60
// s and 0.35 / 3 in cost.
TEST(OutgoingTotals, OnlyCompleteCallsCountTowardsTime) {
    TOutgoingCall a = Call("A", 45000, 45000, 45000 + 60 * Second);
    a.FirstMinutesCharge = 0.10;
    TOutgoingCall b = Call("A", 45001, 45001, 45001 + 120 * Second);
    b.FirstMinutesCharge = 0.20;
    b.ExtraMinutesCharge = 0.05;
    TOutgoingCall never = Call("A", 45002); // never answered: counts, but adds no time
    const TCallTotals t = TotalsOf({&a, &b, &never});
    EXPECT_EQ(t.Count, 3);
    EXPECT_NEAR(t.TotalCost, 0.35, 1e-9);
    EXPECT_EQ(FormatDuration(t.TotalTime), 180);
    EXPECT_EQ(FormatDuration(t.MeanTime), 60);
    EXPECT_NEAR(t.MeanCost, 0.35 / 3, 1e-9);
    // An empty list yields zero means rather than dividing by zero.
    const TCallTotals none = TotalsOf({});
    EXPECT_EQ(none.MeanCost, 0);
    EXPECT_EQ(none.MeanTime, 0);
}

// Calls with one name share one child of the root, and an empty name goes under "Unknown". The
// callers come out as Calls, JANE ROE, Unknown, which is not the order the calls were added.
TEST(OutgoingHistoryTree, CallsToOneNameShareTheirCallerNode) {
    TOutgoingHistory h;
    const double now = Now();
    TOutgoingCall *first = h.AddOutgoingHistory(Call("JANE ROE", now - 1));
    TOutgoingCall *second = h.AddOutgoingHistory(Call("JANE ROE", now));
    h.AddOutgoingHistory(Call("", now));
    h.AddOutgoingHistory(Call("Calls", now)); // a name like the root's is still a caller
    ASSERT_EQ(h.Root().Children.size(), 3u);
    const auto nodes = h.Nodes();
    QStringList texts;
    for (const auto *n : nodes)
        texts << QString("%1:%2").arg(n->Level()).arg(n->Record ? "call" : n->Text);
    EXPECT_EQ(texts, QStringList({"0:Calls", "1:Calls", "2:call", "1:JANE ROE", "2:call", "2:call",
                                  "1:Unknown", "2:call"}));
    // Index 1 is JANE ROE in that order.
    const TOutgoingHistory::TNode *jane = h.Root().Children[1].get();
    EXPECT_EQ(h.RecordsBelow(jane), (std::vector<const TOutgoingCall *>{first, second}));

    // Deleting the first leaves the node; deleting the second removes it.
    EXPECT_TRUE(h.RemoveRecord(first));
    EXPECT_EQ(h.Root().Children.size(), 3u);
    EXPECT_TRUE(h.RemoveRecord(second));
    EXPECT_EQ(h.Root().Children.size(), 2u);
    // A record already removed is reported as not found.
    EXPECT_FALSE(h.RemoveRecord(second));

    // Deleting the root empties it but keeps the root itself with its "Calls" text.
    h.DeleteNode(&h.Root());
    EXPECT_EQ(h.Root().Text, "Calls");
    EXPECT_TRUE(h.Root().Children.empty());
}

// Each record takes 456 bytes in the file. Once the first history has gone out of scope, the file
// still holds the 31-day-old call; only the load at the next start drops it.
TEST(OutgoingHistoryFile, ACallOlderThanThirtyDaysIsGoneAfterTheNextStart) {
    const double now = Now();
    {
        TOutgoingHistory h;
        h.AddOutgoingHistory(Call("OLD", now - 31));
        h.AddOutgoingHistory(Call("KEPT", now - 29, now - 29, now - 29 + 60 * Second));
        h.AddOutgoingHistory(Call("KEPT", now - 1));
    }
    EXPECT_EQ(test::ReadFile(OutgoingHistoryFileName).size(), 3 * 456);
    TOutgoingHistory h;
    // Counted from now, the call 31 days old is dropped and the two KEPT calls remain under one
    // caller node.
    EXPECT_EQ(h.LoadOutgoingHistory(now), 2);
    ASSERT_EQ(h.Root().Children.size(), 1u);
    EXPECT_EQ(h.Root().Children[0]->Text, "KEPT");
    // Saving rewrites the file with the kept records only. The name field opens each record, so
    // its first four bytes read "KEPT".
    ASSERT_TRUE(h.SaveOutgoingHistory());
    const QByteArray bytes = test::ReadFile(OutgoingHistoryFileName);
    ASSERT_EQ(bytes.size(), 2 * 456);
    EXPECT_EQ(QByteArray(bytes.constData(), 4), "KEPT");
    // The record is stored whole: the doubles at their offsets.
    double connect;
    // ConnectTime sits at byte 412 of the 456-byte record. The first record is the call from 29
    // days ago.
    std::memcpy(&connect, bytes.constData() + 412, 8);
    EXPECT_EQ(connect, now - 29);
}

// Three whole records are followed by a fragment. The call with an infinite When is dropped and
// the fragment is ignored. The name filled to the end is cut to 63 characters, and the NaN EndTime
// is read back as 0, so that call has no length. That leaves 2 loaded.
TEST(OutgoingHistoryFile, DamagedFilesLoadWhatIsSound) {
    const double now = Now();
    TOutgoingCall good = Call("GOOD", now);
    TOutgoingCall bad = Call("BAD", std::numeric_limits<double>::infinity());
    TOutgoingCall noTerminator = Call("X", now);
    std::memset(noTerminator.Name, 'N', sizeof noTerminator.Name);
    noTerminator.EndTime = std::numeric_limits<double>::quiet_NaN();
    QByteArray bytes;
    for (const TOutgoingCall *c : {&good, &bad, &noTerminator})
        bytes += QByteArray(reinterpret_cast<const char *>(c), sizeof *c);
    bytes += "partial record";
    ASSERT_TRUE(test::WriteFile(OutgoingHistoryFileName, bytes));
    TOutgoingHistory h;
    EXPECT_EQ(h.LoadOutgoingHistory(now), 2);
    const auto records = h.RecordsBelow(&h.Root());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(QString(records[0]->Name), "GOOD");
    EXPECT_EQ(QString(records[1]->Name).size(), 63);
    EXPECT_EQ(double(records[1]->EndTime), 0);
    EXPECT_EQ(LengthText(*records[1]), "0");

    // A missing file: just the root.
    QFile::remove(OutgoingHistoryFileName);
    // Loading with no file returns 0 and leaves only the root in the tree.
    EXPECT_EQ(h.LoadOutgoingHistory(now), 0);
    EXPECT_EQ(h.Nodes().size(), 1u);
}

} // namespace
