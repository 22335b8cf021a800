// The files that feed the to-call queue: "QUECALL.TXT" from other programs and
// "Scheduled Calls.dat" of the scheduler.

#include "outgoing/OutgoingQueue.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "tests/testlib/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace veltrin;

namespace {

// Checks the two file formats the queue reads and writes: the text lines of the queue file, which
// ParseQueueLine reads and which are imported and then deleted, and the fixed 408-byte records of
// scheduled calls. As the checks read a record, Name is at byte 0, Number at 64, PagerText at 128
// and When is a little-endian double at 396. Days turns a local date and time into the day count
// the queue keeps, so expected times can be written as calendar values. Loading rolls missed calls
// forward by whole days and skips a NaN time and a trailing partial record; a daily or monthly
// call comes back through NextOccurrence after it ends.
double Days(int y, int mo, int d, int h, int mi) {
    return Clock::DaysFromSeconds(QDateTime(QDate(y, mo, d), QTime(h, mi)).toSecsSinceEpoch());
}

// One text line and, when valid, the fields it must give; the defaults keep the rejected cases
// short.
struct LineCase {
    const char *line;
    bool valid;
    const char *name = "";
    const char *number = "";
    double when = 0;
};

class QueueLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(QueueLine, IsReadOrRejected) {
    const LineCase &c = GetParam();
    TOutgoingCall call;
    ASSERT_EQ(TOutgoingQueue::ParseQueueLine(c.line, call), c.valid) << c.line;
    if (!c.valid) return;
    EXPECT_STREQ(call.Name, c.name);
    EXPECT_STREQ(call.Number, c.number);
    EXPECT_NEAR(double(call.When), c.when, 1e-6);
    // A line from the queue file never makes a scheduled call.
    EXPECT_EQ(call.Scheduled, 0);
}

// The format is name, tab, number, tab, month/day/two-digit year, a space, hour:minute, then a
// space or the end. 00 reads as 2000 and 24 as 2024. In the "Cy" line the empty hour counts as 0,
// giving 00:07.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueLine,
    ::testing::Values(LineCase{"Bob\t555-1212\t12/25/00 14:30 ", true, "Bob", "555-1212",
                               Days(2000, 12, 25, 14, 30)},
                      // Anything after the minute's space is ignored; blanks and a plus sign before
                      // a field are allowed; the line may end right after the minute.
                      LineCase{"Ann  \t555-1313  \t 1/ 2/+24 9:05 and more", true, "Ann",
                               "555-1313", Days(2024, 1, 2, 9, 5)},
                      LineCase{"\t555-1414\t2/29/24 0:00", true, "", "555-1414",
                               Days(2024, 2, 29, 0, 0)},
                      LineCase{"Cy\t555\t3/4/05 :7 ", true, "Cy", "555", Days(2005, 3, 4, 0, 7)},
                      // Not a valid date or time.
                      LineCase{"Bob\t555-1212\t0/25/00 14:30 ", false},
                      LineCase{"Bob\t555-1212\t13/25/00 14:30 ", false},
                      LineCase{"Bob\t555-1212\t2/30/24 14:30 ", false},
                      LineCase{"Bob\t555-1212\t12/25/00 24:00 ", false},
                      LineCase{"Bob\t555-1212\t12/25/00 14:60 ", false},
                      LineCase{"Bob\t555-1212\t12/25/2000 14:30 ", false},
                      LineCase{"Bob\t555-1212\t12-25-00 14:30 ", false},
                      LineCase{"Bob\t555-1212\t12/25/00 -1:30 ", false},
                      LineCase{"Bob\t555-1212\t12/25/00 14:30x", false},
                      // Missing fields, or no number to dial.
                      LineCase{"Bob 555-1212 12/25/00 14:30 ", false},
                      LineCase{"Bob\t555-1212", false}, LineCase{"Bob\t  \t12/25/00 14:30 ", false},
                      LineCase{"", false}));

TEST(QueueLine, NameAndNumberAreCutTo63) {
    // 80 name characters and 70 digits: each field keeps 63, leaving room for a terminator within
    // the field's 64 bytes.
    const QByteArray line = QByteArray(80, 'N') + '\t' + QByteArray(70, '5') + "\t1/1/30 1:01 ";
    TOutgoingCall call;
    ASSERT_TRUE(TOutgoingQueue::ParseQueueLine(line, call));
    EXPECT_EQ(std::strlen(call.Name), 63u);
    EXPECT_EQ(std::strlen(call.Number), 63u);
}

class QueueFiles : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        // Each rejected line adds one message here, so the messages can be counted.
        queue.Trace = [this](const QString &t) { trace << t; };
    }
    TSettings settings{};
    TOutgoingQueue queue{settings};
    QStringList trace;
};

TEST_F(QueueFiles, TheQueueFileIsImportedAndDeletedAndBadLinesAreSkipped) {
    EXPECT_EQ(queue.ImportQueueFile(), 0) << "no file, nothing to do";
    ASSERT_TRUE(test::WriteFile("QUECALL.TXT", "Bob\t555-1212\t12/25/00 14:30 \r\n"
                                               "garbage line\r\n"
                                               "Ann\t555-1313\t13/40/99 99:99 \r\n"
                                               "Cy\t555-1414\t1/2/30 8:00 \r\n"));
    EXPECT_EQ(queue.ImportQueueFile(), 2);
    EXPECT_FALSE(QFile::exists("QUECALL.TXT"));
    ASSERT_EQ(queue.Count(), 2);
    EXPECT_STREQ(queue.Entries()[0].Call->Name, "Bob");
    EXPECT_STREQ(queue.Entries()[1].Call->Name, "Cy");
    EXPECT_EQ(trace.size(), 2) << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.join('\n').contains("line 2")) << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.join('\n').contains("line 3"));
}

TEST_F(QueueFiles, AFileThatCannotBeDeletedIsNotImportedAgainUntilItChanges) {
    int deletes = 0;
    // Deleting always fails here. The queue must then remember the file, so unchanged content is
    // not queued again and no second delete is tried, as the single delete shows.
    queue.DeleteQueueFile = [&](const QString &) {
        ++deletes;
        return false;
    };
    ASSERT_TRUE(test::WriteFile("QUECALL.TXT", "Bob\t555-1212\t12/25/00 14:30 \r\n"));
    EXPECT_EQ(queue.ImportQueueFile(), 1);
    EXPECT_EQ(queue.ImportQueueFile(), 0);
    EXPECT_EQ(queue.ImportQueueFile(), 0);
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(deletes, 1);
    // The other program writes it anew: its calls are read.
    ASSERT_TRUE(test::WriteFile("QUECALL.TXT", "Bob\t555-1212\t12/25/00 14:30 \r\n"
                                               "Ann\t555-1313\t12/25/00 14:31 \r\n"));
    // Changed content is read whole: Bob again plus Ann, two more rows next to the first Bob.
    EXPECT_EQ(queue.ImportQueueFile(), 2);
    EXPECT_EQ(queue.Count(), 3);
}

// A due time, pager text "42" and Scheduled set, the kind of record the scheduler file keeps.
TOutgoingCall Scheduled(const char *name, double when) {
    TOutgoingCall c = NewOutgoingCall();
    SetFieldText(c.Name, name);
    SetFieldText(c.Number, "555-1212");
    SetFieldText(c.PagerText, "42");
    c.When = when;
    c.Scheduled = 1;
    return c;
}

TEST_F(QueueFiles, ScheduledCallsAreKeptAsFourHundredEightByteRecords) {
    const double now = Clock::Current().NowDays();
    queue.QueueOutgoingCall(Scheduled("WAKE", now + 1.25));
    TOutgoingCall other = Scheduled("NOT SCHEDULED", now + 0.5);
    other.Scheduled = 0;
    // Not marked scheduled, so it is queued but never written to the file.
    queue.QueueOutgoingCall(other);
    queue.QueueOutgoingCall(Scheduled("LUNCH", now + 0.25));

    const QByteArray bytes = test::ReadFile("Scheduled Calls.dat");
    // Each change to the queue rewrites the file with only the scheduled rows, in list order:
    // LUNCH (now + 0.25), then WAKE.
    ASSERT_EQ(bytes.size(), 2 * 408);
    EXPECT_EQ(QByteArray(bytes.constData()), "LUNCH") << "in list order";
    EXPECT_EQ(QByteArray(bytes.constData() + 64), "555-1212");
    EXPECT_EQ(QByteArray(bytes.constData() + 128), "42");
    // When reads back exactly, as a raw little-endian double at byte 396.
    EXPECT_EQ(qFromLittleEndian<double>(bytes.constData() + 396), now + 0.25);
    EXPECT_EQ(QByteArray(bytes.constData() + 408), "WAKE");

    TOutgoingQueue restarted{settings};
    // Loading returns the number of rows it added.
    EXPECT_EQ(restarted.LoadScheduledCalls(), 2);
    ASSERT_EQ(restarted.Count(), 2);
    EXPECT_STREQ(restarted.Entries()[0].Call->Name, "LUNCH");
    EXPECT_EQ(restarted.Entries()[0].Call->Scheduled, 1);
    EXPECT_EQ(double(restarted.Entries()[0].Call->When), now + 0.25);
    EXPECT_STREQ(restarted.Entries()[1].Call->PagerText, "42");
    EXPECT_EQ(test::ReadFile("Scheduled Calls.dat"), bytes) << "loading leaves the file as it was";

    // Deleting a scheduled call takes it out of the file: it does not come back.
    queue.Remove(queue.Entries()[0].Call.get());
    EXPECT_EQ(test::ReadFile("Scheduled Calls.dat").size(), 408);
}

TEST_F(QueueFiles, AMissedScheduledCallMovesToItsNextTimeOfDay) {
    const double now = Clock::Current().NowDays();
    QByteArray file;
    // Builds a raw record: the name, zero bytes, filler from byte 200, then When at 396.
    auto add = [&](const char *name, double when) {
        QByteArray r(408, '\0');
        std::memcpy(r.data(), name, std::strlen(name));
        std::memset(r.data() + 200, 'x', 196); // after PagerText's terminator: anything
        qToLittleEndian<double>(when, r.data() + 396);
        file += r;
    };
    // A time 0.9 day past moves forward one day, to now + 0.1; in the same way, now - 30.5 plus 31
    // days gives now + 0.5.
    add("YESTERDAY", now - 1 + 0.1); // due 0.1 day from now
    add("LAST MONTH", now - 30.5);   // half a day from now
    add("NOT A TIME", std::nan(""));
    add("NAME WITHOUT END", now + 2);
    // The fourth record gets 64 name bytes with no terminator and PagerText filled up to byte 396,
    // so its When stays intact.
    std::memset(file.data() + 3 * 408, 'N', 64);
    std::memset(file.data() + 3 * 408 + 128, 'P', 268);
    file += QByteArray(100, 'T'); // a trailing partial record
    ASSERT_TRUE(test::WriteFile("Scheduled Calls.dat", file));

    // Three rows are loaded: the NaN time is skipped, and the last 100 bytes, too short for a
    // record, are ignored.
    EXPECT_EQ(queue.LoadScheduledCalls(), 3);
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_STREQ(queue.Entries()[0].Call->Name, "YESTERDAY");
    EXPECT_NEAR(queue.Entries()[0].Call->When - now, 0.1, 1e-9);
    EXPECT_STREQ(queue.Entries()[1].Call->Name, "LAST MONTH");
    EXPECT_NEAR(queue.Entries()[1].Call->When - now, 0.5, 1e-9);
    // Unterminated fields are cut: 63 name characters and 259 of PagerText.
    EXPECT_EQ(std::strlen(queue.Entries()[2].Call->Name), 63u);
    EXPECT_EQ(std::strlen(queue.Entries()[2].Call->PagerText), 259u);
}

} // namespace

namespace {

TEST_F(QueueFiles, DailyAndMonthlyCallsComeBackAfterTheyAreMade) {
    const double now = Clock::Current().NowDays();
    // Due one hour ago at this day's date: made now.
    TOutgoingCall daily = Scheduled("DAILY", now - 1 / 24.0);
    daily.Reschedule = rsDaily;
    TOutgoingCall *made = queue.QueueOutgoingCall(daily);
    // Ended on a daily call puts it back in the queue instead of removing it.
    queue.Ended(*made, false);
    ASSERT_EQ(queue.Count(), 1);
    const TOutgoingCall &next = *queue.Entries()[0].Call;
    // Due one hour ago, so the next time is the same hour a day later.
    EXPECT_NEAR(double(next.When), now + 1 - 1 / 24.0, 1e-9) << "the same time tomorrow";
    EXPECT_EQ(next.Reschedule, rsDaily);
    EXPECT_EQ(next.Scheduled, 1);

    // The choice is kept across a restart.
    TOutgoingQueue restarted{settings};
    ASSERT_EQ(restarted.LoadScheduledCalls(), 1);
    EXPECT_EQ(restarted.Entries()[0].Call->Reschedule, rsDaily);

    // A call made without a reschedule choice is gone for good.
    TOutgoingCall *once = queue.QueueOutgoingCall(Scheduled("ONCE", now));
    // ONCE has no reschedule choice, so Ended removes it and the file shrinks back to the daily
    // record alone.
    queue.Ended(*once, false);
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(test::ReadFile("Scheduled Calls.dat").size(), 408);

    // Monthly from the 31st of January: the last day of February, then the 31st of March.
    const double jan31 = Days(2030, 1, 31, 7, 0);
    // NextOccurrence takes the original time, the choice and the moment to move past. January 31
    // at 07:00 lands on February 28 in 2030, which has no 29th. Past March 1 it returns to day 31.
    EXPECT_NEAR(TOutgoingQueue::NextOccurrence(jan31, rsMonthly, jan31), Days(2030, 2, 28, 7, 0),
                1e-6);
    EXPECT_NEAR(TOutgoingQueue::NextOccurrence(jan31, rsMonthly, Days(2030, 3, 1, 0, 0)),
                Days(2030, 3, 31, 7, 0), 1e-6);
    // Daily past 08:00 on February 3: that day's 07:00 has gone by, so the call moves to February
    // 4 at 07:00.
    EXPECT_NEAR(TOutgoingQueue::NextOccurrence(jan31, rsDaily, Days(2030, 2, 3, 8, 0)),
                Days(2030, 2, 4, 7, 0), 1e-6);
}

} // namespace
