// What start-up does with the call history and the sounds: the log is loaded into the history
// list, trimmed to MaxItems with the dropped calls' messages, torn records ignored, orphan
// messages deleted, and the bundled sounds copied where they are missing.

#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "history/CallLog.h"
#include "settings/Settings.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The record is zeroed and then filled with data i hours after a fixed base time. For example, i=2
// gives call time 1699007200, the number 7135550002 and "CALLER 2".
TCallRecord Record(int i, const QString &message) {
    TCallRecord r;
    std::memset(&r, 0, sizeof r);
    const qint64 t = 1'699'000'000 + i * 3600;
    SetFieldText(r.WhenText, TCallLog::FormatWhen(t));
    SetFieldText(r.Number, TCallLog::FormatNumber(QString::number(7135550000LL + i)));
    SetFieldText(r.CallerName, QStringLiteral("CALLER %1").arg(i));
    r.CallTime = std::int32_t(t);
    SetFieldText(r.MessageFile, message);
    return r;
}

// Building TMainForm runs start-up, including loading the log and the file checks. Resetting form
// runs the exit path, which rewrites CALL.LOG.
class Startup : public ::testing::Test {
protected:
    void Start() {
        form = std::make_unique<TMainForm>();
        calls = TMainWindowCalls::Of(*form);
        ASSERT_TRUE(calls) << "the main window makes its call handling";
    }
    std::unique_ptr<TMainForm> form;
    TMainWindowCalls *calls = nullptr;
};

TEST_F(Startup, TrimsToMaxItemsWithTheMessagesAndDeletesOrphans) {
    TSettings s;
    SetDefaults(s);
    s.MaxItems = 5;
    ASSERT_TRUE(SaveSettings(s));
    QDir().mkpath("Messages");
    QByteArray log;
    // Seven calls are written against a limit of five, so calls 0 and 1 and their message files
    // must go.
    for (int i = 0; i < 7; ++i) {
        // Each message is named after its call's time. For example, i=2 gives msg1699007200.wav.
        const QString name = QStringLiteral("msg%1.wav").arg(1'699'000'000 + i * 3600);
        ASSERT_TRUE(WriteFile("Messages/" + name, "RIFF"));
        const TCallRecord r = Record(i, name);
        log.append(reinterpret_cast<const char *>(&r), sizeof r);
    }
    ASSERT_TRUE(WriteFile("CALL.LOG", log));
    ASSERT_TRUE(WriteFile("Messages/msg1.wav", "orphan"));
    // This file matches kept call 2's name only when case is ignored, yet it must still be deleted
    // as an orphan.
    ASSERT_TRUE(WriteFile("Messages/MSG1699007200.WAV", "orphan in other letters"));

    Start();
    EXPECT_EQ(calls->CallLog().Count(), 5);
    ASSERT_EQ(form->ListView1->topLevelItemCount(), 5);
    EXPECT_EQ(form->ListView1->topLevelItem(0)->text(hcName), "CALLER 6") << "newest on top";
    EXPECT_EQ(form->ListView1->topLevelItem(4)->text(hcName), "CALLER 2");
    QStringList kept;
    for (int i = 2; i < 7; ++i)
        kept << QStringLiteral("msg%1.wav").arg(1'699'000'000 + i * 3600);
    // Exactly the five kept messages remain, in name order.
    EXPECT_EQ(QDir("Messages").entryList(QDir::Files, QDir::Name), kept);

    form.reset(); // exit rewrites the log
    // Five records of 616 bytes each give 3080 bytes.
    EXPECT_EQ(QFileInfo("CALL.LOG").size(), 5 * 616);
}

TEST_F(Startup, TornLastRecordIsIgnored) {
    QByteArray log;
    for (int i = 0; i < 2; ++i) {
        const TCallRecord r = Record(i, QString());
        log.append(reinterpret_cast<const char *>(&r), sizeof r);
    }
    // Two records are 1232 bytes, so 1231 bytes leaves the second record one byte short.
    ASSERT_TRUE(WriteFile("CALL.LOG", log.left(1231)));
    Start();
    EXPECT_EQ(calls->CallLog().Count(), 1);
    EXPECT_EQ(form->ListView1->topLevelItemCount(), 1);
    form.reset();
    // Only the whole first record is written back.
    EXPECT_EQ(QFileInfo("CALL.LOG").size(), 616);
}

TEST_F(Startup, MissingBundledSoundsAreCopiedAndTheOwnersAreKept) {
    QDir().mkpath("Greetings");
    ASSERT_TRUE(WriteFile("Greetings/Default Greeting 1.wav", "the owner's own"));
    Start();
    for (const char *f :
         {"System Sounds/beep.wav", "System Sounds/menu.wav", "Greetings/Default Greeting 2.wav",
          "Personal Sounds/ring.wav", "DefaultGreetings"})
        EXPECT_TRUE(QFileInfo::exists(QLatin1String(f))) << f;
    // A greeting already there is not overwritten by the bundled copy.
    EXPECT_EQ(ReadFile("Greetings/Default Greeting 1.wav"), "the owner's own");
}

} // namespace
