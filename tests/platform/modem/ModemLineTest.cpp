// The driver against a scripted modem on a fake device: what the simulator does not do on
// purpose (going silent, flow control at awkward moments, repeated key reports).

#include "platform/modem/ModemLine.h"
#include "tests/testlib/TestEnv.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::modem;

namespace {

// Acts as a scripted modem. Each write is split into lines at CR; bytes below 0x20 are dropped and
// lines that do not start with "AT" (any case) are ignored. Each AT line is recorded and answered
// with replies[cmd], CRLF, the final result (OK unless finals says otherwise) and CRLF. A CONNECT
// final puts it into a stream: a command ending in "VTX" gives transmit, any other gives receive.
// In transmit, DLE ETX ends the stream with OK; in receive, DLE '!' ends it with DLE ETX and OK.
class FakeModem : public QIODevice {
public:
    // It opens itself, so the driver can read and write without opening the device first.
    FakeModem() { open(QIODevice::ReadWrite); }
    bool isSequential() const override { return true; }
    // Bytes still in in_ are added to the count, so readers see pending input before readData has
    // run.
    qint64 bytesAvailable() const override { return in_.size() + QIODevice::bytesAvailable(); }

    // Bytes from the modem to the host, delivered through the event loop.
    void Say(const QByteArray &bytes) {
        in_ += bytes;
        // readyRead is sent through the event loop, so tests must let the loop run (WaitFor)
        // before the driver sees the bytes.
        QTimer::singleShot(0, this, [this] { Q_EMIT readyRead(); });
    }

    // While silent, commands are still recorded in commands but get no reply.
    bool silent = false;
    QMap<QByteArray, QByteArray> replies; // command -> reply lines (before the final result)
    QMap<QByteArray, QByteArray> finals;  // command -> final result instead of OK
    QList<QByteArray> commands;
    // Holds every byte written, audio included, for the wire checks.
    QByteArray written;

protected:
    qint64 readData(char *data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, in_.size());
        memcpy(data, in_.constData(), size_t(n));
        in_.remove(0, n);
        return n;
    }
    qint64 writeData(const char *data, qint64 len) override {
        written.append(data, len);
        for (qint64 i = 0; i < len; ++i) {
            const char c = data[i];
            // A nonzero stream_ means a voice stream is open, and the command parser is bypassed.
            if (stream_) {
                // Inside a voice stream only DLE codes matter.
                if (dle_) {
                    dle_ = false;
                    // In transmit, only DLE ETX ends the stream.
                    if (c == '\x03' && stream_ == 'T') {
                        stream_ = 0;
                        Say("\r\nOK\r\n");
                    }
                    // In receive, only DLE '!' ends the stream; the reply contains the DLE ETX
                    // that ends the data.
                    if (c == '!' && stream_ == 'R') {
                        stream_ = 0;
                        Say("\x10\x03\r\nOK\r\n");
                    }
                } else if (c == '\x10') {
                    dle_ = true;
                }
                continue;
            }
            // LF and other control bytes never reach the command buffer.
            if (c != '\r') {
                if (uint8_t(c) >= 0x20) line_.append(c);
                continue;
            }
            const QByteArray cmd = line_;
            line_.clear();
            // The AT check ignores case, but the command is recorded exactly as it was written.
            if (!cmd.toUpper().startsWith("AT")) continue;
            commands << cmd;
            if (silent) continue;
            const QByteArray extra = replies.value(cmd);
            const QByteArray fin = finals.value(cmd, "OK");
            // The reply tables begin their text with "\r\n", so extra lines arrive framed before
            // the final CRLF result CRLF.
            Say(extra + "\r\n" + fin + "\r\n");
            // "AT#VRX" and "AT+VRX" both give receive; only commands ending in "VTX" give
            // transmit.
            if (fin == "CONNECT") stream_ = cmd.endsWith("VTX") ? 'T' : 'R';
        }
        return len;
    }

private:
    QByteArray in_, line_;
    // 0 means command state, 'T' a transmit stream and 'R' a receive stream.
    char stream_ = 0;
    // Set after a DLE inside a stream, so the next byte is read as its code.
    bool dle_ = false;
};

// Connects a FakeModem to a ModemLine, shortens the timeouts and records each signal in a field so
// tests can wait on it.
struct Harness {
    FakeModem io;
    // io is declared before line, so it is built first and destroyed after the line that uses it.
    ModemLine line{&io};
    bool ready = false, failed = false, offered = false, gone = false;
    int rings = 0;
    QList<CallerId> cids;
    QString digits;
    QList<char> hangups;

    Harness() {
        // Sets the capability replies: a model name, a class list with 8, and +VSM with unsigned
        // PCM (id 1) and ULAW (id 4). It also sets +VLS labels 0, 1 "T" and 7 "MST". Tests then
        // expect ULaw with id 4 and speaker label 7.
        io.replies["AT+GMM"] = "\r\nTEST MODEM 1";
        io.replies["AT+FCLASS=?"] = "\r\n0,1,8";
        io.replies["AT+VSM=?"] = "\r\n1,\"UNSIGNED PCM\",8,0,8000,0,0\r\n4,\"ULAW\",8,0,8000,0,0";
        io.replies["AT+VLS=?"] = "\r\n0,\"\",0,0,0\r\n1,\"T\",0,0,0\r\n7,\"MST\",0,0,0";
        // Both stream commands answer CONNECT, which puts the fake into the matching stream state.
        io.finals["AT+VTX"] = "CONNECT";
        io.finals["AT+VRX"] = "CONNECT";
        // The short timeouts let the failure tests end quickly. ringGapMs of 1500 fits inside the
        // 3000 ms wait for OfferGone.
        line.commandTimeoutMs = 300;
        line.drainMs = 50;
        line.ringGapMs = 1500;
        QObject::connect(&line, &ModemLine::Ready,
                         [this](bool ok, const QString &) { ready = ok; });
        QObject::connect(&line, &ModemLine::Failed, [this](const QString &) { failed = true; });
        QObject::connect(&line, &ModemLine::Offered, [this] { offered = true; });
        QObject::connect(&line, &ModemLine::OfferGone, [this] { gone = true; });
        QObject::connect(&line, &ModemLine::Ringing, [this](int n) { rings = n; });
        QObject::connect(&line, &ModemLine::CallerIdReceived,
                         [this](const CallerId &c) { cids << c; });
        QObject::connect(&line, &ModemLine::Digit, [this](char d) { digits += QChar(d); });
        QObject::connect(&line, &ModemLine::RemoteHangup, [this](char w) { hangups << w; });
    }
    void Start() {
        line.Start();
        // Start only succeeds on Ready(true) within 5 s; a Ready with ok false leaves ready false.
        ASSERT_TRUE(test::WaitFor([&] { return ready; }, 5000));
    }
    // Rings once, waits for the offer, then answers and waits up to 2 s for a successful Answer
    // callback.
    void Connect() {
        io.Say("\r\nRING\r\n");
        ASSERT_TRUE(test::WaitFor([&] { return offered; }, 2000));
        bool answered = false;
        line.Answer([&](bool ok) { answered = ok; });
        ASSERT_TRUE(test::WaitFor([&] { return answered; }, 2000));
    }
};

} // namespace

TEST(ModemLine, InitialisesAndReadsCapabilities) {
    Harness h;
    h.Start();
    const ModemCaps &c = h.line.Caps();
    EXPECT_EQ(c.ident, QByteArray("TEST MODEM 1"));
    EXPECT_TRUE(c.voice);
    EXPECT_TRUE(c.speakerphone);
    EXPECT_EQ(c.speakerLabel, 7);
    EXPECT_EQ(c.codec, Codec::ULaw);
    EXPECT_EQ(c.codecId, 4);
    // Caller ID is switched on, and the modem waits for rings in the idle class.
    EXPECT_TRUE(h.io.commands.contains("AT+VCID=1"));
    // The last class command other than the query must be AT+FCLASS=0.
    QByteArray lastClass;
    for (const QByteArray &c : h.io.commands)
        if (c.startsWith("AT+FCLASS=") && c != "AT+FCLASS=?") lastClass = c;
    EXPECT_EQ(lastClass, QByteArray("AT+FCLASS=0"));
}

// A caller-ID block alone, with no RING, already raises Offered. One RING then sets the count to
// 1. With no second ring within ringGapMs, OfferGone follows.
TEST(ModemLine, CallerIdBeforeTheFirstRingAndARingingCallThatGoesAway) {
    Harness h;
    h.Start();
    h.io.Say("\r\nDATE = 0101\r\nTIME = 1200\r\nNMBR = 5551234\r\nNAME = SOMEONE\r\n");
    ASSERT_TRUE(test::WaitFor([&] { return !h.cids.isEmpty(); }, 2000));
    EXPECT_TRUE(h.offered);
    EXPECT_EQ(h.cids[0].number, QString("5551234"));
    EXPECT_EQ(h.cids[0].name, QString("SOMEONE"));
    h.io.Say("\r\nRING\r\n");
    ASSERT_TRUE(test::WaitFor([&] { return h.rings == 1; }, 2000));
    // No further ring: the caller gave up.
    ASSERT_TRUE(test::WaitFor([&] { return h.gone; }, 3000));
    // offered is cleared so the next offer can be detected. rings staying at 1 after the new RING
    // shows the count started over for the new call.
    h.offered = false;
    h.io.Say("RING\r\n");
    ASSERT_TRUE(test::WaitFor([&] { return h.offered; }, 2000));
    EXPECT_EQ(h.rings, 1);
}

// The watchdog checks every 100 ms. A short silence clears IsReady, and answering again restores
// it without Failed; a silence that lasts leads to Failed.
TEST(ModemLine, SilentModemIsReinitialisedThenClosed) {
    Harness h;
    h.line.watchdogIntervalMs = 100;
    h.Start();
    // It answers again after one silent watchdog round: re-initialised, still open.
    h.io.silent = true;
    ASSERT_TRUE(test::WaitFor([&] { return !h.line.IsReady(); }, 3000));
    h.io.silent = false;
    ASSERT_TRUE(test::WaitFor([&] { return h.line.IsReady(); }, 5000));
    EXPECT_FALSE(h.failed);
    // For good: the line fails.
    h.io.silent = true;
    ASSERT_TRUE(test::WaitFor([&] { return h.failed; }, 10000));
    EXPECT_FALSE(h.line.IsReady());
}

// After answering, the driver is expected to send AT+VRX. Between one DLE '/' and DLE '~' pair,
// three DLE 5 reports give one '5'. A second pair gives another '5', and a bare DLE '#' gives '#',
// so the digits read "55#". The length 21 is given because the bytes contain a NUL-free but split
// literal.
TEST(ModemLine, KeyReportsAndHangUpTones) {
    Harness h;
    h.Start();
    h.Connect();
    ASSERT_TRUE(test::WaitFor([&] { return h.io.commands.contains("AT+VRX"); }, 2000));
    // Wrapped reports repeat while the key is held: one digit. Two presses: two digits.
    h.io.Say(QByteArray("\x01\x02\x10/\x10"
                        "5\x10"
                        "5\x10"
                        "5\x10~\x03\x10/\x10"
                        "5\x10~\x10"
                        "#",
                        21));
    ASSERT_TRUE(test::WaitFor([&] { return h.digits.size() >= 3; }, 2000));
    EXPECT_EQ(h.digits, QString("55#"));
    // Busy after the caller hung up: the driver leaves the stream and goes on hook.
    h.io.Say(QByteArray("\x10"
                        "b",
                        2));
    // DLE 'b' (busy) reports a remote hangup 'b'. The driver then writes DLE '!' to leave receive
    // and sends AT+VLS=0.
    ASSERT_TRUE(test::WaitFor([&] { return !h.hangups.isEmpty(); }, 3000));
    EXPECT_EQ(h.hangups[0], 'b');
    EXPECT_TRUE(h.io.written.contains(QByteArray("\x10!", 2)));
    EXPECT_TRUE(h.io.commands.contains("AT+VLS=0"));
    EXPECT_FALSE(h.line.IsConnected());
}

// XOFF arrives before any audio. 800 samples of -7000 are queued, but nothing may be written for
// 300 ms. After XON, playback must drain, and every DLE on the wire must be doubled.
TEST(ModemLine, PlaybackHonoursXoffAndShieldsDle) {
    Harness h;
    h.line.txLeadMs = 100;
    h.Start();
    h.Connect();
    bool drained = false;
    QObject::connect(h.line.Audio(), &wave::LineAudio::PlaybackDrained, [&] { drained = true; });
    ASSERT_TRUE(h.line.StartPlayback());
    ASSERT_TRUE(test::WaitFor([&] { return h.io.commands.contains("AT+VTX"); }, 3000));
    // The modem says stop before any audio.
    h.io.Say(QByteArray("\x13", 1));
    QCoreApplication::processEvents();
    const qsizetype before = h.io.written.size();
    // Samples whose mu-law code is 0x10 must go out doubled.
    QByteArray pcm;
    for (int i = 0; i < 800; ++i) {
        const int16_t s = -7000; // some value; the check below counts DLEs on the wire
        pcm.append(reinterpret_cast<const char *>(&s), 2);
    }
    h.line.QueuePlayback(pcm);
    // The predicate is never true, so this simply runs the event loop for 300 ms.
    test::WaitFor([] { return false; }, 300);
    EXPECT_EQ(h.io.written.size(), before) << "audio sent during XOFF";
    h.io.Say(QByteArray("\x11", 1));
    ASSERT_TRUE(test::WaitFor([&] { return drained; }, 5000));
    const QByteArray wire = h.io.written.mid(before);
    // μ-law gives one byte per sample, so 800 samples give at least 800 bytes, plus one more for
    // each doubled DLE.
    EXPECT_GE(wire.size(), 800);
    // Every DLE in the audio is doubled: no lone DLE followed by anything else.
    for (qsizetype i = 0; i + 1 < wire.size(); ++i)
        if (wire[i] == '\x10') {
            EXPECT_EQ(wire[i + 1], '\x10') << "at " << i;
            // Skips the second byte of the pair, so it is not taken as a new DLE.
            ++i;
        }
    h.line.StopPlayback();
    // Stopping playback returns to receive, which is a second AT+VRX.
    ASSERT_TRUE(test::WaitFor([&] { return h.io.commands.count("AT+VRX") >= 2; }, 3000));
}

TEST(ModemLine, ReceivingModemThatFallsSilentEndsTheCall) {
    Harness h;
    // With rxSilenceMs at 500, a receive stream with no data ends the call with hangup reason 't'.
    h.line.rxSilenceMs = 500;
    h.Start();
    h.Connect();
    ASSERT_TRUE(test::WaitFor([&] { return h.io.commands.contains("AT+VRX"); }, 2000));
    // ready is cleared, so the check below needs a new Ready after the modem is reset.
    h.ready = false;
    // Nothing arrives after CONNECT: the driver resets the modem and the call is over.
    ASSERT_TRUE(test::WaitFor([&] { return !h.hangups.isEmpty(); }, 5000));
    EXPECT_EQ(h.hangups[0], 't');
    EXPECT_FALSE(h.line.IsConnected());
    ASSERT_TRUE(test::WaitFor([&] { return h.ready; }, 5000));
    EXPECT_FALSE(h.failed);
}

// AT+FCLASS=8 fails, so the driver falls back to AT#CLS=8. AT+VCID=1 fails, so it uses AT#CID=1.
// The # query replies are copies of the + ones, AT#VRX opens receive, and ATA answers VCON. The
// beep uses AT#VTS=[933,0,15].
TEST(ModemLine, OlderCommandGenerationAndBeep) {
    Harness h;
    h.io.finals["AT+FCLASS=8"] = "ERROR";
    h.io.finals["AT+VCID=1"] = "ERROR";
    h.io.replies["AT#VSM=?"] = h.io.replies["AT+VSM=?"];
    h.io.replies["AT#VLS=?"] = h.io.replies["AT+VLS=?"];
    h.io.finals["AT#VRX"] = "CONNECT";
    h.io.finals["ATA"] = "VCON";
    h.Start();
    EXPECT_TRUE(h.line.Caps().hashCommands);
    EXPECT_TRUE(h.line.Caps().hashCid) << h.io.commands.join(" | ").toStdString();
    EXPECT_TRUE(h.io.commands.contains("AT#CLS=8"));
    EXPECT_TRUE(h.io.commands.contains("AT#CID=1"));
    EXPECT_TRUE(h.io.commands.contains("AT#VSM=?"));
    h.io.commands.clear();
    h.Connect();
    EXPECT_TRUE(h.io.commands.contains("ATA"));
    bool beeped = false;
    h.line.Beep([&](bool ok) { beeped = ok; });
    ASSERT_TRUE(test::WaitFor([&] { return beeped; }, 3000));
    EXPECT_TRUE(h.io.commands.contains("AT#VTS=[933,0,15]"));
}

// Beep sends AT+VTS=[933,,150]. For the digits "1!2", each digit goes as its own AT+VTS and '!'
// goes as ATD!;. indexOf returns -1 for a missing command, so the chain of comparisons checks both
// presence and order.
TEST(ModemLine, V253BeepAndHookFlash) {
    Harness h;
    h.Start();
    h.Connect();
    bool beeped = false, sent = false;
    h.line.Beep([&](bool ok) { beeped = ok; });
    h.line.GenerateDigits("1!2", [&](bool ok) { sent = ok; });
    ASSERT_TRUE(test::WaitFor([&] { return beeped && sent; }, 5000));
    const int beep = int(h.io.commands.indexOf("AT+VTS=[933,,150]"));
    const int one = int(h.io.commands.indexOf("AT+VTS=1"));
    const int flash = int(h.io.commands.indexOf("ATD!;"));
    const int two = int(h.io.commands.indexOf("AT+VTS=2"));
    EXPECT_GE(beep, 0);
    EXPECT_GT(one, beep);
    EXPECT_GT(flash, one);
    EXPECT_GT(two, flash);
}

// The exact AT exchange for modems the simulator does not play: the older #CLS generation, a
// modem that wants #CID, a data modem that refuses +VCID, one that refuses both voice classes,
// and one that never answers. Pins the command order so that a change to the sequences shows.
TEST(ModemLine, CommandSequencesOfModemVariants) {
    // The full start-up sequence for a modem that accepts every command; the "#CID only" case adds
    // to it.
    const QByteArray v253Init =
        "AT|ATE0|ATQ0V1|AT+GMM|ATI|AT+FCLASS=?|AT+FCLASS=8|AT|AT+VSM=?|AT+VLS=?|AT|AT+VSM=4,8000|"
        "AT+VSD=128,50|AT+VGT=128|AT+VGR=128|AT+VIT=0|AT+VNH=0|AT+VTD=10|AT+VRA=40|AT+VRN=10|"
        "AT+VCID=1|AT+FCLASS=0|AT|";
    struct Case {
        const char *name;
        QMap<QByteArray, QByteArray> finals;
        QByteArray classList;
        QByteArray init, answer, hangUp; // empty answer: the modem has no voice
    } cases[] = {
        {"#CLS generation",
         {{"AT+FCLASS=8", "ERROR"}, {"AT+VCID=1", "ERROR"}, {"ATA", "VCON"}, {"AT#VRX", "CONNECT"}},
         "0,1,8",
         "AT|ATE0|ATQ0V1|AT+GMM|ATI|AT+FCLASS=?|AT+FCLASS=8|AT#CLS=8|AT|AT#VSM=?|AT#VLS=?|AT|"
         "AT#VSM=4,8000|AT#VSD=128,50|AT#VGT=128|AT#VGR=128|AT#VIT=0|AT#VNH=0|AT#VTD=10|AT#VRA=40|"
         "AT#VRN=10|AT+VCID=1|AT#CLS=0|AT|AT#CID=1|AT",
         "AT#CLS=8|AT#VSM=4,8000|ATA|AT#VRX",
         "AT#VLS=0|ATH0|AT#CLS=0|AT#CID=1|AT"},
        {"#CID only",
         {{"AT+VCID=1", "ERROR"}},
         "0,1,8",
         v253Init + "AT#CID=1|AT",
         "AT+FCLASS=8|AT+VSM=4,8000|AT+VLS=1|AT+VRX",
         "AT+VLS=0|ATH0|AT+FCLASS=0|AT#CID=1|AT"},
        {"data modem refusing +VCID",
         {{"AT+VCID=1", "ERROR"}},
         "0,1",
         "AT|ATE0|ATQ0V1|AT+GMM|ATI|AT+FCLASS=?|AT|AT+VCID=1|AT#CID=1|AT",
         "",
         ""},
        {"voice class refused",
         {{"AT+FCLASS=8", "ERROR"}, {"AT#CLS=8", "ERROR"}},
         "0,1,8",
         "AT|ATE0|ATQ0V1|AT+GMM|ATI|AT+FCLASS=?|AT+FCLASS=8|AT#CLS=8|AT|AT|AT+VCID=1|AT",
         "",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        for (auto it = c.finals.begin(); it != c.finals.end(); ++it)
            h.io.finals[it.key()] = it.value();
        // Each case sets its own class list; "0,1" has no class 8, so that modem gets no voice.
        h.io.replies["AT+FCLASS=?"] = "\r\n" + c.classList;
        // The # queries reuse the + replies, so the # generation finds the same codecs and labels.
        h.io.replies["AT#VSM=?"] = h.io.replies["AT+VSM=?"];
        h.io.replies["AT#VLS=?"] = h.io.replies["AT+VLS=?"];
        h.Start();
        EXPECT_EQ(h.io.commands.join('|'), c.init);
        // Voice is expected exactly when the case lists an answer sequence.
        EXPECT_EQ(h.line.Caps().voice, !c.answer.isEmpty());
        if (c.answer.isEmpty()) continue;
        h.io.commands.clear();
        h.Connect();
        // The last command of the expected answer is waited for, so the whole sequence has been
        // written before it is compared.
        const QByteArray listen = c.answer.mid(c.answer.lastIndexOf('|') + 1);
        ASSERT_TRUE(test::WaitFor([&] { return h.io.commands.contains(listen); }, 2000));
        EXPECT_EQ(h.io.commands.join('|'), c.answer);
        h.io.commands.clear();
        bool down = false;
        h.line.HangUp([&] { down = true; });
        ASSERT_TRUE(test::WaitFor([&] { return down; }, 3000));
        EXPECT_EQ(h.io.commands.join('|'), c.hangUp);
    }
}

// With no reply at all, the driver sends AT twice and then fails with this message. Ready is never
// set.
TEST(ModemLine, ModemSilentFromTheStartIsAskedTwiceThenFails) {
    Harness h;
    h.io.silent = true;
    QString why;
    QObject::connect(&h.line, &ModemLine::Failed, [&](const QString &w) { why = w; });
    h.line.Start();
    ASSERT_TRUE(test::WaitFor([&] { return h.failed; }, 5000));
    EXPECT_EQ(h.io.commands.join('|'), QByteArray("AT|AT"));
    EXPECT_EQ(why, QString("The modem does not answer"));
    EXPECT_FALSE(h.ready);
}
