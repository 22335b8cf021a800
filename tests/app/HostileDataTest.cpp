// A data folder with damaged or hostile files must still start: the settings record's sizes and
// places are brought into range, and random bytes in every data file are survived.

#include "app/Mainform.h"
#include "history/CallLog.h"
#include "outgoing/OutgoingQueue.h"
#include "phonebook/AtomicFile.h"
#include "phonebook/PhoneBook.h"
#include "settings/RememberedAnswers.h"
#include "settings/SettingsRanges.h"
#include "settings/Setup.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include <sys/stat.h>

using namespace veltrin;

namespace {

// Writes the record's raw bytes, so out-of-range values reach the loader exactly as given.
void StoreSettings(const TSettings &s) {
    ASSERT_TRUE(test::WriteFile(QString::fromLatin1(SettingsFileName),
                                QByteArray(reinterpret_cast<const char *>(&s), sizeof s)));
}

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// No larger than the screen and placed on it (the frame may add a few pixels around).
bool OnScreen(const QWidget &w) {
    const QRect screen = Available();
    const QRect r = w.geometry();
    // The 40 px allowance above leaves room for a title bar; the other sides allow 20 px.
    return r.width() > 0 && r.height() > 0 && r.width() <= screen.width() &&
           r.height() <= screen.height() && screen.intersects(r) &&
           screen.adjusted(-20, -40, 20, 20).contains(r.topLeft());
}

void ExpectSaneHeader(const QTreeView *view, const char *name) {
    const QHeaderView *h = view->header();
    for (int i = 0; i < h->count(); ++i) {
        EXPECT_GE(h->sectionSize(i), 0) << name << " column " << i;
        // Every column width must be non-negative and no larger than MaxStoredLength.
        EXPECT_LE(h->sectionSize(i), MaxStoredLength) << name << " column " << i;
    }
}

void ExpectSaneSplitter(const QSplitter *s, const char *name) {
    // A null splitter is accepted and checks nothing.
    if (!s) return;
    for (int size : s->sizes()) {
        EXPECT_GE(size, 0) << name;
        EXPECT_LE(size, 2 * MaxStoredLength) << name;
    }
}

// One hostile value per kind of field, applied to every field of that kind.
struct HostileCase {
    const char *name;
    int length;     // widths, heights, counts
    int place;      // left, top
    double decimal; // page wait, costs
};

} // namespace

TEST(HostileSettings, WindowsOpenAtSaneSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Extremes include INT_MIN and INT_MAX, both infinities, NaN and 1e300, each of which must end
    // up in range or replaced by a finite value.
    const HostileCase cases[] = {
        {"the reported crash", 100000, 0, 3.0},
        {"largest", INT_MAX, INT_MAX, std::numeric_limits<double>::infinity()},
        {"most negative", INT_MIN, INT_MIN, -std::numeric_limits<double>::infinity()},
        {"negative", -5, -100000, -1.0},
        {"NaN and off screen", 5000, 90000, nan},
        {"one pixel", 1, -1, 1e300},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings s;
        // Defaults come first, so every field not overwritten below holds a valid value.
        SetDefaults(s);
        s.MainLeft = s.MainTop = s.SetupLeft = s.SetupTop = c.place;
        s.MainWidth = s.MainHeight = s.SetupWidth = s.SetupHeight = c.length;
        for (auto &w : s.HistoryColumnWidths)
            w = c.length;
        for (auto &w : s.PhoneBookColumnWidths)
            w = c.length;
        for (auto &w : s.OutgoingColumnWidths)
            w = c.length;
        s.TreeWidth = s.TopPanelHeight = s.ToCallPanelHeight = c.length;
        s.FlashTime = s.RingsToAnswer = s.MaxItems = s.MaxRecordTime = c.length;
        s.SetupTabIndex = s.HistorySortColumn = s.PhoneBookSortColumn = c.length;
        s.FirstMinutes = s.RemoteSpeakerphoneCode = s.LastBackupTime = c.length;
        s.PageWait = s.FirstMinutesCost = s.AdditionalMinuteCost = c.decimal;
        // The uint16_t conversion wraps: INT_MAX becomes 65535, INT_MIN becomes 0 and -5 becomes
        // 65531.
        s.SpeechPitch = s.SpeechSpeed = std::uint16_t(c.length);
        // PageMode gets -3 in every case, below its 0 to 2 range.
        s.PageMode = -3;
        StoreSettings(s);

        TMainForm form;
        form.show();
        // The predicate is never true, so this just waits the full 50 ms while the shown window
        // settles.
        test::WaitFor([] { return false; }, 50);
        const QRect screen = Available();
        EXPECT_TRUE(OnScreen(form)) << form.geometry().x() << "," << form.geometry().width();
        for (const auto *view : form.findChildren<QTreeView *>())
            ExpectSaneHeader(view, "list");
        for (const auto *splitter : form.findChildren<QSplitter *>())
            ExpectSaneSplitter(splitter, "splitter");

        // Every numeric field the rest of the program reads is within its range.
        const TSettings &r = form.Settings;
        EXPECT_TRUE(r.FlashTime >= 1 && r.FlashTime <= 999) << r.FlashTime;
        EXPECT_TRUE(r.RingsToAnswer >= 0 && r.RingsToAnswer <= 10) << r.RingsToAnswer;
        EXPECT_TRUE(r.MaxItems >= 5 && r.MaxItems <= 200) << r.MaxItems;
        EXPECT_TRUE(r.MaxRecordTime >= 0 && r.MaxRecordTime <= 8) << r.MaxRecordTime;
        EXPECT_TRUE(std::isfinite(r.PageWait) && r.PageWait >= 0) << r.PageWait;
        EXPECT_TRUE(std::isfinite(r.FirstMinutesCost) && std::isfinite(r.AdditionalMinuteCost));
        EXPECT_TRUE(r.PageMode >= 0 && r.PageMode <= 2);
        EXPECT_GE(r.LastBackupTime, 0);
        EXPECT_TRUE(r.PhoneBookSortColumn >= 0 && r.PhoneBookSortColumn < PhoneBookColumnCount);

        // The setup dialog, given the hostile bounds directly (not only through the load).
        TSettings raw = form.Settings;
        raw.SetupLeft = raw.SetupTop = c.place;
        raw.SetupWidth = raw.SetupHeight = c.length;
        TSetup setup;
        setup.SetSettings(&raw, nullptr);
        setup.show();
        test::WaitFor([] { return false; }, 50);
        // The dialog may be larger than the screen only as far as its minimum size hint forces.
        EXPECT_LE(setup.width(), std::max(screen.width(), setup.minimumSizeHint().width()));
        EXPECT_LE(setup.height(), std::max(screen.height(), setup.minimumSizeHint().height()));
        setup.hide();
    }
}

TEST(HostileSettings, WindowBoundsRangeTable) {
    // A fixed 1024x768 screen and a 200x150 minimum make every expected rectangle exact.
    const QRect screen(0, 0, 1024, 768);
    const QSize minimum(200, 150);
    struct Case {
        int left, top, width, height;
        QRect expect;
    } cases[] = {
        {40, 50, 700, 480, QRect(40, 50, 700, 480)},
        {0, 0, 0, 480, QRect()},
        {0, 0, 100000, 100000, QRect(0, 0, 1024, 768)},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, QRect(0, 0, 1024, 768)},
        {INT_MIN, INT_MIN, 300, 200, QRect(0, 0, 300, 200)},
        {5000, 5000, 300, 200, QRect(724, 568, 300, 200)},
        {10, 10, 1, 1, QRect(10, 10, 200, 150)},
    };
    // Zero width gives an empty QRect, meaning the designed size is kept. Oversized bounds are cut
    // to the screen, and off-screen places are pulled back so the window fits, e.g. 5000,5000 at
    // 300x200 moves to 1024-300 = 724 and 768-200 = 568. A 1x1 size grows to the 200x150 minimum.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << " " << c.width << "x" << c.height);
        EXPECT_EQ(SaneWindowBounds(c.left, c.top, c.width, c.height, minimum, screen), c.expect);
    }
}

// Every data file filled with random bytes: the program starts, shows its window and closes,
// saving over the damaged files.
TEST(HostileDataFolder, RandomBytesInEveryFileStart) {
    const QString files[] = {
        QString::fromLatin1(SettingsFileName),       QString::fromLatin1(CallLogFileName),
        QString::fromLatin1(MessagesFileName),       QString::fromLatin1(PhoneBookFileName),
        QString::fromLatin1(QueueFileName),          QString::fromLatin1(ScheduledCallsFileName),
        QStringLiteral("Outgoing call history.och"), QStringLiteral("Dialer history.dat"),
    };
    // Fixed seeds make each run repeatable; every third seed (3, 6, 9, 12) uses sizes up to 200000
    // bytes instead of 8000.
    for (quint32 seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        for (const QString &name : files) {
            // Sizes around the record sizes and a few large ones.
            const int size = int(random.bounded(seed % 3 == 0 ? 200000 : 8000));
            QByteArray bytes(size, Qt::Uninitialized);
            for (char &b : bytes)
                b = char(random.bounded(256));
            ASSERT_TRUE(test::WriteFile(name, bytes)) << name.toStdString();
        }
        {
            TMainForm form;
            form.show();
            // One tick runs the periodic path over the damaged files as well as the constructor's
            // load.
            form.Timer1Timer();
            test::WaitFor([] { return false; }, 20);
            EXPECT_TRUE(OnScreen(form));
        }
        // With the form destroyed, the settings file holds exactly one record, so closing wrote
        // over the random bytes.
        EXPECT_EQ(test::ReadFile(QString::fromLatin1(SettingsFileName)).size(),
                  qsizetype(sizeof(TSettings)));
    }
}

// The phone book and the call log are written owner-only whatever the umask; a folder that
// exists keeps its owner's permissions.
TEST(PrivateFiles, PhoneBookCallLogAndFolders) {
    // Under umask 022 new files would be group- and world-readable, so the 0600 and 0700 below
    // show that the code sets modes itself; the old mask is restored at the end.
    const mode_t old = ::umask(022);
    const auto mode = [](const QString &path) {
        struct stat st {};
        // Returns the permission bits, or -1 when stat fails.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // The mode is checked after Commit, on the final file name.
    TAtomicFile book(QString::fromLatin1(PhoneBookFileName));
    ASSERT_TRUE(book.Open());
    ASSERT_TRUE(book.Write("x", 1));
    ASSERT_TRUE(book.Commit());
    EXPECT_EQ(mode(QString::fromLatin1(PhoneBookFileName)), 0600);

    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Greetings")));
    ::chmod("Greetings", 0755);
    { TMainForm form; }
    EXPECT_EQ(mode(QStringLiteral("Messages")), 0700);
    EXPECT_EQ(mode(QStringLiteral("Greetings")), 0755);
    EXPECT_EQ(mode(QString::fromLatin1(CallLogFileName)), 0600);
    ::umask(old);
}
