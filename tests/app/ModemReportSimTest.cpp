// The modem report against the line simulator's modems, found the way the program finds them
// (the probe of the given paths), and against a modem that never answers.

#include "app/Modeminfo.h"
#include "platform/linesim/Simulator.h"
#include "platform/modem/ModemDevices.h"
#include "platform/tapi/Tapi.h"
#include "telephony/ModemConnection.h"

#include "tests/telephony/TelephonyTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

#include "tests/testlib/ThreadedSim.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

using namespace veltrin;

namespace {

using test::ThreadedSim;

// The caller ID sentence that kBoth and kMachineOnly append. The Summary label must equal these
// joined strings exactly.
const QString kCallerId = QStringLiteral(
    "Assuming you have caller ID service, provided by your phone company, it is likely Veltrin "
    "will be able to show caller ID info.");
const QString kNotVoice = QStringLiteral(
    "You will not be able to use Veltrin as an answering machine or speaker phone and it's "
    "unlikely Veltrin will be able to detect Caller ID using this modem.");
const QString kBoth =
    "You will be able to use Veltrin as your answering machine and speaker phone.  " + kCallerId;
const QString kMachineOnly =
    "You will be able to use Veltrin as your answering machine" + kCallerId;

// The five texts read back from one report form. Each is compared field by field against a
// persona's expected answers.
struct Report {
    QString title, voice, pr, speaker, summary;
};

// Opens the report form for a modem name and waits up to 20 seconds for its test to finish. It
// then reads the window title, the three answer labels and the label named "Summary". A timeout is
// recorded as a failure, but the labels are still read and returned.
Report Probe(const QString &modem) {
    TModemInfoForm form(modem);
    form.show();
    EXPECT_TRUE(test::WaitFor([&] { return form.Tested(); }, 20000)) << modem.toStdString();
    return {form.windowTitle(), form.IsVoiceModem->text(), form.PRMessage->text(),
            form.CanBeSpeakerPhone->text(),
            form.findChild<QLabel *>(QStringLiteral("Summary"))->text()};
}

TEST(ModemReportSim, EverySimulatedModemAndASilentOne) {
    struct Case {
        const char *persona;
        const char *voice, *pr, *speaker;
        QString summary;
    };
    // Expected answers for each simulator persona. A speaker answer of "No" goes with
    // kMachineOnly, and all "No" goes with kNotVoice, so the summary follows the voice and speaker
    // answers.
    const Case cases[] = {
        {"v253", "Yes", "Yes", "Yes", kBoth},        {"conexant", "Yes", "Yes", "Yes", kBoth},
        {"usr", "Yes", "Yes", "No", kMachineOnly},   {"lucent", "Yes", "Yes", "No", kMachineOnly},
        {"legacy-dtmf", "Yes", "Yes", "Yes", kBoth}, {"data-only", "No", "No", "No", kNotVoice},
    };
    // Each simulator stays alive while it is held in this vector, so its path keeps answering
    // until the test returns.
    std::vector<std::unique_ptr<ThreadedSim>> sims;
    QStringList paths;
    for (const Case &c : cases) {
        sims.push_back(std::make_unique<ThreadedSim>(QLatin1String(c.persona)));
        paths << sims.back()->Path();
    }
    // A pty that nobody answers.
    int master = -1, slave = -1;
    // openpty writes the slave's device name into this buffer. The master is never read or
    // written, so anything sent to this port gets no reply.
    char silent[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, silent, nullptr, nullptr), 0);
    paths << QString::fromLatin1(silent);

    // Limits enumeration to exactly these colon-joined paths, with the serial probe and the
    // built-in simulator switched off. As a result the names that are found correspond one to one
    // with the paths.
    qputenv("VELTRIN_MODEMS", paths.join(QLatin1Char(':')).toLocal8Bit());
    qputenv("VELTRIN_SERIAL_PROBE", "0");
    qputenv("VELTRIN_BUILTIN_SIMULATOR", "0");
    // Line devices come from the modem enumeration, which is the program's own way of finding
    // modems.
    tapi::SetLineDeviceSource([] { return modem::EnumerateModems(); });
    QStringList names;
    ASSERT_TRUE(ListModemNames(names));
    // Expects one name per path, the silent pty included; the names are printed if the count
    // differs.
    ASSERT_EQ(names.size(), paths.size()) << names.join(QLatin1Char('|')).toStdString();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const QString name = names[int(i)];
        // Names are paired with paths by index, so enumeration must keep the order given in
        // VELTRIN_MODEMS.
        ASSERT_TRUE(name.contains(paths[int(i)])) << name.toStdString();
        const Report r = Probe(name);
        EXPECT_EQ(r.title, "About " + name) << c.persona;
        EXPECT_EQ(r.voice, QLatin1String(c.voice)) << c.persona;
        EXPECT_EQ(r.pr, QLatin1String(c.pr)) << c.persona;
        EXPECT_EQ(r.speaker, QLatin1String(c.speaker)) << c.persona;
        EXPECT_EQ(r.summary, c.summary) << c.persona;
    }

    // The silent modem: the report ends, and says it is no voice modem.
    QElapsedTimer clock;
    // Times the silent probe: it must end within 15 seconds, even though Probe itself would wait
    // up to 20.
    clock.start();
    const Report r = Probe(names.last());
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(r.voice, QStringLiteral("No"));
    EXPECT_EQ(r.summary, kNotVoice);

    // Restores the device source and the environment so later tests do not find these modems.
    test::InstallNoDevices();
    qunsetenv("VELTRIN_MODEMS");
    qunsetenv("VELTRIN_SERIAL_PROBE");
    qunsetenv("VELTRIN_BUILTIN_SIMULATOR");
    ::close(master);
    ::close(slave);
}

} // namespace
