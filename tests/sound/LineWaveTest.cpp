// TWave on a simulated telephone line: the real line service, voice-modem driver and simulator
// on a pty, in real time. A greeting played on the line's "wave/out" reaches the caller; a
// message recorded from "wave/in" holds what the caller said.

#include "platform/linesim/Simulator.h"
#include "platform/modem/ModemDevices.h"
#include "platform/tapi/LineDevice.h"
#include "platform/tapi/Tapi.h"
#include "platform/wave/LineAudio.h"
#include "platform/wave/WaveConvert.h"
#include "sound/tWave.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace veltrin;
using namespace veltrin::tapi;

namespace {

// Every callback's message and first parameter, in arrival order. g_devs holds each callback's
// device argument at the same index. Both live at file scope because Callback is passed as a plain
// function.
std::vector<std::pair<uint32_t, uintptr_t>> g_msgs; // message, first parameter
std::vector<uint32_t> g_devs;

void Callback(uint32_t dev, uint32_t msg, uintptr_t, uintptr_t p1, uintptr_t, uintptr_t) {
    g_msgs.push_back({msg, p1});
    g_devs.push_back(dev);
}

// Searches the whole history, so a message that came before the wait still counts. On a match, dev
// gets the device from the same entry. The default wait is 20 seconds.
bool WaitMsg(uint32_t msg, uintptr_t p1, uint32_t *dev = nullptr, int ms = 20000) {
    const auto find = [&] {
        for (size_t i = 0; i < g_msgs.size(); ++i)
            if (g_msgs[i].first == msg && g_msgs[i].second == p1) {
                if (dev) *dev = g_devs[i];
                return true;
            }
        return false;
    };
    return test::WaitFor(find, ms);
}

// Asks the line service for the call's device id of class cls. It must be a 4-byte little-endian
// value. Any error or other size gives 0, which then fails the checks against kLineWaveDeviceBase.
int WaveId(HCALL call, const char *cls) {
    VarString id;
    if (lineGetID(0, 0, call, LINECALLSELECT_CALL, &id, cls) != 0 || id.data.size() != 4) return 0;
    return int(qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(id.data.constData())));
}

QByteArray Pcm(const QVector<qint16> &v) {
    return QByteArray(reinterpret_cast<const char *>(v.constData()), v.size() * 2);
}

TEST(LineWave, GreetingReachesTheCallerAndTheMessageHoldsTheCallersVoice) {
    // The histories are shared by the whole process, so messages from another test must not match
    // here.
    g_msgs.clear();
    g_devs.clear();
    linesim::Simulator sim(QStringLiteral("v253"));
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    sim.SetRingInterval(1.0);
    const QString path = sim.DevicePath();
    // The one modem the line service sees talks to the simulator's pty.
    SetLineDeviceSource([path] {
        std::vector<std::unique_ptr<LineDevice>> v;
        v.push_back(std::make_unique<modem::ModemDevice>("Test Modem", path, true, false));
        return v;
    });

    HLINEAPP app = 0;
    uint32_t n = 0;
    ASSERT_EQ(lineInitialize(&app, Callback, "TEST", &n), 0);
    uint32_t version = 0;
    ASSERT_EQ(lineNegotiateAPIVersion(app, 0, 0x10004, 0x10004, &version, nullptr), 0);
    HLINE line = 0;
    ASSERT_EQ(lineOpen(app, 0, &line, version, 0, 1,
                       LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER, 0x1E, nullptr),
              0);
    lineSetStatusMessages(line, 0x0E, 0);
    // A predicate that is never true makes WaitFor wait the full 1500 ms.
    test::WaitFor([] { return false; }, 1500); // modem initialisation

    // The caller speaks a 600 Hz tone from the moment the host starts recording.
    linesim::IncomingCall call;
    // Six seconds of 600 Hz at the line's 8000 Hz, peaking at 9000. This is longer than the
    // greeting plus the recording, so the caller is still speaking while the host records.
    call.audio = test::SineSamples(600, 8000, 6.0, 9000 / 32767.0);
    call.hangupAfter = 12.0;
    ASSERT_TRUE(sim.PlaceCall(call));
    uint32_t hCall = 0;
    // For the offering call-state message, the device argument is the new call's handle.
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_OFFERING, &hCall));
    // The line service's asynchronous functions return a positive request id, not 0.
    ASSERT_GT(lineAnswer(hCall, nullptr, 0), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_CONNECTED));
    const int out = WaveId(hCall, "wave/out");
    const int in = WaveId(hCall, "wave/in");
    ASSERT_GE(out, wave::kLineWaveDeviceBase);
    ASSERT_GE(in, wave::kLineWaveDeviceBase);

    std::vector<std::string> log;
    TWaveEvents ev;
    ev.OutputClosed = [&] { log.push_back("OutputClosed"); };
    ev.InputData = [&](const char *, quint32) { log.push_back("InputData"); };
    ev.InputClosed = [&] { log.push_back("InputClosed"); };
    TWave w(&ev);

    // The greeting: one second of 1 kHz at the file's 11025 Hz.
    const QByteArray greeting = test::Sine(1000, 11025, 1.0, 0.4);
    ASSERT_TRUE(test::WriteFile("greeting.wav", test::PcmWave(greeting)));
    ASSERT_TRUE(w.Load("greeting.wav"));
    ASSERT_TRUE(w.Play(out, false)) << w.Message().toStdString();
    // Any event ends the wait. OutputClosed is the only one that playing can log.
    ASSERT_TRUE(test::WaitFor([&] { return !log.empty(); }, 10000));

    QByteArray heard = Pcm(sim.HeardAudio());
    // Drop the silence around the tone.
    const auto samples = test::Samples16(heard.constData(), heard.size());
    // Trims samples under 2000 from both ends, leaving only the tone the caller heard.
    qsizetype first = 0, last = qsizetype(samples.size());
    while (first < last && std::abs(samples[size_t(first)]) < 2000)
        ++first;
    while (last > first && std::abs(samples[size_t(last - 1)]) < 2000)
        --last;
    const QByteArray tone = heard.mid(first * 2, (last - first) * 2);
    // The 11025 Hz file is played at the line's 8000 Hz, so one second is about 8000 samples.
    EXPECT_NEAR(tone.size() / 2, 8000, 200) << "the caller heard one second";
    EXPECT_NEAR(test::ZeroCrossingFrequency(tone, 8000), 1000, 15);
    // 0.4 × 32767 is about 13107, allowed to vary by about 3277.
    EXPECT_NEAR(test::Peak(tone), 0.4 * 32767, 0.1 * 32767);

    ASSERT_TRUE(w.RecordToFile(in, "msg.wav")) << w.Message().toStdString();
    ASSERT_TRUE(
        test::WaitFor([&] { return std::count(log.begin(), log.end(), "InputData") >= 1; }, 10000));
    // Records about 0.7 seconds more after the first data arrives.
    test::WaitFor([] { return false; }, 700);
    w.Stop();
    w.SaveAs(QString());
    // The last event must be InputClosed, logged after Stop and SaveAs.
    ASSERT_TRUE(test::WaitFor([&] { return log.back() == "InputClosed"; }, 5000));

    TWave message;
    ASSERT_TRUE(message.Load("msg.wav"));
    // At 11025 Hz with 2 bytes a sample, 44100 bytes are two seconds, so the message must hold
    // more than two seconds of sound.
    EXPECT_GT(message.RecordedSize(), 44100u + 5000u);
    const QByteArray rec(message.Data(), message.RecordedSize());
    // Skips the first 2000 samples, about 0.18 seconds, before measuring the frequency.
    EXPECT_NEAR(test::ZeroCrossingFrequency(rec.mid(4000), 11025), 600, 20);
    EXPECT_GT(test::Peak(rec), 6000);

    // Drop the call, wait for idle, free the call, then close the line and shut down the app. The
    // wait result is ignored so cleanup runs either way.
    lineDrop(hCall, nullptr, 0);
    WaitMsg(LINE_CALLSTATE, LINECALLSTATE_IDLE, nullptr, 10000);
    lineDeallocateCall(hCall);
    lineClose(line);
    lineShutdown(app);
    SetLineDeviceSource({});
    QCoreApplication::processEvents();
}

} // namespace
