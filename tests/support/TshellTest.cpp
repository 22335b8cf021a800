/*
 * Tests TShell, which hands documents, web pages and mail to an opener as URLs and maps shell
 * error codes to texts. The fixture installs an opener that records every URL and returns the
 * answer field, then removes it in TearDown so later tests do not inherit it.
 */
#include "support/Tshell.h"

#include "tests/testlib/TestEnv.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

class TShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so it has to be cleared in TearDown, before the fixture that
        // owns opened and answer is gone.
        TShell::SetOpener([this](const QUrl &url) {
            opened.push_back(url);
            return answer;
        });
    }
    void TearDown() override { TShell::SetOpener(nullptr); }

    std::vector<QUrl> opened;
    bool answer = true;
};

} // namespace

TEST_F(TShellTest, ErrorTexts) {
    EXPECT_EQ(ShellErrorText(2), QStringLiteral("The file was not found."));
    EXPECT_EQ(
        ShellErrorText(31),
        QStringLiteral("There is no application associated with the given filename extension."));
    EXPECT_EQ(ShellErrorText(0), QStringLiteral("The system is out of memory or resources."));
    // Any code without a text of its own gives Unknown.
    EXPECT_EQ(ShellErrorText(99), QStringLiteral("Unknown"));
}

TEST_F(TShellTest, OpenDocumentFailures) {
    TShell shell;
    EXPECT_FALSE(shell.OpenDocument("missing.txt"));
    EXPECT_EQ(shell.ErrorText(), QStringLiteral("The file was not found."));
    // A missing file and a missing folder each give a different text.
    EXPECT_FALSE(shell.OpenDocument("no/such/dir/file.txt"));
    EXPECT_EQ(shell.ErrorText(), QStringLiteral("The specified path was not found."));

    ASSERT_TRUE(test::WriteFile("notes.xyz", "x"));
    // With answer false the opener reports failure. The document reaches it as an absolute local
    // file URL, and OpenDocument itself shows no box.
    answer = false;
    EXPECT_FALSE(shell.OpenDocument("notes.xyz"));
    EXPECT_EQ(
        shell.ErrorText(),
        QStringLiteral("There is no application associated with the given filename extension."));
    EXPECT_TRUE(opened.back().isLocalFile());
    EXPECT_TRUE(opened.back().toLocalFile().endsWith("/notes.xyz"));
    EXPECT_TRUE(test::Prompts().History().empty());
}

TEST_F(TShellTest, WebPageAndMailCannotBeBentByTheirText) {
    TShell shell;
    EXPECT_TRUE(shell.OpenWebPage("www.zorvane.example/support"));
    EXPECT_EQ(opened.back().toString(), QStringLiteral("http://www.zorvane.example/support"));

    // The subject is percent-encoded into a single Subject parameter, so its ampersands and
    // question mark cannot start further query fields.
    EXPECT_TRUE(shell.SendMail("help@zorvane.example", "Veltrin 3.1.6 & more?&Bcc=x@y"));
    const QUrl mail = opened.back();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("help@zorvane.example"));
    const QString query = mail.query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.startsWith("Subject=")) << query.toStdString();
    EXPECT_EQ(query.count('&'), 0) << query.toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(query.mid(8).toLatin1()),
              QStringLiteral("Veltrin 3.1.6 & more?&Bcc=x@y"));

    // An address cannot add a query of its own.
    EXPECT_TRUE(shell.SendMail("a@b.example?cc=evil@x", "s"));
    EXPECT_EQ(opened.back().query(QUrl::FullyEncoded), QStringLiteral("Subject=s"));
}

TEST_F(TShellTest, OpenOrComplainShowsTheReason) {
    // On failure the free function shows one box with a single-space caption and the reason after
    // a CR; on success it shows none.
    EXPECT_FALSE(OpenDocumentOrComplain(nullptr, "Report.txt"));
    ASSERT_EQ(test::Prompts().History().size(), 1u);
    EXPECT_EQ(test::Prompts().History()[0].caption, QStringLiteral(" "));
    EXPECT_EQ(test::Prompts().History()[0].text,
              QStringLiteral("Can't \"open\" Report.txt\rReason: The file was not found."));
    ASSERT_TRUE(test::WriteFile("Report.txt", "x"));
    EXPECT_TRUE(OpenDocumentOrComplain(nullptr, "Report.txt"));
    EXPECT_EQ(test::Prompts().History().size(), 1u);
}
