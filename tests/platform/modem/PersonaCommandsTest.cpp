// The AT commands each simulator persona receives from the driver, in order: initialisation,
// answering and hanging up. The simulator records every command line the host sent.

#include "platform/linesim/Simulator.h"
#include "platform/modem/ModemDevices.h"
#include "tests/testlib/TestEnv.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

QString VoiceInit(int codecId) {
    return QStringLiteral(
               "AT|ATE0|ATQ0V1|AT+GMM|ATI|AT+FCLASS=?|AT+FCLASS=8|AT|AT+VSM=?|AT+VLS=?|AT|"
               "AT+VSM=%1,8000|AT+VSD=128,50|AT+VGT=128|AT+VGR=128|AT+VIT=0|AT+VNH=0|"
               "AT+VTD=10|AT+VRA=40|AT+VRN=10|AT+VCID=1|AT+FCLASS=0|AT|AT+VCID=1|AT")
        .arg(codecId);
}

QString VoiceAnswer(int codecId) {
    return QStringLiteral("AT+FCLASS=8|AT+VSM=%1,8000|AT+VLS=1|AT+VRX").arg(codecId);
}

struct PersonaCase {
    const char *persona;
    QString init, answer; // empty answer: the modem cannot answer in voice
};

} // namespace

TEST(PersonaCommands, EachPersonaGetsItsCommandsInOrder) {
    // The same five hang-up commands are expected for every persona, including data-only, so they
    // are checked after each row's answer step whether or not that answer succeeded.
    const QString hangUp = QStringLiteral("AT+VLS=0|ATH0|AT+FCLASS=0|AT+VCID=1|AT");
    const PersonaCase cases[] = {
        {"v253", VoiceInit(128), VoiceAnswer(128)},
        {"conexant", VoiceInit(133), VoiceAnswer(133)},
        {"usr", VoiceInit(133), VoiceAnswer(133)},
        {"lucent", VoiceInit(129), VoiceAnswer(129)},
        {"legacy-dtmf", VoiceInit(128), VoiceAnswer(128)},
        {"data-only", QStringLiteral("AT|ATE0|ATQ0V1|AT+GMM|ATI|AT+FCLASS=?|AT|AT+VCID=1|AT"),
         QString()},
    };
    // Each row's persona name is collected in table order. The final comparison with
    // Simulator::Personas() is an ordered list equality, so the rows must follow the simulator's
    // own order as well as cover every persona.
    QStringList covered;
    for (const PersonaCase &c : cases) {
        SCOPED_TRACE(c.persona);
        covered << QString::fromLatin1(c.persona);
        // A fresh simulator is made for each row and destroyed at the end of the loop body, so no
        // recorded command carries over from one persona to the next.
        linesim::Simulator sim(QString::fromLatin1(c.persona));
        ASSERT_TRUE(sim.Start());
        sim.SetRingInterval(1.0);
        // Voice and speakerphone are passed as true for every persona. The data-only row therefore
        // checks that the driver stops probing when the modem's own answers lack voice: its
        // expected init has no AT+FCLASS=8.
        modem::ModemDevice dev(QStringLiteral("Sequence Modem"), sim.DevicePath(), true, true);
        ASSERT_EQ(dev.Open(), 0);
        // The initialisation commands are compared only once the line reports ready, because until
        // then the driver may still be sending them.
        ASSERT_TRUE(test::WaitFor([&] { return dev.Line() && dev.Line()->IsReady(); }, 10000));
        EXPECT_EQ(sim.Commands().join('|'), c.init);

        // The record is cleared so the answer comparison sees only the commands that the answer
        // itself caused.
        sim.ClearRecord();
        bool offered = false;
        QObject::connect(&dev, &tapi::LineDevice::Offered, [&] { offered = true; });
        ASSERT_TRUE(sim.PlaceCall(linesim::IncomingCall{}));
        ASSERT_TRUE(test::WaitFor([&] { return offered; }, 10000));
        bool answered = false, ok = false;
        dev.Answer([&](bool r) {
            answered = true;
            ok = r;
        });
        ASSERT_TRUE(test::WaitFor([&] { return answered; }, 10000));
        // Answering succeeds exactly when the row has an answer sequence. For data-only the
        // callback must report false.
        EXPECT_EQ(ok, !c.answer.isEmpty());
        if (ok) {
            // Answered, the driver listens for touch tones at once.
            ASSERT_TRUE(test::WaitFor([&] { return sim.Commands().contains("AT+VRX"); }, 5000));
            EXPECT_EQ(sim.Commands().join('|'), c.answer);
        } else {
            // A refused answer must not reach the modem at all: not even a class switch may be
            // recorded.
            EXPECT_TRUE(sim.Commands().isEmpty()) << sim.Commands().join('|').toStdString();
        }

        sim.ClearRecord();
        bool down = false;
        dev.Drop([&] { down = true; });
        ASSERT_TRUE(test::WaitFor([&] { return down; }, 10000));
        // Drop's callback can run before all five hang-up commands are recorded, so the test also
        // waits until at least five are there before comparing.
        ASSERT_TRUE(test::WaitFor([&] { return sim.Commands().size() >= 5; }, 5000));
        EXPECT_EQ(sim.Commands().join('|'), hangUp);
        EXPECT_FALSE(sim.OffHook());
        dev.Close();
    }
    // A persona added to the simulator needs its row here.
    EXPECT_EQ(covered, linesim::Simulator::Personas());
}
