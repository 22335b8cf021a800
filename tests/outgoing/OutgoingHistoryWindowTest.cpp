// The Outgoing Call History and Dialer tabs in the main window: the tree loaded at start-up,
// its list with totals and means, deleting rows, the call panel of a placed call and of an
// answered one, the keypad and dial history, the speed-dial buttons across a restart, and the
// hidden buttons. With VELTRIN_SCREENSHOTS set, the two tabs are saved as pictures.

#include "app/MainWindowCalls.h"
#include "app/MainWindowOutgoing.h"
#include "app/Mainform.h"
#include "calls/CallController.h"
#include "outgoing/DialPad.h"
#include "outgoing/DialerView.h"
#include "outgoing/Getspeeddial.h"
#include "outgoing/OutgoingHistoryView.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "tests/testlib/TestEnv.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// One second in days, matching the day-based times of the stored records.
constexpr double Second = 1.0 / 86400;

// With seconds > 0 the call is answered 10 s after When and ends that many seconds later. With 0,
// ConnectTime and EndTime stay zero, an unanswered call. Every record is marked DialAsIs.
TOutgoingCall Call(const char *name, const char *number, double when, int seconds, double cost) {
    TOutgoingCall c = NewOutgoingCall();
    SetFieldText(c.Name, name);
    SetFieldText(c.Number, number);
    c.When = when;
    if (seconds > 0) {
        c.ConnectTime = when + 10 * Second;
        c.EndTime = c.ConnectTime + seconds * Second;
    }
    c.FirstMinutesCharge = cost;
    c.DialAsIs = 1;
    return c;
}

// Saves a PNG only when VELTRIN_SCREENSHOTS names a directory that exists or can be made;
// otherwise it does nothing, so the tests run without it.
void Shot(QWidget *w, const QString &name) {
    const QString dir = qEnvironmentVariable("VELTRIN_SCREENSHOTS");
    if (dir.isEmpty() || !QDir().mkpath(dir)) return;
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Tests change settings first and then call Start, which writes them as the settings file. Any
// change made after Start does not reach the form.
class OutgoingTabs : public ::testing::Test {
protected:
    void SetUp() override { SetDefaults(settings); }
    void Start() {
        // Destroying the old form first makes it save its files, as a program exit would. The new
        // TMainForm then reads the settings file and the history written before it.
        form.reset();
        TSettings copy = settings;
        // The file is the raw bytes of the struct, stamped with the current SettingsVersion.
        copy.Version = SettingsVersion;
        ASSERT_TRUE(
            test::WriteFile(QString::fromLatin1(SettingsFileName),
                            QByteArray(reinterpret_cast<const char *>(&copy), sizeof copy)));
        form = std::make_unique<TMainForm>();
        // Stopping Timer1 leaves every tick to the test's own calls.
        form->Timer1()->stop();
        out = TMainWindowOutgoing::Of(*form);
        ASSERT_TRUE(out);
        view = out->HistoryView();
        dialer = out->Dialer();
    }
    // Records are written as raw structs back to back, the layout the loader reads at Start.
    void WriteHistory(const std::vector<TOutgoingCall> &calls) {
        QByteArray bytes;
        for (const TOutgoingCall &c : calls)
            bytes += QByteArray(reinterpret_cast<const char *>(&c), sizeof c);
        ASSERT_TRUE(test::WriteFile(OutgoingHistoryFileName, bytes));
    }
    // Searches only the root's direct children, the caller nodes. It returns null when no caller
    // has the name, which the tests use to see that a node was removed.
    QTreeWidgetItem *CallerItem(const QString &name) const {
        QTreeWidgetItem *root = form->TreeView1->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name) return root->child(i);
        return nullptr;
    }
    // Looks the label up by object name and assumes it exists.
    QString LabelText(const char *name) const {
        return form->findChild<QLabel *>(QLatin1String(name))->text();
    }
    // The dial history as the NumberToDial combo box lists it.
    QStringList ComboItems() const {
        QStringList out;
        for (int i = 0; i < form->NumberToDial->count(); ++i)
            out << form->NumberToDial->itemText(i);
        return out;
    }

    TSettings settings{};
    std::unique_ptr<TMainForm> form;
    TMainWindowOutgoing *out = nullptr;
    TOutgoingHistoryView *view = nullptr;
    TDialerView *dialer = nullptr;
};

// At start-up BOB's call, 31 days old, is dropped and ANN is the first caller.
TEST_F(OutgoingTabs, TheTreeShowsCallersWithTotalsAndMeans) {
    const double now = test::TestClock().NowDays();
    WriteHistory({Call("JANE ROE", "409-555-8900", now - 2, 90, 0.15),
                  Call("JANE ROE", "409-555-8900", now - 1, 30, 0.05),
                  Call("BOB", "555-1212", now - 31, 60, 0.0),
                  Call("ANN", "555-3434", now - 3, 0, 0.0)});
    Start();
    QTreeWidgetItem *root = form->TreeView1->topLevelItem(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0), "Calls");
    EXPECT_EQ(root->childCount(), 2) << "the 31-day-old call is gone";
    EXPECT_EQ(root->child(0)->text(0), "ANN");
    QTreeWidgetItem *jane = CallerItem("JANE ROE");
    ASSERT_TRUE(jane);
    ASSERT_EQ(jane->childCount(), 2);
    // A caller's children are its calls, labelled with DateTimeText of their When.
    EXPECT_EQ(jane->child(0)->text(0), DateTimeText(now - 2));

    // Selecting a caller fills the list with its calls: 90 + 30 s make 00:02:00 and $0.15 + $0.05
    // make $0.20. The means divide by the two calls, giving 00:01:00 and $0.10.
    form->TreeView1->setCurrentItem(jane);
    ASSERT_EQ(form->PlaceCallHistoryList->topLevelItemCount(), 2);
    QTreeWidgetItem *row = form->PlaceCallHistoryList->topLevelItem(0);
    EXPECT_EQ(row->text(0), "JANE ROE");
    EXPECT_EQ(row->text(1), "409-555-8900");
    EXPECT_EQ(row->text(2), " ");
    EXPECT_EQ(row->text(4), "00:01:30");
    EXPECT_EQ(row->text(5), "$0.15");
    EXPECT_EQ(LabelText("TotalCostLabel"), "Total Cost: $0.20");
    EXPECT_EQ(LabelText("TotalLengthLabel"), "Total Time: 00:02:00");
    EXPECT_EQ(LabelText("MeanCostLabel"), "Avg Call Cost: $0.10");
    EXPECT_EQ(LabelText("MeanLengthLabel"), "Avg. Call Time: 00:01:00");

    // The root lists every call; one never answered shows the length 0 and no cost.
    form->TreeView1->setCurrentItem(root);
    // The root lists JANE ROE's two calls and ANN's, and ANN's unanswered call comes first.
    ASSERT_EQ(form->PlaceCallHistoryList->topLevelItemCount(), 3);
    EXPECT_EQ(form->PlaceCallHistoryList->topLevelItem(0)->text(4), "0");
    EXPECT_EQ(form->PlaceCallHistoryList->topLevelItem(0)->text(5), "$0.00");

    // Sorting by "Date" flips its direction each time.
    view->ColumnClick(3);
    // The first click puts the newest call (now - 1) on top; the second puts the oldest (now - 3)
    // on top.
    EXPECT_EQ(form->PlaceCallHistoryList->topLevelItem(0)->text(3), DateTimeText(now - 1));
    view->ColumnClick(3);
    EXPECT_EQ(form->PlaceCallHistoryList->topLevelItem(0)->text(3), DateTimeText(now - 3));

    // Deleting the first call leaves the caller; deleting the second removes it.
    form->TreeView1->setCurrentItem(CallerItem("JANE ROE"));
    form->PlaceCallHistoryList->topLevelItem(0)->setSelected(true);
    // The delete action removes the selected rows and rewrites the file, which drops from three
    // records to two.
    view->OCHMenuDelete->trigger();
    ASSERT_TRUE(CallerItem("JANE ROE"));
    EXPECT_EQ(test::ReadFile(OutgoingHistoryFileName).size(), 2 * 456);
    // The caller is selected again so the list shows its one remaining call.
    form->TreeView1->setCurrentItem(CallerItem("JANE ROE"));
    ASSERT_EQ(form->PlaceCallHistoryList->topLevelItemCount(), 1);
    form->PlaceCallHistoryList->topLevelItem(0)->setSelected(true);
    view->OCHMenuDelete->trigger();
    EXPECT_FALSE(CallerItem("JANE ROE"));
    EXPECT_EQ(test::ReadFile(OutgoingHistoryFileName).size(), 456);
}

// A call added through the queue while the form runs appears at once under "Unknown", since its
// name is empty. Destroying the form writes its 456-byte record, and the next Start shows it
// again.
TEST_F(OutgoingTabs, AnEndedCallIsFiledAndSavedAtExit) {
    Start();
    TOutgoingCall call = Call("", "555-8900", test::TestClock().NowDays(), 45, 0);
    out->Queue().AddOutgoingHistory(call);
    ASSERT_TRUE(CallerItem("Unknown"));
    form.reset();
    EXPECT_EQ(test::ReadFile(OutgoingHistoryFileName).size(), 456);
    Start();
    EXPECT_TRUE(CallerItem("Unknown"));
}

// 20 first minutes at $0.10. Below, 45 steps of 2 s on the test clock make 90 s, so the panel
// shows 00:01:30 and $0.15.
TEST_F(OutgoingTabs, TheCallPanelShowsLengthAndCostOfAPlacedCall) {
    settings.FirstMinutes = 20;
    settings.FirstMinutesCost = 0.10;
    Start();
    TCallController &controller = form->Calls->Calls();
    TOutgoingCall record = Call("JANE ROE", "409-555-8900", test::TestClock().NowDays(), 0, 0);
    TOutgoingCall *call = out->Queue().QueueOutgoingCall(record);
    call->State = ocPlaced;
    controller.CurrentOutgoingCall = call;
    // The connected hook shows the call group and, for a charged call, the cost label.
    controller.Hooks.OutgoingConnected();
    EXPECT_FALSE(form->ThisCallGroup->isHidden());
    EXPECT_FALSE(form->CallCostLabel->isHidden());
    for (int t = 0; t < 45; ++t) {
        test::TestClock().Advance(2);
        out->UpdateCallPanel();
    }
    EXPECT_EQ(form->CallTimeLabel->text(), "00:01:30");
    EXPECT_EQ(form->CallCostLabel->text(), "$0.15");
    EXPECT_EQ(form->PerMinuteLabel->text(), "$0.10");

    // An uncharged call hides its cost.
    call->NoCharge = 1;
    // Running the hook again applies the visibility once more, now with NoCharge set.
    controller.Hooks.OutgoingConnected();
    EXPECT_TRUE(form->CallCostLabel->isHidden());
    EXPECT_TRUE(form->findChild<QLabel *>("PerMinuteCaption")->isHidden());

    // An answered incoming call: its length, no cost.
    controller.CurrentOutgoingCall = nullptr;
    // With no current outgoing call the panel times from CallStartTime: 65 s gives "00:01:05", and
    // the cost reads "NA".
    controller.CallStartTime = test::TestClock().NowDays();
    test::TestClock().Advance(65);
    out->UpdateCallPanel();
    EXPECT_EQ(form->CallTimeLabel->text(), "00:01:05");
    EXPECT_EQ(form->CallCostLabel->text(), "NA");
    EXPECT_FALSE(form->CallCostLabel->isHidden());
    EXPECT_EQ(form->StatusLabel->text(), "Caller is unknown");
}

// Each key adds to the combo's edit text, and the loop stops at '-', so only "555" is pressed. The
// dial button is enabled only while there is text. The second key past 62 characters is refused,
// so the box stays at 63.
TEST_F(OutgoingTabs, TheKeypadAndTheDialHistory) {
    Start();
    for (char key : {'5', '5', '5', '-'}) {
        if (key == '-') break;
        dialer->PressDialKey(key);
    }
    EXPECT_EQ(form->NumberToDial->currentText(), "555");
    EXPECT_TRUE(form->DialDigitsButton->isEnabled());
    form->findChild<QPushButton *>("DialButtonP")->click();
    EXPECT_EQ(form->NumberToDial->currentText(), "555#");
    form->ClearButton->click();
    EXPECT_EQ(form->NumberToDial->currentText(), "");
    EXPECT_FALSE(form->DialDigitsButton->isEnabled());
    form->NumberToDial->setEditText(QString(62, '1'));
    dialer->PressDialKey('2');
    dialer->PressDialKey('3');
    EXPECT_EQ(form->NumberToDial->currentText().size(), 63) << "the box holds 63 characters";

    // Four dials each queue a call, but the history skips a number equal to the newest entry: A,
    // B, B, A leaves A, B, A. Keypad calls are named "Dialer" and flagged DialAsIs, DialPadCall
    // and NoCharge.
    for (const char *number : {"A", "B", "B", "A"}) {
        form->NumberToDial->setEditText(number);
        form->DialDigitsButton->click();
    }
    EXPECT_EQ(ComboItems(), QStringList({"A", "B", "A"}));
    ASSERT_EQ(out->Queue().Count(), 4);
    const TOutgoingCall &queued = *out->Queue().Entries().back().Call;
    EXPECT_STREQ(queued.Name, "Dialer");
    EXPECT_EQ(queued.DialAsIs, 1);
    EXPECT_EQ(queued.DialPadCall, 1);
    EXPECT_EQ(queued.NoCharge, 1);

    form->NumberToDial->setEditText("555-1212");
    form->DialDigitsButton->click();
    // The queued call carries the spoken form of the number as its PagerText.
    EXPECT_STREQ(out->Queue().Entries().back().Call->PagerText, " 5 55 , 1 2 12");

    // After a restart the history comes from its file with 555-1212 first, and that number is also
    // put in the edit box.
    Start();
    EXPECT_EQ(ComboItems(), QStringList({"555-1212", "A", "B", "A"}));
    EXPECT_EQ(form->NumberToDial->currentText(), "555-1212");
}

// CurrentSpeedDial counts from 1 while SpeedDial is indexed from 0, so button 3 is SpeedDial[2].
// Emitting aboutToShow makes the menu set its texts: "Add" for an empty button, with Clear hidden.
TEST_F(OutgoingTabs, ASpeedDialButtonSurvivesARestart) {
    Start();
    EXPECT_EQ(form->SpeedDial[2]->text(), "");
    dialer->CurrentSpeedDial = 3;
    Q_EMIT dialer->SpeedDialMenu->aboutToShow();
    EXPECT_EQ(dialer->EditSpeedDial->text(), "Add Speed Dial To Button");
    EXPECT_FALSE(dialer->ClearSpeedDial->isVisible());
    // The queued handler fills the TTGetSpeedDial editor and accepts it in place of a user.
    test::Prompts().OnDialog([](QDialog &d) {
        auto &editor = static_cast<TTGetSpeedDial &>(d);
        EXPECT_EQ(editor.windowTitle(), "Speed Dial");
        editor.ButtonLabelEdit->setText("Mom");
        editor.SpeedDialNumberEdit->setText("555-1234");
        return int(QDialog::Accepted);
    });
    dialer->EditSpeedDial->trigger();
    EXPECT_EQ(form->SpeedDial[2]->text(), "Mom");

    Start();
    EXPECT_EQ(form->SpeedDial[2]->text(), "Mom");
    dialer->CurrentSpeedDial = 3;
    Q_EMIT dialer->SpeedDialMenu->aboutToShow();
    EXPECT_EQ(dialer->EditSpeedDial->text(), "Edit \"Mom\"");
    EXPECT_TRUE(dialer->ClearSpeedDial->isVisible());

    // Clicking the button queues a call with the button's label and number, not marked as a keypad
    // call.
    form->SpeedDial[2]->click();
    ASSERT_EQ(out->Queue().Count(), 1);
    const TOutgoingCall &call = *out->Queue().Entries().front().Call;
    EXPECT_STREQ(call.Name, "Mom");
    EXPECT_STREQ(call.Number, "555-1234");
    EXPECT_EQ(call.DialPadCall, 0);

    // Answering the confirmation with IDCANCEL leaves the button as it was.
    test::Prompts().AnswerMessage(IDCANCEL);
    dialer->CurrentSpeedDial = 3;
    dialer->ClearSpeedDial->trigger();
    EXPECT_EQ(form->SpeedDial[2]->text(), "Mom");
}

TEST_F(OutgoingTabs, DoubleClickingTheKeypadShowsTheHiddenButtons) {
    Start();
    // The form must be shown for isVisible to reflect the toggling. Each double click on Panel4
    // shows or hides the hook and schedule buttons.
    form->show();
    form->PageControl1->setCurrentWidget(form->DialerTab);
    QWidget *pad = form->findChild<QWidget *>("Panel4");
    EXPECT_FALSE(form->HookButton->isVisible());
    QTest::mouseDClick(pad, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(form->HookButton->isVisible());
    EXPECT_TRUE(form->ScheduleCall->isVisible());
    QTest::mouseDClick(pad, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(form->HookButton->isVisible());
    // Image1 holds the picture decoded for the Speed Dial area.
    ASSERT_TRUE(form->Image1->pixmap().width() > 0) << "the picture beside Speed Dial";
}

TEST_F(OutgoingTabs, ScreenshotsWithData) {
    const double now = test::TestClock().NowDays();
    WriteHistory({Call("JANE ROE", "409-555-8900", now - 2.2, 95, 0.16),
                  Call("JANE ROE", "409-555-8900", now - 1.1, 1250, 2.03),
                  Call("Dialer", "555-1212", now - 0.5, 42, 0),
                  Call("Mom", "555-1234", now - 3.3, 610, 0)});
    ASSERT_TRUE(WriteSpeedDial(1, {"Mom", "555-1234"}));
    ASSERT_TRUE(WriteSpeedDial(2, {"Office", "713-555-8900"}));
    ASSERT_TRUE(WriteSpeedDial(3, {"Pizza", "555-7499"}));
    settings.ShowToCallTab = 1;
    settings.ShowOutgoingCalls = 1;
    Start();
    // A call queued for later, once scanned, shows in the queue's part of the screenshots.
    TOutgoingCall later = Call("Office", "713-555-8900", now + 0.3, 0, 0);
    out->Queue().QueueOutgoingCall(later);
    out->ScanOutgoingQueue();
    form->resize(860, 540);
    form->show();
    // Activation brings the history tab to the front first.
    QTest::qWait(100);
    form->PageControl1->setCurrentWidget(form->OCHTab);
    form->TreeView1->setCurrentItem(CallerItem("JANE ROE"));
    form->TreeView1->expandAll();
    QTest::qWait(50);
    // Checks that the history tab is still current after the waits, before its picture is taken.
    ASSERT_EQ(form->PageControl1->currentWidget(), form->OCHTab);
    Shot(form.get(), "outgoing-call-history");
    form->PageControl1->setCurrentWidget(form->DialerTab);
    form->NumberToDial->setEditText("713-555-8900");
    QTest::qWait(50);
    Shot(form.get(), "dialer");
    EXPECT_EQ(form->SpeedDial[1]->text(), "Office");
}

} // namespace
