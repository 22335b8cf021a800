// The outgoing tab and the scheduler in the main window: calls entering the queue from the
// history, the phone book and the scheduler, the to-call list and its buttons, the queue file
// on the first tick, scheduled calls across a restart, and the paging labels.

#include "app/MainWindowOutgoing.h"
#include "app/Mainform.h"
#include "outgoing/Getquickdial.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "tests/testlib/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// Builds the whole main window from a settings file the fixture writes, then works it through its
// widgets and its TMainWindowOutgoing part. The periodic timer is stopped, so a tick happens only
// when Timer1Timer is called. Rows enter the queue from the caller history, the phone book, the
// queue file and the scheduler dialog, and are read back from ToCallListView's six columns.
// Dialogs are answered by handlers given to test::Prompts; a handler's return value is the dialog
// result, with 0 meaning cancelled. No modem is connected, so due calls wait rather than dial.
class OutgoingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaults(settings);
        settings.ShowOutgoingCalls = 1;
    }
    // The form reads its settings from SettingsFileName when it is built, so the raw struct,
    // stamped with the current SettingsVersion, must be written first. A second Start after
    // form.reset also reads whatever the first run left on disk.
    void Start() {
        TSettings copy = settings;
        copy.Version = SettingsVersion;
        ASSERT_TRUE(
            test::WriteFile(QString::fromLatin1(SettingsFileName),
                            QByteArray(reinterpret_cast<const char *>(&copy), sizeof copy)));
        form = std::make_unique<TMainForm>();
        // Stopped so that no tick imports files or dials behind the checks.
        form->Timer1()->stop();
        outgoing = TMainWindowOutgoing::Of(*form);
        ASSERT_TRUE(outgoing);
    }
    // Columns 0 to 5 are name, number, pager text, due date and time, time remaining and status. A
    // missing row gives an empty list.
    QStringList RowTexts(int row) const {
        QStringList out;
        QTreeWidgetItem *item = form->ToCallListView->topLevelItem(row);
        for (int c = 0; item && c < 6; ++c)
            out << item->text(c);
        return out;
    }
    // Also makes the row current, which is the row the button handlers read.
    static QTreeWidgetItem *AddRow(QTreeWidget *list, const QStringList &texts) {
        auto *row = new QTreeWidgetItem(texts);
        list->addTopLevelItem(row);
        list->setCurrentItem(row);
        return row;
    }

    TSettings settings{};
    std::unique_ptr<TMainForm> form;
    TMainWindowOutgoing *outgoing = nullptr;
};

TEST_F(OutgoingWindow, CallsFromTheHistoryAndThePhoneBookAreListedAndCanBeDeleted) {
    Start();
    // In the history list the name is column 0 and the number column 1; in the phone book they are
    // columns 1 and 2.
    AddRow(form->ListView1, {"JOHN DOE", "713-555-1234", "", "", ""});
    outgoing->CallCallerButtonClick();
    AddRow(form->PhoneBookList, {"ORIGINAL", "Aunt May", "555-0199", "", "", "", ""});
    // Five seconds later, so the phone book call falls due after the history call and sorts below
    // it.
    test::TestClock().Advance(5);
    outgoing->CallPhoneBookEntryButtonClick();

    ASSERT_EQ(form->ToCallListView->topLevelItemCount(), 2);
    EXPECT_EQ(RowTexts(0).mid(0, 3), (QStringList{"JOHN DOE", "713-555-1234", ""}));
    // The history call was due at the moment of its click, which is now five seconds ago.
    EXPECT_EQ(RowTexts(0)[3], DateTimeText(Clock::DaysFromSeconds(Now() - 5)));
    EXPECT_EQ(RowTexts(0)[5], "Waiting");
    EXPECT_EQ(RowTexts(1).mid(0, 2), (QStringList{"Aunt May", "555-0199"}));

    // Nothing selected: nothing to delete or call.
    EXPECT_FALSE(form->DeleteToCallButton->isEnabled());
    EXPECT_FALSE(form->CallOutgoingButton->isEnabled());
    // Selecting a row, not the current item that AddRow set, is what enables both buttons.
    form->ToCallListView->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(form->DeleteToCallButton->isEnabled());
    EXPECT_TRUE(form->CallOutgoingButton->isEnabled());
    form->DeleteToCallButton->click();
    ASSERT_EQ(form->ToCallListView->topLevelItemCount(), 1);
    EXPECT_EQ(RowTexts(0)[0], "Aunt May");
    EXPECT_EQ(outgoing->Queue().Count(), 1);

    // Without the modem the due call waits for the connect.
    form->Timer1Timer(); // the first tick only imports the queue file
    test::TestClock().Advance(2);
    // Two seconds on, the due row is checked; with no line it waits, and its remaining time shows
    // zeros.
    form->Timer1Timer();
    EXPECT_EQ(RowTexts(0)[5], "Waiting for connect");
    EXPECT_EQ(RowTexts(0)[4], "00:00:00");

    // Hidden list: the buttons are off.
    form->ToCallListView->topLevelItem(0)->setSelected(true);
    // The button turns ShowOutgoingCalls off, and with the list hidden the selection no longer
    // enables deleting.
    form->ShowOutgoingCallsButton->click();
    EXPECT_FALSE(form->Settings.ShowOutgoingCalls);
    EXPECT_FALSE(form->DeleteToCallButton->isEnabled());
}

TEST_F(OutgoingWindow, DialingIsPasswordGuarded) {
    settings.PwDialNumber = 1;
    SetFieldText(settings.Password, "secret");
    Start();
    AddRow(form->ListView1, {"JOHN DOE", "713-555-1234", "", "", ""});
    test::Prompts().OnDialog([](QDialog &) { return 0; }); // the prompt is cancelled
    outgoing->CallCallerButtonClick();
    // Cancelling the password prompt keeps the call out of the queue.
    EXPECT_EQ(form->ToCallListView->topLevelItemCount(), 0);
}

TEST_F(OutgoingWindow, TheQueueFileIsImportedOnTheFirstTick) {
    Start();
    // A good line with a two-digit year, then a line that is not a call. Only the first is listed,
    // and the file is deleted once read.
    ASSERT_TRUE(test::WriteFile("QUECALL.TXT", "Bob\t555-1212\t12/25/30 14:30 \r\nnot a call\r\n"));
    form->Timer1Timer();
    EXPECT_FALSE(QFile::exists("QUECALL.TXT"));
    ASSERT_EQ(form->ToCallListView->topLevelItemCount(), 1);
    EXPECT_EQ(RowTexts(0).mid(0, 2), (QStringList{"Bob", "555-1212"}));
}

TEST_F(OutgoingWindow, TheSchedulerQueuesACallThatSurvivesARestart) {
    Start();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(Now());
    const QDate day = now.date().addDays(2);
    // The handler fills the scheduler as a user would and accepts it. The first checks pin the
    // starting state: due now, on today's date.
    test::Prompts().OnDialog([&](QDialog &d) {
        auto *form = qobject_cast<TGetQuickDialForm *>(&d);
        EXPECT_TRUE(form);
        if (!form) return 0;
        EXPECT_EQ(d.windowTitle(), "Call Scheduler");
        EXPECT_TRUE(form->NowButton->isChecked()) << "a new call is due now";
        EXPECT_EQ(form->DatePicker->date(), now.date());
        form->NameEdit->setText("Wake up");
        form->NumberEdit->setText("555-0100");
        form->MessageEdit->setText("123");
        form->DatePicker->setDate(day);
        form->TimePicker->setTime(QTime(6, 30));
        // Picking a date turns NowButton off, so the chosen day and time are used.
        EXPECT_FALSE(form->NowButton->isChecked()) << "choosing a date means not now";
        form->RescheduleComboBox->setCurrentIndex(rsDaily);
        return int(QDialog::Accepted);
    });
    outgoing->ScheduleCallClick();
    ASSERT_EQ(outgoing->Queue().Count(), 1);
    const TOutgoingCall &call = *outgoing->Queue().Entries()[0].Call;
    EXPECT_EQ(call.Scheduled, 1);
    EXPECT_EQ(call.Reschedule, rsDaily);
    EXPECT_STREQ(call.PagerText, "123");
    // When is in days: the chosen local date and time converted to seconds, then to days.
    const double when = Clock::DaysFromSeconds(QDateTime(day, QTime(6, 30)).toSecsSinceEpoch());
    EXPECT_NEAR(double(call.When), when, 1e-6);
    EXPECT_EQ(RegistrySetting("Last Sched Name", QString(), false), "Wake up");
    // One scheduled call, so the file holds a single 408-byte record.
    EXPECT_EQ(QFile("Scheduled Calls.dat").size(), 408);

    // The next scheduler starts with the last name.
    test::Prompts().OnDialog([](QDialog &d) {
        EXPECT_EQ(static_cast<TGetQuickDialForm &>(d).NameEdit->text(), "Wake up");
        return 0;
    });
    outgoing->ScheduleCallClick();
    EXPECT_EQ(outgoing->Queue().Count(), 1) << "cancelled: nothing queued";

    // Destroying the form and starting again reloads the scheduled call from that file.
    form.reset();
    Start();
    ASSERT_EQ(form->ToCallListView->topLevelItemCount(), 1);
    EXPECT_EQ(RowTexts(0).mid(0, 3), (QStringList{"Wake up", "555-0100", "123"}));
    EXPECT_NEAR(double(outgoing->Queue().Entries()[0].Call->When), when, 1e-6);
}

TEST_F(OutgoingWindow, PagingLabelsWaitForAPagerNumberAndAStatus) {
    Start();
    // Checked with isVisibleTo the form, because the window itself is never shown.
    EXPECT_FALSE(form->PagingLabel->isVisibleTo(form.get()));
    SetFieldText(form->Settings.PagerNumber, "5551000");
    form->UpdatePagingStatus();
    EXPECT_FALSE(form->PagingLabel->isVisibleTo(form.get())) << "no status without the modem";
    EXPECT_FALSE(form->PagerActive->isVisibleTo(form.get()));
}

} // namespace
