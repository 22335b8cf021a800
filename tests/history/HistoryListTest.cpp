// The history tab: message images and counts, sorting, listening in series, deleting, copying,
// the recovery of a message cut short, and the caller pop-up.

#include "history/HistoryList.h"
#include "history/CallLog.h"
#include "history/Flashcaller.h"
#include "history/HistoryLogic.h"
#include "history/HistoryRows.h"
#include "settings/Settings.h"
#include "sound/Playwave.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include "platform/wave/WaveFile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace veltrin;

namespace {

TCallRecord Record(qint64 time, const char *name, const char *messageFile = "", int heard = 0,
                   std::int32_t result = 0) {
    TCallRecord r;
    std::memset(&r, 0, sizeof r);
    SetFieldText(r.WhenText, TCallLog::FormatWhen(time));
    // The number ends in the time's last four digits, zero-padded. For example, a time ending in
    // 42 gives 555-000-0042.
    SetFieldText(r.Number, QStringLiteral("555-000-%1").arg(time % 10000, 4, 10, QChar('0')));
    SetFieldText(r.CallerName, name);
    SetFieldText(r.MessageFile, messageFile);
    r.CallTime = std::int32_t(time);
    r.MessageHeard = heard;
    r.Result = result;
    return r;
}

// A 0.2-second 440 Hz sine at 11025 samples a second, as a PCM wave.
QByteArray MessageBytes() { return test::PcmWave(test::Sine(440, 11025, 0.2)); }

// A message OK'd at the confirmation (1) or cancelled (2).
void AnswerConfirmation(int result) {
    test::Prompts().OnDialog([result](QDialog &) { return result; });
}

class HistoryListTest : public ::testing::Test {
protected:
    // The widgets are children of one window so that visibility can be checked with isVisibleTo.
    // The Messages folder is made for every test.
    HistoryListTest() {
        SetDefaults(settings);
        settings.MaxItems = 200;
        list = new QTreeWidget(&window);
        list->setColumnCount(5);
        label = new QLabel(&window);
        internet = new QWidget(&window);
        QDir().mkpath("Messages");
    }

    // Writes CALL.LOG from the records (oldest first) and loads it with the list on top.
    void Load(const std::vector<TCallRecord> &records) {
        QByteArray bytes;
        for (const TCallRecord &r : records)
            bytes += QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
        ASSERT_TRUE(test::WriteFile(CallLogFileName, bytes));
        // The rows are attached before LoadCallLog so every loaded record gets a row.
        // RefreshHistory then checks the files and sets the counts.
        log = std::make_unique<TCallLog>(settings);
        rows = std::make_unique<THistoryRows>(*log, list);
        log->LoadCallLog();
        history = std::make_unique<THistoryList>(
            *log, *rows, settings,
            THistoryControls{&window, nullptr, nullptr, nullptr, list, label, internet});
        history->RefreshHistory();
    }

    // Three calls: an old new message, a heard one, a newer new message; plus one without.
    void LoadMessages() {
        const qint64 now = test::TestClock().Now();
        for (const char *f : {"msg1.wav", "msg2.wav", "msg3.wav"})
            ASSERT_TRUE(test::WriteFile(QStringLiteral("Messages/%1").arg(f), MessageBytes()));
        // Records go from 400 to 100 seconds ago, oldest first, and only Plain has no message
        // file.
        Load({Record(now - 400, "Oldest", "msg1.wav", 0, crTookMessage),
              Record(now - 300, "Heard", "msg2.wav", 1, crTookMessage),
              Record(now - 200, "Newer", "msg3.wav", 0, crTookMessage),
              Record(now - 100, "Plain")});
    }

    QTreeWidgetItem *Row(const QString &name) const {
        const auto found = list->findItems(name, Qt::MatchExactly, hcName);
        // Matches the name column exactly, and gives null when there is no such row.
        return found.isEmpty() ? nullptr : found.front();
    }

    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(hcName);
        return names;
    }

    TSettings settings;
    QWidget window;
    QTreeWidget *list;
    QLabel *label;
    QWidget *internet;
    std::unique_ptr<TCallLog> log;
    std::unique_ptr<THistoryRows> rows;
    std::unique_ptr<THistoryList> history;
};

TEST_F(HistoryListTest, CountsNewMessagesAndDropsVanishedFiles) {
    LoadMessages();
    // Two unheard messages with files give "2" on a green background.
    EXPECT_EQ(label->text(), "2");
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0x00, 0xFF, 0x00));
    EXPECT_TRUE(history->NewMessagesButton->isEnabled());
    EXPECT_TRUE(history->RemoveMessagesButton->isEnabled());
    EXPECT_EQ(THistoryList::ImageOf(Row("Oldest")), hiNewMessage);
    EXPECT_EQ(THistoryList::ImageOf(Row("Heard")), hiHeardMessage);
    EXPECT_EQ(THistoryList::ImageOf(Row("Plain")), hiNoMessage);
    EXPECT_FALSE(internet->isVisibleTo(&window));

    // Once a file is gone, the refresh empties the record's MessageFile and the row shows no
    // message.
    ASSERT_TRUE(QFile::remove("Messages/msg3.wav"));
    history->RefreshHistory();
    EXPECT_EQ(THistoryList::ImageOf(Row("Newer")), hiNoMessage);
    EXPECT_EQ(label->text(), "1");
    EXPECT_STREQ(THistoryRows::NodeOf(Row("Newer"))->Record.MessageFile, "");

    QFile::remove("Messages/msg1.wav");
    history->RefreshHistory();
    EXPECT_EQ(label->text(), "0");
    EXPECT_FALSE(history->NewMessagesButton->isEnabled());
    EXPECT_EQ(history->NewMessagesButton->toolTip(), "You don't have any new messages");
}

TEST_F(HistoryListTest, LiveCallRowIsLeftAlone) {
    LoadMessages();
    QFile::remove("Messages/msg1.wav");
    // RefreshHistory skips the record of the call in progress, so its message name stays even
    // though the file is gone.
    log->SetCurrentCallRecord(&THistoryRows::NodeOf(Row("Oldest"))->Record);
    history->RefreshHistory();
    EXPECT_STREQ(THistoryRows::NodeOf(Row("Oldest"))->Record.MessageFile, "msg1.wav");
}

TEST_F(HistoryListTest, HeaderClicksSortAndReverse) {
    LoadMessages();
    history->ListView1ColumnClick(hcWhen); // flag 0 -> 1: newest first
    EXPECT_EQ(Names(), QStringList({"Plain", "Newer", "Heard", "Oldest"}));
    history->ListView1ColumnClick(hcWhen);
    EXPECT_EQ(Names(), QStringList({"Oldest", "Heard", "Newer", "Plain"}));
    // A single flag flips on every header click, whatever the column. Here it flips back to down,
    // which sorts names A to Z.
    history->ListView1ColumnClick(hcName);
    EXPECT_EQ(Names(), QStringList({"Heard", "Newer", "Oldest", "Plain"}));
    history->ListView1ColumnClick(hcName);
    EXPECT_EQ(Names(), QStringList({"Plain", "Oldest", "Newer", "Heard"}));
}

TEST(HistorySortKeys, CompareByColumn) {
    TCallNode older, newer;
    older.Record.CallTime = 100;
    newer.Record.CallTime = 200;
    // A negative result puts x first. "Down" means names ascending and times newest first, and not
    // down reverses that. A key with no node comes first, and equal keys give 0 either way.
    const THistorySortKey a{"Alice", "555-1", "Hung up", &older};
    const THistorySortKey b{"Bob", "555-2", "Took message", &newer};
    const THistorySortKey none{"", "", "", nullptr};
    struct Case {
        int column;
        bool down;
        const THistorySortKey &x, &y;
        int sign;
    } cases[] = {
        {hcName, true, a, b, -1},    {hcName, false, a, b, 1}, {hcNumber, true, b, a, 1},
        {hcAction, true, a, b, -1},  {hcWhen, true, b, a, -1}, {hcTimeAgo, false, b, a, 1},
        {hcWhen, true, none, a, -1}, {hcWhen, true, a, a, 0},  {hcWhen, false, a, a, 0},
    };
    for (const Case &c : cases) {
        const int r = CompareHistoryRows(c.x, c.y, c.column, c.down);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << "column " << c.column << " down " << c.down;
    }
}

TEST_F(HistoryListTest, NewMessagesPlaysOldestFirstAndStopsOnQuit) {
    LoadMessages();
    QStringList played;
    QList<bool> quitShown;
    // Two answers are queued, keep and then quit. Only the two unheard messages play, oldest
    // first, and each is marked heard.
    for (int result : {int(TPlayWaveForm::ResultKeep), int(TPlayWaveForm::ResultQuit)})
        test::Prompts().OnDialog([&, result](QDialog &d) {
            auto &form = static_cast<TPlayWaveForm &>(d);
            played << form.CallerLabel->text() + "|" + QFileInfo(form.FileName).fileName();
            quitShown << form.QuitButton->isVisibleTo(&form);
            return result;
        });
    history->NewMessagesButtonClick();
    ASSERT_EQ(played.size(), 2);
    EXPECT_TRUE(played[0].endsWith("|msg1.wav")) << played[0].toStdString();
    EXPECT_TRUE(played[1].endsWith("|msg3.wav")) << played[1].toStdString();
    EXPECT_TRUE(quitShown[0] && quitShown[1]);
    EXPECT_EQ(THistoryList::ImageOf(Row("Oldest")), hiHeardMessage);
    EXPECT_EQ(THistoryList::ImageOf(Row("Newer")), hiHeardMessage);
    EXPECT_EQ(label->text(), "0");

    // Quit at the first stops the series there.
    history->RestoreToNewClick(); // the focused row (Newer) is new again
    list->setCurrentItem(Row("Oldest"));
    history->RestoreToNewClick();
    EXPECT_EQ(label->text(), "2");
    played.clear();
    // Quitting at the first message marks only msg1 heard, so msg3 stays new and the count drops
    // to 1.
    test::Prompts().OnDialog([&](QDialog &d) {
        played << QFileInfo(static_cast<TPlayWaveForm &>(d).FileName).fileName();
        return int(TPlayWaveForm::ResultQuit);
    });
    history->NewMessagesButtonClick();
    EXPECT_EQ(played, QStringList({"msg1.wav"}));
    EXPECT_EQ(label->text(), "1");
}

TEST_F(HistoryListTest, EraseFromPlayWindowDeletesTheMessage) {
    LoadMessages();
    list->setCurrentItem(Row("Heard"));
    // Erasing from the play window deletes the file and the row's message image.
    test::Prompts().OnDialog([](QDialog &) { return int(TPlayWaveForm::ResultErase); });
    history->ListenToMessageMenuClick();
    EXPECT_FALSE(QFileInfo::exists("Messages/msg2.wav"));
    EXPECT_EQ(THistoryList::ImageOf(Row("Heard")), hiNoMessage);
}

TEST_F(HistoryListTest, DeleteAllLeavesAnEmptyLogAndNoMessages) {
    LoadMessages();
    AnswerConfirmation(2);
    // The cancelled confirmation leaves the list and the log untouched.
    history->DeleteAllClick();
    EXPECT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(log->Count(), 4);

    AnswerConfirmation(1);
    history->DeleteAllClick();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(log->Count(), 0);
    EXPECT_TRUE(QFileInfo::exists(CallLogFileName));
    // OK leaves CALL.LOG as a zero-byte file rather than removing it, and deletes every file in
    // Messages.
    EXPECT_EQ(QFileInfo(CallLogFileName).size(), 0);
    EXPECT_TRUE(QDir("Messages").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(label->text(), "0");
}

TEST_F(HistoryListTest, DeleteCallersRemovesExactlyTheSelectedCalls) {
    LoadMessages();
    list->clearSelection();
    Row("Oldest")->setSelected(true);
    Row("Plain")->setSelected(true);
    AnswerConfirmation(1);
    history->DeleteCallerButtonClick();
    EXPECT_EQ(Names(), QStringList({"Newer", "Heard"}));
    EXPECT_EQ(log->Count(), 2);
    EXPECT_FALSE(QFileInfo::exists("Messages/msg1.wav"));
    // CALL.LOG is rewritten with the two calls left.
    EXPECT_EQ(QFileInfo(CallLogFileName).size(), 2 * qint64(sizeof(TCallRecord)));
    EXPECT_EQ(label->text(), "1");
}

TEST_F(HistoryListTest, RemoveMessagesKeepsTheCalls) {
    LoadMessages();
    AnswerConfirmation(1);
    // The messages go and all four calls stay.
    history->RemoveMessagesButtonClick();
    EXPECT_EQ(list->topLevelItemCount(), 4);
    EXPECT_TRUE(QDir("Messages").entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(history->RemoveMessagesButton->isEnabled());
    EXPECT_EQ(history->RemoveMessagesButton->toolTip(), "There are no messages to delete");
}

TEST_F(HistoryListTest, CopyJoinsRowsWithCrLf) {
    LoadMessages();
    list->clearSelection();
    Row("Plain")->setSelected(true);
    Row("Heard")->setSelected(true);
    const QString text = history->CopyToClipboardClick();
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(text.endsWith("\r\n"));
    // Each row is five comma-separated fields ending with the result words. The rows come in list
    // order, with Plain on top.
    EXPECT_TRUE(lines[0].startsWith("Plain,555-000-")) << lines[0].toStdString();
    EXPECT_EQ(lines[1].count(','), 4);
    EXPECT_TRUE(lines[1].endsWith(",Took message"));
}

TEST_F(HistoryListTest, PopupMenuAndButtonsFollowTheFocusedRow) {
    LoadMessages();
    // With no focused row, the menus show generic texts and Delete is disabled.
    list->setCurrentItem(nullptr);
    history->UpdatePopupMenu();
    EXPECT_EQ(history->ListenToMessageMenu->text(), "Listen...");
    EXPECT_FALSE(history->DeleteMenu->isEnabled());
    EXPECT_EQ(history->SaveWaveButton->toolTip(),
              "Can't save as a wave file because a caller is not selected");

    list->setCurrentItem(Row("Heard"));
    history->UpdatePopupMenu();
    EXPECT_EQ(history->ListenToMessageMenu->text(), "Listen to \"Heard's\" Message...");
    EXPECT_EQ(history->HistorySaveMenu->text(), "Save \"Heard's\" Message As Wave File...");
    EXPECT_EQ(history->RestoreToNew->text(), "Make \"Heard's\" Message \"New\"");
    EXPECT_EQ(history->DeleteMenu->text(), "Delete \"Heard\"");
    EXPECT_EQ(history->SaveWaveButton->toolTip(), "Save \"Heard\" message as a wave file");
    // Calling back needs the hook and a connection.
    EXPECT_FALSE(history->CallCallerButton->isEnabled());
    EXPECT_EQ(history->CallCallerButton->toolTip(),
              "Can't call because you are not connected to a modem");
    QString called;
    history->Hooks.Connected = [] { return true; };
    history->Hooks.CallBack = [&](const TCallRecord &r) { called = FieldText(r.CallerName); };
    history->UpdateHistoryButtons();
    EXPECT_TRUE(history->CallCallerButton->isEnabled());
    EXPECT_EQ(history->CallCallerButton->toolTip(), "Call Heard");
    history->CallCallerButtonClick();
    EXPECT_EQ(called, "Heard");

    // With more than one row selected, the texts turn plural and RestoreToNew is disabled.
    list->setCurrentItem(Row("Plain"));
    Row("Newer")->setSelected(true);
    history->UpdatePopupMenu();
    EXPECT_EQ(history->ListenToMessageMenu->text(), "Listen...");
    EXPECT_FALSE(history->RestoreToNew->isEnabled());
    EXPECT_EQ(history->DeleteMenu->text(), "Delete Selected Callers");
    EXPECT_EQ(history->CopyToClipboard->text(), "Copy Selected Callers");
    EXPECT_EQ(history->SaveWaveButton->toolTip(),
              "Can't save as a wave file because the selected caller does not have a message");
}

TEST_F(HistoryListTest, SaveAsWaveCopiesAndRemembersTheFolder) {
    LoadMessages();
    QDir().mkpath("out");
    const QString target = QDir::current().absoluteFilePath("out/Saved.wav");
    list->setCurrentItem(Row("Newer"));
    test::Prompts().AnswerFile(target);
    history->SaveWaveButtonClick();
    EXPECT_EQ(test::ReadFile("out/Saved.wav"), MessageBytes());
    // The folder of the saved copy is stored as LastWaveDir.
    EXPECT_EQ(RegistrySetting("LastWaveDir", QString(), false), QFileInfo(target).absolutePath());
}

TEST_F(HistoryListTest, CutShortMessageIsListedAsNew) {
    // The recorder died before closing the file: the sizes in its header were never written.
    test::WaveBuilder builder;
    builder.declaredData = 0;
    QByteArray bytes = builder.Bytes(test::Sine(440, 11025, 0.5));
    // Bytes 4 to 7 hold the RIFF size, zeroed here like the declared data size.
    bytes.replace(4, 4, test::wav::U32(0));
    ASSERT_TRUE(test::WriteFile("Messages/msg9.wav", bytes));
    ASSERT_TRUE(test::WriteFile("Messages/msg8.wav", QByteArray()));
    const qint64 now = test::TestClock().Now();
    Load({Record(now - 100, "CutShort", "msg9.wav"), Record(now - 50, "Empty", "msg8.wav")});

    // Loading repairs the header so the data size runs to the end of the file. It also marks the
    // call as a new message taken.
    const TCallRecord &cut = THistoryRows::NodeOf(Row("CutShort"))->Record;
    EXPECT_TRUE(cut.Result & crTookMessage);
    EXPECT_EQ(cut.MessageHeard, 0);
    EXPECT_EQ(Row("CutShort")->text(hcAction), "Took message");
    EXPECT_EQ(THistoryList::ImageOf(Row("CutShort")), hiNewMessage);
    const QByteArray repaired = test::ReadFile("Messages/msg9.wav");
    const wave::WaveLayout layout = wave::ParseWaveLayout(repaired);
    EXPECT_TRUE(layout.hasData);
    EXPECT_EQ(qint64(layout.data.size), repaired.size() - layout.data.offset);
    // Nothing was saved of the other: it is no message.
    EXPECT_FALSE(QFileInfo::exists("Messages/msg8.wav"));
    EXPECT_EQ(THistoryList::ImageOf(Row("Empty")), hiNoMessage);
    EXPECT_EQ(label->text(), "1");
    // The repair reached CALL.LOG.
    TCallLog again(settings);
    again.LoadCallLog();
    ASSERT_NE(again.Head(), nullptr);
    EXPECT_TRUE(again.Head()->Record.Result & crTookMessage);
}

TEST(ShowCallerIDForm, ShowsNameAndNumberAndCountsDown) {
    TShowCallerIDForm form;
    // The text splits at '\r' into name and number, and the number's leading blanks are trimmed.
    form.SetText("A caller with a rather long name\r  713-555-0142");
    form.ShowFor(15);
    EXPECT_EQ(form.Label1->text(), "A caller with a rather long name");
    EXPECT_EQ(form.Label2->text(), "713-555-0142");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.Label1->height(), form.height() / 2);
    EXPECT_GE(form.Label2->y(), form.height() / 2);
    EXPECT_EQ(form.CloseButton->text(), "Close 15");
    test::TestClock().Advance(5);
    // The timer reads the test clock: 5 seconds after showing, the countdown reads 10, and at 0 it
    // hides the form.
    form.Timer1Timer();
    EXPECT_EQ(form.CloseButton->text(), "Close 10");
    EXPECT_TRUE(form.isVisible());
    test::TestClock().Advance(10);
    form.Timer1Timer();
    EXPECT_FALSE(form.isVisible());

    // Shown again for the next call, with the new text.
    form.SetText("Next\r555");
    form.ShowFor(3);
    EXPECT_EQ(form.Label1->text(), "Next");
    form.CloseButton->click();
    EXPECT_FALSE(form.isVisible());
}

TEST(ShowCallerIDForm, TextWithoutReturnKeepsTheName) {
    TShowCallerIDForm form;
    form.SetText(QString(300, 'x'));
    // The text is cut to MaxTextLength. Text without '\r' leaves Label1 as it was and Label2
    // empty.
    EXPECT_EQ(form.Text().size(), TShowCallerIDForm::MaxTextLength);
    form.Label1->setText("kept");
    form.ShowFor(1);
    EXPECT_EQ(form.Label1->text(), "kept");
    EXPECT_TRUE(form.Label2->text().isEmpty());
}

} // namespace
