// The line service, the V.253 driver and the simulator together, on a real pty, in real time.

#include "platform/linesim/Simulator.h"
#include "platform/modem/ModemDevices.h"
#include "platform/tapi/LineDevice.h"
#include "platform/tapi/Tapi.h"
#include "platform/wave/LineAudio.h"
#include "tests/testlib/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace veltrin;
using namespace veltrin::tapi;

namespace {

// One recorded callback invocation, with its fields in the callback's argument order.
struct Msg {
    uint32_t dev, msg;
    uintptr_t inst, p1, p2, p3;
};

std::vector<Msg> g_msgs;
bool g_inCall = false; // set while a service function runs, to catch re-entrant delivery
bool g_reentrant = false;

// Records every message, and flags it if it arrives while Call is running a service function.
void Callback(uint32_t dev, uint32_t msg, uintptr_t inst, uintptr_t p1, uintptr_t p2,
              uintptr_t p3) {
    if (g_inCall) g_reentrant = true;
    g_msgs.push_back(Msg{dev, msg, inst, p1, p2, p3});
}

// Runs a service function with g_inCall set, so a callback delivered before it returns marks
// g_reentrant.
template <typename F> auto Call(F f) {
    g_inCall = true;
    auto r = f();
    g_inCall = false;
    return r;
}

// Each test starts one simulator persona on a pty and installs a device source that lists a single
// ModemDevice on the simulator's device path.
class SimFixture : public ::testing::Test {
protected:
    // Message state is reset here because SetUp of the derived fixtures calls only this. The
    // persona name is kept for failure messages.
    void StartSim(const char *name) {
        persona = name;
        g_msgs.clear();
        g_reentrant = false;
        sim = std::make_unique<linesim::Simulator>(QString::fromLatin1(name));
        QString error;
        // The simulator's start error is shown if the pty cannot be set up.
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        sim->SetRingInterval(1.0);
        const QString path = sim->DevicePath();
        // Speakerphone support follows the persona. Voice is off only for "data-only".
        const bool speaker = linesim::Simulator::HasSpeakerphone(sim->Persona());
        const bool voice = QString::fromLatin1(name) != QLatin1String("data-only");
        // The source copies the path and flags, and updates device each time the service lists
        // devices.
        SetLineDeviceSource([this, path, speaker, voice] {
            std::vector<std::unique_ptr<LineDevice>> v;
            auto d = std::make_unique<modem::ModemDevice>("Test Modem", path, voice, speaker);
            device = d.get();
            v.push_back(std::move(d));
            return v;
        });
    }
    // The applications are shut down while the modem and the simulator still exist; only then are
    // the source cleared and the simulator destroyed. Pending events are processed before the
    // re-entrancy check.
    void TearDown() override {
        if (hLineApp) lineShutdown(hLineApp);
        if (hPhoneApp) phoneShutdown(hPhoneApp);
        SetLineDeviceSource({});
        sim.reset();
        QCoreApplication::processEvents();
        EXPECT_FALSE(g_reentrant) << "a message was delivered inside the call that caused it";
    }

    // Opens the line and waits for the modem to be initialised.
    void OpenLine() {
        uint32_t n = 0;
        ASSERT_EQ(lineInitialize(&hLineApp, Callback, "TEST", &n), 0);
        // The source lists exactly one modem.
        ASSERT_EQ(n, 1u);
        uint32_t version = 0;
        // Only version 1.4 is accepted; a 2.0-only range is refused.
        ASSERT_EQ(lineNegotiateAPIVersion(hLineApp, 0, 0x10004, 0x10004, &version, nullptr), 0);
        EXPECT_EQ(version, TAPI_VERSION_1_4);
        EXPECT_EQ(lineNegotiateAPIVersion(hLineApp, 0, 0x20000, 0x20000, &version, nullptr),
                  LINEERR_INCOMPATIBLEAPIVERSION);
        LineDevCaps caps;
        ASSERT_EQ(lineGetDevCaps(hLineApp, 0, version, 0, &caps), 0);
        EXPECT_EQ(caps.lineName, "Test Modem");
        // A modem whose caps report automated voice is opened with media 0x1E. Otherwise, as for
        // data-only, it is opened with 0x10.
        const uint32_t media = (caps.mediaModes & LINEMEDIAMODE_AUTOMATEDVOICE) ? 0x1E : 0x10;
        // Opened inside Call to catch re-entrant delivery. Instance 77 comes back in the messages
        // for this line.
        ASSERT_EQ(Call([&] {
                      return lineOpen(hLineApp, 0, &hLine, version, 0, 77,
                                      LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER, media,
                                      nullptr);
                  }),
                  0);
        ASSERT_EQ(lineSetStatusMessages(hLine, 0x0E, 0), 0);
        // The modem's initialisation runs after open; tests must not place calls before the line
        // reports ready.
        ASSERT_TRUE(
            test::WaitFor([&] { return device->Line() && device->Line()->IsReady(); }, 10000));
    }

    // Returns the first recorded match, or null. p1 left at all ones matches any p1.
    const Msg *Find(uint32_t msg, uintptr_t p1 = ~uintptr_t(0)) {
        for (const Msg &m : g_msgs)
            if (m.msg == msg && (p1 == ~uintptr_t(0) || m.p1 == p1)) return &m;
        return nullptr;
    }
    // Waits up to ms milliseconds, 15 s by default, and then returns the first match or null.
    const Msg *WaitMsg(uint32_t msg, uintptr_t p1 = ~uintptr_t(0), int ms = 15000) {
        test::WaitFor([&] { return Find(msg, p1) != nullptr; }, ms);
        return Find(msg, p1);
    }
    // Waits up to 15 s for the LINE_REPLY whose p1 is the request id. It returns whether that
    // reply's p2, read as a signed 32-bit code, equals result, and false if no reply came.
    bool WaitReply(int32_t req, int32_t result = 0) {
        test::WaitFor(
            [&] {
                for (const Msg &m : g_msgs)
                    if (m.msg == LINE_REPLY && int32_t(m.p1) == req) return true;
                return false;
            },
            15000);
        for (const Msg &m : g_msgs)
            if (m.msg == LINE_REPLY && int32_t(m.p1) == req)
                return int32_t(uint32_t(m.p2)) == result;
        return false;
    }

    const char *persona = "";
    std::unique_ptr<linesim::Simulator> sim;
    modem::ModemDevice *device = nullptr;
    HLINEAPP hLineApp = 0;
    HLINE hLine = 0;
    HPHONEAPP hPhoneApp = 0;
};

// Runs the same tests once for each persona named in INSTANTIATE_TEST_SUITE_P below.
class TapiSim : public SimFixture, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override { StartSim(GetParam()); }
};

// Tests that need the plain V.253 persona only.
class TapiSimV253 : public SimFixture {
protected:
    void SetUp() override { StartSim("v253"); }
};

// A sine at 8000 samples per second. For example, Tone(1000, 8000, 12000) is one second of 1000 Hz
// at amplitude 12000.
QVector<qint16> Tone(double freq, int samples, double amp) {
    QVector<qint16> v(samples);
    for (int i = 0; i < samples; ++i)
        v[i] = qint16(std::lround(amp * std::sin(2 * M_PI * freq * i / 8000.0)));
    return v;
}

// Where the tone starts in the heard audio and how closely it matches there (dB).
double MatchDb(const QVector<qint16> &heard, const QVector<qint16> &sent) {
    // The tone's start is taken as the first sample louder than 1000.
    int start = -1;
    for (int i = 0; i < heard.size(); ++i)
        if (std::abs(heard[i]) > 1000) {
            start = i;
            break;
        }
    // -100 means nothing loud was heard.
    if (start < 0) return -100;
    double best = -100;
    // The first loud sample lies within a few samples of the tone's start.
    for (int back = 0; back < 4; ++back) {
        const int s = start - back;
        if (s < 0) break;
        // The compared length is the shorter of the two from s, minus 10 samples. Offsets leaving
        // fewer than 4000 samples, half a second, are skipped.
        const int n = std::min<int>(int(sent.size()), int(heard.size()) - s) - 10;
        if (n < 4000) continue;
        double sig = 0, noise = 0;
        for (int i = 0; i < n; ++i) {
            sig += double(sent[i]) * sent[i];
            const double d = double(heard[s + i]) - sent[i];
            noise += d * d;
        }
        // The ratio of tone energy to difference energy in dB, with 200 for an exact match; the
        // best of the up to four offsets is kept. For example, a difference with 1/1000 of the
        // tone's energy gives 30 dB.
        best = std::max(best, noise == 0 ? 200.0 : 10 * std::log10(sig / noise));
    }
    return best;
}

} // namespace

TEST_P(TapiSim, IncomingCallFromOfferingToIdle) {
    OpenLine();

    linesim::IncomingCall call;
    call.number = "5551234";
    call.name = "JOHN DOE";
    // The caller plays 16000 samples, two seconds, of a 440 Hz tone at amplitude 8000 once
    // answered. It then sends a '5' and hangs up as set below.
    call.audio = Tone(440, 16000, 8000);
    call.audioAtAnswer = true;
    call.dtmf = {{1.5, "5"}};
    call.hangupAfter = 4.0;
    call.hangupWith = linesim::CallerHangup::Busy;
    ASSERT_TRUE(sim->PlaceCall(call));

    const Msg *offer = WaitMsg(LINE_CALLSTATE, LINECALLSTATE_OFFERING);
    ASSERT_TRUE(offer);
    // This application opened with owner privilege, so it owns the offered call.
    EXPECT_EQ(offer->p3, LINECALLPRIVILEGE_OWNER);
    EXPECT_EQ(offer->inst, 77u);
    // The call handle arrives in the OFFERING message's dev field.
    const HCALL hCall = offer->dev;
    LineCallStatus status;
    ASSERT_EQ(lineGetCallStatus(hCall, &status), 0);
    EXPECT_TRUE(status.callFeatures & LINECALLFEATURE_ANSWER);
    // The call is accepted before the first ring is awaited.
    const int32_t accept = Call([&] { return lineAccept(hCall, nullptr, 0); });
    ASSERT_GT(accept, 0);
    EXPECT_TRUE(WaitReply(accept));

    const Msg *ring = WaitMsg(LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING);
    ASSERT_TRUE(ring);
    // The first ring is reported with count 1.
    EXPECT_EQ(ring->p3, 1u);
    ASSERT_TRUE(WaitMsg(LINE_CALLINFO, LINECALLINFOSTATE_CALLERID));
    LineCallInfo info;
    ASSERT_EQ(lineGetCallInfo(hCall, &info), 0);
    EXPECT_EQ(info.callerIdNumber, "5551234");
    EXPECT_EQ(info.callerIdName, "JOHN DOE");
    // Neither the blocked nor the out-of-area flag may be set when a name and number arrived.
    EXPECT_EQ(info.callerIdFlags & (LINECALLPARTYID_BLOCKED | LINECALLPARTYID_OUTOFAREA), 0u);

    // Monitoring is started before answering, so the caller's '5' is reported as soon as the call
    // is connected.
    ASSERT_EQ(lineMonitorDigits(hCall, LINEDIGITMODE_DTMF), 0);
    const int32_t answer = Call([&] { return lineAnswer(hCall, nullptr, 0); });
    ASSERT_GT(answer, 0);
    EXPECT_TRUE(WaitReply(answer));
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_CONNECTED));

    VarString id;
    // The wave/out id is four bytes, assembled little-endian below into the line's wave device id.
    ASSERT_EQ(lineGetID(0, 0, hCall, LINECALLSELECT_CALL, &id, "wave/out"), 0);
    ASSERT_EQ(id.stringFormat, STRINGFORMAT_BINARY);
    ASSERT_EQ(id.data.size(), 4);
    uint32_t waveId = 0;
    for (int i = 0; i < 4; ++i)
        waveId |= uint32_t(uint8_t(id.data[i])) << (8 * i);
    EXPECT_EQ(waveId, uint32_t(wave::kLineWaveDeviceBase));
    wave::LineAudio *audio = wave::FindLineAudio(int(waveId));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->SampleRate(), 8000);
    EXPECT_TRUE(audio->IsAvailable());

    QByteArray recorded;
    QObject::connect(audio, &wave::LineAudio::SamplesRecorded,
                     [&](const QByteArray &pcm) { recorded += pcm; });
    bool drained = false;
    qint64 played = 0;
    QObject::connect(audio, &wave::LineAudio::PlaybackDrained, [&] { drained = true; });
    QObject::connect(audio, &wave::LineAudio::SamplesPlayed, [&](qint64 n) { played += n; });
    ASSERT_TRUE(audio->StartRecording());
    // One second of 1000 Hz, 8000 samples, is played to the caller. Every sample must be reported
    // played and the queue must report drained.
    const QVector<qint16> tone = Tone(1000, 8000, 12000);
    ASSERT_TRUE(audio->StartPlayback());
    audio->QueuePlayback(
        QByteArray(reinterpret_cast<const char *>(tone.constData()), tone.size() * 2));
    EXPECT_TRUE(test::WaitFor([&] { return drained; }, 10000));
    EXPECT_EQ(played, 8000);
    audio->StopPlayback();

    const Msg *digit = WaitMsg(LINE_MONITORDIGITS);
    ASSERT_TRUE(digit);
    EXPECT_EQ(char(digit->p1), '5');
    EXPECT_EQ(digit->dev, hCall);

    // The caller's hang-up disconnects the same call handle the offer gave.
    const Msg *gone = WaitMsg(LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->dev, hCall);
    const int32_t drop = Call([&] { return lineDrop(hCall, nullptr, 0); });
    ASSERT_GT(drop, 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_IDLE));
    EXPECT_EQ(lineDeallocateCall(hCall), 0);
    // After drop and deallocate, the modem goes back on hook.
    EXPECT_TRUE(test::WaitFor([&] { return !sim->OffHook(); }, 5000));

    // What the caller heard matches what was played, within the codec's error.
    const double match = MatchDb(sim->HeardAudio(), tone);
    // A match above 25 dB between the heard audio and the played tone is required for every
    // persona's codec.
    EXPECT_GT(match, 25.0) << "persona " << persona;
    // The caller's tone was received.
    ASSERT_GT(recorded.size(), 8000);
    const auto *r = reinterpret_cast<const int16_t *>(recorded.constData());
    int loud = 0;
    for (qsizetype i = 0; i < recorded.size() / 2; ++i)
        loud += std::abs(r[i]) > 4000;
    EXPECT_GT(loud, 2000);

    EXPECT_EQ(lineClose(hLine), 0);
    hLine = 0;
}

TEST_P(TapiSim, OutgoingCallDialsSendsTonesAndHangsUp) {
    OpenLine();
    linesim::OutgoingScript script;
    script.mode = linesim::OutgoingScript::Mode::Answer;
    // The simulator answers the next outgoing call after one ring.
    script.answerAfterRings = 1;
    script.ringInterval = 1.0;
    sim->SetNextOutgoing(script);

    LineCallParams params;
    params.minRate = params.maxRate = 9600;
    params.mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    HCALL hCall = 0;
    // The W wait modifier survives sanitising, so the last dial string the simulator received must
    // contain "555W2255".
    const int32_t req = Call([&] { return lineMakeCall(hLine, &hCall, "555W2255", 0, &params); });
    ASSERT_GT(req, 0);
    ASSERT_NE(hCall, 0u);
    EXPECT_TRUE(WaitReply(req));
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_DIALING));
    // Connecting waits up to 30 s, longer than the default, to leave time for the ring.
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_CONNECTED, 30000));
    ASSERT_TRUE(sim->DialStrings().size() >= 1);
    EXPECT_TRUE(sim->DialStrings().last().contains("555W2255"))
        << sim->DialStrings().last().toStdString();

    // Generating returns 0 at once and finishes with LINE_GENERATE DONE. The simulator's recorded
    // tones need only contain "12#".
    ASSERT_EQ(Call([&] { return lineGenerateDigits(hCall, LINEDIGITMODE_DTMF, "12#", 0); }), 0);
    const Msg *gen = WaitMsg(LINE_GENERATE);
    ASSERT_TRUE(gen);
    EXPECT_EQ(gen->p1, LINEGENERATETERM_DONE);
    QString digits;
    for (const linesim::Tone &t : sim->TonesGenerated())
        digits += t.digit;
    EXPECT_TRUE(digits.contains("12#")) << digits.toStdString();

    const int32_t drop = Call([&] { return lineDrop(hCall, nullptr, 0); });
    ASSERT_GT(drop, 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_IDLE));
    EXPECT_TRUE(test::WaitFor([&] { return !sim->OffHook(); }, 5000));
    EXPECT_EQ(lineDeallocateCall(hCall), 0);
}

TEST_F(TapiSimV253, BusyOutgoingCall) {
    OpenLine();
    linesim::OutgoingScript script;
    script.mode = linesim::OutgoingScript::Mode::Busy;
    sim->SetNextOutgoing(script);
    HCALL hCall = 0;
    // With the busy script, the call goes to BUSY and then DISCONNECTED with mode BUSY, and still
    // has to be dropped to reach IDLE.
    ASSERT_GT(lineMakeCall(hLine, &hCall, "5550000", 0, nullptr), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_BUSY, 30000));
    const Msg *d = WaitMsg(LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->p2, LINEDISCONNECTMODE_BUSY);
    ASSERT_GT(lineDrop(hCall, nullptr, 0), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_IDLE));
}

TEST_F(TapiSimV253, PagerQuietAnswerDigitsAndFlash) {
    OpenLine();
    linesim::OutgoingScript script;
    script.mode = linesim::OutgoingScript::Mode::Pager;
    sim->SetNextOutgoing(script);
    HCALL hCall = 0;
    // In pager mode, the digits the simulator records must be exactly "42!#", the '!' included.
    // Generation is given up to 20 s.
    ASSERT_GT(lineMakeCall(hLine, &hCall, "5550199@", 0, nullptr), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_CONNECTED, 30000));
    ASSERT_EQ(lineGenerateDigits(hCall, LINEDIGITMODE_DTMF, "42!#", 0), 0);
    const Msg *gen = WaitMsg(LINE_GENERATE, ~uintptr_t(0), 20000);
    ASSERT_TRUE(gen);
    EXPECT_EQ(gen->p1, LINEGENERATETERM_DONE);
    QString digits;
    for (const linesim::Tone &t : sim->TonesGenerated())
        digits += t.digit;
    EXPECT_EQ(digits, QString("42!#"));
    ASSERT_GT(lineDrop(hCall, nullptr, 0), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_IDLE));
}

TEST_F(TapiSimV253, LineReopenedRightAfterACallWorksAgain) {
    OpenLine();
    linesim::IncomingCall call;
    call.audioAtAnswer = true;
    call.hangupAfter = 1.0;
    ASSERT_TRUE(sim->PlaceCall(call));
    const Msg *offer = WaitMsg(LINE_CALLSTATE, LINECALLSTATE_OFFERING);
    ASSERT_TRUE(offer);
    const HCALL first = offer->dev;
    ASSERT_GT(lineAnswer(first, nullptr, 0), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED));
    ASSERT_GT(lineDrop(first, nullptr, 0), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_IDLE));
    // As the session does at idle: close and reopen at once.
    ASSERT_EQ(lineClose(hLine), 0);
    ASSERT_EQ(lineOpen(hLineApp, 0, &hLine, TAPI_VERSION_1_4, 0, 77, 6, 0x1E, nullptr), 0);
    ASSERT_TRUE(test::WaitFor([&] { return device->Line() && device->Line()->IsReady(); }, 10000));
    EXPECT_TRUE(device->Line()->Caps().voice);
    EXPECT_EQ(device->Line()->Caps().codec, modem::Codec::S16LE);
    // Cleared so that Find returns only the second call's messages.
    g_msgs.clear();
    linesim::IncomingCall second;
    second.number = "5550002";
    second.name = "SECOND";
    ASSERT_TRUE(sim->PlaceCall(second));
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_OFFERING));
    ASSERT_TRUE(WaitMsg(LINE_CALLINFO));
    LineCallInfo info;
    ASSERT_EQ(lineGetCallInfo(Find(LINE_CALLINFO)->dev, &info), 0);
    EXPECT_EQ(info.callerIdNumber, "5550002");
}

TEST_P(TapiSim, Speakerphone) {
    OpenLine();
    uint32_t n = 0;
    ASSERT_EQ(phoneInitialize(&hPhoneApp, Callback, "TEST", &n), 0);
    // One phone device is listed for the modem, and the line's "tapi/phone" id can be read.
    ASSERT_EQ(n, 1u);
    VarString id;
    ASSERT_EQ(lineGetID(hLine, 0, 0, LINECALLSELECT_LINE, &id, "tapi/phone"), 0);
    uint32_t version = 0;
    ASSERT_EQ(phoneNegotiateAPIVersion(hPhoneApp, 0, 0x10004, 0x10004, &version, nullptr), 0);
    PhoneCaps caps;
    ASSERT_EQ(phoneGetDevCaps(hPhoneApp, 0, version, 0, &caps), 0);
    const bool has = linesim::Simulator::HasSpeakerphone(sim->Persona());
    // The phone caps offer the speaker mode exactly when the persona has a speakerphone. Personas
    // without one end the test here.
    EXPECT_EQ((caps.speakerHookSwitchModes & PHONEHOOKSWITCHMODE_MICSPEAKER) != 0, has);
    if (!has) return;
    HPHONE hPhone = 0;
    ASSERT_EQ(phoneOpen(hPhoneApp, 0, &hPhone, version, 0, 5, PHONEPRIVILEGE_OWNER), 0);
    const int32_t on = Call([&] {
        return phoneSetHookSwitch(hPhone, PHONEHOOKSWITCHDEV_SPEAKER,
                                  PHONEHOOKSWITCHMODE_MICSPEAKER);
    });
    ASSERT_GT(on, 0);
    ASSERT_TRUE(WaitMsg(PHONE_REPLY, uintptr_t(on)));
    EXPECT_EQ(Find(PHONE_REPLY, uintptr_t(on))->p2, 0u);
    EXPECT_TRUE(sim->SpeakerphoneOn());
    const Msg *st = WaitMsg(PHONE_STATE, PHONESTATE_SPEAKERHOOKSWITCH);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->p2, PHONEHOOKSWITCHMODE_MICSPEAKER);
    // Switching the speaker back on hook must turn the simulator's speakerphone off and leave the
    // modem on hook.
    const int32_t off =
        phoneSetHookSwitch(hPhone, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHMODE_ONHOOK);
    ASSERT_GT(off, 0);
    ASSERT_TRUE(WaitMsg(PHONE_REPLY, uintptr_t(off)));
    EXPECT_FALSE(sim->SpeakerphoneOn());
    EXPECT_FALSE(sim->OffHook());
    EXPECT_EQ(phoneClose(hPhone), 0);
}

TEST_F(TapiSimV253, PortVanishingClosesTheLine) {
    OpenLine();
    linesim::IncomingCall call;
    call.audioAtAnswer = true;
    ASSERT_TRUE(sim->PlaceCall(call));
    const Msg *offer = WaitMsg(LINE_CALLSTATE, LINECALLSTATE_OFFERING);
    ASSERT_TRUE(offer);
    ASSERT_GT(lineAnswer(offer->dev, nullptr, 0), 0);
    ASSERT_TRUE(WaitMsg(LINE_CALLSTATE, LINECALLSTATE_CONNECTED));
    wave::LineAudio *audio = wave::FindLineAudio(wave::kLineWaveDeviceBase);
    ASSERT_TRUE(audio);
    bool closed = false;
    QObject::connect(audio, &wave::LineAudio::Closed, [&] { closed = true; });
    audio->StartPlayback();
    // 16000 zero bytes, 8000 samples, are queued so that playback is still running when the
    // simulator goes away.
    audio->QueuePlayback(QByteArray(16000, 0));
    // The modem goes away mid-call.
    sim.reset();
    // Losing the port during a call closes the line for the application and the line's audio, and
    // the line handle is refused afterwards.
    const Msg *close = WaitMsg(LINE_CLOSE);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->dev, hLine);
    EXPECT_TRUE(closed);
    EXPECT_EQ(lineClose(hLine), LINEERR_INVALLINEHANDLE);
    hLine = 0;
}

class TapiSimDataOnly : public SimFixture {
protected:
    void SetUp() override { StartSim("data-only"); }
};

TEST_F(TapiSimDataOnly, DataOnlyModemHasNoVoice) {
    OpenLine();
    // The data-only modem learns no voice, and its line has no wave device to give out.
    EXPECT_FALSE(device->Line()->Caps().voice);
    VarString id;
    EXPECT_EQ(lineGetID(hLine, 0, 0, LINECALLSELECT_LINE, &id, "wave/out"),
              LINEERR_OPERATIONUNAVAIL);
}

// The five voice personas; data-only has its own fixture because it cannot answer in voice.
INSTANTIATE_TEST_SUITE_P(Personas, TapiSim,
                         ::testing::Values("v253", "conexant", "usr", "lucent", "legacy-dtmf"));

// Run by hand: CPU used by an open, idle line over a minute.
TEST(TapiIdle, DISABLED_IdleCpuOverAMinute) {
    linesim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    const QString path = sim.DevicePath();
    modem::ModemDevice *device = nullptr;
    SetLineDeviceSource([&] {
        std::vector<std::unique_ptr<LineDevice>> v;
        auto d = std::make_unique<modem::ModemDevice>("Idle Modem", path, true, true);
        device = d.get();
        v.push_back(std::move(d));
        return v;
    });
    HLINEAPP app = 0;
    HLINE line = 0;
    uint32_t n = 0;
    ASSERT_EQ(lineInitialize(&app, Callback, "TEST", &n), 0);
    ASSERT_EQ(lineOpen(app, 0, &line, TAPI_VERSION_1_4, 0, 0, 6, 0x1E, nullptr), 0);
    ASSERT_TRUE(test::WaitFor([&] { return device->Line() && device->Line()->IsReady(); }, 10000));
    // std::clock measures the whole process's CPU time, which includes the simulator.
    const std::clock_t c0 = std::clock();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop; // no polling while measuring
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    std::printf("idle line: %.3f s CPU in %.1f s (simulator included)\n", cpu,
                wall.elapsed() / 1000.0);
    lineShutdown(app);
    SetLineDeviceSource({});
}
