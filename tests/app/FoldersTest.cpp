/*
 * Checks PrepareDataFolders, which makes the four data folders in the working directory and leaves
 * folders and files already there alone. It also moves an old greetings.txt list to
 * DefaultGreetings, but only when the new list is absent, and returns false when one folder cannot
 * be made while still making the others.
 */
#include "app/Folders.h"

#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace veltrin;

TEST(Folders, CreatesTheFourFoldersAndLeavesExistingOnesAlone) {
    // A folder made beforehand with a file in it must come through unchanged.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Greetings")));
    ASSERT_TRUE(test::WriteFile(QStringLiteral("Greetings/hello.wav"), "RIFF"));
    EXPECT_TRUE(PrepareDataFolders());
    for (const char *f : {"Messages", "Greetings", "Personal Sounds", "System Sounds"})
        EXPECT_TRUE(QFileInfo(QString::fromLatin1(f)).isDir()) << f;
    EXPECT_EQ(test::ReadFile(QStringLiteral("Greetings/hello.wav")), QByteArray("RIFF"));
}

TEST(Folders, GreetingListMigration) {
    struct Case {
        const char *name;
        bool oldList, newList;
        QByteArray expectNew;
        bool expectOld;
    };
    const Case cases[] = {
        {"old only: moved", true, false, "Greetings\\hi.wav\r\n", false},
        {"both: untouched", true, true, "Greetings\\mine.wav\r\n", true},
        {"new only: untouched", false, true, "Greetings\\mine.wav\r\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are removed before each case because all cases share one working directory.
        QFile::remove(QStringLiteral("greetings.txt"));
        QFile::remove(QStringLiteral("DefaultGreetings"));
        if (c.oldList) {
            ASSERT_TRUE(test::WriteFile("greetings.txt", "Greetings\\hi.wav\r\n"));
        }
        if (c.newList) {
            ASSERT_TRUE(test::WriteFile("DefaultGreetings", "Greetings\\mine.wav\r\n"));
        }
        PrepareDataFolders();
        EXPECT_EQ(test::ReadFile(QStringLiteral("DefaultGreetings")), c.expectNew);
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("greetings.txt")), c.expectOld);
        // When both lists exist, the old one keeps its own content.
        if (c.expectOld) {
            EXPECT_EQ(test::ReadFile("greetings.txt"), "Greetings\\hi.wav\r\n");
        }
    }
}

TEST(Folders, AFileInTheWayOfAFolderDoesNotStopTheOthers) {
    ASSERT_TRUE(test::WriteFile(QStringLiteral("Messages"), "not a folder"));
    EXPECT_FALSE(PrepareDataFolders());
    EXPECT_EQ(test::ReadFile(QStringLiteral("Messages")), QByteArray("not a folder"));
    for (const char *f : {"Greetings", "Personal Sounds", "System Sounds"})
        EXPECT_TRUE(QFileInfo(QString::fromLatin1(f)).isDir()) << f;
}
