/*
 * Drives the Simulator directly. A Line fixture starts it with a persona, opens its pty through
 * PtyClient and turns echo off; each test then sends AT commands and raw DLE-shielded audio over
 * that pty. Incoming calls are placed with PlaceCall, and outgoing ones are scripted with
 * SetNextOutgoing before the host dials. Outcomes arrive through the CallEnded and
 * OutgoingCallEnded signals, captured with QSignalSpy. Audio that crossed the line is checked
 * through ReceivedAudio and HeardAudio, using the codec and tone helpers from Audio.h.
 */
#include "platform/linesim/Simulator.h"
#include "platform/linesim/Audio.h"

#include "tests/platform/linesim/PtyClient.h"
#include "tests/testlib/TestEnv.h"
#include "tests/testlib/WaveBuilder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace veltrin::linesim;
using veltrin::test::PtyClient;
using veltrin::test::Unshield;
using veltrin::test::WaitFor;

namespace {

// A started simulator with a host attached to its pty, echo off.
struct Line {
    // Start must succeed before DevicePath is usable. The ring interval is cut to 0.3 s to keep
    // the waits short. ATE0 strips the echo, which Ok() and the exact reply cases rely on.
    explicit Line(const QString &persona = "v253") : sim(persona) {
        QString error;
        started = sim.Start(&error);
        EXPECT_TRUE(started) << error.toStdString();
        sim.SetRingInterval(0.3);
        host = std::make_unique<PtyClient>(sim.DevicePath());
        EXPECT_TRUE(host->IsOpen());
        EXPECT_TRUE(host->Command("ATE0").endsWith("OK\r\n"));
    }
    QByteArray Reply(const QByteArray &command) { return host->Command(command); }

    Simulator sim;
    bool started = false;
    std::unique_ptr<PtyClient> host;
};

// Verbose framing: an information line is wrapped in CR LF before the final OK, so Ok("030") is
// "\r\n030\r\n\r\nOK\r\n".
QByteArray Ok(const QByteArray &info = {}) {
    return info.isEmpty() ? "\r\nOK\r\n" : "\r\n" + info + "\r\n\r\nOK\r\n";
}
const QByteArray kError = "\r\nERROR\r\n";
bool IsConexant(const char *persona) { return QByteArray(persona) == "conexant"; }

} // namespace

// Each case builds a fresh Line, so settings from one case never carry into the next.
TEST(LinesimCommands, ParsesAndAnswersLikeTheModemsOfTheBrief) {
    struct Case {
        const char *persona;
        QByteArray command;
        QByteArray reply; // exact
    };
    // Replies are compared byte for byte. S-register values read back as three digits, and 300 is
    // refused. Extended commands chain with or without ';'. +VLS and +VTX fail outside class 8.
    // Each persona lists its own +VSM formats, and only the usr listing prefixes each line with
    // "+VSM: ". ATV0 switches to the numeric result 0 followed by CR.
    const Case cases[] = {
        {"v253", "AT", Ok()},
        {"v253", "at", Ok()},
        {"v253",
         "\x11"
         "AT",
         Ok()},                     // stray byte before the command
        {"v253", "ATQ0V1H0", Ok()}, // chained basic commands
        {"v253", "ATS7=30S7?", Ok("030")},
        {"v253", "ATS7=300", kError},
        {"v253", "ATI", Ok("VELTRIN LINE SIMULATOR V253")},
        {"v253", "AT+FCLASS?", Ok("0")}, // a bare value
        {"v253", "AT+FCLASS=?", Ok("0,1,8")},
        {"data-only", "AT+FCLASS=?", Ok("0,1")},
        {"data-only", "AT+FCLASS=8", kError},
        {"data-only", "AT+VSM=?", kError},
        {"v253", "AT+FCLASS=2.0", kError},
        {"v253", "AT+FCLASS=8;+VRA=70;+VRN=10", Ok()},
        {"v253", "AT+VRA=70+VRN=12", Ok()}, // extended commands without ';'
        {"v253", "AT+VRA=70+VRN=12;+VRN?", Ok("12")},
        {"v253", "AT+VSD=40,70;+VSD?", Ok("40,70")},
        {"v253", "ATFOO", kError},
        {"v253", "AT+XYZZY", kError},
        {"v253", "AT+VLS=1", kError}, // voice commands need class 8
        {"v253", "AT+VTX", kError},
        {"v253", "AT+VSM=1,8000", Ok()},
        {"v253", "AT+VSM=1,8000;+VSM=1,8000;+VSM?", Ok("1,8000,0,0")}, // idempotent
        {"v253", "AT+VSM=1,7200", kError},
        {"v253", "AT+VSM=99,8000", kError},
        {"conexant", "AT+VSM=129,8000", kError}, // listed ADPCM is not offered
        {"conexant", "AT#CID=1;#CID?", Ok("1")},
        {"v253", "AT#CID=1", kError},
        {"usr", "AT#CLS=8;+FCLASS?", Ok("8")},
        {"usr", "AT+VSM=?",
         "\r\n+VSM: 1,\"UNSIGNED PCM\",8,0,(8000),(0-255),(0)\r\n"
         "+VSM: 128,\"8-BIT LINEAR\",8,0,(8000),(0-255),(0)\r\n"
         "+VSM: 129,\"ADPCM\",4,0,(8000),(0-255),(0)\r\n"
         "+VSM: 130,\"UNSIGNED PCM\",8,0,(8000),(0-255),(0)\r\n"
         "+VSM: 131,\"ULAW\",8,0,(8000),(0-255),(0)\r\n"
         "+VSM: 132,\"ALAW\",8,0,(8000),(0-255),(0)\r\n"
         "+VSM: 133,\"16-BIT LINEAR\",16,0,(8000),(0-255),(0)\r\n\r\nOK\r\n"},
        {"v253", "AT+VSM=?",
         "\r\n0,\"SIGNED PCM\",8,0,(8000),(0-255),(0)\r\n"
         "1,\"UNSIGNED PCM\",8,0,(8000),(0-255),(0)\r\n"
         "4,\"ULAW\",8,0,(8000),(0-255),(0)\r\n"
         "5,\"ALAW\",8,0,(8000),(0-255),(0)\r\n"
         "128,\"16-BIT LINEAR\",16,0,(8000),(0-255),(0)\r\n\r\nOK\r\n"},
        {"lucent", "AT+VSM=129,8000", Ok()},
        {"usr", "AT+FCLASS=8;+VSP=1", kError}, // no speakerphone
        {"v253", "AT+VTS=[933,,150", kError},
        {"v253", "AT+FCLASS=8;+VTS=X", kError},
        {"v253", "AT+FCLASS=8;+VTD=1;+VTS=1,[933,,1],{#,2},!", Ok()},
        {"v253", "ATV0", "0\r"},
    };
    for (const Case &c : cases) {
        Line line(c.persona);
        EXPECT_EQ(line.Reply(c.command), c.reply) << c.persona << " " << c.command.toStdString();
    }
}

// Built without the fixture, so echo is still on: each reply starts with the echoed command and
// its CR.
TEST(LinesimCommands, EchoRepeatAndNumericResults) {
    Simulator sim;
    ASSERT_TRUE(sim.Start());
    PtyClient host(sim.DevicePath());
    EXPECT_EQ(host.Command("AT"), "AT\r\r\nOK\r\n"); // echo is on at start
    EXPECT_EQ(host.Command("ATE0S7?"), "ATE0S7?\r\r\n050\r\n\r\nOK\r\n");
    // "A/" repeats the previous command without any CR, and Commands() records it as typed.
    host.Write("A/");
    ASSERT_TRUE(host.WaitForData("OK\r\n"));
    EXPECT_EQ(host.Take(), "\r\n050\r\n\r\nOK\r\n");
    EXPECT_EQ(sim.Commands(), QStringList({"AT", "ATE0S7?", "A/"}));
    EXPECT_EQ(host.Command("ATV0"), "0\r");
    // ATX9Y is accepted and answers 0 in numeric mode, while an unknown extended command answers
    // 4.
    EXPECT_EQ(host.Command("ATX9Y"), "0\r");
    EXPECT_EQ(host.Command("AT+BOGUS"), "4\r");
    EXPECT_EQ(host.Command("ATZ"), "\r\nOK\r\n"); // back to verbose; echo on again
    EXPECT_EQ(host.Command("AT"), "AT\r\r\nOK\r\n");
}

TEST(LinesimCallerId, BlocksForEachVariantAndSpacing) {
    // Date and time come from the test clock, formatted MMdd and HHmm as the caller ID blocks
    // carry them.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(veltrin::test::TestClock().Now());
    const QByteArray date = when.toString("MMdd").toLatin1(),
                     time = when.toString("HHmm").toLatin1();
    struct Case {
        const char *persona;
        CallerId cid;
        bool beforeRing;
        QByteArray block; // what lies between the first and the second RING (or before the first)
    };
    const QByteArray head = "DATE=" + date + "\r\nTIME=" + time + "\r\n";
    const Case cases[] = {
        {"v253", CallerId::Full, false, head + "NMBR=5551234\r\nNAME=JANE ROE\r\n"},
        {"v253", CallerId::NumberOnly, false, head + "NMBR=5551234\r\n"},
        {"v253", CallerId::Private, false, head + "NMBR=P\r\nNAME=P\r\n"},
        {"v253", CallerId::OutOfArea, false, head + "NMBR=O\r\nNAME=O\r\n"},
        {"v253", CallerId::None, false, ""},
        {"v253", CallerId::Full, true, head + "NMBR=5551234\r\nNAME=JANE ROE\r\n"},
        {"conexant", CallerId::Full, false,
         "DATE = " + date + "\r\nTIME = " + time + "\r\nNMBR = 5551234\r\nNAME = JANE ROE\r\n"},
    };
    for (const Case &c : cases) {
        Line line(c.persona);
        // Conexant turns caller ID on with #CID, the other personas with +VCID.
        ASSERT_EQ(line.Reply(IsConexant(c.persona) ? "AT#CID=1" : "AT+VCID=1"), Ok());
        IncomingCall call;
        call.name = "JANE ROE";
        call.cid = c.cid;
        call.cidBeforeFirstRing = c.beforeRing;
        call.maxRings = 2;
        ASSERT_TRUE(line.sim.PlaceCall(call));
        // The spy is connected after PlaceCall, which works only because CallEnded comes after the
        // rings and never from inside PlaceCall.
        QSignalSpy ended(&line.sim, &Simulator::CallEnded);
        ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }, 5000));
        const QByteArray all = line.host->Take();
        // With cidBeforeFirstRing the block comes before both rings. Otherwise it sits between the
        // first and second RING, and the None variant puts nothing there.
        const QByteArray expected =
            c.beforeRing
                ? "\r\n" + c.block + "\r\nRING\r\n\r\nRING\r\n"
                : "\r\nRING\r\n" + (c.block.isEmpty() ? "" : "\r\n" + c.block) + "\r\nRING\r\n";
        EXPECT_EQ(all, expected) << c.persona << " variant " << int(c.cid);
        // The signal's first argument carries a CallResult inside a QVariant.
        const CallResult r = ended.first().first().value<CallResult>();
        EXPECT_FALSE(r.answered);
        EXPECT_EQ(r.rings, 2);
        EXPECT_EQ(r.ended, "no-answer");
    }
    // Caller ID off: rings only.
    Line line;
    IncomingCall call;
    call.maxRings = 1;
    ASSERT_TRUE(line.sim.PlaceCall(call));
    QSignalSpy ended(&line.sim, &Simulator::CallEnded);
    ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }, 5000));
    EXPECT_EQ(line.host->Take(), "\r\nRING\r\n");
}

namespace {

// Every sample value that has a 0x10 byte in it, so that the host must shield them.
QVector<qint16> AwkwardAudio(int samples) {
    // Every fifth sample takes the next of the seven kValues in turn; the others follow a sine of
    // amplitude 6000.
    QVector<qint16> pcm(samples);
    for (int i = 0; i < samples; ++i) {
        static const qint16 kValues[] = {0x1010, 0x0010, 0x1000, -0x10, 1234, -32768, 32767};
        pcm[i] = i % 5 == 0 ? kValues[(i / 5) % 7] : qint16(6000 * std::sin(i * 0.3));
    }
    return pcm;
}

// Doubles each 0x10 byte, the host's side of ShieldDle, so audio bytes cannot be taken for DLE
// commands.
QByteArray HostShield(const QByteArray &data) {
    QByteArray out;
    for (char c : data) {
        out.append(c);
        if (c == 0x10) out.append(c);
    }
    return out;
}

} // namespace

// An incoming call, at the byte level: rings and caller ID, answer, the host's greeting
// reaches the caller (exactly, through DLE shielding), the caller's audio and a touch tone
// reach the host, silence is reported, the caller hangs up, the host notices and hangs up.
TEST(LinesimIncoming, AnsweredCallEndToEnd) {
    Line line;
    ASSERT_EQ(line.Reply("AT+VCID=1"), Ok());
    // The caller's speech: half a second of 440 Hz at 11025 Hz, to be resampled.
    ASSERT_TRUE(veltrin::test::WriteFile(
        "caller.wav",
        veltrin::test::PcmWave(veltrin::test::Sine(440, 11025, 0.5, 8000 / 32767.0), 11025)));
    IncomingCall call;
    call.number = "5550100";
    call.audioFile = "caller.wav";
    call.dtmf = {{0.6, "5"}};
    call.hangupAfter = 4.0;
    // The caller leaves after 4 s with a busy tone; the recording below shows this as DLE b.
    call.hangupWith = CallerHangup::Busy;
    call.recordTo = "heard.wav";
    QSignalSpy ended(&line.sim, &Simulator::CallEnded);
    ASSERT_TRUE(line.sim.PlaceCall(call));
    // Waiting for the caller ID NMBR line proves at least the first RING has arrived.
    ASSERT_TRUE(line.host->WaitForData("NMBR=5550100\r\n"));
    EXPECT_TRUE(line.host->Take().startsWith("\r\nRING\r\n"));

    // Answer in voice mode.
    ASSERT_EQ(line.Reply("AT+FCLASS=8"), Ok());
    ASSERT_EQ(line.Reply("AT+VLS=1"), Ok());
    EXPECT_EQ(line.sim.State(), "connected");
    EXPECT_TRUE(line.sim.OffHook());

    // Play 1 s in 16-bit linear; the samples hold DLE bytes.
    ASSERT_EQ(line.Reply("AT+VSM=128,8000;+VSD=128,5"), Ok());
    ASSERT_EQ(line.Reply("AT+VTX"), "\r\nCONNECT\r\n");
    const QVector<qint16> greeting = AwkwardAudio(8000);
    QElapsedTimer played;
    played.start();
    const QByteArray raw(reinterpret_cast<const char *>(greeting.constData()), greeting.size() * 2);
    // The shielded audio is followed by DLE 0x03, which ends the transmission. The modem answers
    // OK only once the audio has played.
    line.host->Write(HostShield(raw) + "\x10\x03");
    ASSERT_TRUE(line.host->WaitForData("\r\nOK\r\n", 5000));
    // 8000 samples at the line rate take 1 s, so OK before about 700 ms would mean the audio was
    // not played in real time.
    EXPECT_GE(played.elapsed(), 700) << "the modem plays in real time before its OK";
    QByteArray events;
    // The flow-control bytes 0x11 and 0x13 are stripped before unshielding, so only the DLE events
    // remain.
    Unshield(line.host->Take().replace("\x11", "").replace("\x13", ""), &events);
    EXPECT_EQ(events, "/5~") << "the touch tone arrives during playback, wrapped";
    // The audio must arrive exactly as sent, which shows that every doubled DLE was undone.
    EXPECT_EQ(line.sim.ReceivedAudio(), greeting);

    // Another codec: A-law comes back within its error.
    ASSERT_EQ(line.Reply("AT+VSM=5,8000"), Ok());
    ASSERT_EQ(line.Reply("AT+VTX"), "\r\nCONNECT\r\n");
    const QVector<qint16> tone = SynthTone(1000, 0, 0.1);
    // A-law bytes are shielded as well, since any encoded byte may equal 0x10.
    line.host->Write(HostShield(Encode(SampleFormat::Alaw, tone)) + "\x10\x03");
    ASSERT_TRUE(line.host->WaitForData("\r\nOK\r\n", 5000));
    line.host->Take();
    const QVector<qint16> all = line.sim.ReceivedAudio();
    // ReceivedAudio keeps accumulating across transmissions, so the tone follows the greeting.
    ASSERT_EQ(all.size(), greeting.size() + tone.size());
    for (int i = 0; i < tone.size(); ++i)
        ASSERT_NEAR(all[greeting.size() + i], tone[i], 40 + std::abs(tone[i]) / 16) << i;

    // A beep the caller hears.
    ASSERT_EQ(line.Reply("AT+VTS=[933,,20]"), Ok());

    // Record in 8-bit unsigned: the caller's speech, then silence ('q'), then the busy tone.
    ASSERT_EQ(line.Reply("AT+VSM=1,8000"), Ok());
    ASSERT_EQ(line.Reply("AT+VRX"), "\r\nCONNECT\r\n");
    // The recording runs until the busy tone is reported as DLE b; the caller hangs up at 4 s, so
    // up to 8 s is allowed.
    ASSERT_TRUE(WaitFor(
        [&] {
            return line.host->Data().contains("\x10"
                                              "b");
        },
        8000));
    // DLE ! stops the receive, and the modem closes the stream with DLE 0x03 followed by OK.
    line.host->Write("\x10!");
    ASSERT_TRUE(line.host->WaitForData("\x10\x03\r\nOK\r\n"));
    QByteArray rxEvents;
    QByteArray stream = line.host->Take();
    // The closing trailer is cut off so that only audio and in-band events are unshielded.
    stream.chop(QByteArray("\x10\x03\r\nOK\r\n").size());
    const QVector<qint16> recorded = Decode(SampleFormat::Unsigned8, Unshield(stream, &rxEvents));
    EXPECT_EQ(rxEvents.left(2), "qb") << "quiet after the speech, then the busy tone";
    const QList<Tone> got = DetectTones(recorded);
    ASSERT_GE(got.size(), 1);
    EXPECT_NEAR(got[0].freq1, 440, 5);
    // The first tone heard is the caller's half second of 440 Hz, resampled from 11025 Hz.
    EXPECT_NEAR(got[0].seconds, 0.5, 0.06);

    ASSERT_EQ(ended.count(), 1) << "the caller's hang-up ends the call";
    const CallResult r = ended.first().first().value<CallResult>();
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.ended, "caller-hangup");
    EXPECT_EQ(r.digitsSent, "5");
    EXPECT_NEAR(r.connectedSeconds, 4.0, 1.0);
    // Heard time is the audio the host sent: 1.0 s of greeting, 0.1 s of A-law tone, 0.2 s of
    // beep, plus 0.05 s, 1.35 s in all.
    EXPECT_NEAR(r.heardSeconds, 1.0 + 0.1 + 0.2 + 0.05, 0.01);
    ASSERT_EQ(r.tonesGenerated.size(), 1);
    EXPECT_EQ(r.tonesGenerated[0], (Tone{"", 933, 0, 0.2}));
    bool beep = false;
    for (const Tone &t : r.tonesHeard)
        beep = beep || (std::abs(t.freq1 - 933) <= 5 && std::abs(t.seconds - 0.2) < 0.03);
    EXPECT_TRUE(beep);
    QVector<qint16> heard;
    ASSERT_TRUE(ReadWav("heard.wav", &heard));
    // heard.wav must hold exactly what HeardAudio reports.
    EXPECT_EQ(heard, line.sim.HeardAudio());

    // Hanging up after the caller left brings the line back to idle without a second CallEnded.
    ASSERT_EQ(line.Reply("AT+VLS=0"), Ok());
    EXPECT_FALSE(line.sim.OffHook());
    EXPECT_EQ(line.sim.State(), "idle");
    EXPECT_EQ(ended.count(), 1);
}

TEST(LinesimIncoming, HangUpSignalsAndEventForms) {
    struct Case {
        const char *persona;
        CallerHangup with;
        QByteArray events; // during a receive started right after answering
    };
    // Event strings differ by persona: the wrapped form /7~ against a bare 7 for legacy-dtmf, with
    // l or d for the caller's LoopBreak or DialTone hang-up.
    const Case cases[] = {
        {"v253", CallerHangup::LoopBreak, "s/7~l"},
        {"legacy-dtmf", CallerHangup::DialTone, "s7d"},
        {"lucent", CallerHangup::LoopBreak, "s/7~l"},
    };
    for (const Case &c : cases) {
        Line line(c.persona);
        IncomingCall call;
        call.dtmf = {{1.2, "7"}};
        call.hangupAfter = 2.0;
        call.hangupWith = c.with;
        ASSERT_TRUE(line.sim.PlaceCall(call));
        ASSERT_TRUE(line.host->WaitForData("RING"));
        ASSERT_EQ(line.Reply("AT+FCLASS=8;+VSD=128,3"), Ok());
        ASSERT_EQ(line.Reply("ATA"), "\r\nVCON\r\n");
        ASSERT_EQ(line.Reply("AT+VRX"), "\r\nCONNECT\r\n");
        // caller-gone is the state after the caller leaves and before the host hangs up. The extra
        // 300 ms gives the hang-up event time to reach the stream.
        ASSERT_TRUE(WaitFor([&] { return line.sim.State() == "caller-gone"; }, 5000));
        WaitFor([] { return false; }, 300);
        line.host->Write("\x10!");
        ASSERT_TRUE(line.host->WaitForData("\x10\x03\r\nOK\r\n"));
        QByteArray events;
        Unshield(line.host->Take(), &events);
        // The 0x03 from the closing DLE pair is removed so only the call's events are compared.
        events.replace("\x03", "");
        EXPECT_EQ(events, c.events) << c.persona;
        ASSERT_EQ(line.Reply("ATH"), Ok());
        EXPECT_EQ(line.sim.State(), "idle");
    }
}

TEST(LinesimOutgoing, FarEndOutcomes) {
    using Mode = OutgoingScript::Mode;
    struct Case {
        Mode mode;
        QByteArray dial;
        QByteArray result;
        QString ended;
    };
    const Case cases[] = {
        {Mode::Answer, "ATDT5551234", "\r\nOK\r\n", "host-hangup"},
        {Mode::Answer, "ATD5551234;", "\r\nOK\r\n", "host-hangup"},
        {Mode::Pager, "ATDW5551234,@", "\r\nOK\r\n", "host-hangup"},
        {Mode::Busy, "ATD5551234", "\r\nBUSY\r\n", "busy"},
        {Mode::NoAnswer, "ATD5551234", "\r\nNO ANSWER\r\n", "no-answer"},
        {Mode::NoDialTone, "ATDW5551234", "\r\nNO DIALTONE\r\n", "no-dialtone"},
    };
    for (const Case &c : cases) {
        Line line;
        ASSERT_EQ(line.Reply("AT+FCLASS=8;S8=1"), Ok());
        OutgoingScript script;
        script.mode = c.mode;
        // Only the Answer and Pager modes connect; the far end answers after two rings 0.2 s
        // apart.
        script.answerAfterRings = 2;
        script.ringInterval = 0.2;
        line.sim.SetNextOutgoing(script);
        QSignalSpy ended(&line.sim, &Simulator::OutgoingCallEnded);
        // Dialing can last several rings, so the wait is raised to 8 s.
        EXPECT_EQ(line.host->Command(c.dial, 8000), c.result) << c.dial.toStdString();
        if (c.result == "\r\nOK\r\n") {
            ASSERT_TRUE(WaitFor([&] { return line.sim.State() == "connected"; }, 5000));
            // Digits 1, 2 and # from +VTS and 9 from ATD9 must all show up, both in r.digits and
            // as detected tones.
            ASSERT_EQ(line.Reply("AT+VTD=5;+VTS=1,2,#"), Ok());
            ASSERT_EQ(line.Reply("ATD9;"), Ok()); // digits while off-hook go down the line
            ASSERT_EQ(line.Reply("AT+VLS=0"), Ok());
        }
        ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }, 5000)) << c.dial.toStdString();
        const CallResult r = ended.first().first().value<CallResult>();
        EXPECT_EQ(r.ended, c.ended) << c.dial.toStdString();
        // dialed keeps everything after the first three characters, so "ATDW5551234,@" becomes
        // "W5551234,@".
        EXPECT_EQ(r.dialed, QString::fromLatin1(c.dial.mid(3)));
        EXPECT_FALSE(line.sim.OffHook());
        if (c.result == "\r\nOK\r\n") {
            EXPECT_TRUE(r.answered);
            EXPECT_EQ(r.rings, 2);
            EXPECT_EQ(r.digits, "12#9");
            QString detected;
            for (const Tone &t : r.tonesHeard)
                detected += t.digit;
            EXPECT_EQ(detected, "12#9");
        }
    }
}

TEST(LinesimLine, SpeakerphoneAndHook) {
    Line line;
    QSignalSpy hook(&line.sim, &Simulator::HookChanged);
    // +VLS=7 takes the line off-hook with the speakerphone on.
    ASSERT_EQ(line.Reply("AT+FCLASS=8;+VLS=7"), Ok());
    EXPECT_TRUE(line.sim.SpeakerphoneOn());
    EXPECT_TRUE(line.sim.OffHook());
    ASSERT_EQ(line.Reply("AT+VSP=0;+VSP?"), Ok("0"));
    EXPECT_FALSE(line.sim.SpeakerphoneOn());
    ASSERT_EQ(line.Reply("AT+VSP=1"), Ok());
    EXPECT_TRUE(line.sim.SpeakerphoneOn());
    ASSERT_EQ(line.Reply("AT+VLS=0"), Ok());
    EXPECT_FALSE(line.sim.SpeakerphoneOn());
    EXPECT_FALSE(line.sim.OffHook());
    // Two hook changes, off at +VLS=7 and on at +VLS=0; switching +VSP does not count.
    EXPECT_EQ(hook.count(), 2);
    // A call while the host is off-hook finds the line busy.
    ASSERT_EQ(line.Reply("ATH1"), Ok());
    QString error;
    // ATH1 holds the line off-hook, so PlaceCall must fail and give a reason.
    EXPECT_FALSE(line.sim.PlaceCall(IncomingCall(), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(line.Reply("ATH0"), Ok());
    EXPECT_TRUE(line.sim.PlaceCall(IncomingCall()));

    Line usr("usr");
    // usr has no speakerphone, so the whole chained line is refused.
    EXPECT_EQ(usr.Reply("AT+FCLASS=8;+VLS=7"), kError);
    EXPECT_FALSE(Simulator::HasSpeakerphone("usr"));
    EXPECT_TRUE(Simulator::HasSpeakerphone("conexant"));
}

TEST(LinesimLine, UnknownPersonaAndGarbageDoNotHurt) {
    Simulator bad("nonsense");
    QString error;
    EXPECT_FALSE(bad.Start(&error));
    // The error names the unknown persona.
    EXPECT_TRUE(error.contains("nonsense"));

    Line line;
    QByteArray junk;
    // Bytes from i * 7919 masked to 8 bits, ended by a CR; the pause and Take throw away whatever
    // the garbage drew as a reply.
    for (int i = 0; i < 5000; ++i)
        junk.append(char((i * 7919) & 0xFF));
    line.host->Write(junk);
    line.host->Write("\r");
    WaitFor([] { return false; }, 200);
    line.host->Take();
    EXPECT_EQ(line.Reply("AT"), Ok());
    // A stream the host abandons: a DLE at the end of the data, then more commands.
    ASSERT_EQ(line.Reply("AT+FCLASS=8"), Ok());
    ASSERT_EQ(line.Reply("AT+VTX"), "\r\nCONNECT\r\n");
    // The 100 DLE bytes pair into 50 shielded data bytes, followed by two more DLE pairs; the
    // modem must still return to command mode.
    line.host->Write(QByteArray(100, 0x10) + "\x10\x18\x10\x03");
    ASSERT_TRUE(line.host->WaitForData("OK\r\n"));
    EXPECT_EQ(line.Reply("AT"), Ok());
}

TEST(LinesimStream, FlowControlFullDuplexAndRingInStream) {
    Line line;
    ASSERT_EQ(line.Reply("AT+FCLASS=8;+VLS=1"), Ok());
    // A host that sends 1.5 s at once is told to stop, then to go on; OK comes once played.
    ASSERT_EQ(line.Reply("AT+VTX"), "\r\nCONNECT\r\n");
    // 12000 bytes at 8000 bytes per second is 1.5 s. The modem must send 0x13 to stop the host and
    // later 0x11 to resume it.
    line.host->Write(QByteArray(12000, char(0x80)) + "\x10\x03");
    ASSERT_TRUE(line.host->WaitForData("\r\nOK\r\n", 8000));
    EXPECT_EQ(line.host->Take(), "\x13\x11\r\nOK\r\n");
    EXPECT_EQ(line.sim.ReceivedAudio().size(), 12000);

    // Full duplex: audio both ways until DLE ^; no XON/XOFF inside the receive data.
    ASSERT_EQ(line.Reply("AT+VTR"), "\r\nCONNECT\r\n");
    line.host->Write(QByteArray(800, char(0x90)));
    // 800 bytes go out while at least 1600 are awaited back, so receiving does not depend on the
    // host sending.
    ASSERT_TRUE(WaitFor([&] { return line.host->Data().size() >= 1600; }, 5000));
    line.host->Write("\x10^");
    ASSERT_TRUE(line.host->WaitForData("\x10\x03\r\nOK\r\n"));
    QByteArray stream = line.host->Take();
    // The silent far end arrives as 0x80 bytes, the unsigned midpoint.
    EXPECT_TRUE(stream.startsWith(QByteArray(1000, char(0x80)))) << "the far end is silent";
    // 12000 bytes from before plus 800 from the duplex session.
    EXPECT_EQ(line.sim.ReceivedAudio().size(), 12800);
    ASSERT_EQ(line.Reply("ATH"), Ok());

    // A call arriving while the host records locally rings as DLE R.
    ASSERT_EQ(line.Reply("AT+VLS=6"), Ok());
    ASSERT_EQ(line.Reply("AT+VRX"), "\r\nCONNECT\r\n");
    IncomingCall call;
    call.maxRings = 1;
    ASSERT_TRUE(line.sim.PlaceCall(call));
    // The ring must come as DLE R inside the stream instead of a RING line.
    ASSERT_TRUE(line.host->WaitForData("\x10R"));
    line.host->Write("\x10!");
    ASSERT_TRUE(line.host->WaitForData("\x10\x03\r\nOK\r\n"));
    EXPECT_FALSE(line.host->Take().contains("RING"));
}

TEST(LinesimIncoming, FaxCallerSendsCallingTone) {
    Line line;
    IncomingCall call;
    call.fax = true;
    ASSERT_TRUE(line.sim.PlaceCall(call));
    ASSERT_TRUE(line.host->WaitForData("RING"));
    ASSERT_EQ(line.Reply("AT+FCLASS=8;+VLS=1"), Ok());
    ASSERT_EQ(line.Reply("AT+VRX"), "\r\nCONNECT\r\n");
    // The calling tone is reported in the stream as DLE c.
    ASSERT_TRUE(WaitFor(
        [&] {
            return line.host->Data().contains("\x10"
                                              "c");
        },
        10000));
    line.host->Write("\x10!");
    ASSERT_TRUE(line.host->WaitForData("\x10\x03\r\nOK\r\n"));
    QByteArray events;
    const QList<Tone> tones =
        DetectTones(Decode(SampleFormat::Unsigned8, Unshield(line.host->Take(), &events)));
    // The first burst may be cut by the start of the recording; the one before 'c' is whole.
    bool whole = false;
    // Every detected burst must be at 1100 Hz, and at least one must last about 0.5 s.
    for (const Tone &t : tones) {
        EXPECT_NEAR(t.freq1, 1100, 5);
        whole = whole || std::abs(t.seconds - 0.5) < 0.06;
    }
    EXPECT_TRUE(whole);
    EXPECT_TRUE(events.contains('c'));
}
