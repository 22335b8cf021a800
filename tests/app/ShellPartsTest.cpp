/*
 * Checks small shell pieces: the tray icon wrapper, command-line parsing, the effect of the modem
 * option on saved settings, and the test for requests that need no display. Before it is added,
 * the tray icon ignores tip and icon changes; once added, it cuts tips to 63 characters. Parsing
 * sets Error for an unknown option and for an option whose value is missing.
 */
#include "app/CommandLine.h"
#include "app/TrayIcon.h"
#include "settings/Settings.h"

#include "tests/testlib/TestEnv.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

using namespace veltrin;

TEST(TrayIcon, TipIconAndAddedFlag) {
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const QIcon first(red), second(blue);

    // The icon starts with a one-space tip and is not yet added.
    TTrayIcon tray(nullptr, 102, 0x800A, first, QStringLiteral(" "));
    EXPECT_EQ(tray.Tip(), QStringLiteral(" "));
    EXPECT_FALSE(tray.Added());

    // Before Add nothing changes.
    tray.SetTip(QStringLiteral("Veltrin Not connected"));
    tray.SetIcon(second);
    EXPECT_EQ(tray.Tip(), QStringLiteral(" "));
    // Icons are compared by cache key, which shows that the icon kept is still exactly the first
    // one passed in.
    EXPECT_EQ(tray.Icon().cacheKey(), first.cacheKey());

    tray.Add();
    EXPECT_TRUE(tray.Added());
    // A 31-character prefix plus 60 letters gives 91 characters, so the tip must come back cut to
    // its first 63.
    const QString longTip =
        QStringLiteral("Veltrin Listening for calls on ") + QString(60, QLatin1Char('M'));
    tray.SetTip(longTip);
    EXPECT_EQ(tray.Tip(), longTip.left(63));
    tray.SetIcon(second);
    EXPECT_EQ(tray.Icon().cacheKey(), second.cacheKey());

    // Remove clears Added, and calling Remove again on a removed icon must not fail.
    tray.Remove();
    EXPECT_FALSE(tray.Added());
    tray.Remove(); // twice is harmless
}

TEST(CommandLine, Options) {
    struct Case {
        QStringList args;
        bool error;
        QString data;
        // Defaults to empty, so only the --modem cases expect a modem name.
        QString modem = {};
    };
    // --data, -d and --modem each need a value, and an error is expected when it is missing, as it
    // is for an unknown option.
    const Case cases[] = {
        {{"veltrin"}, false, {}},
        {{"veltrin", "--data", "/tmp/x"}, false, "/tmp/x"},
        {{"veltrin", "-d", "here"}, false, "here"},
        {{"veltrin", "--no-such-option"}, true, {}},
        {{"veltrin", "--data"}, true, {}},
        {{"veltrin", "--modem", "USR 5637 (/dev/ttyACM0)"}, false, {}, "USR 5637 (/dev/ttyACM0)"},
        {{"veltrin", "--modem"}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TCommandLine r = ParseCommandLine(c.args);
        EXPECT_EQ(r.Error, c.error);
        EXPECT_EQ(r.DataDirectory, c.data);
        EXPECT_EQ(r.Modem, c.modem);
    }
}

TEST(CommandLine, ModemOptionChoosesTheModemAndConnectsAtStartup) {
    // UseModem writes the settings. Loading them back shows the chosen name and ConnectAtStartup
    // set.
    ASSERT_TRUE(UseModem("Line One (/dev/ttyS0)"));
    TSettings s;
    ASSERT_TRUE(LoadSettings(s));
    EXPECT_EQ(FieldText(s.ModemName), "Line One (/dev/ttyS0)");
    EXPECT_TRUE(s.ConnectAtStartup);
}

TEST(CommandLine, OnlyTerminalRequestsNeedNoDisplay) {
    // Puts the program name in front as argv[0]. The const_cast only satisfies the char **
    // parameter.
    const auto wants = [](std::vector<const char *> args) {
        args.insert(args.begin(), "veltrin");
        return WantsTerminalOnly(int(args.size()), const_cast<char **>(args.data()));
    };
    // Help, version and modem listing need no display, even when other options come first; the
    // simulated line and an empty command line do need one.
    EXPECT_TRUE(wants({"--help"}));
    EXPECT_TRUE(wants({"-d", "x", "--version"}));
    EXPECT_TRUE(wants({"--list-modems"}));
    EXPECT_FALSE(wants({"--simulated-line"}));
    EXPECT_FALSE(wants({}));
}
