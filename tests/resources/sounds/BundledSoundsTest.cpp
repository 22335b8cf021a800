/*
 * Checks the sound files shipped with the program and how they are installed. ReadWave walks a
 * file's RIFF chunks strictly and fills a Wave with its format and 16-bit samples. Power, a
 * normalised Goertzel measure, and Peak then check format, length, loudness and the tones of the
 * beep and ring. The install tests build a bundle of small text files named after the shipped
 * ones. They expect InstallMissingSounds to copy only the files the data folder lacks and to
 * return how many it copied.
 */
#include "resources/sounds/BundledSounds.h"
#include "tests/testlib/TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace veltrin;

namespace {

// Holds the fmt fields ReadWave parsed; samples stay empty unless a 16-bit data chunk follows the
// format.
struct Wave {
    int tag = 0, channels = 0, rate = 0, bits = 0;
    std::vector<qint16> samples;
};

// Reads four bytes at any alignment through memcpy, in host byte order; nothing checks bounds, so
// the caller keeps at + 4 within b.
quint32 U32(const QByteArray &b, qsizetype at) {
    quint32 v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
quint16 U16(const QByteArray &b, qsizetype at) {
    quint16 v;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// A strict reader of the RIFF layout: "fmt " and "data" found by walking the chunks.
bool ReadWave(const QString &path, Wave &wave) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray b = f.readAll();
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return false;
    // The RIFF size must equal the file size minus 8 exactly, so a zero size or trailing bytes
    // fail the read.
    if (U32(b, 4) != quint32(b.size() - 8)) return false;
    bool haveFmt = false;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = U32(b, at + 4);
        // The 64-bit sum keeps a huge chunk size from wrapping, and any chunk running past the
        // file fails the read.
        if (at + 8 + qsizetype(size) > b.size()) return false;
        if (id == "fmt " && size >= 16) {
            wave.tag = U16(b, at + 8);
            wave.channels = U16(b, at + 10);
            wave.rate = int(U32(b, at + 12));
            wave.bits = U16(b, at + 22);
            haveFmt = true;
        } else if (id == "data" && haveFmt && wave.bits == 16) {
            wave.samples.resize(size / 2);
            std::memcpy(wave.samples.data(), b.constData() + at + 8, wave.samples.size() * 2);
            return true;
        }
        // Odd-sized chunks carry one pad byte, so the next header is at 8 + size + 1.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Relative power of one frequency in the samples (Goertzel), normalised by the signal energy.
double Power(const std::vector<qint16> &s, int rate, double freq) {
    // For a pure tone at freq, the Goertzel power is about (N·A/2)² and the energy N·A²/2, so the
    // ratio is about 0.5. Two equal tones give about 0.25 each, which leaves room for the
    // thresholds below.
    const double w = 2 * M_PI * freq / rate, coeff = 2 * std::cos(w);
    double q1 = 0, q2 = 0, energy = 0;
    for (qint16 v : s) {
        const double q0 = coeff * q1 - q2 + v;
        q2 = q1;
        q1 = q0;
        energy += double(v) * v;
    }
    const double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    // Silence or no samples returns 0 instead of dividing by zero.
    return energy > 0 ? power / (energy * s.size()) : 0;
}

int Peak(const std::vector<qint16> &s) {
    int peak = 0;
    for (qint16 v : s)
        peak = std::max(peak, std::abs(int(v)));
    return peak;
}

} // namespace

TEST(BundledSounds, GeneratedFilesAreSystemFormatWaves) {
    const QString dir = BundledSoundsDir();
    ASSERT_FALSE(dir.isEmpty()) << "the build makes share/veltrin";
    // Only .wav entries are checked; other bundled files such as the greeting list are skipped.
    for (const QString &name : BundledSoundFiles()) {
        SCOPED_TRACE(name.toStdString());
        if (!name.endsWith(".wav")) {
            continue;
        }
        Wave w;
        ASSERT_TRUE(ReadWave(dir + '/' + name, w));
        EXPECT_EQ(w.tag, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 11025);
        EXPECT_EQ(w.bits, 16);
        EXPECT_GE(w.samples.size(), 11025u * 3 / 10); // at least 0.3 s
        EXPECT_GT(Peak(w.samples), 8000) << "audible, not silence";
        EXPECT_LT(Peak(w.samples), 32767) << "not clipped";
    }
    const QByteArray list = test::ReadFile(dir + "/DefaultGreetings");
    EXPECT_EQ(list,
              "Default Greeting 1.wav\r\nDefault Greeting 2.wav\r\nDefault Greeting 3.wav\r\n");

    Wave caller;
    ASSERT_TRUE(ReadWave(dir + "/sample-caller-message.wav", caller));
    EXPECT_EQ(caller.rate, 8000);
    // At 8000 Hz, between 24000 and 64000 samples means 3 to 8 seconds.
    EXPECT_GT(caller.samples.size(), 8000u * 3);
    EXPECT_LT(caller.samples.size(), 8000u * 8);
}

TEST(BundledSounds, BeepAndRingHaveTheirTones) {
    const QString dir = BundledSoundsDir();
    ASSERT_FALSE(dir.isEmpty());
    Wave beep;
    ASSERT_TRUE(ReadWave(dir + "/System Sounds/beep.wav", beep));
    const double at933 = Power(beep.samples, beep.rate, 933);
    EXPECT_GT(at933, 0.2);
    for (double other : {440.0, 700.0, 1200.0, 2000.0})
        EXPECT_LT(Power(beep.samples, beep.rate, other), at933 / 100) << other;
    const double seconds = double(beep.samples.size()) / beep.rate;
    // 0.4 s is 4410 samples at 11025 Hz.
    EXPECT_NEAR(seconds, 0.4, 0.05);
    // Soft edges: no click at either end.
    EXPECT_LT(std::abs(int(beep.samples.front())), 500);
    EXPECT_LT(std::abs(int(beep.samples.back())), 500);

    Wave ring;
    ASSERT_TRUE(ReadWave(dir + "/Personal Sounds/ring.wav", ring));
    const double at440 = Power(ring.samples, ring.rate, 440);
    const double at480 = Power(ring.samples, ring.rate, 480);
    // Each of the two equal tones takes about a quarter of the energy, so 0.1 leaves room.
    EXPECT_GT(at440, 0.1);
    EXPECT_GT(at480, 0.1);
    EXPECT_LT(Power(ring.samples, ring.rate, 933), at440 / 100);
    EXPECT_NEAR(double(ring.samples.size()) / ring.rate, 2.0, 0.1);
}

TEST(BundledSounds, InstallCopiesOnlyMissingFiles) {
    // A bundle of its own, so the test sees exactly what is copied.
    const QString bundle = test::StartDir() + "/bundle";
    // Each bundle file holds "bundled " plus its own name, so a copy shows which file it came
    // from.
    for (const QString &name : BundledSoundFiles()) {
        QDir().mkpath(QFileInfo(bundle + '/' + name).path());
        ASSERT_TRUE(test::WriteFile(bundle + '/' + name, "bundled " + name.toUtf8()));
    }
    const QString data = test::StartDir() + "/data";
    QDir().mkpath(data + "/Greetings");
    ASSERT_TRUE(test::WriteFile(data + "/Greetings/Default Greeting 2.wav", "the owner's own"));
    ASSERT_TRUE(test::WriteFile(data + "/DefaultGreetings", "Mine.wav\r\n"));

    const int total = int(BundledSoundFiles().size());
    // The greeting and the list already in the data folder are kept, so all but two files are
    // copied and counted.
    EXPECT_EQ(InstallMissingSounds(data, bundle), total - 2);
    EXPECT_EQ(test::ReadFile(data + "/Greetings/Default Greeting 2.wav"), "the owner's own");
    EXPECT_EQ(test::ReadFile(data + "/DefaultGreetings"), "Mine.wav\r\n");
    EXPECT_EQ(test::ReadFile(data + "/Greetings/Default Greeting 1.wav"),
              "bundled Greetings/Default Greeting 1.wav");
    EXPECT_EQ(test::ReadFile(data + "/System Sounds/beep.wav"), "bundled System Sounds/beep.wav");
    EXPECT_EQ(test::ReadFile(data + "/Personal Sounds/ring.wav"),
              "bundled Personal Sounds/ring.wav");

    // The owner deletes one prompt: only that one comes back.
    ASSERT_TRUE(QFile::remove(data + "/System Sounds/menu.wav"));
    ASSERT_TRUE(test::WriteFile(data + "/System Sounds/msg1.wav", "re-recorded"));
    // Only the deleted menu.wav is missing; the rewritten msg1.wav exists and is left alone.
    EXPECT_EQ(InstallMissingSounds(data, bundle), 1);
    EXPECT_EQ(test::ReadFile(data + "/System Sounds/msg1.wav"), "re-recorded");
    EXPECT_EQ(InstallMissingSounds(data, bundle), 0);

    EXPECT_EQ(InstallMissingSounds(data, QString()), 0);
}

TEST(BundledSounds, InstallFromTheShippedSounds) {
    const QString dir = BundledSoundsDir();
    ASSERT_FALSE(dir.isEmpty());
    // With no bundle given the shipped folder is used, and every bundled file is copied into the
    // empty start folder.
    EXPECT_EQ(InstallMissingSounds(test::StartDir()), int(BundledSoundFiles().size()));
    EXPECT_TRUE(QFileInfo::exists("System Sounds/msg9.wav"));
    EXPECT_TRUE(QFileInfo::exists("Greetings/Default Greeting 3.wav"));
    EXPECT_FALSE(QFileInfo::exists("sample-caller-message.wav"));
}
