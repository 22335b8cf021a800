// Paging: the hour grid, the pages queued per pager number, the status line, and the call
// controller's decisions to page.

#include "paging/Pager.h"
#include "calls/CallController.h"
#include "history/CallLog.h"
#include "outgoing/OutgoingQueue.h"
#include "phonebook/PhoneBook.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "tests/calls/CallsTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace veltrin;

namespace {

class Paging : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        // Cleared here and again in PageDecision so no ring sound file is named in any of these
        // tests.
        settings.RingSound[0] = '\0';
        SetFieldText(settings.PagerNumber, "5551000");
        // Every day's 24 hourly flags start at zero, so paging is allowed at no hour until a test
        // sets one.
        for (auto &day : settings.PageHours)
            std::memset(day, 0, 24);
        // The pager adds its pages to this fixture queue, which the tests read back through Row
        // and Entries.
        pager.Queue = &queue;
    }
    // Allows paging at the test clock's current day and hour only.
    void AllowThisHour() {
        // Now() is the test clock in seconds; fromSecsSinceEpoch turns it into local day and hour.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(Now());
        // Qt numbers Monday 1 to Sunday 7, and % 7 maps them onto the grid's 0 to 6 with Sunday at
        // 0. For example, Sunday gives 7 % 7 = 0 and Saturday stays 6, matching the rows used in
        // the hour-grid test.
        settings.PageHours[now.date().dayOfWeek() % 7][now.time().hour()] = 1;
    }
    // Gives the call of queue entry i. The int index is cast because Entries() is indexed by
    // size_t.
    const TOutgoingCall &Row(int i) const { return *queue.Entries()[std::size_t(i)].Call; }

    // Declared first on purpose: members are built in declaration order, and queue and pager both
    // take settings at construction.
    TSettings settings{};
    TOutgoingQueue queue{settings};
    TPager pager{settings};
};

// PageAllowedAt is true only with mode 1 or 2 and the flag set for that day and hour. Modes 0, 3
// and -1 give false, and so do a day of 7 or -1 or an hour of 24, which are outside the grid.
TEST_F(Paging, TheHourGridAndTheModeDecide) {
    settings.PageHours[0][23] = 1; // Sunday 11 pm
    settings.PageHours[6][8] = 1;  // Saturday 8 am
    struct Case {
        int mode, day, hour;
        bool allowed;
    } cases[] = {{1, 0, 23, true},  {2, 6, 8, true},   {1, 0, 22, false}, {1, 1, 23, false},
                 {0, 0, 23, false}, {3, 0, 23, false}, {-1, 6, 8, false}, {1, 7, 8, false},
                 {1, 0, 24, false}, {1, -1, 0, false}};
    for (const Case &c : cases) {
        // The mode is set per case, but the grid flags from the top of the test stay set
        // throughout.
        settings.PageMode = c.mode;
        EXPECT_EQ(pager.PageAllowedAt(c.day, c.hour), c.allowed)
            << c.mode << " " << c.day << " " << c.hour;
    }
    settings.PageMode = 1;
    // A number made only of blanks counts as no number at all.
    SetFieldText(settings.PagerNumber, "  ");
    EXPECT_FALSE(pager.PageAllowedAt(0, 23)) << "no pager number, no paging";

    SetFieldText(settings.PagerNumber, "5551000");
    // False here because SetUp cleared the whole grid and only Sunday 23 and Saturday 8 were set
    // above.
    EXPECT_FALSE(pager.PageAllowedNow());
    AllowThisHour();
    EXPECT_TRUE(pager.PageAllowedNow());
}

// The pager number splits on ';' into pieces, each getting its own page. The post-page number is
// added after a '-' to the caller's number to form PagerText.
TEST_F(Paging, OnePagePerPagerNumber) {
    SetFieldText(settings.PagerNumber, "5551000; 555-2000,,;");
    SetFieldText(settings.PostPageNumber, "88");
    // Taken in days before queuing, so each page's delay in seconds is (When - now) * 86400.
    const double now = Clock::Current().NowDays();
    // The third argument is the paged call's time, kept beside each entry as PagedCallTime. The
    // result is the number of pages queued.
    EXPECT_EQ(pager.QueuePage("713-555-0100", 180, 1'699'999'990), 2);
    ASSERT_EQ(queue.Count(), 2) << "the empty piece after the last ';' is no number";
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(Row(i).Name, "To Pager");
        EXPECT_STREQ(Row(i).PagerText, "713-555-0100-88");
        // 180 seconds is 0.0020833 days. The 0.01 s tolerance allows for the clock moving between
        // now and the queuing.
        EXPECT_NEAR((Row(i).When - now) * 86400, 180, 0.01);
        EXPECT_EQ(Row(i).NoCharge, 1);
        EXPECT_EQ(Row(i).DialPadCall, 0);
        EXPECT_EQ(Row(i).DialAsIs, 0);
        EXPECT_EQ(queue.Entries()[std::size_t(i)].PagedCallTime, 1'699'999'990);
    }
    EXPECT_STREQ(Row(0).Number, "5551000");
    EXPECT_STREQ(Row(1).Number, " 555-2000,,") << "a piece keeps its blanks and pauses";

    // A negative delay is no delay; a blank pager number pages nobody.
    pager.QueuePage("1", -5);
    EXPECT_NEAR((Row(0).When - now) * 86400, 0, 0.01);
    SetFieldText(settings.PagerNumber, " ");
    EXPECT_EQ(pager.QueuePage("1", 0), 0);
    // 2 + 2 from the pages above, plus 0 from the blank number, gives 4.
    EXPECT_EQ(queue.Count(), 4);
}

// PagingStatus returns whether the line is shown and writes its text into the given string.
TEST_F(Paging, StatusLine) {
    struct Case {
        const char *pager;
        int mode;
        bool thisHour, connected;
        bool shown;
        const char *text;
    } cases[] = {
        {"5551000", 1, true, true, true, "All calls will be sent to your pager"},
        {"5551000", 1, false, true, true, "Paging is not active this hour"},
        {"5551000", 2, true, true, true, "Selected calls will be sent to your pager"},
        {"5551000", 2, false, true, true, "Paging is not active this hour"},
        {"5551000", 0, true, true, true, "No calls will be sent to your pager"},
        {"5551000", 3, true, true, true, "No calls will be sent to your pager"},
        // Not connected: nothing to show yet; hidden without a pager number.
        {"5551000", 1, true, false, false, ""},
        {"", 1, true, true, false, ""},
    };
    for (const Case &c : cases) {
        SetFieldText(settings.PagerNumber, c.pager);
        settings.PageMode = c.mode;
        // The grid is reset every case so an hour allowed by an earlier case does not leak into
        // this one.
        for (auto &day : settings.PageHours)
            std::memset(day, 0, 24);
        if (c.thisHour) AllowThisHour();
        QString text;
        EXPECT_EQ(pager.PagingStatus(c.connected, text), c.shown) << c.text;
        EXPECT_EQ(text, c.text);
    }
    // Without the modem the last text stays.
    SetFieldText(settings.PagerNumber, "5551000");
    QString text = "All calls will be sent to your pager";
    // Not connected leaves the text untouched. The result is true here, where the text holds an
    // earlier line, but false in the table row above, where it started empty.
    EXPECT_TRUE(pager.PagingStatus(false, text));
    EXPECT_EQ(text, "All calls will be sent to your pager");
}

// The controller's decisions, with the queue behind the pager.
class PageDecision : public Paging {
protected:
    // The log and controller are made after Paging::SetUp, so they see the settings it prepared.
    void SetUp() override {
        Paging::SetUp();
        QDir().mkpath("Greetings");
        log = std::make_unique<TCallLog>(settings);
        // The controller keeps the log by reference, so the log is created first and outlives
        // nothing it needs.
        calls = std::make_unique<TCallController>(settings, *log);
        // The controller's pages go through the fixture pager into the fixture queue.
        calls->Pager = &pager;
        calls->SetLine(&line);
        // The hook decides whether the caller is in the phone book: each case flips hasEntry to
        // pick a known or unknown caller.
        calls->Hooks.FindPhoneBookEntry = [this](const TCallRecord &) {
            return hasEntry ? &entry : nullptr;
        };
        // Zeroing gives every field, Action included, a value of 0 until a case sets it.
        std::memset(&entry, 0, sizeof entry);
        // Tells the controller the line is open before any call arrives.
        calls->OnLineEvent(EV_LINE_OPENED, "Opened");
    }
    void Identify() {
        // Sixty seconds is well past the spacing in this comment, so every Identify in a loop
        // starts a new call record.
        test::TestClock().Advance(60); // one caller identification per 10 seconds
        calls->OnCallerId(0, "JOHN", "713-555-0100");
    }

    std::unique_ptr<TCallLog> log;
    std::unique_ptr<TCallController> calls;
    test::FakeCallLine line;
    TPhoneBookEntry entry;
    bool hasEntry = false;
};

// Mode 1 pages every caller, mode 2 only a phone-book entry carrying pbPageMe, and mode 0 none. In
// every mode the current hour must be allowed.
TEST_F(PageDecision, ModesEntriesAndHours) {
    struct Case {
        int mode;
        bool entry, pageMe, thisHour;
        bool paged;
    } cases[] = {
        {1, false, false, true, true},   // every call, an unknown caller too
        {1, false, false, false, false}, // not this hour
        {2, false, false, true, false},  // selected callers only
        {2, true, false, true, false},   {2, true, true, true, true},
        {2, true, true, false, false},   {0, true, true, true, false},
    };
    for (const Case &c : cases) {
        settings.PageMode = c.mode;
        hasEntry = c.entry;
        entry.Action = c.pageMe ? pbPageMe : 0;
        for (auto &day : settings.PageHours)
            std::memset(day, 0, 24);
        if (c.thisHour) AllowThisHour();
        // The queue is never emptied between cases, so only the growth during one call is
        // compared.
        const int before = queue.Count();
        Identify();
        ASSERT_TRUE(calls->CurrentCallRecord());
        EXPECT_EQ(queue.Count() - before, c.paged ? 1 : 0)
            << c.mode << c.entry << c.pageMe << c.thisHour;
        // The crPaged bit in the call's result agrees with whether a page was queued.
        EXPECT_EQ(bool(calls->CurrentCallRecord()->Result & crPaged), c.paged);
    }
}

TEST_F(PageDecision, ThePageIsDuePageWaitMinutesLaterAndShowsTheCaller) {
    settings.PageMode = 1;
    // Given in minutes: 3 becomes the 180-second delay checked below.
    settings.PageWait = 3;
    SetFieldText(settings.PagerNumber, "5551000;5552000");
    AllowThisHour();
    Identify();
    ASSERT_EQ(queue.Count(), 2) << "two pager numbers, two pages";
    const double now = Clock::Current().NowDays();
    EXPECT_NEAR((Row(0).When - now) * 86400, 180, 0.01);
    // The "-88" comes from the post-page number set by SetDefaults in SetUp, since this test never
    // sets it.
    EXPECT_STREQ(Row(0).PagerText, "713-555-0100-88");
    // Ties the page to the call that caused it.
    EXPECT_EQ(queue.Entries()[0].PagedCallTime, calls->CurrentCallRecord()->CallTime);
}

// Remote paging: the caller keys digits during message taking, and those digits, not the caller's
// number, become the page text.
TEST_F(PageDecision, RemotePageIgnoresModeAndHours) {
    settings.PageMode = 0;
    settings.AllowRemotePage = 1;
    Identify();
    // Mode 0 keeps the caller-ID step from paging.
    EXPECT_TRUE(queue.IsEmpty());
    // Iterating a QByteArray yields its four characters and no terminator.
    for (char d : QByteArray("4321"))
        calls->OnLineEvent(EV_DIGIT, QString(QLatin1Char(d)));
    calls->MessageTakingFinished(1);
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_STREQ(Row(0).PagerText, "4321-88");
    // A remote page is due 30 seconds after message taking ends.
    EXPECT_NEAR((Row(0).When - Clock::Current().NowDays()) * 86400, 30, 0.01);

    settings.AllowRemotePage = 0;
    Identify();
    for (char d : QByteArray("99"))
        calls->OnLineEvent(EV_DIGIT, QString(QLatin1Char(d)));
    calls->MessageTakingFinished(1);
    // With AllowRemotePage off, the keyed "99" queues nothing, so the count stays at 1.
    EXPECT_EQ(queue.Count(), 1);
}

} // namespace
