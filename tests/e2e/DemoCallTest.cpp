// The README's demo, as a user runs it: Veltrin started on a data folder put on the built-in
// simulated line connects by itself, and `veltrin-linesim call ... --audio demo-caller.wav` makes
// the line ring with a caller who leaves a message.

#include "app/CommandLine.h"
#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "history/CallLog.h"
#include "platform/base/Clock.h"
#include "platform/modem/ModemDevices.h"
#include "platform/tapi/LineDevice.h"
#include "settings/Settings.h"
#include "tests/calls/CallsTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

TEST(DemoCall, TheReadmeCallLeavesAMessage) {
    SystemClock realTime;
    // The real clock stays current until after the form's block ends, so the form is destroyed
    // before the clock is cleared.
    Clock::SetCurrent(&realTime);
    // This test's own simulated line, reached by the command through its control socket.
    qputenv("VELTRIN_LINESIM_SOCKET", QFile::encodeName(StartDir() + "/line.sock"));

    // Points the data folder at the built-in simulated line; the loaded settings confirm the modem
    // name and that it connects at start-up.
    ASSERT_TRUE(UseSimulatedLine());
    TSettings s;
    ASSERT_TRUE(LoadSettings(s));
    EXPECT_EQ(FieldText(s.ModemName), "Simulated Voice Modem");
    EXPECT_TRUE(s.ConnectAtStartup);
    s.RingsToAnswer = 2; // sooner than the default five
    ASSERT_TRUE(SaveSettings(s));

    {
        // The block bounds the form's lifetime, which ends before Clock::SetCurrent(nullptr).
        TMainForm form;
        form.show();
        auto *calls = TMainWindowCalls::Of(form);
        ASSERT_TRUE(calls);
        ASSERT_TRUE(WaitFor([&] { return form.Tapi() != nullptr; }, 30000))
            << "connects at start-up";
        EXPECT_EQ(form.StatusLabel->text(), "Listening for calls on Simulated Voice Modem");
        ASSERT_TRUE(WaitFor(
            [] {
                for (tapi::LineDevice *d : tapi::LineDevices())
                    if (auto *m = qobject_cast<modem::ModemDevice *>(d);
                        m && m->Line() && m->Line()->IsReady())
                        return true;
                return false;
            },
            30000));
        EXPECT_TRUE(QFileInfo::exists("System Sounds/beep.wav"));

        QProcess caller;
        // Runs the command-line simulator as its own process, ringing once a second and playing
        // the demo caller's audio once answered.
        caller.start(BuildDir() + "/veltrin-linesim",
                     {"call", "--number", "7135551234", "--name", "JOHN DOE", "--ring-interval",
                      "1", "--audio", BuildDir() + "/share/veltrin/demo-caller.wav"});
        ASSERT_TRUE(caller.waitForStarted(10000));
        // Up to 150 s for the whole call: the rings, greeting, beep, recording and hang-up.
        ASSERT_TRUE(WaitFor([&] { return caller.state() == QProcess::NotRunning; }, 150000));
        const QByteArray out = caller.readAllStandardOutput().trimmed();
        EXPECT_EQ(caller.exitCode(), 0) << caller.readAllStandardError().toStdString();
        // Only the last line of output is parsed; it holds the JSON result of the call.
        const QJsonObject result = QJsonDocument::fromJson(out.split('\n').last()).object();
        EXPECT_TRUE(result.value("answered").toBool()) << out.toStdString();
        // Answered at ring 2, the RingsToAnswer saved above.
        EXPECT_EQ(result.value("rings").toInt(), 2);
        EXPECT_EQ(result.value("ended").toString(), "host-hangup");

        ASSERT_EQ(calls->CallLog().Count(), 1);
        const TCallRecord &r = calls->CallLog().Head()->Record;
        EXPECT_STREQ(r.CallerName, "JOHN DOE");
        // The dialled 7135551234 is stored with dashes.
        EXPECT_STREQ(r.Number, "713-555-1234");
        EXPECT_TRUE(r.Result & crTookMessage);
        ASSERT_TRUE(r.MessageFile[0]);
        const MessageFile m = ReadMessageFile("Messages/" + QString::fromLatin1(r.MessageFile));
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.rate, 11025u);
        // A peak above 5000 anywhere in the recording shows the caller's audio was captured, not
        // silence.
        EXPECT_GT(PeakBetween(m.samples, 11025, 0, double(m.samples.size()) / 11025), 5000)
            << "the caller's words are in the message";
        // The single call is the top row of the history list.
        EXPECT_EQ(form.ListView1->topLevelItem(0)->text(hcAction), "Took message");
    }
    Clock::SetCurrent(nullptr);
}

} // namespace
