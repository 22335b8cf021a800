// The phone book's logic: the entry layout, the file, key normalising and wildcards, the caller
// lookup, duplicates, order, the row texts, and backup and restore of the file.

#include "phonebook/PhoneBook.h"
#include "history/CallLog.h"
#include "phonebook/PhoneBookBackup.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <signal.h>
#include <sys/resource.h>

using namespace veltrin;

namespace {

// The key type is whatever NewPhoneBookEntry gives. The tests use these entries as number keys.
TPhoneBookEntry ByNumber(const char *display, const char *number) {
    return NewPhoneBookEntry(QString::fromLatin1(display), QString::fromLatin1(number));
}

// Key type 1 makes the original name the key, matched against the caller-ID name.
TPhoneBookEntry ByName(const char *display, const char *originalName) {
    TPhoneBookEntry e = NewPhoneBookEntry(QString::fromLatin1(display), QString(),
                                          QString::fromLatin1(originalName));
    e.KeyType = 1;
    return e;
}

// A call record with only a name and a number; every other field is zero.
TCallRecord Call(const char *name, const char *number) {
    TCallRecord r{};
    SetFieldText(r.CallerName, QString::fromLatin1(name));
    SetFieldText(r.Number, QString::fromLatin1(number));
    return r;
}

// Gives the display name of the matching entry, or "(none)" so a miss reads plainly in a failed
// check.
QString Found(const TPhoneBook &book, const char *name, const char *number) {
    const TPhoneBookEntry *e = book.FindPhoneBookEntry(Call(name, number));
    return e ? FieldText(e->DisplayName) : QStringLiteral("(none)");
}

QByteArray Bytes(const TPhoneBookEntry &e) {
    return QByteArray(reinterpret_cast<const char *>(&e), sizeof e);
}

TEST(PhoneBookEntry, LayoutIsTheStoredOne) {
    TPhoneBookEntry e{};
    SetFieldText(e.DisplayName, "Mom");
    SetFieldText(e.Number, "713-555-1234");
    SetFieldText(e.NotifySound, "ring.wav");
    e.Action = pbHangUp | pbPageMe;
    e.KeyType = 1;
    SetFieldText(e.OriginalName, "JANE DOE");
    e.TimesCalled = 0x01020304;
    SetFieldText(e.PersonalGreeting, "hi.wav");
    const QByteArray b = Bytes(e);
    // 668 bytes per entry is the size of a stored entry, and the offsets below are its fields. For
    // example, DisplayName takes 32 bytes from 0, and OriginalName takes 35 bytes from 329, ending
    // at TimesCalled's 364.
    ASSERT_EQ(b.size(), 668);
    EXPECT_EQ(b.mid(0, 4), QByteArray("Mom\0", 4));
    EXPECT_EQ(b.mid(32, 12), QByteArray("713-555-1234"));
    EXPECT_EQ(b.mid(64, 8), QByteArray("ring.wav"));
    // Action is a little-endian 32-bit integer; the two flags together are stored as 6.
    EXPECT_EQ(b.mid(324, 4), QByteArray("\x06\0\0\0", 4));
    EXPECT_EQ(b.at(328), 1);
    EXPECT_EQ(b.mid(329, 8), QByteArray("JANE DOE"));
    // TimesCalled is little-endian: 0x01020304 is stored as 04 03 02 01.
    EXPECT_EQ(b.mid(364, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(b.mid(376, 6), QByteArray("hi.wav"));
}

TEST(PhoneBookKeys, NormalisingAndWildcards) {
    // NormalizeNumber keeps only the digits, so the wildcards '*' and '?' are dropped from a
    // number.
    EXPECT_EQ(NormalizeNumber("(713) 555-1234"), "7135551234");
    EXPECT_EQ(NormalizeNumber("71*3?5"), "7135");
    EXPECT_EQ(NormalizeNumber("no digits"), "");
    // NormalizeName trims leading and trailing blanks and tabs, keeping the inner space.
    EXPECT_EQ(NormalizeName("   ACME PLUMBING  \t"), "ACME PLUMBING");
    EXPECT_EQ(NormalizeName("  "), "");

    // WildcardMatch(key, value): the key is matched from the start, '?' takes any one character,
    // and a '*' in the key matches whatever is left.
    struct Case {
        const char *key, *value;
        bool match;
    } cases[] = {
        {"713555", "7135551234", true}, // a key used up matches what the value still holds
        {"713555", "7135550000", true},
        {"713555", "71355", false}, // the value ended first
        {"ACME*", "ACME PLUMBING", true},
        {"A?ME", "ACME CORP", true},
        {"A?ME", "AXYZ", false},
        {"acme", "ACME", false}, // letter case counts
        {"*", "anything", true},
        {"", "anything", true},
        {"", "", true},
        {"AB", "A*", true}, // a "*" in the caller's value ends the comparison too
        {"A*", "", false},  // but only while the value has characters
    };
    for (const Case &c : cases)
        EXPECT_EQ(WildcardMatch(c.key, c.value), c.match) << c.key << " against " << c.value;
}

TEST(PhoneBookLookup, NumbersNamesAndTheExactNumberPreference) {
    TPhoneBook book;
    book.AddOrUpdatePhoneBookItem(ByName("Acme by name", "ACME*"));
    book.AddOrUpdatePhoneBookItem(ByName("A?ME", "A?ME"));
    book.AddOrUpdatePhoneBookItem(ByNumber("Houston office", "713-555"));
    book.AddOrUpdatePhoneBookItem(ByNumber("Acme main line", "(800) 555-0000"));
    TPhoneBookEntry odd = ByNumber("Odd key type", "999");
    // A key type other than 0 or 1 is never matched.
    odd.KeyType = 7;
    book.AddOrUpdatePhoneBookItem(odd);

    EXPECT_EQ(Found(book, "SOMEONE", "713-555-1234"), "Houston office");
    EXPECT_EQ(Found(book, "SOMEONE", "7135550000"), "Houston office");
    EXPECT_EQ(Found(book, "ACME PLUMBING", "281-555-0000"), "Acme by name");
    // The caller's name is trimmed before matching, so the padded name still matches "ACME*".
    EXPECT_EQ(Found(book, "  ACME CORP  ", "281-555-0000"), "Acme by name");
    // The name entry comes first in the list, but a number entry for exactly this number wins.
    EXPECT_EQ(Found(book, "ACME PLUMBING", "800-555-0000"), "Acme main line");
    // Only an exact number: a prefix entry does not displace the name match.
    EXPECT_EQ(Found(book, "ACME PLUMBING", "713-555-1234"), "Acme by name");
    EXPECT_EQ(Found(book, "STRANGER", "999"), "(none)") << "unknown key types never match";
    EXPECT_EQ(Found(book, "STRANGER", "212-555-0000"), "(none)");

    QString name;
    // Gives the matching entry's display name.
    EXPECT_TRUE(book.LookUpCallerName(Call("ACME CORP", "1"), &name));
    EXPECT_EQ(name, "Acme by name");
    EXPECT_FALSE(book.LookUpCallerName(Call("STRANGER", "212"), &name));
    // On a miss, the caller-ID name itself is given.
    EXPECT_EQ(name, "STRANGER");

    // Keys follow edits made in place once the phone book is told.
    TPhoneBookEntry *houston = book.Entry(2);
    SetFieldText(houston->Number, "212-555");
    EXPECT_EQ(Found(book, "SOMEONE", "212-555-0000"), "(none)") << "keys are kept, not rebuilt";
    // Rebuilds this entry's stored keys from its edited fields.
    book.EntryChanged(houston);
    EXPECT_EQ(Found(book, "SOMEONE", "212-555-0000"), "Houston office");
    EXPECT_EQ(Found(book, "SOMEONE", "713-555-1234"), "(none)");
}

// The lookup as described, entry by entry, to hold the indexed one against.
const TPhoneBookEntry *ReferenceFind(const TPhoneBook &book, const TCallRecord &r) {
    const std::string digits = NormalizeNumber(FieldText(r.Number).toLatin1().constData());
    const std::string name = NormalizeName(FieldText(r.CallerName).toLatin1().constData());
    for (int i = 0; i < book.Count(); ++i) {
        const TPhoneBookEntry *e = book.Entry(i);
        bool match = false;
        if (e->KeyType == 0)
            match =
                WildcardMatch(NormalizeNumber(FieldText(e->Number).toLatin1().constData()), digits);
        else if (e->KeyType == 1)
            match = WildcardMatch(NormalizeName(FieldText(e->OriginalName).toLatin1().constData()),
                                  name);
        if (!match) continue;
        if (e->KeyType == 1)
            for (int j = 0; j < book.Count(); ++j) {
                const TPhoneBookEntry *n = book.Entry(j);
                if (n->KeyType == 0 &&
                    NormalizeNumber(FieldText(n->Number).toLatin1().constData()) == digits)
                    return n;
            }
        return e;
    }
    return nullptr;
}

TEST(PhoneBookLookup, AgreesWithTheEntryByEntryWalkThroughEditsAndSorts) {
    // A fixed seed makes every run draw the same entries and callers.
    std::mt19937 random(7);
    auto pick = [&](const char *alphabet, int minLength, int maxLength) {
        QString out;
        // The length is drawn from minLength to maxLength inclusive.
        const int length = minLength + int(random() % (maxLength - minLength + 1));
        const int size = int(std::strlen(alphabet));
        for (int i = 0; i < length; ++i)
            out += QLatin1Char(alphabet[random() % size]);
        return out;
    };
    // Keys from few characters, so that matches, prefixes and wildcards are common; number keys
    // long enough that name keys get their turn; some keys longer than the eight characters
    // kept beside them.
    auto numberKey = [&] { return random() % 8 ? pick("123-(", 5, 8) : pick("12", 9, 14); };
    auto nameKey = [&] { return random() % 8 ? pick("AB?*", 1, 4) : pick("AB?", 9, 14); };
    TPhoneBook book;
    for (int i = 0; i < 300; ++i) {
        TPhoneBookEntry e{};
        SetFieldText(e.DisplayName, QString::number(i));
        // Key types 0 and 1 are about even, and roughly one entry in 50 gets type 2, which matches
        // nothing.
        e.KeyType = std::uint8_t(random() % 2);
        if (random() % 50 == 0) e.KeyType = 2;
        SetFieldText(e.Number, numberKey());
        // The padding is there for NormalizeName to trim.
        SetFieldText(e.OriginalName, " " + nameKey() + " ");
        book.AddOrUpdatePhoneBookItem(e);
    }
    int byName = 0;
    auto check = [&](const char *stage) {
        for (int i = 0; i < 400; ++i) {
            // Caller names up to 12 characters, including blanks and wildcards, and numbers of 0
            // to 14 digits.
            const TCallRecord r = Call(pick("AB?* ", 0, 12).toLatin1().constData(),
                                       pick("12", 0, 14).toLatin1().constData());
            const TPhoneBookEntry *expected = ReferenceFind(book, r);
            const TPhoneBookEntry *got = book.FindPhoneBookEntry(r);
            // An ASSERT here leaves only the lambda, so a failure ends that stage's check while
            // the test runs on.
            ASSERT_EQ(got, expected) << stage << ": caller \"" << r.CallerName << "\" " << r.Number;
            if (expected && expected->KeyType == 1) ++byName;
        }
    };
    check("loaded");
    for (int i = 0; i < 60; ++i) {
        TPhoneBookEntry *e = book.Entry(int(random() % book.Count()));
        SetFieldText(e->Number, numberKey());
        SetFieldText(e->OriginalName, nameKey());
        e->KeyType = std::uint8_t(random() % 2);
        // Each edit is reported at once, so the stored keys follow the changed fields.
        book.EntryChanged(e);
    }
    check("edited");
    for (int i = 0; i < 50; ++i)
        book.Remove(book.Entry(int(random() % book.Count())));
    check("removed");
    // The reference walk follows the new row order, so the indexed lookup must too.
    book.Sort(pcNumber, false);
    check("sorted");
    // Counted across all four stages: 1600 lookups in all.
    EXPECT_GT(byName, 100) << "name keys decide often enough";
}

TEST(PhoneBookLookup, AnEntryWithoutDigitsMatchesEveryCaller) {
    TPhoneBook book;
    // "---" normalises to no digits. An empty key matches every value, an empty number included.
    book.AddOrUpdatePhoneBookItem(ByNumber("Everybody", "---"));
    EXPECT_EQ(Found(book, "X", "555-1234"), "Everybody");
    EXPECT_EQ(Found(book, "X", ""), "Everybody");
}

TEST(PhoneBookEntries, AddOrUpdateKeepsAddressesAndCopies) {
    TPhoneBook book;
    TPhoneBookEntry local = ByNumber("One", "1");
    TPhoneBookEntry *one = book.AddOrUpdatePhoneBookItem(local);
    // The book stores its own copy and returns a pointer to it.
    EXPECT_NE(one, &local) << "a new entry is a copy";
    TPhoneBookEntry *two = book.AddOrUpdatePhoneBookItem(ByNumber("Two", "2"));
    SetFieldText(one->DisplayName, "Uno");
    EXPECT_EQ(book.AddOrUpdatePhoneBookItem(*one), one) << "the very entry is refreshed, not added";
    EXPECT_EQ(book.Count(), 2);
    EXPECT_TRUE(book.Remove(one));
    // Removing a pointer a second time, or a pointer that was never stored, returns false.
    EXPECT_FALSE(book.Remove(one));
    EXPECT_FALSE(book.Remove(&local));
    EXPECT_EQ(book.Count(), 1);
    // The other entry keeps its address after a removal.
    EXPECT_EQ(book.Entry(0), two);
    EXPECT_EQ(book.IndexOf(&local), -1);
}

TEST(PhoneBookFile, WholeEntriesLoadAndSavesAreByteForByte) {
    TPhoneBookEntry a = ByNumber("Alpha", "111");
    TPhoneBookEntry b = ByName("Beta", "BETA*");
    b.TimesCalled = 5;
    b.Action = pbHangUp;
    const QByteArray two = Bytes(a) + Bytes(b);
    // Two entries of 668 bytes each.
    ASSERT_EQ(two.size(), 1336);
    const QString file = QString::fromLatin1(PhoneBookFileName);

    TPhoneBook book;
    ASSERT_TRUE(test::WriteFile(file, two));
    EXPECT_EQ(book.LoadPhoneBook(), 2);
    ASSERT_TRUE(test::WriteFile(file, two.left(1335)));
    // One byte short leaves only one whole entry. The partial entry at the end is not loaded.
    EXPECT_EQ(book.LoadPhoneBook(), 1);
    EXPECT_EQ(FieldText(book.Entry(0)->DisplayName), "Alpha");

    ASSERT_TRUE(test::WriteFile(file, two));
    ASSERT_EQ(book.LoadPhoneBook(), 2);
    ASSERT_TRUE(book.SavePhoneBook());
    EXPECT_EQ(test::ReadFile(file), two) << "the file is rewritten exactly, in row order";
    // true sorts descending, so Beta comes before Alpha and is written first.
    book.Sort(pcDisplayName, true);
    ASSERT_TRUE(book.SavePhoneBook());
    EXPECT_EQ(test::ReadFile(file), Bytes(b) + Bytes(a));

    // No file: an empty phone book and no complaint.
    QFile::remove(file);
    EXPECT_EQ(book.LoadPhoneBook(), 0);
    EXPECT_EQ(book.Count(), 0);
}

TEST(PhoneBookFile, FieldsWithoutTerminatorAreCutOnLoad) {
    // A file that is not a phone book: no text field may run into the next.
    const QByteArray junk(668 * 3 + 100, 'x');
    ASSERT_TRUE(test::WriteFile(QString::fromLatin1(PhoneBookFileName), junk));
    TPhoneBook book;
    ASSERT_EQ(book.LoadPhoneBook(), 3);
    const TPhoneBookEntry *e = book.Entry(0);
    // Each text field is cut to one less than its size: 32 gives 31, 35 gives 34, and 260 gives
    // 259.
    EXPECT_EQ(FieldText(e->DisplayName).size(), 31);
    EXPECT_EQ(FieldText(e->OriginalName).size(), 34);
    EXPECT_EQ(FieldText(e->PersonalGreeting).size(), 259);
    // The key type byte is 'x', which is neither 0 nor 1.
    EXPECT_EQ(Found(book, "x", "1"), "(none)") << "a key type of 'x' matches nobody";
}

TEST(PhoneBookFile, AFailedSaveLeavesThePreviousFileWhole) {
    const QString file = QString::fromLatin1(PhoneBookFileName);
    TPhoneBook book;
    book.AddOrUpdatePhoneBookItem(ByNumber("Kept", "1"));
    ASSERT_TRUE(book.SavePhoneBook());
    const QByteArray before = test::ReadFile(file);
    for (int i = 0; i < 5; ++i)
        book.AddOrUpdatePhoneBookItem(ByNumber("New", "2"));

    // The disk fills up half way through the save: no file may grow beyond 1000 bytes.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, passing the limit makes the write fail instead of ending the process.
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool ok = book.SavePhoneBook();
    // The limit and the handler are put back right after the save, before the checks below.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(book.ErrorText().isEmpty());
    EXPECT_EQ(test::ReadFile(file), before) << "the previous phone book is whole";
    // The current folder holds only the phone book file.
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{file}) << "no temporary file is left";
    EXPECT_EQ(book.Count(), 6) << "the entries in memory are kept";
    // Without the limit, the same six entries save in full.
    EXPECT_TRUE(book.SavePhoneBook());
    EXPECT_EQ(test::ReadFile(file).size(), 6 * 668);
}

TEST(PhoneBookDuplicates, SameKeysOfTheSameKindArePairs) {
    TPhoneBook book;
    book.AddOrUpdatePhoneBookItem(ByNumber("Home", "(713) 555-1234"));
    book.AddOrUpdatePhoneBookItem(ByName("Jane", "JANE"));
    book.AddOrUpdatePhoneBookItem(ByNumber("Home again", "713-555-1234"));
    book.AddOrUpdatePhoneBookItem(ByName("Jane", "JANE DOE"));     // same display name
    book.AddOrUpdatePhoneBookItem(ByName("jane", "JANE"));         // case counts
    book.AddOrUpdatePhoneBookItem(ByNumber("Jane", "7135551235")); // other kind, other digits
    const auto pairs = book.FindDuplicates();
    // Number entries pair when their digits agree once normalised: rows 0 and 2, though their
    // display names differ. Name entries 1 and 3 pair by their shared display name "Jane" though
    // their original names differ. Row 4, "jane", shares row 1's original name yet pairs with
    // nothing, and neither does the number entry "Jane".
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(0, 2));
    EXPECT_EQ(pairs[1], std::make_pair(1, 3));
}

TEST(PhoneBookOrder, CalledSortsMostFrequentFirstAndTextsByTheLanguage) {
    TPhoneBook book;
    const struct {
        const char *name;
        int calls;
    } rows[] = {{"bob", 3}, {"Alice", 12}, {"carol", 0}, {"Dave", 1234}, {"alan", 3}};
    for (const auto &r : rows) {
        TPhoneBookEntry e = ByNumber(r.name, "1");
        e.TimesCalled = r.calls;
        book.AddOrUpdatePhoneBookItem(e);
    }
    auto names = [&] {
        QStringList out;
        for (int i = 0; i < book.Count(); ++i)
            out << FieldText(book.Entry(i)->DisplayName);
        return out;
    };
    book.Sort(pcCalled, true);
    // bob and alan both have 3 calls and keep the order they were added.
    EXPECT_EQ(names(), (QStringList{"Dave", "Alice", "bob", "alan", "carol"})) << "stable";
    book.Sort(pcCalled, false);
    EXPECT_EQ(names(), (QStringList{"carol", "bob", "alan", "Alice", "Dave"}));
    book.Sort(pcDisplayName, false);
    // Display names sort without regard to letter case: alan, Alice, bob.
    EXPECT_EQ(names(), (QStringList{"alan", "Alice", "bob", "carol", "Dave"}));
    book.Sort(pcDisplayName, true);
    EXPECT_EQ(names(), (QStringList{"Dave", "carol", "bob", "Alice", "alan"}));
    // The lookup walks the new order.
    EXPECT_EQ(Found(book, "X", "1"), "Dave");
}

TEST(PhoneBookTexts, ActionCalledAndFileColumns) {
    TPhoneBookEntry e = ByNumber("X", "1");
    EXPECT_EQ(ActionText(e), "");
    e.Action = pbHangUp;
    EXPECT_EQ(ActionText(e), "hang up");
    SetFieldText(e.PersonalGreeting, "Greetings\\go away.wav");
    // The parts are joined with "& ", and a personal greeting adds "play greeting" ahead of "hang
    // up".
    EXPECT_EQ(ActionText(e), "play greeting& hang up");
    e.Action = pbHangUp | pbPageMe;
    SetFieldText(e.PersonalGreeting, "");
    EXPECT_EQ(ActionText(e), "hang up& page me");
    e.Action = pbPageMe;
    EXPECT_EQ(ActionText(e), "page me");

    const struct {
        int n;
        const char *text;
    } counts[] = {{0, "0"},        {999, "999"},           {1000, "1,000"},
                  {1234, "1,234"}, {1234567, "1,234,567"}, {-1, "4,294,967,295"}};
    for (const auto &c : counts)
        EXPECT_EQ(CalledText(c.n), c.text);

    SetFieldText(e.PersonalGreeting, "C:\\Sounds\\hello.wav");
    SetFieldText(e.NotifySound, "Personal Sounds/ring.wav");
    // Only the file name after the last '\\' or '/' is shown.
    EXPECT_EQ(ColumnText(e, pcGreeting), "hello.wav");
    EXPECT_EQ(ColumnText(e, pcNotifySound), "ring.wav");
}

TEST(PhoneBookBackup, BackupTimeTexts) {
    // The test runs in UTC.
    const struct {
        qint64 time;
        const char *text;
    } cases[] = {
        {1546437909, "Wed Jan 02  @ 02:05 PM"}, // 2019-01-02 14:05:09
        {1546389000, "Wed Jan 02  @ 12:30 AM"}, // 00:30
        {1546431000, "Wed Jan 02  @ 12:10 PM"}, // 12:10
        {1546394400, "Wed Jan 02  @ 02:00 AM"}, // 02:00
        {1546473540, "Wed Jan 02  @ 11:59 PM"}, // 23:59
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatBackupTime(c.time), c.text) << c.time;
    EXPECT_EQ(BackupLabelText(0), "You have not backed up your database");
    EXPECT_EQ(BackupLabelText(1546437909), "Last backup: Wed Jan 02  @ 02:05 PM");
    // The date is written in the given pattern, with its '/' separators turned into '-'.
    EXPECT_EQ(DefaultBackupName(QDate(2026, 12, 5), "M/d/yyyy"),
              "Veltrin Phonebook Backup 12-5-2026.pbb");
    EXPECT_EQ(FolderOf("/home/me/backups/x.pbb"), "/home/me/backups");
    // A bare file name has no folder, which gives an empty string.
    EXPECT_EQ(FolderOf("x.pbb"), "");
}

TEST(PhoneBookBackup, BackupThenRestoreRoundTripsByteForByte) {
    const QString file = QString::fromLatin1(PhoneBookFileName);
    // The trailing "tail" bytes make no whole entry. Getting them back proves backup and restore
    // copy the file, not reload it.
    const QByteArray original = Bytes(ByNumber("A", "1")) + Bytes(ByName("B", "B")) + "tail";
    ASSERT_TRUE(test::WriteFile(file, original));
    QDir().mkdir("backups");
    QString reason;
    ASSERT_TRUE(BackupPhoneBookFile(file, "backups/b.pbb", &reason)) << reason.toStdString();
    EXPECT_EQ(test::ReadFile("backups/b.pbb"), original);

    ASSERT_TRUE(test::WriteFile(file, Bytes(ByNumber("Changed", "2"))));
    ASSERT_TRUE(RestorePhoneBookFile("backups/b.pbb", file, &reason)) << reason.toStdString();
    EXPECT_EQ(test::ReadFile(file), original);

    // A missing backup: the phone book stays as it was, and the reason is given.
    EXPECT_FALSE(RestorePhoneBookFile("backups/missing.pbb", file, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(test::ReadFile(file), original);
    // A backup into a folder that does not exist fails.
    EXPECT_FALSE(BackupPhoneBookFile(file, "no/such/folder/b.pbb", &reason));
}

} // namespace
