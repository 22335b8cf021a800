// The telephony session against the line simulator on a pty, through the real modem driver, in
// real time: an incoming call from ring to reopen, caller identification kinds, placing a call,
// the modem probe, the not-a-voice-modem notice and a modem unplugged while connected.

#include "app/Mainform.h"
#include "platform/linesim/Simulator.h"
#include "platform/modem/ModemDevices.h"
#include "platform/wave/LineAudio.h"
#include "settings/Message.h"
#include "settings/StringTable.h"
#include "telephony/ModemConnection.h"
#include "telephony/Ttapi.h"

#include "tests/telephony/TelephonyTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// The same name is given to the simulated device and used by FindDevice, ProbeModem and OpenModem,
// so the lookups match it exactly; DataModemGetsTheNoticeOnce also expects it quoted inside the
// notice text, so renaming it means changing that expected string too.
const QString kModem = QStringLiteral("Sim Test Modem");
// Used as the timeout of every WaitFor in this file.
constexpr int kWait = 15000; // generous: a loaded machine may be slow

// Each test starts a simulator with a persona and routes the telephony service to one modem device
// on the simulator's pty; the reports caught by the test callbacks are cleared at both ends so no
// test sees another's events.
class SimCallTest : public ::testing::Test {
protected:
    // The device is a voice modem unless the persona is exactly "data-only"; whether it has a
    // speakerphone is asked of the simulator per persona, so the device matches what the simulated
    // modem answers.
    void StartSim(const QString &persona) {
        test::ClearReports();
        sim = std::make_unique<linesim::Simulator>(persona);
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        sim->SetRingInterval(1.0);
        const QString path = sim->DevicePath();
        const bool voice = persona != QLatin1String("data-only");
        const bool speaker = linesim::Simulator::HasSpeakerphone(persona);
        // path, voice and speaker are captured by value, so the source can still build the device
        // after StartSim returns; each call to the source creates a fresh ModemDevice.
        tapi::SetLineDeviceSource([path, voice, speaker] {
            std::vector<std::unique_ptr<tapi::LineDevice>> out;
            auto d = std::make_unique<modem::ModemDevice>(kModem, path, voice, speaker);
            // An abandoned call is noticed sooner than with real ring cadences.
            d->configure = [](modem::ModemLine &l) { l.ringGapMs = 3000; };
            out.push_back(std::move(d));
            return out;
        });
    }
    // The device source is replaced before the simulator is destroyed, so any later device
    // enumeration finds no device rather than the pty that is about to go away.
    void TearDown() override {
        test::InstallNoDevices();
        sim.reset();
        test::ClearReports();
    }

    // Static so that WaitFor can take it as a plain function. The static_cast holds only while the
    // source installed by StartSim is in place, because that source yields a single ModemDevice.
    // The result is false while there is no device or no line yet.
    static bool ModemReady() {
        const auto devices = tapi::LineDevices();
        if (devices.empty()) return false;
        auto *m = static_cast<modem::ModemDevice *>(devices[0]);
        return m->Line() && m->Line()->IsReady();
    }

    // Opens the line in t and waits until the modem is initialised.
    void Open(TTapi &t) {
        // Recording is installed before Initialize, so the reports from initialising and opening
        // are captured as well.
        test::Record(t);
        ASSERT_EQ(t.Initialize(), 0);
        ASSERT_EQ(t.InitializePhone(), 0);
        // The simulated modem is the only device, so it must be found at id 0.
        const int id = t.FindDevice(kModem.toLatin1().constData());
        ASSERT_EQ(id, 0);
        ASSERT_EQ(t.OpenLine(uint32_t(id), nullptr), 0);
        // OpenLine returns before the modem has been initialised, so the test blocks here until
        // the line says it is ready.
        ASSERT_TRUE(test::WaitFor(&ModemReady, kWait));
    }

    // Every incoming call uses the same name and number; only cid changes, and it selects how the
    // caller is identified. The one-second ring interval matches the interval set in StartSim.
    linesim::IncomingCall Caller(linesim::CallerId cid) {
        linesim::IncomingCall c;
        c.number = QStringLiteral("5551234");
        c.name = QStringLiteral("JOHN DOE");
        c.cid = cid;
        c.ringInterval = 1.0;
        c.maxRings = 20;
        return c;
    }

    std::unique_ptr<linesim::Simulator> sim;
};

TEST_F(SimCallTest, IncomingCallFromRingToReopen) {
    StartSim(QStringLiteral("v253"));
    TTapi t;
    Open(t);
    // The open in Open is the first EV_LINE_OPENED; the reopen after hang-up is checked below as
    // the second.
    ASSERT_EQ(test::CountEvents(EV_LINE_OPENED), 1);

    ASSERT_TRUE(sim->PlaceCall(Caller(linesim::CallerId::Full)));
    // Caller identification is awaited first, and the ring after it; at that point the offer has
    // already been taken and accepted as owner, though the call is not yet connected.
    ASSERT_TRUE(test::WaitFor([] { return !test::CallerIds().empty(); }, kWait));
    EXPECT_EQ(test::CallerIds()[0].name, "JOHN DOE");
    EXPECT_EQ(test::CallerIds()[0].number, "5551234");
    ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(EV_RINGING) >= 1; }, kWait));
    EXPECT_TRUE(test::HasEvent(2, "Call State Offering - we own this call"));
    EXPECT_TRUE(test::HasEvent(2, "lineAccept OK"));
    EXPECT_EQ(t.CallOffered, 1);
    EXPECT_EQ(t.IsCallOwner(), 1);
    EXPECT_EQ(t.IsConnected(), 0);

    EXPECT_GE(t.Answer(), 0);
    ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(EV_CONNECTED) == 1; }, kWait));
    // EV_ANSWERED must be reported, and it must come before EV_CONNECTED in the event order;
    // IndexOf finds the first of each.
    const int answered = test::IndexOf(EV_ANSWERED);
    ASSERT_GE(answered, 0);
    EXPECT_LT(answered, test::IndexOf(EV_CONNECTED));
    EXPECT_EQ(t.IsConnected(), 1);
    EXPECT_EQ(sim->State(), QStringLiteral("connected"));

    // While connected, both wave directions return 1 and set WaveDeviceId to the line audio base
    // id.
    EXPECT_EQ(t.GetDeviceId("wave/out"), 1);
    EXPECT_EQ(t.WaveDeviceId, uint32_t(wave::kLineWaveDeviceBase));
    EXPECT_EQ(t.GetDeviceId("wave/in"), 1);
    EXPECT_EQ(t.WaveDeviceId, uint32_t(wave::kLineWaveDeviceBase));

    // The far end hangs up, and the session reports the disconnect; it is the test that hangs up
    // the owned call afterwards.
    sim->CallerHangsUp();
    ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(EV_DISCONNECTED) == 1; }, kWait));

    // The owner hangs up on the disconnected call; at idle the line is closed and reopened.
    EXPECT_EQ(t.Hangup(), 1);
    EXPECT_TRUE(test::HasEvent(EV_HUNG_UP, "Hangup success"));
    ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(EV_LINE_OPENED) == 2; }, kWait));
    EXPECT_TRUE(test::HasEvent(1, "Call State Idle"));
    EXPECT_TRUE(test::HasEvent(0, "Closed line"));
    EXPECT_EQ(t.CallOffered, 0);

    // By now the call is gone, so a second hang-up returns 0 and traces "Hangup failed".
    EXPECT_EQ(t.Hangup(), 0);
    EXPECT_TRUE(test::HasEvent(0, "Hangup failed"));
}

TEST_F(SimCallTest, WithheldCallersAreNamedByKind) {
    StartSim(QStringLiteral("v253"));
    TTapi t;
    Open(t);
    const std::pair<linesim::CallerId, const char *> rows[] = {
        {linesim::CallerId::Private, "Caller Blocked"},
        {linesim::CallerId::OutOfArea, "Out Of Area"},
    };
    // Open already produced one EV_LINE_OPENED; each call's hang-up reopens the line, so after the
    // first call the count is 2 and after the second it is 3.
    int opened = 1;
    for (const auto &[cid, name] : rows) {
        SCOPED_TRACE(name);
        // Cleared each round so that index 0 is this call's report and not the previous one's.
        test::CallerIds().clear();
        // The line is reopened after every call: the modem initialises again first.
        ASSERT_TRUE(test::WaitFor(
            [&] { return sim->State() == QLatin1String("idle") && ModemReady(); }, kWait));
        ASSERT_TRUE(sim->PlaceCall(Caller(cid)));
        ASSERT_TRUE(test::WaitFor([] { return !test::CallerIds().empty(); }, kWait));
        EXPECT_EQ(test::CallerIds()[0].name, name);
        // For both withheld kinds the number is replaced by ten zeros, and the kind's text takes
        // the place of the name.
        EXPECT_EQ(test::CallerIds()[0].number, "0000000000");
        EXPECT_GE(t.Answer(), 0);
        ASSERT_TRUE(test::WaitFor([&] { return t.IsConnected() == 1; }, kWait));
        EXPECT_EQ(t.Hangup(), 1);
        ++opened;
        ASSERT_TRUE(
            test::WaitFor([&] { return test::CountEvents(EV_LINE_OPENED) == opened; }, kWait));
    }
}

TEST_F(SimCallTest, PlacedCallDialsLettersAsDigits) {
    StartSim(QStringLiteral("v253"));
    TTapi t;
    Open(t);
    // The scripted far end answers the next outgoing call, ringing once a second.
    linesim::OutgoingScript far;
    far.mode = linesim::OutgoingScript::Mode::Answer;
    far.ringInterval = 1.0;
    sim->SetNextOutgoing(far);
    // "555-CALL" becomes "555-2255" by the keypad letters, and the simulator then records a dial
    // string containing "5552255", with no dash in it.
    EXPECT_GE(t.MakeCall("555-CALL"), 0);
    EXPECT_NE(t.hCall, 0u);
    // hCall is already set by the first MakeCall, so a second call is refused with -1 before
    // anything is dialled.
    EXPECT_EQ(t.MakeCall("5551234"), -1); // a call is already owned
    ASSERT_TRUE(test::WaitFor([&] { return !sim->DialStrings().isEmpty(); }, kWait));
    EXPECT_TRUE(sim->DialStrings().first().contains(QStringLiteral("5552255")))
        << sim->DialStrings().first().toStdString();
    EXPECT_TRUE(test::HasEvent(EV_DIALING, "Call State Dialing"));
    // Hanging up the placed call also closes and reopens the line, which gives the second
    // EV_LINE_OPENED.
    EXPECT_EQ(t.Hangup(), 1);
    ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(EV_LINE_OPENED) == 2; }, kWait));
}

TEST_F(SimCallTest, ProbeFindsEveryCapability) {
    StartSim(QStringLiteral("v253"));
    TModemCapabilities caps;
    // No session or open line is needed: ProbeModem works from the device name alone and fills
    // caps with what the v253 persona reports.
    EXPECT_EQ(ProbeModem(kModem, caps), 1);
    EXPECT_TRUE(caps.IsVoiceModem);
    EXPECT_TRUE(caps.CanPlayRecord);
    EXPECT_TRUE(caps.CanBeSpeakerPhone);
}

// Runs the main window over the same simulator, and reaches its modem connection to open and close
// the modem directly.
class SimWindowTest : public SimCallTest {
protected:
    void MakeForm() {
        form = std::make_unique<TMainForm>();
        // Timer1 is stopped so that only the calls the test makes act on the window.
        form->Timer1()->stop();
        SetFieldText(form->Settings.ModemName, kModem);
        // The connection is taken as a child of the form when there is one, and from the form's
        // Connection member otherwise.
        conn = form->findChild<TModemConnection *>();
        if (!conn) conn = form->Connection;
    }
    void TearDown() override {
        // When conn is a child of the form it is destroyed together with the form, so the modem
        // has to be closed before form.reset().
        if (conn) conn->CloseModem();
        form.reset();
        SimCallTest::TearDown();
    }
    std::unique_ptr<TMainForm> form;
    TModemConnection *conn = nullptr;
};

TEST_F(SimWindowTest, UnpluggedModemEndsNotConnected) {
    StartSim(QStringLiteral("v253"));
    MakeForm();
    conn->OpenModem(kModem, true);
    // The status label is refreshed explicitly after the open before it is checked.
    form->UpdateConnectionStatus();
    ASSERT_NE(form->Tapi(), nullptr);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Listening for calls on ") + kModem);
    EXPECT_TRUE(form->UseSpeakerPhoneButton->isEnabled());
    ASSERT_TRUE(test::WaitFor(&ModemReady, kWait));

    // Destroying the simulator removes the pty under the open line; the window must notice this by
    // itself, drop its session and stop Timer2.
    sim.reset(); // the pty goes away
    ASSERT_TRUE(test::WaitFor([&] { return form->Tapi() == nullptr; }, kWait));
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Not connected"));
    EXPECT_FALSE(conn->Timer2->isActive());
}

TEST_F(SimWindowTest, DataModemGetsTheNoticeOnce) {
    StartSim(QStringLiteral("data-only"));
    MakeForm();
    int shown = 0;
    // The handler stands in for the user: it counts each notice, checks its text, ticks
    // DontShowAgain and presses OK.
    test::Prompts().OnDialog([&shown](QDialog &d) {
        ++shown;
        EXPECT_TRUE(d.findChild<QTextEdit *>()->toPlainText().contains(
            QStringLiteral("\"Sim Test Modem\" is not a voice modem.")));
        d.findChild<QCheckBox *>("DontShowAgain")->setChecked(true);
        d.findChild<QPushButton *>("OKButton")->click();
        return 0;
    });
    conn->OpenModem(kModem, true);
    ASSERT_NE(form->Tapi(), nullptr);
    // The notice is shown from within OpenModem, since the count is already 1 when the call
    // returns; a data-only modem also leaves the speakerphone button disabled.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form->UseSpeakerPhoneButton->isEnabled());
    conn->CloseModem();
    conn->OpenModem(kModem, true);
    EXPECT_NE(form->Tapi(), nullptr);
    // DontShowAgain was ticked on the first notice, so the second open succeeds without showing it
    // again.
    EXPECT_EQ(shown, 1);
}

} // namespace
