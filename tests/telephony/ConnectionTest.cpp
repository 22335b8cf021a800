// The main window's modem connection over hand-driven line devices: connect and disconnect with
// their captions, hints and icons, the not-a-voice-modem notice, silent and shown failures, the
// close after the service lost the line, the setup dialog's modem list and the listing of
// devices.

#include "app/Mainform.h"
#include "settings/Message.h"
#include "settings/StringTable.h"
#include "telephony/ModemConnection.h"
#include "telephony/ModemList.h"
#include "telephony/TelephonyTrace.h"
#include "telephony/Ttapi.h"

#include "tests/telephony/TelephonyTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// Two fake line devices are installed: a voice modem with speakerphone and a data modem with
// neither. The main window's Timer1 is stopped, and the reports and the telephony trace are
// cleared first so that each test sees only its own lines.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearReports();
        TTelephonyTrace::Instance().Clear();
        fakes = test::InstallFakes(
            {{"Fake Voice Modem", true, true}, {"Fake Data Modem", false, false}});
        form = std::make_unique<TMainForm>();
        form->Timer1()->stop(); // the test drives every step itself
        conn = form->findChild<TModemConnection *>();
        // The connection is looked up as a child object first, and the form's Connection member is
        // the fallback.
        if (!conn) conn = form->Connection;
    }
    void TearDown() override {
        // The modem is closed before the form is destroyed, and the fakes are removed last so that
        // no later test finds them.
        conn->CloseModem();
        form.reset();
        test::InstallNoDevices();
    }

    // Puts the name in the settings field and refreshes the status, which is how the Connect
    // button's enabled state follows the chosen modem.
    void ChooseModem(const QString &name) {
        SetFieldText(form->Settings.ModemName, name);
        form->UpdateConnectionStatus();
    }
    QString Status() const { return form->StatusLabel->text(); }

    std::vector<test::FakeLine *> fakes;
    std::unique_ptr<TMainForm> form;
    TModemConnection *conn = nullptr;
};

void ExpectNotConnected(TMainForm &f) {
    EXPECT_EQ(f.Tapi(), nullptr);
    EXPECT_EQ(f.StatusLabel->text(), QStringLiteral("Not connected"));
    EXPECT_EQ(f.StatusLabel->toolTip(),
              QStringLiteral("Click connect button below to begin waiting for calls"));
    EXPECT_EQ(f.ConnectButton->text(), QStringLiteral("Connect"));
    EXPECT_EQ(f.ConnectButton->toolTip(), QStringLiteral("Click to begin listening for calls"));
    // The icons are compared by cacheKey, which matches only when both come from the same icon
    // data.
    EXPECT_EQ(f.windowIcon().cacheKey(), f.DisconnectedIcon().cacheKey());
}

TEST_F(ConnectionTest, WithoutAModemTheConnectButtonIsDisabled) {
    ChooseModem(QString());
    ExpectNotConnected(*form);
    EXPECT_FALSE(form->ConnectButton->isEnabled());
    // A name made only of spaces counts as no modem.
    ChooseModem(QStringLiteral("   "));
    EXPECT_FALSE(form->ConnectButton->isEnabled());
    ChooseModem(QStringLiteral("Fake Voice Modem"));
    EXPECT_TRUE(form->ConnectButton->isEnabled());
}

TEST_F(ConnectionTest, ConnectListensAndDisconnectReturns) {
    ChooseModem(QStringLiteral("Fake Voice Modem"));
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), true);
    form->UpdateConnectionStatus();
    ASSERT_NE(form->Tapi(), nullptr);
    // Once connected, the window's session pointer and the connection's session are one object,
    // and a voice modem connects without any box.
    EXPECT_EQ(form->Tapi(), conn->Session());
    EXPECT_TRUE(test::Prompts().History().empty());
    EXPECT_TRUE(fakes[0]->open);
    EXPECT_EQ(Status(), QStringLiteral("Listening for calls on Fake Voice Modem"));
    EXPECT_EQ(form->StatusLabel->toolTip(), QStringLiteral("Listening for calls"));
    EXPECT_EQ(form->ConnectButton->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(form->ConnectButton->toolTip(), QStringLiteral("Click to disconnect"));
    EXPECT_TRUE(form->ConnectButton->isEnabled());
    EXPECT_EQ(form->windowIcon().cacheKey(), form->ConnectedIcon().cacheKey());
    EXPECT_TRUE(form->SpeechLoadPending);
    EXPECT_TRUE(form->RecordConversationButton->isEnabled());
    EXPECT_TRUE(form->UseSpeakerPhoneButton->isEnabled());
    EXPECT_EQ(form->UseSpeakerPhoneButton->toolTip(),
              QStringLiteral("Turn speaker phone on or off"));

    // Every line of the session went to the trace.
    const QStringList trace = TTelephonyTrace::Instance().Lines();
    // Modems=2 counts both fakes, the data modem included.
    EXPECT_TRUE(trace.contains(QStringLiteral("Init Line OK # Modems=2")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Opened Fake Voice Modem")));
    EXPECT_TRUE(trace.contains(QStringLiteral("this was a test")));

    // Connecting again changes nothing.
    TTapi *session = form->Tapi();
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), true);
    EXPECT_EQ(form->Tapi(), session);
    // opens stays at 1, so the fake device was not opened a second time.
    EXPECT_EQ(fakes[0]->opens, 1);

    conn->CloseModem();
    form->UpdateConnectionStatus();
    ExpectNotConnected(*form);
    EXPECT_TRUE(form->ConnectButton->isEnabled());
    // After a disconnect recording is disabled, but Connect stays enabled because a modem is still
    // chosen.
    EXPECT_FALSE(form->RecordConversationButton->isEnabled());
    EXPECT_FALSE(fakes[0]->open);
}

TEST_F(ConnectionTest, NotAVoiceModemNoticeCanBeSilenced) {
    ChooseModem(QStringLiteral("Fake Data Modem"));
    QString shown;
    // The handler reads the notice, ticks DontShowAgain and clicks OK. The tick is what stores the
    // answer under strNotVoiceModem, which LookUpAnswer later returns as 1.
    test::Prompts().OnDialog([&shown](QDialog &d) {
        shown = d.findChild<QTextEdit *>()->toPlainText();
        d.findChild<QCheckBox *>("DontShowAgain")->setChecked(true);
        d.findChild<QPushButton *>("OKButton")->click();
        return 0;
    });
    conn->OpenModem(QStringLiteral("Fake Data Modem"), true);
    ASSERT_NE(form->Tapi(), nullptr); // a data modem still connects
    EXPECT_EQ(
        shown,
        QStringLiteral("The modem you have selected \"Fake Data Modem\" is not a voice modem.  It "
                       "might not be possible for Veltrin to be an answering machine or detect "
                       "caller ID."));
    EXPECT_FALSE(form->UseSpeakerPhoneButton->isEnabled());
    EXPECT_EQ(form->UseSpeakerPhoneButton->toolTip(),
              QStringLiteral("Your modem does not support speaker phone"));
    EXPECT_EQ(LookUpAnswer(strNotVoiceModem), 1);

    // The history size is taken before the reconnect, so the final check counts only windows shown
    // after it.
    const size_t windows = test::Prompts().History().size();
    conn->CloseModem();
    conn->OpenModem(QStringLiteral("Fake Data Modem"), true);
    EXPECT_NE(form->Tapi(), nullptr);
    EXPECT_EQ(test::Prompts().History().size(), windows); // remembered: not shown again
}

TEST_F(ConnectionTest, NoticeIsNotShownOnASilentConnect) {
    // false asks for a silent connect, so no notice appears even for a data modem.
    conn->OpenModem(QStringLiteral("Fake Data Modem"), false);
    EXPECT_NE(form->Tapi(), nullptr);
    EXPECT_TRUE(test::Prompts().History().empty());
}

TEST_F(ConnectionTest, MissingModemFailsSilentlyAtStartAndLoudlyOnTheButton) {
    ChooseModem(QStringLiteral("No Such Modem"));
    // At start, with false, a missing modem fails without a box; from the button, with true, it
    // shows one box giving the device-number lookup as the reason.
    conn->OpenModem(QStringLiteral("No Such Modem"), false);
    form->UpdateConnectionStatus();
    ExpectNotConnected(*form);
    EXPECT_TRUE(test::Prompts().History().empty());

    conn->OpenModem(QStringLiteral("No Such Modem"), true);
    EXPECT_EQ(form->Tapi(), nullptr);
    ASSERT_EQ(test::Prompts().History().size(), 1u);
    EXPECT_EQ(test::Prompts().History()[0].caption, QStringLiteral(" "));
    EXPECT_EQ(test::Prompts().History()[0].text,
              QStringLiteral("Can't get device # for modem \"No Such Modem\".\rReason: Unknown"));
}

TEST_F(ConnectionTest, ModemTakenByAnotherProgramCantBeOpened) {
    TTapi other;
    ASSERT_EQ(other.Initialize(), 0);
    ASSERT_EQ(other.OpenLine(0, nullptr), 0);
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), true);
    EXPECT_EQ(form->Tapi(), nullptr);
    ASSERT_EQ(test::Prompts().History().size(), 1u);
    EXPECT_EQ(
        test::Prompts().History()[0].text,
        QStringLiteral("Can't open modem \"Fake Voice Modem\".\rReason: Line already allocated"));
}

TEST_F(ConnectionTest, LineLostIsClosedOneSecondLater) {
    ChooseModem(QStringLiteral("Fake Voice Modem"));
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), false);
    ASSERT_NE(form->Tapi(), nullptr);
    // Unplug makes the fake report the line as lost. The connection does not close inside that
    // event: it arms Timer2 for 1000 ms and closes the line when the timer fires.
    fakes[0]->Unplug();
    ASSERT_TRUE(test::WaitFor([&] { return conn->Timer2->isActive(); }));
    EXPECT_EQ(conn->Timer2->interval(), 1000);
    EXPECT_NE(form->Tapi(), nullptr); // not inside the event
    // The longer limit of 10000 ms leaves ample room for the one-second timer to fire.
    ASSERT_TRUE(test::WaitFor([&] { return form->Tapi() == nullptr; }, 10000));
    ExpectNotConnected(*form);
    EXPECT_TRUE(TTelephonyTrace::Instance().Lines().contains(QStringLiteral("Line Close")));
}

TEST_F(ConnectionTest, ControllerHearsEventsAndCallerIds) {
    std::vector<int> codes;
    std::vector<QString> names;
    QObject::connect(conn, &TModemConnection::LineEvent,
                     [&codes](int code, const QString &) { codes.push_back(code); });
    QObject::connect(conn, &TModemConnection::CallerId,
                     [&names](unsigned, const QString &name, const QString &number) {
                         names.push_back(name + "/" + number);
                     });
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), false);
    ASSERT_NE(form->Tapi(), nullptr);
    // A ring, then caller ID with both the name and the address flags set. CallerId delivers the
    // name and the number, and a ringing event reaches LineEvent.
    fakes[0]->Ring(1);
    fakes[0]->GiveCallerId(tapi::LINECALLPARTYID_NAME | tapi::LINECALLPARTYID_ADDRESS, "JOHN DOE",
                           "5551234");
    ASSERT_TRUE(test::WaitFor([&] { return !names.empty(); }));
    EXPECT_EQ(names, std::vector<QString>{QStringLiteral("JOHN DOE/5551234")});
    EXPECT_NE(std::find(codes.begin(), codes.end(), int(EV_RINGING)), codes.end());
}

TEST_F(ConnectionTest, ClosingFromInsideAnEventIsSafe) {
    // A handler that disconnects while the session is still inside its callback: the session
    // must outlive the callback (run under AddressSanitizer this catches a use after free).
    QObject::connect(conn, &TModemConnection::LineEvent, [this](int code, const QString &) {
        if (code == EV_RINGING || code == EV_TRACE) conn->CloseModem();
    });
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), false);
    EXPECT_EQ(form->Tapi(), nullptr); // closed by its own first trace line
    // All LineEvent handlers are removed before a handler that closes only on ringing is added, so
    // the second open stays up until the fake rings.
    QObject::disconnect(conn, &TModemConnection::LineEvent, nullptr, nullptr);
    QObject::connect(conn, &TModemConnection::LineEvent, [this](int code, const QString &) {
        if (code == EV_RINGING) conn->CloseModem();
    });
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), false);
    ASSERT_NE(form->Tapi(), nullptr);
    fakes[0]->Ring(1);
    ASSERT_TRUE(test::WaitFor([&] { return form->Tapi() == nullptr; }));
    // A 50 ms wait on a condition that never holds lets queued events run, so any late callback on
    // the closed session happens before the final check.
    test::WaitFor([] { return false; }, 50);
    EXPECT_FALSE(fakes[0]->open);
}

TEST_F(ConnectionTest, SpeakerphoneCheckBoxSwitchesAtOnce) {
    conn->OpenModem(QStringLiteral("Fake Voice Modem"), false);
    ASSERT_NE(form->Tapi(), nullptr);
    // The speakerphone change reaches the fake asynchronously, so each state is waited for rather
    // than checked at once.
    conn->UseSpeakerPhoneButtonClick(true);
    ASSERT_TRUE(test::WaitFor([&] { return fakes[0]->speakerOn; }));
    conn->UseSpeakerPhoneButtonClick(false);
    ASSERT_TRUE(test::WaitFor([&] { return !fakes[0]->speakerOn; }));
}

// ---- the setup dialog's list and the listing ----------------------------------------------------

TEST(ModemList, ListsInstalledModemsInOrder) {
    // A device with an empty name is left out of the list, so three fakes give two entries.
    test::InstallFakes({{"Modem One"}, {""}, {"Modem Two"}});
    QComboBox list;
    QPushButton control;
    // The braced list holds controls whose enabled state follows whether any modem was found.
    ListModems(&list, {&control}, nullptr);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0), QStringLiteral("Modem One"));
    EXPECT_EQ(list.itemText(1), QStringLiteral("Modem Two"));
    EXPECT_TRUE(control.isEnabled());
    EXPECT_TRUE(test::Prompts().History().empty());
    // This suite has no fixture, so each test removes its own fakes to keep them out of later
    // tests.
    test::InstallNoDevices();
}

TEST(ModemList, SaysWhenNoModemIsInstalled) {
    test::InstallNoDevices();
    QString shown;
    // With no devices a dialog shows the strNoModems text; the handler records that text and
    // closes the dialog with OK.
    test::Prompts().OnDialog([&shown](QDialog &d) {
        shown = d.findChild<QTextEdit *>()->toPlainText();
        d.findChild<QPushButton *>("OKButton")->click();
        return 0;
    });
    QComboBox list;
    QPushButton control;
    ListModems(&list, {&control}, nullptr);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.itemText(0), QStringLiteral("No modems installed"));
    EXPECT_FALSE(control.isEnabled());
    EXPECT_EQ(shown, LoadStr(strNoModems));
}

TEST(ModemList, ListingGivesNameVoiceAndSpeakerphone) {
    test::InstallFakes({{"Fake Voice Modem", true, true},
                        {"Fake Data Modem", false, false},
                        {"Quiet", true, false}});
    // Each listing line gives the name, then the voice and speakerphone flags, separated by tabs
    // and in device order.
    EXPECT_EQ(ModemListing(),
              (QStringList{QStringLiteral("Fake Voice Modem\tvoice=yes\tspeakerphone=yes"),
                           QStringLiteral("Fake Data Modem\tvoice=no\tspeakerphone=no"),
                           QStringLiteral("Quiet\tvoice=yes\tspeakerphone=no")}));
    test::InstallNoDevices();
    EXPECT_TRUE(ModemListing().isEmpty());
}

TEST(ModemList, ProbeOfAMissingModemFindsNothing) {
    test::InstallFakes({{"Fake Voice Modem"}});
    TModemCapabilities caps;
    // Preset to true so the test can see that a failed probe clears it.
    caps.IsVoiceModem = true;
    EXPECT_EQ(ProbeModem(QStringLiteral("Nothing Here"), caps), 0);
    EXPECT_FALSE(caps.IsVoiceModem);
    EXPECT_FALSE(caps.CanPlayRecord);
    EXPECT_FALSE(caps.CanBeSpeakerPhone);
    EXPECT_EQ(caps.ErrorText, QStringLiteral("Unknown"));

    // A modem without a voice path: voice, no play and record, speakerphone.
    EXPECT_EQ(ProbeModem(QStringLiteral("Fake Voice Modem"), caps), 1);
    EXPECT_TRUE(caps.IsVoiceModem);
    EXPECT_FALSE(caps.CanPlayRecord);
    EXPECT_TRUE(caps.CanBeSpeakerPhone);
    test::InstallNoDevices();
}

} // namespace

#include "app/CommandLine.h"

namespace {

TEST(ModemList, CommandLineAsksForTheListing) {
    EXPECT_TRUE(ParseCommandLine(QStringList{"veltrin", "--list-modems"}).ListModems);
    EXPECT_FALSE(ParseCommandLine(QStringList{"veltrin"}).ListModems);
}

} // namespace
