// Incoming calls from the first ring to the reopened line, through the whole program and the
// simulated line: logging, answering, greeting, beep, recording until silence, hang-up, and the
// ways a call can go otherwise.

#include "telephony/TelephonyTrace.h"
#include "tests/e2e/E2eSupport.h"

#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class IncomingCall : public E2eCall {};

TEST_F(IncomingCall, CallerLeavesAMessageThatEndsWithSilence) {
    settings.MaxRecordTime = 2; // 30 seconds: the silence must end it
    StartAndConnect();
    qint64 logSizeAtAnswer = -1;
    QString topRowAtAnswer;
    QObject::connect(&calls->Connection(), &TModemConnection::LineEvent, form.get(),
                     [&](int code, const QString &) {
                         if (code != EV_ANSWERED) return;
                         logSizeAtAnswer = QFileInfo("CALL.LOG").size();
                         if (form->ListView1->topLevelItemCount())
                             topRowAtAnswer = form->ListView1->topLevelItem(0)->text(hcNumber);
                     });

    linesim::IncomingCall c = Caller();
    // The line listens from the answer on: the caller waits through the greeting and the beep,
    // speaks for four seconds and then says nothing more.
    const QByteArray speech = QByteArray(2 * 8000 * 5 / 2, '\0') + Tone(440, 8000, 4.0, 0.5);
    c.audio.resize(int(speech.size() / 2));
    std::memcpy(c.audio.data(), speech.constData(), size_t(speech.size()));
    c.recordTo = StartDir() + "/heard.wav";
    ASSERT_TRUE(RunCall(c));

    // Logged and listed before the answer, which came at ring RingsToAnswer.
    EXPECT_EQ(logSizeAtAnswer, 616);
    EXPECT_EQ(topRowAtAnswer, "713-555-1234");
    EXPECT_TRUE(ended->answered);
    EXPECT_EQ(ended->rings, 2);
    EXPECT_EQ(ended->ended, "host-hangup");
    EXPECT_TRUE(TTelephonyTrace::Instance().Lines().contains("Qued to hangup in 2 seconds"))
        << "the hang-up follows the closing beep two seconds later";

    // The caller heard the greeting, the beep before the message and the one after it.
    EXPECT_TRUE(Heard(600, 0.8)) << HeardList().toStdString();
    EXPECT_GE(TimesHeard(933), 2) << HeardList().toStdString();

    // The record.
    ASSERT_EQ(QFileInfo("CALL.LOG").size(), 616);
    TCallLog &log = calls->CallLog();
    ASSERT_EQ(log.Count(), 1);
    const TCallRecord &r = log.Head()->Record;
    EXPECT_STREQ(r.Number, "713-555-1234");
    EXPECT_STREQ(r.CallerName, "JOHN DOE");
    EXPECT_EQ(QString::fromLatin1(r.WhenText), TCallLog::FormatWhen(r.CallTime));
    EXPECT_TRUE(r.Result & crTookMessage);
    EXPECT_EQ(r.MessageHeard, 0);
    EXPECT_EQ(form->ListView1->topLevelItem(0)->text(hcName), "JOHN DOE");
    EXPECT_EQ(form->ListView1->topLevelItem(0)->text(hcAction), "Took message");

    // The message: named by the record, 46-byte header, 11025 Hz 16-bit mono, what was said
    // and then seven seconds or so of silence before the recording stopped.
    ASSERT_EQ(MessageFiles().size(), 1);
    const QString name = MessageFiles().first();
    EXPECT_EQ(QString::fromLatin1(r.MessageFile), name);
    EXPECT_TRUE(name.startsWith("msg") && name.endsWith(".wav"));
    const qint64 named = name.mid(3, name.size() - 7).toLongLong();
    EXPECT_GE(named, r.CallTime);
    EXPECT_LE(named, r.CallTime + 30);
    const MessageFile m = ReadMessageFile("Messages/" + name);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.fmtSize, 18u);
    EXPECT_EQ(m.rate, 11025u);
    EXPECT_EQ(m.bits, 16);
    EXPECT_EQ(m.channels, 1);
    EXPECT_EQ(m.dataSize, m.samples.size() * 2);
    const double seconds = double(m.samples.size()) / 11025;
    size_t lastLoud = 0;
    for (size_t i = 0; i < m.samples.size(); ++i)
        if (std::abs(int(m.samples[i])) > 8000) lastLoud = i;
    ASSERT_GT(lastLoud, 0u) << "the caller's words are in the message";
    const double silentTail = seconds - double(lastLoud) / 11025;
    // The first wholly quiet 2-second buffer starts the silence clock; seven seconds later
    // (checked once a second) the recording stops.
    EXPECT_GT(silentTail, 8.5) << "seven seconds of silence end the recording";
    EXPECT_LT(silentTail, 13.5);
    EXPECT_LT(PeakBetween(m.samples, 11025, double(lastLoud) / 11025 + 0.1, seconds), 3000);

    // The whole file is on disk in the log as well.
    TCallLog reread(settings);
    ASSERT_EQ(reread.LoadCallLog(), 1);
    EXPECT_TRUE(reread.Head()->Record.Result & crTookMessage);
    EXPECT_EQ(QString::fromLatin1(reread.Head()->Record.MessageFile), name);
}

TEST_F(IncomingCall, WithoutCallerIdTheRecordComesAtRingThreeAndZeroRingsNeverAnswers) {
    settings.RingsToAnswer = 0;
    StartAndConnect();
    int logAtRing3 = -1;
    QObject::connect(&calls->Connection(), &TModemConnection::LineEvent, form.get(),
                     [&](int code, const QString &) {
                         if (code == EV_RINGING && calls->Calls().RingCount == 3)
                             logAtRing3 = calls->CallLog().Count();
                     });
    linesim::IncomingCall c = Caller();
    c.cid = linesim::CallerId::None;
    c.maxRings = 4;
    ASSERT_TRUE(RunCall(c));
    EXPECT_FALSE(ended->answered);
    EXPECT_EQ(ended->ended, "no-answer");
    EXPECT_EQ(logAtRing3, 1);
    EXPECT_FALSE(form->TakeMessageButton->isVisible());
    ASSERT_EQ(calls->CallLog().Count(), 1);
    const TCallRecord &r = calls->CallLog().Head()->Record;
    EXPECT_STREQ(r.CallerName, "No callerID info");
    EXPECT_STREQ(r.Number, "000-000-0000");
    EXPECT_EQ(r.Result, 0);
    EXPECT_STREQ(r.MessageFile, "");
    EXPECT_EQ(QFileInfo("CALL.LOG").size(), 616);
    EXPECT_TRUE(MessageFiles().isEmpty());
}

TEST_F(IncomingCall, TakeMessageNowBeforeCallerIdAndCallerHangsUpWhileRecording) {
    settings.RingsToAnswer = 0;
    StartAndConnect();
    QObject::connect(&calls->Connection(), &TModemConnection::LineEvent, form.get(),
                     [&](int code, const QString &) {
                         if (code == EV_RINGING && calls->Calls().RingCount == 1)
                             QTimer::singleShot(0, form.get(),
                                                [&] { form->TakeMessageButton->click(); });
                     });
    linesim::IncomingCall c = Caller();
    c.cid = linesim::CallerId::None;
    const QByteArray speech = Tone(440, 8000, 20.0, 0.5);
    c.audio.resize(int(speech.size() / 2));
    std::memcpy(c.audio.data(), speech.constData(), size_t(speech.size()));
    c.hangupAfter = 9;
    ASSERT_TRUE(RunCall(c));
    EXPECT_TRUE(ended->answered);
    EXPECT_EQ(ended->rings, 1);
    EXPECT_EQ(ended->ended, "caller-hangup");

    ASSERT_EQ(calls->CallLog().Count(), 1);
    const TCallRecord &r = calls->CallLog().Head()->Record;
    EXPECT_STREQ(r.CallerName, "Unknown");
    EXPECT_STREQ(r.Number, "000-000-0000");
    EXPECT_TRUE(r.Result & crTookMessage);
    ASSERT_EQ(MessageFiles().size(), 1);
    EXPECT_EQ(QString::fromLatin1(r.MessageFile), MessageFiles().first());
    // What was recorded until the caller hung up is kept, the last partial buffer too.
    const MessageFile m = ReadMessageFile("Messages/" + MessageFiles().first());
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.dataSize, m.samples.size() * 2);
    const double seconds = double(m.samples.size()) / 11025;
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 9.0);
    EXPECT_GT(PeakBetween(m.samples, 11025, 0, seconds), 8000);
    EXPECT_FALSE(calls->Calls().MessageFormVisible());
}

TEST_F(IncomingCall, KeyDuringTheGreetingStopsItAndTheCallStaysUp) {
    ASSERT_TRUE(WriteWav("Greetings/Test Greeting.wav", Tone(600, 11025, 4.0)));
    StartAndConnect();
    linesim::IncomingCall c = Caller();
    c.dtmf = {{2.0, QStringLiteral("5")}};
    c.hangupAfter = 6;
    ASSERT_TRUE(RunCall(c));
    EXPECT_TRUE(ended->answered);
    EXPECT_EQ(ended->ended, "caller-hangup") << "nobody hung up on the caller";
    EXPECT_LT(ended->heardSeconds, 3.5) << "the greeting was cut short";
    EXPECT_FALSE(Heard(933)) << HeardList().toStdString();
    const TCallRecord &r = calls->CallLog().Head()->Record;
    EXPECT_FALSE(r.Result & crTookMessage);
    EXPECT_STREQ(r.MessageFile, "");
    EXPECT_TRUE(MessageFiles().isEmpty());
}

TEST_F(IncomingCall, MaxRecordTimeZeroPlaysTheGreetingOnlyAndHangsUp) {
    settings.MaxRecordTime = 0;
    StartAndConnect();
    ASSERT_TRUE(RunCall(Caller()));
    EXPECT_TRUE(ended->answered);
    EXPECT_EQ(ended->ended, "host-hangup");
    EXPECT_TRUE(Heard(600, 0.8)) << HeardList().toStdString();
    EXPECT_FALSE(Heard(933)) << HeardList().toStdString();
    const TCallRecord &r = calls->CallLog().Head()->Record;
    EXPECT_FALSE(r.Result & crTookMessage);
    EXPECT_STREQ(r.MessageFile, "");
    EXPECT_TRUE(MessageFiles().isEmpty());
    EXPECT_EQ(calls->MessageForm()->StatusLabel->text(), "Done playing greeting only");
}

} // namespace
