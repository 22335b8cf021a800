// Outgoing calls and pages through the whole program and the simulated line: a call back from
// the history with the dialing rules, a busy far end tried again, the queue file of other
// programs, pages after an identified caller, and a scheduled call across a restart.

#include "tests/e2e/E2eSupport.h"

#include "app/MainWindowOutgoing.h"
#include "history/HistoryList.h"
#include "telephony/TelephonyTrace.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>

#include <cstring>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Each test here gets the dialing rules used by the callback cases, and every outgoing call's
// result is collected from the simulator.
class OutgoingCall : public E2eCall {
protected:
    void SetUp() override {
        E2eCall::SetUp();
        SetFieldText(settings.PreDialString, "9,");
        // With 281 and 713 set as local codes, a 713 number loses its area code and other codes
        // are dialed long distance.
        SetFieldText(settings.LocalAreaCodes, "281,713");
        settings.PwDialNumber = 0;
        settings.ShowOutgoingCalls = 1;
        settings.RingsToAnswer = 5;
        // One result is appended per finished outgoing call, so outgoing.size() counts the calls
        // that have ended.
        QObject::connect(sim.get(), &linesim::Simulator::OutgoingCallEnded, sim.get(),
                         [this](const linesim::CallResult &r) { outgoing.push_back(r); });
    }
    void Start() {
        StartAndConnect();
        out = TMainWindowOutgoing::Of(*form);
        ASSERT_TRUE(out);
        // Every status a row shows, in order, without repeats.
        auto shown = out->Queue().Changed;
        out->Queue().Changed = [this, shown] {
            if (shown) shown();
            for (const TOutgoingQueue::TEntry &e : out->Queue().Entries())
                if (statuses.isEmpty() || statuses.last() != e.Status) statuses << e.Status;
        };
    }
    void Answering(int rings = 1) {
        // The script covers only the next outgoing call, so each call that should be answered
        // needs its own call to this helper.
        linesim::OutgoingScript s;
        s.mode = linesim::OutgoingScript::Mode::Answer;
        s.answerAfterRings = rings;
        s.ringInterval = 1.0;
        sim->SetNextOutgoing(s);
    }
    // What the history's Call command hands on for a caller.
    void CallBackFromHistory(const QString &number) {
        TCallRecord record{};
        SetFieldText(record.CallerName, QStringLiteral("JANE ROE"));
        SetFieldText(record.Number, number);
        // The ASSERT returns only from this helper; the test goes on and fails at its next check.
        ASSERT_TRUE(form->HistoryView && form->HistoryView->Hooks.CallBack);
        form->HistoryView->Hooks.CallBack(record);
    }
    bool RowStatusIs(const QString &status) const {
        // Only the front row is checked, and an empty queue gives false.
        return !out->Queue().IsEmpty() && out->Queue().Entries().front().Status == status;
    }
    // The call in progress connected: the far end hangs up; the row leaves the queue and the
    // line is opened again.
    bool FarEndHangsUpAfterConnect() {
        if (!WaitFor([this] { return RowStatusIs("Connected"); }, 60000)) return false;
        // The counts are taken before the hang-up, so the waits below look for a new call end and
        // a new line open, not earlier ones.
        const int ends = int(outgoing.size());
        const int opens = lineOpens;
        sim->CallerHangsUp();
        return WaitFor([&] { return int(outgoing.size()) > ends; }, kE2eWait) &&
               WaitFor([&] { return out->Queue().IsEmpty() && lineOpens > opens && ModemReady(); },
                       kE2eWait);
    }

    TMainWindowOutgoing *out = nullptr;
    std::vector<linesim::CallResult> outgoing;
    QStringList statuses;
};

// The cases trace the rules. 713 is local, giving 9, plus seven digits. 409 is not local, giving
// 9,1 plus ten digits. 800 is dialed as 1 plus ten digits without the 9,. A seven-digit number is
// dialed as it is.
TEST_F(OutgoingCall, ACallBackFromTheHistoryFollowsTheDialingRules) {
    Start();
    struct Case {
        const char *number, *dialed;
    } cases[] = {{"713-555-8900", "9,5558900"},
                 {"409-555-8900", "9,14095558900"},
                 {"800-555-1212", "18005551212"},
                 {"555-8900", "5558900"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        // The statuses are cleared for each case, so the indexOf checks look only at this call's
        // statuses.
        statuses.clear();
        Answering();
        CallBackFromHistory(c.number);
        ASSERT_EQ(out->Queue().Count(), 1);
        ASSERT_TRUE(FarEndHangsUpAfterConnect()) << statuses.join(", ").toStdString();
        ASSERT_FALSE(outgoing.empty());
        EXPECT_EQ(outgoing.back().dialed, c.dialed);
        EXPECT_TRUE(outgoing.back().answered);
        EXPECT_EQ(form->ToCallListView->topLevelItemCount(), 0);
        EXPECT_TRUE(statuses.contains("Calling")) << statuses.join(", ").toStdString();
        EXPECT_LT(statuses.indexOf("Calling"), statuses.indexOf("Connected"));
    }
}

TEST_F(OutgoingCall, ABusyFarEndIsTriedAgainThirtySecondsLater) {
    Start();
    linesim::OutgoingScript busy;
    busy.mode = linesim::OutgoingScript::Mode::Busy;
    busy.ringInterval = 1.0;
    // The busy script covers only the first attempt. Answering() below sets the script for the
    // retry.
    sim->SetNextOutgoing(busy);
    CallBackFromHistory("555-8900");
    ASSERT_TRUE(WaitFor([this] { return !outgoing.empty(); }, 60000));
    EXPECT_EQ(outgoing[0].ended, "busy");
    ASSERT_TRUE(WaitFor([this] { return RowStatusIs("Retry 1"); }, kE2eWait));
    QElapsedTimer sinceBusy;
    sinceBusy.start();
    // Column 5 of the to-call list shows the row's status.
    EXPECT_EQ(form->ToCallListView->topLevelItem(0)->text(5), "Retry 1");

    Answering();
    ASSERT_TRUE(WaitFor([this] { return statuses.count("Calling") >= 2; }, 60000))
        << statuses.join(", ").toStdString();
    // The bound is 25 s rather than 30 s, which leaves room for timing slack.
    EXPECT_GE(sinceBusy.elapsed(), 25000) << "the next attempt waits 30 seconds";
    ASSERT_TRUE(FarEndHangsUpAfterConnect()) << statuses.join(", ").toStdString() << "\n"
                                             << sim->Commands().join("\n").toStdString();
    ASSERT_EQ(outgoing.size(), 2u);
    EXPECT_EQ(outgoing[1].dialed, "5558900");
    EXPECT_TRUE(outgoing[1].answered);
}

TEST_F(OutgoingCall, AQueueFileLineIsPlacedAndTheFileDeleted) {
    // Written before the start: the first tick imports it.
    ASSERT_TRUE(WriteFile("QUECALL.TXT", "Bob\t555-1212\t12/25/00 14:30 \r\n"
                                         "Eve\t555-6666\t99/99/99 99:99 \r\n"));
    // The script is set before Start, because the first tick imports the file and may dial at
    // once.
    Answering();
    Start();
    ASSERT_TRUE(WaitFor([] { return !QFile::exists("QUECALL.TXT"); }, kE2eWait));
    ASSERT_TRUE(FarEndHangsUpAfterConnect());
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_EQ(outgoing[0].dialed, "5551212");
    const QStringList trace = TTelephonyTrace::Instance().Lines();
    EXPECT_TRUE(trace.filter("QUECALL.TXT line 2 skipped").size() == 1)
        << trace.join('\n').toStdString();
}

TEST_F(OutgoingCall, AnIdentifiedCallerIsPagedToEveryPagerNumber) {
    // Two numbers separated by ';' produce two pages, so two rows are queued for one caller.
    SetFieldText(settings.PagerNumber, "5551000;5552000");
    settings.PageMode = 1;
    // Every hour of every day is allowed.
    for (auto &day : settings.PageHours)
        std::memset(day, 1, 24);
    settings.PageWait = 0.1; // six seconds
    Start();

    // A pager script is set before each page, since each script covers one outgoing call.
    for (int i = 0; i < 2; ++i) {
        linesim::OutgoingScript pager;
        pager.mode = linesim::OutgoingScript::Mode::Pager;
        pager.ringInterval = 1.0;
        sim->SetNextOutgoing(pager);
        if (i == 0) {
            linesim::IncomingCall c = Caller();
            c.maxRings = 2; // gives up before the answer
            QElapsedTimer sinceCall;
            sinceCall.start();
            ASSERT_TRUE(RunCall(c));
            ASSERT_EQ(out->Queue().Count(), 2);
            EXPECT_STREQ(out->Queue().Entries()[0].Call->PagerText, "713-555-1234-88");
            EXPECT_TRUE(calls->CallLog().Head()->Record.Result & crPaged);
        }
        // This waits until i+1 results have arrived, giving each page up to 90 s.
        ASSERT_TRUE(WaitFor([&] { return int(outgoing.size()) > i; }, 90000)) << i;
    }
    QStringList dialed;
    for (const linesim::CallResult &r : outgoing) {
        dialed << r.dialed;
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.ended, "host-hangup");
        EXPECT_GE(r.connectedSeconds, 2.0);
        EXPECT_LE(r.connectedSeconds, 7.0) << "hung up 3 seconds after the connect";
    }
    // The pages can finish in either order, so the list is sorted before it is compared.
    dialed.sort();
    // Each dialed string is the pager number, then '@', then the pager text without its dashes.
    EXPECT_EQ(dialed, (QStringList{"5551000@713555123488", "5552000@713555123488"}));
    EXPECT_TRUE(TTelephonyTrace::Instance().Lines().contains("Qued to hangup in 3 seconds"));
    ASSERT_TRUE(WaitFor([this] { return out->Queue().IsEmpty(); }, kE2eWait));
}

TEST_F(OutgoingCall, NoPageOutsideTheAllowedHours) {
    SetFieldText(settings.PagerNumber, "5551000");
    settings.PageMode = 1;
    for (auto &day : settings.PageHours)
        std::memset(day, 0, 24);
    settings.PageWait = 0.05;
    Start();
    linesim::IncomingCall c = Caller();
    c.maxRings = 2;
    ASSERT_TRUE(RunCall(c));
    EXPECT_TRUE(out->Queue().IsEmpty());
    EXPECT_FALSE(calls->CallLog().Head()->Record.Result & crPaged);
    EXPECT_EQ(form->PagerActive->text(), "Paging is not active this hour");
}

TEST_F(OutgoingCall, AScheduledCallSurvivesARestartAndIsPlacedAtItsTime) {
    Start();
    TOutgoingCall call = NewOutgoingCall();
    SetFieldText(call.Name, "Wake up");
    SetFieldText(call.Number, "555-0100");
    // The call is due 12 s from now, which is long enough to quit and start again before it is
    // placed.
    const qint64 due = QDateTime::currentSecsSinceEpoch() + 12;
    call.When = Clock::DaysFromSeconds(due);
    call.Scheduled = 1;
    out->QueueOutgoingCall(call);

    // Quit and start again.
    calls->Connection().CloseModem();
    // Closing the modem and destroying the window is the quit. out points into the old window, so
    // it is cleared.
    form.reset();
    out = nullptr;
    Answering();
    Start();
    // The queued call must come back from what the quit saved.
    ASSERT_EQ(out->Queue().Count(), 1);
    EXPECT_STREQ(out->Queue().Entries()[0].Call->Name, "Wake up");
    // This waits for the dial to begin or for the call to end.
    ASSERT_TRUE(WaitFor([this] { return !outgoing.empty() || sim->State() == "dialing"; }, 60000));
    EXPECT_GE(QDateTime::currentSecsSinceEpoch(), due) << "not before its time";
    ASSERT_TRUE(FarEndHangsUpAfterConnect());
    EXPECT_EQ(outgoing.back().dialed, "5550100");
}

} // namespace
