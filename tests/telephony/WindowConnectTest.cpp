// The main window's Connect/Disconnect button, the password that guards disconnecting, the
// start-up connect and the window's own close, over hand-driven line devices.

#include "app/Mainform.h"
#include "telephony/ModemConnection.h"
#include "telephony/Ttapi.h"

#include "tests/telephony/TelephonyTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// Stamps the copy with SettingsVersion and writes the struct's raw bytes to SettingsFileName in
// the current directory, which is the test's fresh start directory; a failed write ends only this
// helper, not the calling test.
void StoreSettings(const TSettings &s) {
    TSettings copy = s;
    copy.Version = SettingsVersion;
    ASSERT_TRUE(test::WriteFile(QString::fromLatin1(SettingsFileName),
                                QByteArray(reinterpret_cast<const char *>(&copy), sizeof copy)));
}

// Starts from SetDefaults so every other field holds its default, then names the modem the form
// will look for.
TSettings WithModem(const QString &name) {
    TSettings s;
    SetDefaults(s);
    SetFieldText(s.ModemName, name);
    return s;
}

// Queues one dialog handler, so only the next modal window shown through Prompts().Exec gets this
// text in its "PasswordBox" and its "OKButton" clicked; the returned 0 matters only if the click
// leaves the window open.
void TypePassword(const QString &text) {
    test::Prompts().OnDialog([text](QDialog &d) {
        d.findChild<QLineEdit *>("PasswordBox")->setText(text);
        d.findChild<QPushButton *>("OKButton")->click();
        return 0;
    });
}

// Each test gets one fake line called "Fake Voice Modem", and TearDown removes every fake device
// so later tests start with none.
class WindowConnectTest : public ::testing::Test {
protected:
    void SetUp() override { fakes = test::InstallFakes({{"Fake Voice Modem", true, true}}); }
    void TearDown() override { test::InstallNoDevices(); }
    std::vector<test::FakeLine *> fakes;
};

TEST_F(WindowConnectTest, ButtonConnectsAndDisconnectsBehindThePassword) {
    TSettings s = WithModem(QStringLiteral("Fake Voice Modem"));
    SetFieldText(s.Password, QStringLiteral("secret"));
    s.PwStopListening = 1;
    s.ConnectAtStartup = 0;
    StoreSettings(s);
    TMainForm form;
    // Stopping the form's timer means ticks run only when a test calls Timer1Timer itself.
    form.Timer1()->stop();
    auto *connection = form.findChild<TModemConnection *>();
    ASSERT_NE(connection, nullptr);

    // With ConnectAtStartup 0 nothing is open yet, so this click is the first connect, and the
    // form's session must be the same object the connection child holds.
    form.ConnectButton->click();
    ASSERT_NE(form.Tapi(), nullptr);
    EXPECT_EQ(form.Tapi(), connection->Session());
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Listening for calls on Fake Voice Modem"));
    EXPECT_EQ(form.ConnectButton->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(test::Prompts().History().empty()); // connecting asks nothing

    // A wrong password must leave the session open and the status unchanged, because
    // PwStopListening is 1.
    TypePassword(QStringLiteral("wrong"));
    form.ConnectButton->click();
    EXPECT_NE(form.Tapi(), nullptr);
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Listening for calls on Fake Voice Modem"));

    // The stored password is "secret", so the disconnect that follows shows the comparison ignores
    // letter case.
    TypePassword(QStringLiteral("SECRET"));
    form.ConnectButton->click();
    EXPECT_EQ(form.Tapi(), nullptr);
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Not connected"));
    EXPECT_EQ(form.ConnectButton->text(), QStringLiteral("Connect"));
    // Disconnecting must also close the fake line, not only clear the form's session.
    EXPECT_FALSE(fakes[0]->open);
}

TEST_F(WindowConnectTest, StartUpConnectToAMissingModemFailsSilently) {
    TSettings s = WithModem(QStringLiteral("No Such Modem"));
    s.ConnectAtStartup = 1;
    StoreSettings(s);
    TMainForm form;
    form.Timer1()->stop();
    form.Timer1Timer(); // the queue-file tick
    // Moves the manual clock forward 2 seconds so the second tick's connect attempt is due.
    test::TestClock().Advance(2);
    form.Timer1Timer(); // the connect attempt
    EXPECT_EQ(form.Tapi(), nullptr);
    // A missing modem must show no prompt at all, so the History stays empty.
    EXPECT_TRUE(test::Prompts().History().empty());
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Not connected"));
    EXPECT_NE(form.ReconnectTime, 0); // tried again on later ticks
}

TEST_F(WindowConnectTest, StartUpConnectToThePresentModem) {
    TSettings s = WithModem(QStringLiteral("Fake Voice Modem"));
    s.ConnectAtStartup = 1;
    StoreSettings(s);
    TMainForm form;
    form.Timer1()->stop();
    form.Timer1Timer();
    test::TestClock().Advance(2);
    form.Timer1Timer();
    ASSERT_NE(form.Tapi(), nullptr);
    // On success the form clears ReconnectTime, so no retry is scheduled.
    EXPECT_EQ(form.ReconnectTime, 0);
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Listening for calls on Fake Voice Modem"));
}

TEST_F(WindowConnectTest, ClosingTheWindowReleasesTheModem) {
    StoreSettings(WithModem(QStringLiteral("Fake Voice Modem")));
    {
        TMainForm form;
        form.Timer1()->stop();
        form.OpenModem(QStringLiteral("Fake Voice Modem"), true);
        ASSERT_NE(form.Tapi(), nullptr);
        EXPECT_TRUE(fakes[0]->open);
    }
    EXPECT_FALSE(fakes[0]->open);
}

TEST_F(WindowConnectTest, SpeakerphoneCheckBoxSwitchesTheModem) {
    StoreSettings(WithModem(QStringLiteral("Fake Voice Modem")));
    TMainForm form;
    form.Timer1()->stop();
    form.OpenModem(QStringLiteral("Fake Voice Modem"), true);
    ASSERT_TRUE(form.UseSpeakerPhoneButton->isEnabled());
    form.UseSpeakerPhoneButton->click();
    EXPECT_TRUE(form.Settings.UseSpeakerPhone);
    // The fake's speaker flag may change later than the click, so WaitFor runs the event loop for
    // up to 5 seconds until it does.
    ASSERT_TRUE(test::WaitFor([&] { return fakes[0]->speakerOn; }));
    form.UseSpeakerPhoneButton->click();
    EXPECT_FALSE(form.Settings.UseSpeakerPhone);
    ASSERT_TRUE(test::WaitFor([&] { return !fakes[0]->speakerOn; }));
}

} // namespace
