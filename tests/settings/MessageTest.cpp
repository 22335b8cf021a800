/*
 * Tests the message window TShowAppMessage and the answers ShowAppMessage keeps in MESSAGES.MSG.
 * Each answer is a 12-byte record, built by Record, of three little-endian 32-bit ints: message
 * id, a show-again flag and the answer. A record with show-again 0 and an answer the window can
 * give lets a later call return that answer without a window. OK stores a record, while Cancel or
 * the close box store nothing. Answer and the test prompt queue script each window in turn, and
 * Windows counts the ones shown.
 */
#include "settings/Message.h"
#include "settings/StringTable.h"

#include "tests/testlib/TestEnv.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextEdit>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

QByteArray Record(std::int32_t id, std::int32_t showAgain, std::int32_t answer) {
    QByteArray b(12, '\0');
    qToLittleEndian(id, b.data());
    qToLittleEndian(showAgain, b.data() + 4);
    qToLittleEndian(answer, b.data() + 8);
    return b;
}

// Answers the next message window: ticks the box (when asked) and presses the button.
void Answer(bool tick, const char *button = "OKButton") {
    test::Prompts().OnDialog([tick, button](QDialog &d) {
        auto *box = d.findChild<QCheckBox *>("DontShowAgain");
        EXPECT_NE(box, nullptr);
        if (box && tick) box->setChecked(true);
        d.findChild<QPushButton *>(button)->click();
        return 0;
    });
}

int Windows() {
    int n = 0;
    // Only entries of kind "dialog" are windows; message texts are kept apart in MessageTexts.
    for (const auto &s : test::Prompts().History())
        n += s.kind == QLatin1String("dialog");
    return n;
}

} // namespace

TEST(RememberedAnswers, NoFileShowsEveryMessage) {
    EXPECT_EQ(LookUpAnswer(311), -1);
    EXPECT_EQ(ShowAppMessage(207, {}, mbOkOnly), 0); // the scripted prompt rejects it
    test::Prompts().OnDialog([](QDialog &d) {
        d.findChild<QCheckBox *>("DontShowAgain")->setChecked(true);
        // The tick does not count when the window is closed: 2 comes back and no file is made.
        d.close(); // the title-bar close box counts as Cancel
        return 0;
    });
    EXPECT_EQ(ShowAppMessage(207, {}, mbOkOnly), 2);
    EXPECT_EQ(Windows(), 2);
    EXPECT_EQ(test::Prompts().History()[0].caption, QStringLiteral("Message"));
    EXPECT_FALSE(QFile::exists("MESSAGES.MSG")); // closing stores nothing
}

TEST(RememberedAnswers, TickAndOkIsRemembered) {
    Answer(true);
    // The text shown is string 311 with its %s filled in; an empty text, as on the next call,
    // falls back to the string table.
    EXPECT_EQ(ShowAppMessage(311, LoadStr(311).replace("%s", "Modem"), mbOkOnly), 1);
    EXPECT_EQ(test::ReadFile("MESSAGES.MSG"), Record(311, 0, 1));
    // The stored record answers this call without a window, so only one was shown.
    EXPECT_EQ(ShowAppMessage(311, {}, mbOkOnly), 1);
    EXPECT_EQ(Windows(), 1);
    EXPECT_EQ(LookUpAnswer(311), 1);
}

TEST(RememberedAnswers, OkWithoutTickKeepsShowingThenTickOverwritesInPlace) {
    ASSERT_TRUE(test::WriteFile("MESSAGES.MSG", Record(212, 0, 1)));
    Answer(false);
    EXPECT_EQ(ShowAppMessage(215, {}, mbOkOnly), 1);
    // OK without the tick appends a record with show-again 1, which a lookup does not count as an
    // answer.
    EXPECT_EQ(test::ReadFile("MESSAGES.MSG"), Record(212, 0, 1) + Record(215, 1, 1));
    EXPECT_EQ(LookUpAnswer(215), -1);
    Answer(true);
    EXPECT_EQ(ShowAppMessage(215, {}, mbOkOnly), 1);
    // The tick then rewrites the 215 record where it lies instead of adding a third one.
    EXPECT_EQ(test::ReadFile("MESSAGES.MSG"), Record(212, 0, 1) + Record(215, 0, 1));
    EXPECT_EQ(Windows(), 2);
}

TEST(RememberedAnswers, CancelStoresNothing) {
    Answer(true, "CancelButton");
    EXPECT_EQ(ShowAppMessage(210, {}, mbOkCancel), 2);
    EXPECT_FALSE(QFile::exists("MESSAGES.MSG"));
}

TEST(RememberedAnswers, PartialTrailingRecordIgnoredThenOverwritten) {
    // 12 + 7 = 19 bytes: the 7-byte tail is no record, so 209 is not found.
    ASSERT_TRUE(test::WriteFile("MESSAGES.MSG", Record(207, 0, 1) + Record(209, 0, 1).left(7)));
    EXPECT_EQ(LookUpAnswer(207), 1);
    EXPECT_EQ(LookUpAnswer(209), -1);
    StoreAnswer({212, 0, 1});
    // The new record starts at offset 12, over the partial one, leaving 24 bytes.
    EXPECT_EQ(test::ReadFile("MESSAGES.MSG"), Record(207, 0, 1) + Record(212, 0, 1));
}

TEST(RememberedAnswers, HostileFilesCostBoundedWorkAndGiveNoStrangeAnswers) {
    // An answer the window cannot give is not an answer.
    ASSERT_TRUE(test::WriteFile("MESSAGES.MSG", Record(207, 0, 77) + Record(209, 0, -5)));
    EXPECT_EQ(LookUpAnswer(207), -1);
    EXPECT_EQ(LookUpAnswer(209), -1);

    // A huge file of foreign records: a lookup reads only its start; a store still lands
    // where a lookup finds it.
    {
        QFile f("MESSAGES.MSG");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 12 * 65536 = 786432 bytes per write; 40 writes make 30 MB of id 999999.
        const QByteArray foreign = Record(999999, 0, 1).repeated(1 << 16); // 768 KB
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(f.write(foreign), foreign.size());
    }
    EXPECT_EQ(LookUpAnswer(311), -1);
    StoreAnswer({311, 0, 1});
    EXPECT_EQ(LookUpAnswer(311), 1);
    // The size is unchanged, so the store overwrote a foreign record near the start rather than
    // appending past data a lookup does not read.
    EXPECT_EQ(QFileInfo("MESSAGES.MSG").size(), 40LL * 12 * (1 << 16));
}

TEST(RememberedAnswers, StoreFailureIsShownAndWindowStillAnswers) {
    ASSERT_TRUE(QDir().mkdir("MESSAGES.MSG")); // in the way of the file
    Answer(true);
    // The failed store is shown once as a message, and the window's answer is still returned.
    EXPECT_EQ(ShowAppMessage(312, {}, mbOkOnly), 1);
    ASSERT_EQ(test::Prompts().MessageTexts().size(), 1);
    EXPECT_TRUE(test::Prompts().MessageTexts()[0].startsWith(
        "Open error on file \"MESSAGES.MSG\"\rReason: "));
}

TEST(RememberedAnswers, ForgetAllAsksWith213WhichIsNeverRemembered) {
    ASSERT_TRUE(test::WriteFile("MESSAGES.MSG", Record(213, 0, 1) + Record(311, 0, 1)));
    // Cancel keeps the answers; 213 is asked despite the record.
    test::Prompts().OnDialog([](QDialog &d) {
        auto *box = d.findChild<QCheckBox *>("DontShowAgain");
        EXPECT_TRUE(box && box->isHidden());
        EXPECT_TRUE(d.findChild<QPushButton *>("CancelButton")->isVisible());
        EXPECT_EQ(d.findChild<QTextEdit *>()->toPlainText(), LoadStr(213));
        d.findChild<QPushButton *>("CancelButton")->click();
        return 0;
    });
    // Cancel leaves the file as it was, so 311 is still remembered.
    ForgetAllAnswers();
    EXPECT_EQ(LookUpAnswer(311), 1);
    Answer(false);
    // OK this time removes the file, and no error message is shown.
    ForgetAllAnswers();
    EXPECT_FALSE(QFile::exists("MESSAGES.MSG"));
    EXPECT_EQ(Windows(), 2);
    EXPECT_TRUE(test::Prompts().MessageTexts().isEmpty());
}

TEST(MessageWindow, Layout) {
    // The last argument shows the tick box; with OK alone that button is the default and sits
    // centred to within 4 pixels.
    TShowAppMessage okOnly(207, {}, mbOkOnly, true);
    okOnly.show();
    EXPECT_EQ(okOnly.windowTitle(), QStringLiteral("Message"));
    EXPECT_TRUE(okOnly.findChild<QCheckBox *>("DontShowAgain")->isVisible());
    EXPECT_EQ(okOnly.findChild<QCheckBox *>("DontShowAgain")->text(),
              QStringLiteral("Remember my response and don't show this message again."));
    EXPECT_FALSE(okOnly.findChild<QPushButton *>("CancelButton")->isVisible());
    auto *ok = okOnly.findChild<QPushButton *>("OKButton");
    EXPECT_TRUE(ok->isDefault());
    const int centre = ok->geometry().center().x();
    EXPECT_NEAR(centre, okOnly.width() / 2, 4);
    EXPECT_TRUE(okOnly.findChild<QTextEdit *>("MessageText")->isReadOnly());
    EXPECT_EQ(okOnly.findChild<QTextEdit *>("MessageText")->toPlainText(), LoadStr(207));

    // A given text replaces string 300, and its \r shows as a line break.
    TShowAppMessage custom(300, "Can't open \"CALL.LOG\"\rReason: x", mbOkCancel, false);
    custom.show();
    EXPECT_FALSE(custom.findChild<QCheckBox *>("DontShowAgain")->isVisible());
    EXPECT_TRUE(custom.findChild<QPushButton *>("CancelButton")->isVisible());
    EXPECT_EQ(custom.findChild<QTextEdit *>("MessageText")->toPlainText(),
              QStringLiteral("Can't open \"CALL.LOG\"\nReason: x"));
}

TEST(StringTable, QuotedTexts) {
    EXPECT_EQ(LoadStr(210), QStringLiteral("You have not yet specified your area code(s). Click "
                                           "OK to specify them now."));
    EXPECT_TRUE(LoadStr(311).contains("\"%s\" is not a voice modem."));
    for (int id : {207, 209, 212, 213, 215, 312})
        EXPECT_FALSE(LoadStr(id).isEmpty()) << id;
    // An id with no string gives an empty text.
    EXPECT_TRUE(LoadStr(1).isEmpty());
}
