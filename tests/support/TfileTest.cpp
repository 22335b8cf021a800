/*
 * Exercises TFile against real files in each test's fresh working directory. The tests cover line
 * reading into a fixed-size buffer, the open-mode flags with their read, write, seek and size
 * results, and the permissions of created files. They also cover kept error texts and optional
 * error boxes, existence checks, copying, directory creation and unique names.
 */
#include "support/Tfile.h"

#include "tests/testlib/TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace veltrin;

namespace {

// Reads every line of a file with the given capacity.
std::vector<std::string> Lines(const QByteArray &content, int capacity) {
    EXPECT_TRUE(test::WriteFile("lines.txt", content));
    TFile f;
    EXPECT_TRUE(f.Open("lines.txt", TFile::fmRead));
    // One byte beyond the capacity given to ReadLine, which leaves room for the terminating NUL
    // that the strlen check below depends on.
    std::vector<char> buf(static_cast<size_t>(capacity) + 1);
    std::vector<std::string> lines;
    // Caps the loop at 1000 calls, so a ReadLine that never returns a negative count fails the
    // test instead of hanging it.
    for (int guard = 0; guard < 1000; ++guard) {
        const int n = f.ReadLine(buf.data(), capacity);
        if (n < 0) return lines;
        // The count must match the string length, so a returned piece never holds a NUL; a NUL in
        // the file splits the line instead, as in the ab/cd case.
        EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(n));
        lines.emplace_back(buf.data(), static_cast<size_t>(n));
    }
    ADD_FAILURE() << "ReadLine never reached the end";
    return lines;
}

using V = std::vector<std::string>;

} // namespace

TEST(TFileReadLine, SplitsTheSystemsTextFiles) {
    struct Case {
        QByteArray content;
        int capacity;
        V lines;
    };
    // Blank lines are dropped under CR LF and LF alike, and a line longer than the capacity comes
    // back in capacity-sized pieces (abcdefgh with 3 gives abc, def, gh). A last line with no
    // terminator is still returned.
    const Case cases[] = {
        {QByteArray("a\r\n\r\nb"), 80, V{"a", "b"}},
        {QByteArray("first\r\nsecond\r\n"), 80, V{"first", "second"}},
        {QByteArray("unix\nlines\n\n\nend"), 80, V{"unix", "lines", "end"}},
        {QByteArray("ab\0cd", 5), 80, V{"ab", "cd"}},
        {QByteArray("abcdefgh\r\n"), 3, V{"abc", "def", "gh"}},
        {QByteArray("x"), 80, V{"x"}},
        {QByteArray("\r\n\r\n"), 80, V{}},
        // Blank lines longer than the buffer are skipped; pieces follow the buffer.
        {QByteArray("\r\n\r\n\r\n\r\nlast\r\n\r\n"), 3, V{"l", "ast"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lines(c.content, c.capacity), c.lines) << c.content.toStdString();
}

TEST(TFileReadLine, AtEndReturnsMinusOneWithoutReading) {
    ASSERT_TRUE(test::WriteFile("end.txt", "abc"));
    TFile f;
    ASSERT_TRUE(f.Open("end.txt", TFile::fmRead));
    EXPECT_EQ(f.SeekEnd(), 3);
    // Prefilled so the test can see that ReadLine at end of file writes nothing into the buffer,
    // not even a NUL, and leaves the position where it was.
    char buf[8] = "zzzzzzz";
    EXPECT_EQ(f.ReadLine(buf, 7), -1);
    EXPECT_STREQ(buf, "zzzzzzz");
    EXPECT_EQ(f.Tell(), 3);
}

TEST(TFile, OpenModesReadWriteAppendAndCreateAnew) {
    TFile f;
    EXPECT_FALSE(f.Open("missing.dat", TFile::fmRead));
    EXPECT_FALSE(f.IsOpen());

    // Mode 2 creates a missing file and appends after SeekEnd.
    ASSERT_TRUE(f.Open("data.dat", TFile::fmWrite));
    EXPECT_EQ(f.Write("abc", 3), 3);
    f.Close();
    ASSERT_TRUE(f.Open("data.dat", TFile::fmWrite));
    // Reopening with fmWrite alone kept the three bytes; SeekEnd returns the resulting position,
    // which equals the size.
    EXPECT_EQ(f.SeekEnd(), 3);
    EXPECT_EQ(f.Write("de", 2), 2);
    EXPECT_EQ(f.Size(), 5);
    f.Close();
    EXPECT_EQ(test::ReadFile("data.dat"), QByteArray("abcde"));

    // Mode 1 reads; a write on it fails with -1.
    ASSERT_TRUE(f.Open("data.dat", TFile::fmRead));
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5);
    EXPECT_EQ(f.Write("x", 1), -1);
    f.Seek(1);
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("bc"));
    EXPECT_EQ(f.Tell(), 3);
    f.Close();

    // Mode 6 starts from scratch.
    ASSERT_TRUE(f.Open("data.dat", TFile::fmWrite | TFile::fmCreate));
    EXPECT_EQ(f.Size(), 0);
    f.Close();

    // Mode 3 reads and writes, creating when missing.
    ASSERT_TRUE(f.Open("both.dat", TFile::fmRead | TFile::fmWrite));
    EXPECT_EQ(f.Write("hello", 5), 5);
    f.Seek(0);
    EXPECT_EQ(f.Read(buf, 5), 5);
    EXPECT_EQ(QByteArray(buf, 5), QByteArray("hello"));

    // Operations on a closed file fail instead of touching some other handle.
    f.Close();
    EXPECT_EQ(f.Read(buf, 1), -1);
    EXPECT_EQ(f.Write(buf, 1), -1);
    EXPECT_EQ(f.ReadLine(buf, 4), -1);
}

TEST(TFile, NewFilePermissions) {
    TFile f;
    // The third argument sets the mode of a file that the call creates; the check masks st_mode
    // down to the permission bits.
    ASSERT_TRUE(f.Open("secret.dat", TFile::fmWrite | TFile::fmCreate, 0600));
    f.Close();
    struct stat st {};
    ASSERT_EQ(::stat("secret.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TFile, FailuresKeepTheReasonAndShowNothingUnlessAsked) {
    TFile quiet;
    // Without ReportErrors the failure is kept in ErrorText as the system's message for the errno,
    // and no box appears.
    EXPECT_FALSE(quiet.Open("nowhere/file.dat", TFile::fmRead));
    EXPECT_EQ(quiet.ErrorText(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_TRUE(test::Prompts().History().empty());

    TFile loud;
    // With ReportErrors set, the same failure shows one File Error box with only an OK button. Its
    // text names the operation and the file, then a CR and the reason.
    loud.ReportErrors = true;
    EXPECT_FALSE(loud.Open("nowhere/file.dat", TFile::fmRead));
    ASSERT_EQ(test::Prompts().History().size(), 1u);
    const test::Shown &box = test::Prompts().History()[0];
    EXPECT_EQ(box.caption, QStringLiteral("File Error"));
    EXPECT_EQ(box.flags, MB_OK);
    EXPECT_EQ(box.text, QStringLiteral("Open error on file \"nowhere/file.dat\"\rReason: ") +
                            QString::fromLocal8Bit(std::strerror(ENOENT)));

    EXPECT_FALSE(loud.Delete("gone.dat"));
    EXPECT_TRUE(test::Prompts().MessageTexts().last().startsWith(
        QStringLiteral("Delete error on file \"gone.dat\"\rReason: ")));
}

TEST(TFile, ExistsIsTrueOnlyForReadableFiles) {
    TFile f;
    ASSERT_TRUE(test::WriteFile("there.txt", "x"));
    ASSERT_TRUE(QDir().mkdir("folder"));
    // Exists needs a readable regular file: a missing name, a directory and a FIFO all give false.
    EXPECT_TRUE(f.Exists("there.txt"));
    EXPECT_FALSE(f.Exists("not-there.txt"));
    EXPECT_FALSE(f.Exists("folder"));
    // The name is kept even when Exists returns false, so FileName shows the last one asked about.
    EXPECT_EQ(f.FileName(), QStringLiteral("folder"));
    // A pipe in a data file's place is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo("pipe.dat", 0600), 0);
    EXPECT_FALSE(f.Exists("pipe.dat"));
    EXPECT_FALSE(f.Open("pipe.dat", TFile::fmRead));
    EXPECT_FALSE(f.Open("pipe.dat", TFile::fmWrite));
    EXPECT_FALSE(f.Copy("pipe.dat", "copy.dat"));
}

TEST(TFile, CopyReplacesAnExistingDestination) {
    ASSERT_TRUE(test::WriteFile("src.txt", "new contents"));
    ASSERT_TRUE(test::WriteFile("dst.txt", "old contents that were longer"));
    TFile f;
    EXPECT_TRUE(f.Copy("src.txt", "dst.txt"));
    EXPECT_EQ(test::ReadFile("dst.txt"), QByteArray("new contents"));
    EXPECT_FALSE(f.Copy("missing.txt", "dst2.txt"));
    // A file copied onto itself keeps its contents.
    EXPECT_FALSE(f.Copy("src.txt", "./src.txt"));
    EXPECT_EQ(test::ReadFile("src.txt"), QByteArray("new contents"));
}

TEST(TFile, MakeDirectory) {
    TFile f;
    EXPECT_TRUE(f.MakeDirectory("Messages"));
    ASSERT_TRUE(test::WriteFile("Messages/keep.wav", "x"));
    // Creating an existing directory succeeds and keeps its contents; only the last level is made,
    // so a/b/c fails while a is missing.
    EXPECT_TRUE(f.MakeDirectory("Messages"));
    EXPECT_TRUE(QFile::exists("Messages/keep.wav"));
    EXPECT_FALSE(f.MakeDirectory("a/b/c"));
    f.ReportErrors = true;
    EXPECT_FALSE(f.MakeDirectory("a/b/c"));
    EXPECT_TRUE(test::Prompts().MessageTexts().last().startsWith(
        QStringLiteral("Make Directory error on file \"a/b/c\"")));
}

TEST(TFile, UniqueNameCountsUpFromTheBaseName) {
    TFile f;
    ASSERT_TRUE(QDir().mkdir("Greetings"));
    QString name;
    ASSERT_TRUE(f.UniqueName("Greetings", "New Greeting", "wav", name));
    EXPECT_EQ(name, QStringLiteral("Greetings/New Greeting.wav"));
    ASSERT_TRUE(test::WriteFile("Greetings/x.wav", "1"));
    ASSERT_TRUE(test::WriteFile("Greetings/x1.wav", "2"));
    // When base.ext is taken, a counter starting at 1 is appended to the base, so with x and x1
    // taken the result is x2.
    ASSERT_TRUE(f.UniqueName("Greetings", "x", "wav", name));
    EXPECT_EQ(name, QStringLiteral("Greetings/x2.wav"));
    ASSERT_TRUE(QDir().mkdir("50%1 off"));
    ASSERT_TRUE(test::WriteFile("50%1 off/a%2.wav", "1"));
    // Percent signs in the folder and the base are copied as they are, so a%2 becomes a%21.
    ASSERT_TRUE(f.UniqueName("50%1 off", "a%2", "wav", name));
    EXPECT_EQ(name, QStringLiteral("50%1 off/a%21.wav"));
    name = QStringLiteral("unchanged");
    // A missing folder makes the call fail and leaves the output argument as it was.
    EXPECT_FALSE(f.UniqueName("Missing", "x", "wav", name));
    EXPECT_EQ(name, QStringLiteral("unchanged"));
}
