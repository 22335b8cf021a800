// The call log's list, "CALL.LOG", trimming, message files and the history rows.

#include "history/CallLog.h"
#include "settings/Settings.h"
#include "tests/testlib/TestEnv.h"

#include "history/HistoryRows.h"
#include <QDir>
#include <QFileInfo>

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

using namespace veltrin;

namespace {

// Builds a record the way CALL.LOG stores it. The memset zeroes padding and every byte past each
// text's end, which is what lets tests compare records as raw bytes. CallTime is cut to 32 bits,
// and the when text is made from the same time.
TCallRecord Record(qint64 time, const char *name, const char *number, const char *messageFile = "",
                   std::int32_t result = 0) {
    TCallRecord r;
    std::memset(&r, 0, sizeof r);
    SetFieldText(r.WhenText, TCallLog::FormatWhen(time));
    SetFieldText(r.Number, number);
    SetFieldText(r.CallerName, name);
    SetFieldText(r.MessageFile, messageFile);
    r.CallTime = std::int32_t(time);
    r.Result = result;
    return r;
}

// Copies the record's bytes as they are. CALL.LOG is nothing but these records back to back, 616
// bytes each according to the sizes the tests check.
QByteArray Bytes(const TCallRecord &r) {
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

// Each test gets fresh defaults, with MaxItems raised to 200 so trimming stays out of the way
// unless a test lowers it. The log exists before the rows that mirror it into the list widget, and
// the log keeps using these settings, so tests can change them later.
class CallLogTest : public ::testing::Test {
protected:
    CallLogTest() {
        SetDefaults(settings);
        settings.MaxItems = 200;
        // The tests read five columns, through hcName, hcNumber, hcWhen, hcTimeAgo and hcAction.
        list.setColumnCount(5);
        log = std::make_unique<TCallLog>(settings);
        rows = std::make_unique<THistoryRows>(*log, &list);
    }

    // Returns the names top row first. New calls go on top, so this is newest first.
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            names << list.topLevelItem(i)->text(hcName);
        return names;
    }

    // Writes CALL.LOG with one record per name, a minute apart, oldest first.
    void WriteLog(const QStringList &names, const QStringList &messages = {}) {
        // The record times step by 60 seconds from one hour ago. For example, three names get
        // stamps 3600, 3540 and 3480 seconds before now. Every record has the same number.
        QByteArray bytes;
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray name = names[i].toLatin1();
            const QByteArray message = messages.value(i).toLatin1();
            bytes += Bytes(Record(test::TestClock().Now() - 3600 + 60 * i, name.constData(),
                                  "555-000-0000", message.constData()));
        }
        ASSERT_TRUE(test::WriteFile(CallLogFileName, bytes));
    }

    TSettings settings;
    QTreeWidget list;
    std::unique_ptr<TCallLog> log;
    std::unique_ptr<THistoryRows> rows;
};

} // namespace

// The first call goes in 125 seconds before the second, so the two rows differ in their time-ago
// text. The text log's name is set before either call, so both calls are written to calls.txt.
TEST_F(CallLogTest, NewCallIsLoggedListedOnTopAndTextLogged) {
    SetFieldText(settings.LogFile, "calls.txt");
    ASSERT_NE(log->AddCall("5551111", "First"), nullptr);
    test::TestClock().Advance(125);
    bool handled = false;
    // The callback runs inside AddCall once the number is formatted. Whatever it ORs into Result
    // is what gets appended to the file and shown in the row.
    TCallRecord *record = log->AddCall("7135551234", "  Jane Doe  ", [&](TCallRecord &r) {
        handled = true;
        EXPECT_EQ(QString(r.Number), "713-555-1234"); // filled before the controller sees it
        r.Result |= crPaged;
    });
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(handled);
    EXPECT_EQ(log->CurrentCallRecord(), record);

    const QByteArray file = test::ReadFile(CallLogFileName);
    // Each call is appended right away, so the file holds two 616-byte records and the second
    // starts at byte 616.
    ASSERT_EQ(file.size(), 2 * 616);
    const QByteArray second = file.mid(616);
    // The stored layout as the test reads it: WhenText at 0, Number at 32, CallerName at 64 with
    // its blanks trimmed, Result at 92 and CallTime at 96.
    EXPECT_EQ(second.mid(32, 13), QByteArray("713-555-1234\0", 13));
    EXPECT_EQ(second.mid(64, 9), QByteArray("Jane Doe\0", 9));
    std::int32_t callTime, result;
    std::memcpy(&callTime, second.constData() + 96, 4);
    std::memcpy(&result, second.constData() + 92, 4);
    EXPECT_EQ(callTime, std::int32_t(test::TestClock().Now()));
    EXPECT_EQ(result, crPaged);
    EXPECT_EQ(QByteArray(second.constData()), TCallLog::FormatWhen().toLatin1());

    ASSERT_EQ(list.topLevelItemCount(), 2);
    QTreeWidgetItem *top = list.topLevelItem(0);
    EXPECT_EQ(top->text(hcName), "Jane Doe");
    EXPECT_EQ(top->text(hcNumber), "713-555-1234");
    EXPECT_EQ(top->text(hcWhen), TCallLog::FormatWhen());
    // Time-ago reads days:hours:minutes. The older call is 125 seconds back, which is two whole
    // minutes, so it shows 00:00:02.
    EXPECT_EQ(top->text(hcTimeAgo), "00:00:00");
    EXPECT_EQ(top->text(hcAction), "Paged");
    EXPECT_EQ(list.topLevelItem(1)->text(hcTimeAgo), "00:00:02");
    EXPECT_EQ(list.currentItem(), top);
    // A row leads back to its node in two ways, NodeOf and the pointer kept under CallNodeRole in
    // column 0, and both must agree with the log.
    EXPECT_EQ(THistoryRows::NodeOf(top), log->NodeOfRecord(record));
    EXPECT_EQ(top->data(0, CallNodeRole).value<void *>(), log->NodeOfRecord(record));

    // Each text log line ends in CR LF. Splitting on '\n' leaves the '\r' in place, so only '\n'
    // is added back. The fields are padded to 32, 24 and 24 characters and separated by tabs.
    const QByteArray line = test::ReadFile("calls.txt").split('\n').value(1) + '\n';
    EXPECT_EQ(line, (QString("Jane Doe").leftJustified(32) + '\t' +
                     QString("713-555-1234").leftJustified(24) + '\t' +
                     TCallLog::FormatWhen().leftJustified(24) + "\tPaged\r\n")
                        .toLatin1());

    // Loading the history writes nothing to the text log.
    const QByteArray textLog = test::ReadFile("calls.txt");
    // A second log object reads the same file and finds both records.
    TCallLog other(settings);
    EXPECT_EQ(other.LoadCallLog(), 2);
    EXPECT_EQ(test::ReadFile("calls.txt"), textLog);
}

TEST_F(CallLogTest, PhoneBookNameShownWhenTheCallerHasAnEntry) {
    log->LookUpDisplayName = [](TCallRecord &r) {
        return QString(r.Number) == "713-555-1234" ? QString("Aunt Jane") : QString();
    };
    log->AddCall("7135551234", "JANE DOE");
    log->AddCall("5551234", "Stranger");
    EXPECT_EQ(Names(), (QStringList{"Stranger", "Aunt Jane"}));
    EXPECT_EQ(QString(log->Head()->Record.CallerName), "JANE DOE");
}

TEST_F(CallLogTest, LoadReadsWholeRecordsOnly) {
    WriteLog({"Old", "New"});
    QByteArray bytes = test::ReadFile(CallLogFileName);
    // Two whole records: 2 × 616 = 1232 bytes.
    ASSERT_EQ(bytes.size(), 1232);
    EXPECT_EQ(log->LoadCallLog(), 2);

    // Cutting one byte leaves one whole record and 615 bytes of a torn one. Only whole records are
    // loaded, so the count is 1.
    ASSERT_TRUE(test::WriteFile(CallLogFileName, bytes.left(1231)));
    EXPECT_EQ(log->LoadCallLog(), 1);
    EXPECT_EQ(Names(), QStringList{"Old"});
    EXPECT_EQ(log->Count(), 1);
    // The next rewrite drops the torn piece.
    EXPECT_TRUE(log->SaveCallLog());
    // Saving rewrites the file from memory, so only the first 616 bytes are left.
    EXPECT_EQ(test::ReadFile(CallLogFileName), bytes.left(616));

    // A record without a number shows the placeholder.
    TCallRecord r = Record(test::TestClock().Now(), "Nobody", "");
    ASSERT_TRUE(test::WriteFile(CallLogFileName, Bytes(r)));
    EXPECT_EQ(log->LoadCallLog(), 1);
    // An empty number gets the same placeholder that FormatNumber gives for text with no digits.
    EXPECT_EQ(list.topLevelItem(0)->text(hcNumber), "000-000-0000");

    // No log at all: an empty history, no message.
    QFile::remove(CallLogFileName);
    // A missing file loads as 0 records and shows no prompt.
    EXPECT_EQ(log->LoadCallLog(), 0);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_TRUE(test::Prompts().History().empty());
}

TEST_F(CallLogTest, LoadTrimsToMaxItemsAndDeletesTheirMessages) {
    // This is set before loading because the load trims to the settings the log holds.
    settings.MaxItems = 5;
    QDir().mkdir("Messages");
    QStringList names, messages;
    for (int i = 1; i <= 7; ++i) {
        names << QString("Caller %1").arg(i);
        messages << QString("msg%1.wav").arg(1000 + i);
        ASSERT_TRUE(test::WriteFile("Messages/" + messages.last(), "RIFF"));
    }
    WriteLog(names, messages);
    // The return value counts the records read (7), not the ones kept. The load then trims the two
    // oldest down to 5.
    EXPECT_EQ(log->LoadCallLog(), 7);
    EXPECT_EQ(log->Count(), 5);
    EXPECT_EQ(Names(), (QStringList{"Caller 7", "Caller 6", "Caller 5", "Caller 4", "Caller 3"}));
    // Head is the oldest record kept, the opposite end from the top row.
    EXPECT_EQ(QString(log->Head()->Record.CallerName), "Caller 3");
    // The trimmed calls take their message files with them, and the others stay.
    EXPECT_FALSE(QFileInfo::exists("Messages/msg1001.wav"));
    EXPECT_FALSE(QFileInfo::exists("Messages/msg1002.wav"));
    for (int i = 3; i <= 7; ++i)
        EXPECT_TRUE(QFileInfo::exists(QString("Messages/msg%1.wav").arg(1000 + i))) << i;
    EXPECT_EQ(list.currentItem(), list.topLevelItem(0));

    // A new call beyond the limit drops the oldest with its message.
    log->AddCall("5550000", "Caller 8");
    EXPECT_EQ(log->Count(), 5);
    EXPECT_EQ(Names().last(), "Caller 4");
    EXPECT_FALSE(QFileInfo::exists("Messages/msg1003.wav"));
}

TEST_F(CallLogTest, OrphanMessagesAreDeletedAtStartUp) {
    QDir().mkdir("Messages");
    // After the load, only msg1.wav and the non-wave file remain. MSG2.wav, msg3.WAV and stray.wav
    // are all deleted.
    for (const char *name : {"msg1.wav", "MSG2.wav", "msg3.WAV", "stray.wav", "notes.txt"})
        ASSERT_TRUE(test::WriteFile(QString("Messages/") + name, "x"));
    WriteLog({"A", "B", "C"}, {"msg1.wav", "msg2.wav", ""});
    EXPECT_EQ(log->LoadCallLog(), 3);
    const QStringList left = QDir("Messages").entryList(QDir::Files, QDir::Name);
    // The name differing in case is no match; a file without the wave extension is no message.
    EXPECT_EQ(left, (QStringList{"msg1.wav", "notes.txt"}));

    // Without a readable log nothing is taken for an orphan.
    QFile::remove(CallLogFileName);
    ASSERT_TRUE(test::WriteFile("Messages/msg9.wav", "x"));
    // Without a log, the orphan sweep is skipped, so msg9.wav stays.
    EXPECT_EQ(log->LoadCallLog(), 0);
    EXPECT_TRUE(QFileInfo::exists("Messages/msg9.wav"));
}

TEST_F(CallLogTest, HostileLogNeverCrashesNorSteersADelete) {
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    // This makes nine whole records of noise plus 301 trailing bytes, which the load must ignore.
    QByteArray garbage(616 * 9 + 301, '\0');
    for (char &c : garbage)
        c = char(random());
    // One record names a file outside "Messages".
    TCallRecord escape = Record(test::TestClock().Now(), "Evil", "1", "../precious.wav");
    // Record 3 is swapped for one whose message file points outside Messages.
    garbage.replace(616 * 3, 616, Bytes(escape));
    ASSERT_TRUE(test::WriteFile(CallLogFileName, garbage));
    ASSERT_TRUE(test::WriteFile("precious.wav", "keep"));
    QDir().mkdir("Messages");

    // All nine whole records load, noise included.
    EXPECT_EQ(log->LoadCallLog(), 9);
    EXPECT_TRUE(QFileInfo::exists("precious.wav"));
    for (const TCallNode *n = log->Head(); n; n = n->Next) {
        // After loading, every text field ends inside its own size, and no message file name holds
        // a '/'.
        EXPECT_LT(strnlen(n->Record.WhenText, 32), 32u);
        EXPECT_LT(strnlen(n->Record.Number, 32), 32u);
        EXPECT_LT(strnlen(n->Record.CallerName, 24), 24u);
        EXPECT_LT(strnlen(n->Record.MessageFile, 514), 514u);
        EXPECT_FALSE(QString(n->Record.MessageFile).contains('/'));
    }
    // The limit is lowered after loading, and the trim is then called directly.
    settings.MaxItems = 5;
    log->TrimHistory();
    EXPECT_EQ(log->Count(), 5);
    log->RefreshTimeAgo();
    EXPECT_TRUE(log->SaveCallLog());
    // The rewrite holds exactly the five records kept.
    EXPECT_EQ(test::ReadFile(CallLogFileName).size(), 5 * 616);
    EXPECT_TRUE(QFileInfo::exists("precious.wav"));
}

TEST_F(CallLogTest, AppendAndRewriteRoundTrip) {
    // A torn record from a crash is overwritten by the next append, not built upon.
    WriteLog({"Before"});
    // One record followed by 100 stray bytes.
    QByteArray torn = test::ReadFile(CallLogFileName) + QByteArray(100, 'Z');
    ASSERT_TRUE(test::WriteFile(CallLogFileName, torn));
    EXPECT_EQ(log->LoadCallLog(), 1);

    log->AddCall("7135551234", "One");
    test::TestClock().Advance(90);
    TCallRecord *two = log->AddCall("2025550123", "Two");
    // The appends begin at the last whole-record boundary, so nothing is left of the 100 stray
    // bytes.
    EXPECT_EQ(test::ReadFile(CallLogFileName).size(), 3 * 616);
    two->Result |= crTookMessage;
    SetFieldText(two->MessageFile, "msg1700000090.wav");
    // Saving writes the edits made in memory to Result and MessageFile.
    EXPECT_TRUE(log->SaveCallLog());

    TCallLog reloaded(settings);
    EXPECT_EQ(reloaded.LoadCallLog(), 3);
    const TCallNode *a = log->Head();
    const TCallNode *b = reloaded.Head();
    // Compares record by record, byte for byte. Both walks must also end together, so the lengths
    // match.
    for (; a && b; a = a->Next, b = b->Next)
        EXPECT_EQ(Bytes(a->Record), Bytes(b->Record));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(QString(reloaded.Head()->Next->Next->Record.CallerName), "Two");
    EXPECT_EQ(reloaded.Head()->Next->Next->Record.Result, crTookMessage);
}

TEST_F(CallLogTest, FailedRewriteKeepsTheOldLogAndSaysSo) {
    WriteLog({"Kept"});
    const QByteArray before = test::ReadFile(CallLogFileName);
    log->LoadCallLog();
    log->AddCall("1", "Not saved");
    const QByteArray appended = test::ReadFile(CallLogFileName);
    // A directory with the rewrite's ".new" name in the way makes the save fail before the old
    // file is touched.
    QDir().mkdir(QString(CallLogFileName) + ".new"); // the rewrite cannot make its file
    EXPECT_FALSE(log->SaveCallLog());
    // The file still holds the record appended by AddCall, because appends don't depend on the
    // rewrite.
    EXPECT_EQ(test::ReadFile(CallLogFileName), appended);
    EXPECT_EQ(log->Count(), 2);
    // The failure is reported with a prompt.
    EXPECT_FALSE(test::Prompts().History().empty());
    // The save fails again when called with true.
    EXPECT_FALSE(log->SaveCallLog(true));
}

TEST_F(CallLogTest, DeletingACallFreesItsRecordOnceAndRowsNever) {
    TCallRecord *first = log->AddCall("1", "First");
    TCallRecord *second = log->AddCall("2", "Second");
    TCallRecord *third = log->AddCall("3", "Third");
    ASSERT_EQ(log->CurrentCallRecord(), third);

    // Deleting through the rows unlinks the node and frees it. The list then runs First to Third.
    rows->DeleteRow(rows->FindRow(log->NodeOfRecord(second)));
    EXPECT_EQ(log->Count(), 2);
    EXPECT_EQ(Names(), (QStringList{"Third", "First"}));
    EXPECT_EQ(log->Head()->Next, log->NodeOfRecord(third));

    // A row that simply goes leaves its record to the log.
    delete list.topLevelItem(0);
    EXPECT_EQ(log->CurrentCallRecord(), third);
    EXPECT_EQ(log->Count(), 2);
    // The call in progress loses its record when the log frees it: no dangling pointer.
    EXPECT_EQ(log->UnlinkCall(log->NodeOfRecord(third)), nullptr);
    EXPECT_EQ(log->CurrentCallRecord(), nullptr);
    EXPECT_EQ(log->Count(), 1);

    // Unlinking from the list side removes the row too; the tail stays right for appends.
    EXPECT_EQ(log->UnlinkCall(log->NodeOfRecord(first)), nullptr);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(log->Head(), nullptr);
    // Appends still work after the list was emptied, because the tail was reset along with the
    // head.
    log->AddCall("4", "Fourth");
    log->AddCall("5", "Fifth");
    EXPECT_EQ(log->Count(), 2);

    // Clearing the widget leaves the log alone, and only FreeCallList empties it.
    list.clear();
    EXPECT_EQ(log->Count(), 2);
    log->FreeCallList();
    EXPECT_EQ(log->Count(), 0);
    // A null node is accepted and just gives nullptr.
    EXPECT_EQ(log->UnlinkCall(nullptr), nullptr);
}

TEST_F(CallLogTest, MessageFilesNeverShareAName) {
    QDir().mkdir("Messages");
    TCallRecord *one = log->AddCall("1", "One");
    TCallRecord *two = log->AddCall("2", "Two");
    const QString first = log->NameMessageFile(*one);
    EXPECT_EQ(first, QString("msg%1.wav").arg(test::TestClock().Now()));
    ASSERT_TRUE(test::WriteFile(TCallLog::MessagePath(first), "RIFF"));
    // The first name is already taken by a file on disk, so the next second is used: Now + 1.
    const QString second = log->NameMessageFile(*two); // same second
    EXPECT_EQ(second, QString("msg%1.wav").arg(test::TestClock().Now() + 1));
    EXPECT_EQ(QString(two->MessageFile), second);

    // A file left on disk by nobody's record is not overwritten either.
    test::TestClock().Advance(10);
    // A file already at Now's name pushes the new name on to Now + 1, even though no record names
    // that file.
    ASSERT_TRUE(test::WriteFile(QString("Messages/msg%1.wav").arg(test::TestClock().Now()), "x"));
    TCallRecord *three = log->AddCall("3", "Three");
    EXPECT_EQ(log->NameMessageFile(*three), QString("msg%1.wav").arg(test::TestClock().Now() + 1));

    // The log on disk already names the message, so it survives a crash and a restart.
    TCallLog restarted(settings);
    // Loading again runs the orphan sweep, but CALL.LOG names the first message, so its file is
    // kept.
    EXPECT_EQ(restarted.LoadCallLog(), 3);
    EXPECT_TRUE(QFileInfo::exists(TCallLog::MessagePath(first)));
}

TEST_F(CallLogTest, DeleteMessageFile) {
    QDir().mkdir("Messages");
    ASSERT_TRUE(test::WriteFile("Messages/msg5.wav", "RIFF"));
    TCallRecord *r = log->AddCall("1", "One");
    SetFieldText(r->MessageFile, "msg5.wav");
    QTreeWidgetItem *row = rows->FindRow(log->NodeOfRecord(r));
    // This removes the file, empties the record's field and returns true.
    EXPECT_TRUE(rows->DeleteMessageFile(row));
    EXPECT_FALSE(QFileInfo::exists("Messages/msg5.wav"));
    EXPECT_EQ(r->MessageFile[0], '\0');
    // A file already gone counts as deleted.
    SetFieldText(r->MessageFile, "msg6.wav");
    // When there is no file to delete, the call still returns true and empties the field.
    EXPECT_TRUE(rows->DeleteMessageFile(row));
    EXPECT_EQ(r->MessageFile[0], '\0');
}

TEST_F(CallLogTest, ListAndLogMayGoInEitherOrder) {
    {
        auto view = std::make_unique<QTreeWidget>();
        TCallLog calls(settings);
        THistoryRows shown(calls, view.get());
        calls.AddCall("1", "One");
        calls.AddCall("2", "Two");
        // With the widget destroyed first, the rows see it go and drop their pointer, while the
        // log keeps its calls.
        view.reset(); // the window's list goes first: the calls stay with the log
        EXPECT_EQ(calls.Count(), 2);
        EXPECT_EQ(shown.ListView(), nullptr);
        calls.AddCall("3", "Three"); // still usable without rows
        EXPECT_EQ(calls.Count(), 3);
    }
    {
        QTreeWidget view;
        {
            TCallLog calls(settings);
            THistoryRows shown(calls, &view);
            calls.AddCall("1", "One");
        }
        // With the log destroyed first, it removes its rows from the widget that outlives it.
        EXPECT_EQ(view.topLevelItemCount(), 0); // the log took its rows with it
    }
}
