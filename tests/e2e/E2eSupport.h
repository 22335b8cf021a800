#pragma once

// Whole calls through the real program: the main window with its call handling, the telephony
// session, the real V.253 driver and the line simulator on a pty, in real time.

#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "calls/CallController.h"
#include "calls/Prmessage.h"
#include "history/CallLog.h"
#include "platform/base/Clock.h"
#include "platform/linesim/Simulator.h"
#include "platform/modem/ModemDevices.h"
#include "platform/tapi/LineDevice.h"
#include "platform/tapi/Tapi.h"
#include "settings/Settings.h"
#include "telephony/ModemConnection.h"
#include "tests/calls/CallsTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace veltrin::test {

inline const QString kE2eModem = QStringLiteral("E2E Test Modem");
// Generous: the machine may be slow and loaded, and the sanitizers slow everything down.
constexpr int kE2eWait = 30000;

class E2eCall : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::SetCurrent(&realTime_);
        sim = std::make_unique<linesim::Simulator>(QStringLiteral("v253"));
        QString error;
        ASSERT_TRUE(sim->Start(&error)) << error.toStdString();
        sim->SetRingInterval(1.0);
        const QString path = sim->DevicePath();
        tapi::SetLineDeviceSource([path] {
            std::vector<std::unique_ptr<tapi::LineDevice>> out;
            auto d = std::make_unique<modem::ModemDevice>(kE2eModem, path, true, true);
            // An abandoned call is noticed sooner than with real ring cadences.
            d->configure = [](modem::ModemLine &l) { l.ringGapMs = 3000; };
            out.push_back(std::move(d));
            return out;
        });
        QObject::connect(sim.get(), &linesim::Simulator::CallEnded, sim.get(),
                         [this](const linesim::CallResult &r) { ended = r; });

        // A short greeting that the far end can tell from the beep: one second of 600 Hz.
        QDir().mkpath("Greetings");
        ASSERT_TRUE(WriteWav("Greetings/Test Greeting.wav", Tone(600, 11025, 1.0)));
        ASSERT_TRUE(WriteFile("DefaultGreetings", "Test Greeting.wav\r\n"));

        SetDefaults(settings);
        SetFieldText(settings.ModemName, kE2eModem);
        settings.RingsToAnswer = 2;
        settings.MaxRecordTime = 1;
    }

    void TearDown() override {
        if (form) {
            if (TModemConnection *c = form->findChild<TModemConnection *>()) c->CloseModem();
            form.reset();
        }
        tapi::SetLineDeviceSource([] { return std::vector<std::unique_ptr<tapi::LineDevice>>(); });
        sim.reset();
        Clock::SetCurrent(nullptr);
    }

    // Starts the program with the settings and connects it to the simulated modem.
    void StartAndConnect() {
        ASSERT_TRUE(SaveSettings(settings));
        form = std::make_unique<TMainForm>();
        calls = TMainWindowCalls::Of(*form);
        ASSERT_TRUE(calls) << "the main window makes its call handling";
        form->show();
        calls->Connection().OpenModem(kE2eModem, true);
        ASSERT_NE(form->Tapi(), nullptr);
        QObject::connect(&calls->Connection(), &TModemConnection::LineEvent, form.get(),
                         [this](int code, const QString &) {
                             if (code == 5009) ++lineOpens;
                         });
        ASSERT_TRUE(WaitFor(&ModemReady, kE2eWait));
    }

    static bool ModemReady() {
        const auto devices = tapi::LineDevices();
        if (devices.empty()) return false;
        auto *m = static_cast<modem::ModemDevice *>(devices[0]);
        return m->Line() && m->Line()->IsReady();
    }

    linesim::IncomingCall Caller() const {
        linesim::IncomingCall c;
        c.number = QStringLiteral("7135551234");
        c.name = QStringLiteral("JOHN DOE");
        c.ringInterval = 1.0;
        c.maxRings = 10;
        return c;
    }

    // Places the call and waits for its end (and for the line to be reopened after it).
    bool RunCall(const linesim::IncomingCall &c, int timeoutMs = 90000) {
        ended.reset();
        const int opens = lineOpens;
        QString error;
        if (!sim->PlaceCall(c, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        if (!WaitFor([this] { return ended.has_value(); }, timeoutMs)) return false;
        return WaitFor([this, opens] { return lineOpens > opens && form->Tapi(); }, kE2eWait);
    }

    bool Heard(int freq, double minSeconds = 0.1) const {
        for (const linesim::Tone &t : ended->tonesHeard)
            if (t.digit.isEmpty() && std::abs(t.freq1 - freq) <= freq / 20 &&
                t.seconds >= minSeconds)
                return true;
        return false;
    }
    int TimesHeard(int freq) const {
        int n = 0;
        for (const linesim::Tone &t : ended->tonesHeard)
            if (t.digit.isEmpty() && std::abs(t.freq1 - freq) <= freq / 20) ++n;
        return n;
    }
    QString HeardList() const {
        QStringList out;
        for (const linesim::Tone &t : ended->tonesHeard)
            out << QStringLiteral("%1:%2Hz/%3s").arg(t.digit).arg(t.freq1).arg(t.seconds);
        return out.join(' ');
    }

    QStringList MessageFiles() const {
        return QDir("Messages").entryList({"*.wav"}, QDir::Files, QDir::Name);
    }

    SystemClock realTime_;
    TSettings settings{};
    std::unique_ptr<linesim::Simulator> sim;
    std::unique_ptr<TMainForm> form;
    TMainWindowCalls *calls = nullptr;
    std::optional<linesim::CallResult> ended;
    int lineOpens = 0;
};

} // namespace veltrin::test
