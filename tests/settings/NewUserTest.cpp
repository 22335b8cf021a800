// A new user's first start in an empty folder: the welcome, then Setup on its modem page listing
// "Simulated Voice Modem"; choosing it and OK puts Veltrin to work on it and stores the choice.
// With VELTRIN_SCREENSHOTS set to a folder, every window of the path is saved there as a PNG.

#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "platform/linesim/Simulator.h"
#include "platform/modem/ModemDevices.h"
#include "platform/tapi/LineDevice.h"
#include "settings/Settings.h"
#include "settings/Setup.h"
#include "settings/SetupLogic.h"
#include "telephony/ModemConnection.h"
#include "tests/testlib/TestEnv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Saves a window's picture only when VELTRIN_SCREENSHOTS names a folder, making the folder first;
// otherwise it does nothing.
void Shot(QWidget *w, const QString &name) {
    const QString dir = qEnvironmentVariable("VELTRIN_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

TEST(NewUser, WelcomeThenSetupThenListening) {
    SystemClock realTime;
    // The real clock lets Now() and the waits below follow wall time; it is unset at the end.
    Clock::SetCurrent(&realTime);
    linesim::Simulator sim(QStringLiteral("v253"));
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    const QString path = sim.DevicePath();
    // Line devices come from this source: one modem named kSimulatedModemName at the simulator's
    // device path.
    tapi::SetLineDeviceSource([path] {
        std::vector<std::unique_ptr<tapi::LineDevice>> out;
        out.push_back(std::make_unique<modem::ModemDevice>(
            QString::fromLatin1(modem::kSimulatedModemName), path, true, true));
        return out;
    });

    ASSERT_FALSE(QFile::exists(QLatin1String(SettingsFileName))) << "an empty folder";
    auto form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_NE(form->WelcomeTime, 0) << "the first start schedules the welcome";
    EXPECT_FALSE(FieldHasText(form->Settings.ModemName));

    bool sawWelcome = false, sawSetup = false;
    QStringList modems;
    // Handlers answer windows in the order queued: the welcome, then Setup, then the area-code
    // question.
    Prompts().OnDialog([&](QDialog &welcome) {
        sawWelcome = welcome.objectName() == QLatin1String("WelomeDialog");
        Shot(&welcome, "01-welcome");
        return 1;
    });
    Prompts().OnDialog([&](QDialog &dialog) {
        auto *setup = qobject_cast<TSetup *>(&dialog);
        // Any window that is not Setup gets 0 from this handler.
        if (!setup) return 0;
        sawSetup = true;
        EXPECT_EQ(setup->SetupTabs->currentIndex(), int(spGeneral)) << "the modem page";
        Shot(setup, "02-setup-looking");
        // The port list is read only after the modem search has ended, waiting up to 10 s.
        EXPECT_TRUE(WaitFor([&] { return !setup->LookingForModems(); }, 10000));
        for (int i = 0; i < setup->SelectPortBox->count(); ++i)
            modems << setup->SelectPortBox->itemText(i);
        const char *names[] = {"general", "paging",    "dialing", "security",
                               "aol",     "greetings", "speech",  "remote"};
        // Each page is shown in turn, with events processed so it is drawn before its picture is
        // taken.
        for (int p = 0; p < SetupPageCount; ++p) {
            setup->SetupTabs->setCurrentIndex(p);
            QCoreApplication::processEvents();
            Shot(setup, QStringLiteral("03-setup-%1-%2").arg(p).arg(QLatin1String(names[p])));
        }
        setup->SetupTabs->setCurrentIndex(spGeneral);
        // The simulated modem is picked by its text, and OK then stores it as the modem to use.
        setup->SelectPortBox->setCurrentIndex(
            setup->SelectPortBox->findText(modem::kSimulatedModemName));
        setup->OKBtnClick();
        // Setup's own result becomes the answer of the prompt.
        return setup->result();
    });
    Prompts().OnDialog([](QDialog &) { return 2; }); // no area codes yet: go on

    // The first tick reads the queue file of other programs and ends there; the welcome comes
    // at a later one.
    form->WelcomeTime = Now();
    EXPECT_TRUE(WaitFor([&] { return sawSetup; }, 20000));
    EXPECT_TRUE(sawWelcome);
    EXPECT_TRUE(modems.contains(QString::fromLatin1(modem::kSimulatedModemName)))
        << modems.join(',').toStdString();

    EXPECT_TRUE(WaitFor(
        [&] {
            return form->StatusText() ==
                   QStringLiteral("Listening for calls on Simulated Voice Modem");
        },
        20000))
        << form->StatusText().toStdString();
    Shot(form.get(), "04-main-listening");
    const QByteArray cnf = ReadFile(QLatin1String(SettingsFileName));
    // The stored settings record is 3944 bytes, with the modem name at offset 1140 as 21
    // characters and a NUL.
    ASSERT_EQ(cnf.size(), 3944);
    EXPECT_EQ(cnf.mid(1140, 22), QByteArray("Simulated Voice Modem\0", 22));

    // Another modem chosen while connected: the owner is told to reconnect.
    QString notice;
    Prompts().OnDialog([&](QDialog &dialog) {
        auto *setup = qobject_cast<TSetup *>(&dialog);
        if (!setup) return 0;
        EXPECT_TRUE(WaitFor([&] { return !setup->LookingForModems(); }, 10000));
        // "Other Modem" is picked while the simulated one stays connected.
        setup->SelectPortBox->setCurrentIndex(setup->SelectPortBox->findText("Other Modem"));
        setup->OKBtnClick();
        return setup->result();
    });
    Prompts().OnDialog([](QDialog &) { return 2; }); // the area codes, again
    // The third window is the switched-modem notice; its text is kept for the check below.
    Prompts().OnDialog([&](QDialog &message) {
        if (auto *text = message.findChild<QTextEdit *>(QStringLiteral("MessageText")))
            notice = text->toPlainText();
        return 1;
    });
    // The three windows queued above are answered before SetupButtonClick returns, so notice is
    // already set.
    form->SetupButtonClick();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("You have switched modems.")))
        << notice.toStdString();
    EXPECT_EQ(form->StatusText(), QStringLiteral("Listening for calls on Simulated Voice Modem"))
        << "still on the old one until reconnected";

    // The modem is closed before the form is destroyed, and the device source and clock are
    // emptied so later tests start without them.
    if (TModemConnection *c = form->findChild<TModemConnection *>()) c->CloseModem();
    form.reset();
    tapi::SetLineDeviceSource([] { return std::vector<std::unique_ptr<tapi::LineDevice>>(); });
    Clock::SetCurrent(nullptr);
}

} // namespace
