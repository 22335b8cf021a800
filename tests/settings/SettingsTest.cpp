/*
 * Tests TSettings and its file VELTRIN.CNF, which holds the struct's raw 3944-byte image and is
 * written owner-only. The fixture's Bytes gives that image and Defaults the record SetDefaults
 * fills, so tests compare values at fixed byte offsets and bits. Each test clears the start
 * directory afterwards. LoadSettings returns true for a file of the current version, 769, and
 * false for a missing, older or foreign one. A missing, older or foreign file is written back
 * whole under that version, while a short file of the current version is read as far as it goes.
 */
#include "settings/Settings.h"

#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace veltrin;

namespace {

// The size of the struct and of the file, checked against the file written at a first start.
constexpr int RecordSize = 3944;

class SettingsTest : public ::testing::Test {
protected:
    // Clears the start directory the save test sets, so it does not carry into later tests.
    void TearDown() override { SetStartDirectory(QString()); }

    static QByteArray Bytes(const TSettings &s) {
        return QByteArray(reinterpret_cast<const char *>(&s), sizeof s);
    }
    static TSettings Defaults() {
        TSettings s;
        SetDefaults(s);
        return s;
    }
};

} // namespace

TEST_F(SettingsTest, FreshStartWritesTheDefaultsFile) {
    TSettings s;
    EXPECT_FALSE(LoadSettings(s)); // a first run
    const QByteArray file = test::ReadFile("VELTRIN.CNF");
    ASSERT_EQ(file.size(), RecordSize);
    // Version 769 is 0x0301, stored little-endian as 01 03 00 00.
    EXPECT_EQ(file.left(4), QByteArray("\x01\x03\x00\x00", 4));
    // Bytes 4 to 6 hold bit-fields: 0x1A carries PageMode 2 in bits 0 to 2, and 0xFE in byte 5
    // includes MinimizeToSysTray (0x02) and PwDialNumber (0x20).
    EXPECT_EQ(static_cast<unsigned char>(file[4]), 0x1A);
    EXPECT_EQ(static_cast<unsigned char>(file[5]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>(file[6]), 0);
    EXPECT_EQ(file, Bytes(Defaults()));

    struct stat st {};
    ASSERT_EQ(::stat("VELTRIN.CNF", &st), 0);
    // Owner read and write only, since the record can hold the password.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The second start reads it back as current.
    TSettings again;
    EXPECT_TRUE(LoadSettings(again));
    EXPECT_EQ(Bytes(again), file);
}

TEST_F(SettingsTest, DefaultsAtTheirOffsets) {
    const TSettings s = Defaults();
    const QByteArray b = Bytes(s);
    auto i32 = [&](int off) {
        std::int32_t v;
        std::memcpy(&v, b.constData() + off, 4);
        return v;
    };
    auto f64 = [&](int off) {
        double v;
        std::memcpy(&v, b.constData() + off, 8);
        return v;
    };
    EXPECT_EQ(s.PageMode, 2);
    // FlashTime sits at offset 8, as the short-file test shows, and defaults to 15; MaxItems at 32
    // defaults to 200.
    EXPECT_EQ(i32(8), 15);
    EXPECT_EQ(f64(16), 3.0);
    EXPECT_EQ(i32(28), 5);
    EXPECT_EQ(i32(32), 200);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(i32(40 + 4 * c), 100);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(i32(60 + 4 * c), 100);
    EXPECT_EQ(QByteArray(b.constData() + 372), QByteArray("Personal Sounds/ring.wav"));
    EXPECT_EQ(QByteArray(b.constData() + 1128), QByteArray("88"));
    EXPECT_EQ(i32(1548), 2);
    EXPECT_EQ(i32(1568), 80);
    EXPECT_EQ(QByteArray(b.constData() + 3450), QByteArray("947"));
    EXPECT_EQ(b.mid(3458, 3), QByteArray("321"));
    EXPECT_EQ(i32(3472), 20);
    EXPECT_EQ(f64(3480), 0.10);
    EXPECT_EQ(f64(3488), 0.10);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(i32(3496 + 4 * c), c < 6 ? -1 : 0) << c;
    EXPECT_EQ(i32(3536), 160);
    EXPECT_EQ(i32(3540), 100);
    EXPECT_EQ(QByteArray(b.constData() + 3556), QByteArray("Veltrin is calling."));
    EXPECT_EQ(static_cast<unsigned char>(b[3636]), 0);
    EXPECT_EQ(static_cast<unsigned char>(b[3638]), 100);
    EXPECT_EQ(static_cast<unsigned char>(b[3640]), 100);

    // A 7 by 24 grid of one byte per hour starts at offset 1256; hours 8 to 17 make ten a day, 70
    // a week.
    int hours = 0;
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            const unsigned char v = static_cast<unsigned char>(b[1256 + day * 24 + hour]);
            EXPECT_EQ(v, (hour >= 8 && hour <= 17) ? 1 : 0);
            hours += v;
        }
    EXPECT_EQ(hours, 70);
}

// Each case changes one field from the defaults; XOR with the default image must show exactly the
// given mask in the given byte and nothing elsewhere.
TEST_F(SettingsTest, BitFieldsSitAtTheirBits) {
    struct Case {
        const char *name;
        void (*set)(TSettings &);
        int byte;
        unsigned char mask;
    };
    // PageMode is a 3-bit field: -1 stores 111, and XOR with the default 010 gives 0x05. The two
    // "off" cases clear bits set by default in byte 5.
    const Case cases[] = {
        {"ConnectAtStartup", [](TSettings &s) { s.ConnectAtStartup = 1; }, 4, 0x20},
        {"TenDigitDialing", [](TSettings &s) { s.TenDigitDialing = 1; }, 4, 0x40},
        {"AllowRemotePage", [](TSettings &s) { s.AllowRemotePage = 1; }, 4, 0x80},
        {"PageMode -1", [](TSettings &s) { s.PageMode = -1; }, 4, 0x05}, // 2 -> 7
        {"ShowOutgoingCalls", [](TSettings &s) { s.ShowOutgoingCalls = 1; }, 6, 0x01},
        {"UseSpeakerPhone", [](TSettings &s) { s.UseSpeakerPhone = 1; }, 6, 0x02},
        {"WaitForDialtone", [](TSettings &s) { s.WaitForDialtone = 1; }, 6, 0x04},
        {"SpeakOnCall", [](TSettings &s) { s.SpeakOnCall = 1; }, 3636, 0x01},
        {"SpeakOnDial", [](TSettings &s) { s.SpeakOnDial = 1; }, 3636, 0x02},
        {"PwDialNumber off", [](TSettings &s) { s.PwDialNumber = 0; }, 5, 0x20},
        {"MinimizeToSysTray off", [](TSettings &s) { s.MinimizeToSysTray = 0; }, 5, 0x02},
    };
    const QByteArray fresh = Bytes(Defaults());
    for (const Case &c : cases) {
        TSettings s = Defaults();
        c.set(s);
        const QByteArray changed = Bytes(s);
        for (int i = 0; i < RecordSize; ++i) {
            const unsigned char diff = static_cast<unsigned char>(changed[i] ^ fresh[i]);
            EXPECT_EQ(diff, i == c.byte ? c.mask : 0) << c.name << " byte " << i;
        }
    }
}

TEST_F(SettingsTest, LoadRepairsSpeechValues) {
    TSettings s = Defaults();
    s.SpeechPitch = 0;
    s.SpeechSpeed = 0;
    // Spaces fill every byte but the last, which keeps the field terminated.
    std::memset(s.SpeechText, ' ', sizeof s.SpeechText - 1);
    ASSERT_TRUE(test::WriteFile("VELTRIN.CNF", Bytes(s)));
    TSettings loaded;
    // Zero pitch and speed are read back as 100 and 120, and a blank speech text as the default
    // sentence.
    EXPECT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(loaded.SpeechPitch, 100);
    EXPECT_EQ(loaded.SpeechSpeed, 120);
    EXPECT_EQ(FieldText(loaded.SpeechText), QStringLiteral("Veltrin 3.1.6 is calling."));
}

TEST_F(SettingsTest, ShortFileKeepsDefaultsForTheRest) {
    TSettings custom = Defaults();
    custom.FlashTime = 42;
    custom.RingsToAnswer = 0;
    custom.MaxItems = 7; // offset 32, inside the first 100 bytes
    custom.MainLeft = 11;
    custom.MainWidth = 640; // offset 104: beyond the 100 bytes
    for (const std::uint32_t version : {769u, 768u}) {
        custom.Version = version;
        ASSERT_TRUE(test::WriteFile("VELTRIN.CNF", Bytes(custom).left(100)));
        TSettings s;
        // Only 769 counts as current; 768 is a wrong version.
        EXPECT_EQ(LoadSettings(s), version == 769u);
        EXPECT_EQ(s.FlashTime, 42);
        EXPECT_EQ(s.RingsToAnswer, 0);
        EXPECT_EQ(s.MaxItems, 7);
        EXPECT_EQ(s.MainLeft, 11);
        // MainWidth lies past the 100-byte prefix, so the 640 written is not read.
        EXPECT_EQ(s.MainWidth, 0);
        EXPECT_EQ(FieldText(s.RingSound), QStringLiteral("Personal Sounds/ring.wav"));
        EXPECT_EQ(s.TreeWidth, 160);
        // Only the wrong version is re-saved (whole, under the current version).
        const QByteArray file = test::ReadFile("VELTRIN.CNF");
        if (version == 769u) {
            EXPECT_EQ(file.size(), 100);
        } else {
            ASSERT_EQ(file.size(), RecordSize);
            EXPECT_EQ(file.left(4), QByteArray("\x01\x03\x00\x00", 4));
            // The re-saved file keeps the FlashTime that was read, 42, at offset 8.
            EXPECT_EQ(file.mid(8, 4), QByteArray("\x2a\x00\x00\x00", 4));
        }
    }
}

TEST_F(SettingsTest, ForeignVersionKeepsWhatWasReadIncludingReservedBytes) {
    TSettings custom = Defaults();
    custom.Version = 5;
    // Reserved1572 starts at offset 1572, so element 100 is byte 1672 of the file.
    custom.Reserved1572[100] = 0xAB;
    SetFieldText(custom.ModemName, QStringLiteral("Simulated Voice Modem"));
    ASSERT_TRUE(test::WriteFile("VELTRIN.CNF", Bytes(custom)));
    TSettings s;
    // A foreign version loads as false, yet its fields are kept and the record is saved back under
    // 769.
    EXPECT_FALSE(LoadSettings(s));
    EXPECT_EQ(s.Version, 769u);
    EXPECT_EQ(FieldText(s.ModemName), QStringLiteral("Simulated Voice Modem"));
    const QByteArray file = test::ReadFile("VELTRIN.CNF");
    EXPECT_EQ(static_cast<unsigned char>(file[1672]), 0xAB);
    EXPECT_EQ(QByteArray(file.constData() + 1140), QByteArray("Simulated Voice Modem"));
}

TEST_F(SettingsTest, HostileFileCannotLeaveTextsUnterminated) {
    // 3944 + 500 = 4444 bytes of 0x7f carrying the current version, so every text field is full
    // and has no NUL.
    QByteArray junk(RecordSize + 500, '\x7f');
    junk.replace(0, 4, QByteArray("\x01\x03\x00\x00", 4));
    ASSERT_TRUE(test::WriteFile("VELTRIN.CNF", junk));
    TSettings s;
    // The longer file still loads, and each text field ends in a NUL, so Password reads as 15
    // characters and LogFile as 259.
    EXPECT_TRUE(LoadSettings(s));
    EXPECT_EQ(FieldText(s.Password).size(), 15);
    EXPECT_EQ(s.Password[15], '\0');
    EXPECT_EQ(s.RemoteAccessCode[7], '\0');
    EXPECT_EQ(FieldText(s.LogFile).size(), 259);
}

TEST_F(SettingsTest, SaveReturnsToTheStartDirectoryAndCapturesTheLayout) {
    const QString start = QDir::currentPath();
    SetStartDirectory(start);
    ASSERT_TRUE(QDir().mkdir("Messages"));
    ASSERT_TRUE(QDir::setCurrent("Messages"));
    TSettings s = Defaults();
    // The callback gets the record before it is written, so window layout fields can be filled in
    // at save time.
    EXPECT_TRUE(SaveSettings(s, [](TSettings &r) {
        r.MainLeft = 10;
        r.MainWidth = 800;
        r.TopPanelHeight = 90;
    }));
    // Saving from inside Messages writes in the start directory and leaves the working directory
    // there.
    EXPECT_EQ(QDir::currentPath(), start);
    EXPECT_FALSE(QFile::exists("Messages/VELTRIN.CNF"));
    TSettings loaded;
    EXPECT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(loaded.MainLeft, 10);
    EXPECT_EQ(loaded.MainWidth, 800);
    EXPECT_EQ(loaded.TopPanelHeight, 90);
}

TEST_F(SettingsTest, ExistingFileIsMadeOwnerOnlyOnSave) {
    ASSERT_TRUE(test::WriteFile("VELTRIN.CNF", "x"));
    ASSERT_EQ(::chmod("VELTRIN.CNF", 0644), 0);
    TSettings s = Defaults();
    SetFieldText(s.Password, QStringLiteral("Secret"));
    // Saving over an existing 0644 file tightens it to 0600.
    ASSERT_TRUE(SaveSettings(s));
    struct stat st {};
    ASSERT_EQ(::stat("VELTRIN.CNF", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, UnwritableFileFailsQuietly) {
    // Something in the way of the file: neither read nor written, and nothing shown.
    ASSERT_TRUE(QDir().mkdir("VELTRIN.CNF"));
    TSettings s;
    EXPECT_FALSE(LoadSettings(s));
    EXPECT_EQ(s.RingsToAnswer, 5);
    EXPECT_FALSE(SaveSettings(s));
    EXPECT_TRUE(test::Prompts().History().empty());
}

TEST_F(SettingsTest, UnwritableDirectoryFailsQuietly) {
    // Root ignores directory permissions, so the write could not fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    // Read and search only, so no file can be made here; 0700 is restored at the end.
    ASSERT_EQ(::chmod(".", 0500), 0);
    TSettings s;
    EXPECT_FALSE(LoadSettings(s)); // no file and none can be made
    EXPECT_EQ(s.RingsToAnswer, 5);
    EXPECT_FALSE(SaveSettings(s));
    EXPECT_TRUE(test::Prompts().History().empty());
    ::chmod(".", 0700);
}

TEST_F(SettingsTest, TextFieldHelpers) {
    TSettings s = Defaults();
    SetFieldText(s.Password, QStringLiteral("a very long password indeed"));
    EXPECT_EQ(FieldText(s.Password), QStringLiteral("a very long pas"));
    SetFieldText(s.Password, QStringLiteral("   "));
    // All-space text counts as empty, while one other character makes it text.
    EXPECT_FALSE(FieldHasText(s.Password));
    SetFieldText(s.Password, QStringLiteral(" x"));
    EXPECT_TRUE(FieldHasText(s.Password));
}

TEST_F(SettingsTest, RegistryValuesPerUser) {
    // With true as the third argument the value is stored and returned; with false the name is
    // only read, and an unset name reads as empty.
    EXPECT_EQ(RegistrySetting("LastWaveDir", {}, false), QString());
    EXPECT_EQ(RegistrySetting("LastWaveDir", "/home/owner/Saved", true),
              QStringLiteral("/home/owner/Saved"));
    EXPECT_EQ(RegistrySetting("LastPhoneBkDir", "/backups", true), QStringLiteral("/backups"));
    EXPECT_EQ(RegistrySetting("LastWaveDir", {}, false), QStringLiteral("/home/owner/Saved"));
    EXPECT_EQ(RegistrySetting("LastPhoneBkDir", {}, false), QStringLiteral("/backups"));
    // The same name read through RegistrySettingIn with "SD1" is empty, so the values stored above
    // are not seen there.
    EXPECT_EQ(RegistrySettingIn("SD1", "LastWaveDir", {}, false), QString());
}
