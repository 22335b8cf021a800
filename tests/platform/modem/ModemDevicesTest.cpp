// Finding the modems: the quick probe of ports, the device list and its names.

#include "platform/modem/ModemDevices.h"
#include "platform/linesim/Simulator.h"
#include "platform/tapi/Tapi.h"
#include "tests/testlib/TestEnv.h"

#include <QElapsedTimer>
#include <QThread>

#include "tests/testlib/ThreadedSim.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

using namespace veltrin;
using namespace veltrin::modem;

namespace {

using test::ThreadedSim;

} // namespace

// Five ports are probed with 700 as the time limit: three simulator profiles, a pty that nobody
// reads, and a path that does not exist.
TEST(ModemDevices, ProbeFindsVoiceAndSpeakerphoneAndGivesUpInTime) {
    ThreadedSim v253("v253"), usr("usr"), data("data-only");
    // A pty that nobody answers.
    int master = -1, slave = -1;
    char name[256] = {};
    // Nothing reads the pty master, so the port at the slave's name never answers.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    QElapsedTimer clock;
    clock.start();
    const auto r = ProbePorts(
        {v253.Path(), usr.Path(), data.Path(), QString::fromLatin1(name), "/nonexistent/tty"}, 700);
    // The whole probe must finish within 1500 ms, even though two of the ports never answer.
    EXPECT_LT(clock.elapsed(), 1500);
    // There is one result per port, in the order the ports were given.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_TRUE(r[0].answered);
    EXPECT_TRUE(r[0].voice);
    EXPECT_TRUE(r[0].speakerphone);
    EXPECT_FALSE(r[0].ident.isEmpty());
    EXPECT_TRUE(r[1].voice);
    EXPECT_FALSE(r[1].speakerphone);
    // The data-only profile answers but reports no voice.
    EXPECT_TRUE(r[2].answered);
    EXPECT_FALSE(r[2].voice);
    EXPECT_FALSE(r[3].answered);
    EXPECT_FALSE(r[4].answered);
    ::close(master);
    ::close(slave);
}

// VELTRIN_MODEMS gives two paths separated by a colon, and VELTRIN_SERIAL_PROBE is 0. The list
// then holds three entries: the two paths in the order given, and the built-in simulator last.
TEST(ModemDevices, ListHasGivenPathsAndTheBuiltInSimulatorWithStableNames) {
    ThreadedSim sim("conexant");
    qputenv("VELTRIN_MODEMS", (sim.Path() + ":/nonexistent/tty").toLocal8Bit());
    qputenv("VELTRIN_SERIAL_PROBE", "0");
    const auto first = EnumerateModems();
    const auto second = EnumerateModems();
    // Both variables are unset right after the two listings, so later tests do not inherit them.
    qunsetenv("VELTRIN_MODEMS");
    qunsetenv("VELTRIN_SERIAL_PROBE");
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i]->Name(), second[i]->Name());
    EXPECT_TRUE(first[0]->Name().endsWith("(" + sim.Path() + ")"))
        << first[0]->Name().toStdString();
    EXPECT_TRUE(first[0]->MediaModes() & tapi::LINEMEDIAMODE_AUTOMATEDVOICE);
    EXPECT_TRUE(first[0]->HasSpeakerphone());
    // A given path that does not answer is still listed, without voice.
    EXPECT_EQ(first[1]->Name(), QString("Voice Modem (/nonexistent/tty)"));
    EXPECT_FALSE(first[1]->MediaModes() & tapi::LINEMEDIAMODE_AUTOMATEDVOICE);
    EXPECT_EQ(first[2]->Name(), QString(kSimulatedModemName));
    EXPECT_TRUE(first[2]->MediaModes() & tapi::LINEMEDIAMODE_AUTOMATEDVOICE);
}

// The built-in simulator is expected last in the list and must be a ModemDevice. Open returns 0,
// and the line becomes ready later, so the test waits up to 10 s.
TEST(ModemDevices, BuiltInSimulatorOpensThroughTheDriver) {
    qputenv("VELTRIN_SERIAL_PROBE", "0");
    auto list = EnumerateModems();
    qunsetenv("VELTRIN_SERIAL_PROBE");
    ASSERT_FALSE(list.empty());
    auto *dev = qobject_cast<ModemDevice *>(list.back().get());
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->Name(), QString(kSimulatedModemName));
    ASSERT_EQ(dev->Open(), 0);
    ASSERT_TRUE(test::WaitFor([&] { return dev->Line() && dev->Line()->IsReady(); }, 10000));
    EXPECT_TRUE(dev->Line()->Caps().voice);
    EXPECT_TRUE(dev->Line()->Caps().speakerphone);
    dev->Close();
}
