/*
 * Tests PasswordOk, which guards actions behind the stored password, and the TGetPassword prompt
 * it shows. A blank or all-space password never prompts. Otherwise Setup and unknown action codes
 * always prompt, and the other actions prompt only when their Pw flag is set. Typed text must
 * match ignoring case but not trailing spaces, and Cancel, the close box or an unanswered prompt
 * refuse. Type scripts the next prompt, and Prompted counts the prompts shown.
 */
#include "settings/Getpasswordcode.h"
#include "settings/Settings.h"

#include "tests/testlib/TestEnv.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Answers the next password prompt by typing text and pressing the button.
void Type(const QString &text, const char *button = "OKButton") {
    test::Prompts().OnDialog([text, button](QDialog &d) {
        auto *box = d.findChild<QLineEdit *>("PasswordBox");
        EXPECT_NE(box, nullptr);
        if (box) {
            // Every prompt must hide what is typed and start empty.
            EXPECT_EQ(box->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(box->text().isEmpty());
            box->setText(text);
        }
        auto *b = d.findChild<QPushButton *>(button);
        EXPECT_NE(b, nullptr);
        if (b) b->click();
        return 0;
    });
}

int Prompted() {
    int n = 0;
    for (const auto &s : test::Prompts().History())
        n += s.kind == QLatin1String("dialog");
    return n;
}

// The defaults, with only the password changed.
TSettings WithPassword(const QString &password) {
    TSettings s;
    SetDefaults(s);
    SetFieldText(s.Password, password);
    return s;
}

} // namespace

TEST(PasswordGate, NoPasswordNeverAsks) {
    for (const QString &none : {QString(), QStringLiteral("   ")}) {
        const TSettings s = WithPassword(none);
        // Running to one past paListenToMessages also covers a code no action has.
        for (int action = paSetup; action <= paListenToMessages + 1; ++action)
            EXPECT_TRUE(PasswordOk(s, action));
    }
    EXPECT_EQ(Prompted(), 0);
}

TEST(PasswordGate, AsksOnlyForGuardedActions) {
    TSettings s = WithPassword("Open Sesame");
    s.PwDialNumber = 0;
    s.PwStopListening = 0;
    s.PwDeleteFromHistory = 0;
    s.PwConnectToInternet = 0;
    s.PwListenToMessages = 0;
    for (int action = paStopListening; action <= paListenToMessages; ++action)
        EXPECT_TRUE(PasswordOk(s, action)) << action;
    EXPECT_EQ(Prompted(), 0);

    // Setup and unknown codes always ask; an unanswered prompt refuses.
    EXPECT_FALSE(PasswordOk(s, paSetup));
    EXPECT_FALSE(PasswordOk(s, 9));
    EXPECT_EQ(Prompted(), 2);

    s.PwDialNumber = 1;
    // The case differs from the stored "Open Sesame", yet the prompt passes.
    Type("open sesame");
    EXPECT_TRUE(PasswordOk(s, paDialNumber));
    EXPECT_EQ(Prompted(), 3);
}

TEST(PasswordGate, ComparesIgnoringCase) {
    const TSettings s = WithPassword("MiXeD");
    struct Case {
        QString typed;
        const char *button;
        bool ok;
    };
    // A trailing space is not trimmed, so "mixed " fails, and Cancel refuses even the right text.
    const Case cases[] = {
        {"mixed", "OKButton", true},      {"MIXED", "OKButton", true},
        {"MiXeD", "OKButton", true},      {"mixe", "OKButton", false},
        {"mixed ", "OKButton", false},    {"", "OKButton", false},
        {"MiXeD", "CancelButton", false},
    };
    for (const Case &c : cases) {
        Type(c.typed, c.button);
        EXPECT_EQ(PasswordOk(s, paListenToMessages), c.ok) << c.typed.toStdString() << c.button;
    }
}

TEST(PasswordGate, ClosingThePromptRefuses) {
    const TSettings s = WithPassword("pw");
    test::Prompts().OnDialog([](QDialog &d) {
        d.findChild<QLineEdit *>("PasswordBox")->setText("pw");
        // The right text does not count when the window is closed.
        d.close(); // the title-bar close box
        return 0;
    });
    EXPECT_FALSE(PasswordOk(s, paSetup));
}

TEST(PasswordPrompt, Controls) {
    TGetPassword d;
    auto *ok = d.findChild<QPushButton *>("OKButton");
    auto *cancel = d.findChild<QPushButton *>("CancelButton");
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    Type("secret");
    // AskPassword returns the text exactly as typed.
    EXPECT_EQ(AskPassword(), QStringLiteral("secret"));
}
