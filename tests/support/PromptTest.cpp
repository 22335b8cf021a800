/*
 * Checks the scripted prompt's queued answers, recorded message texts and dialog handlers, and the
 * fresh, empty working directory each test starts in.
 */
#include "support/Prompt.h"
#include "tests/testlib/TestEnv.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>

using namespace veltrin;

TEST(ScriptedPrompt, RecordsTextsAndAnswersInOrder) {
    // Only one answer is queued, so the second box has none left and gets IDYES.
    test::Prompts().AnswerMessage(IDNO);
    EXPECT_EQ(Prompt().MessageBox(nullptr, "Can't\rReason: x", " ", MB_YESNO), IDNO);
    EXPECT_EQ(Prompt().MessageBox(nullptr, "second", "c", MB_YESNO), IDYES);
    EXPECT_EQ(test::Prompts().MessageTexts(), QStringList({"Can't\rReason: x", "second"}));
}

TEST(ScriptedPrompt, DialogHandlerSeesTheShownWindow) {
    QDialog d;
    d.setWindowTitle("Welcome");
    bool wasVisible = false;
    test::Prompts().OnDialog([&](QDialog &shown) {
        wasVisible = shown.isVisible();
        return 1;
    });
    EXPECT_EQ(Prompt().Exec(d), 1);
    EXPECT_TRUE(wasVisible);
    // Exec shows the dialog while the handler runs and hides it once the handler returns.
    EXPECT_FALSE(d.isVisible());
}

TEST(TestMain, EachTestStartsInAFreshEmptyDirectory) {
    EXPECT_EQ(QDir::currentPath(), test::StartDir());
    EXPECT_TRUE(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    test::WriteFile("leftover", "x");
}
