// The Dialer tab through the whole program and the simulated line: a number dialled from the
// keypad is placed unchanged; while it is connected the key 5 is sent as a touch tone (the far
// end hears it) and the box keeps its text; the ended call is filed in the outgoing history.

#include "tests/e2e/E2eSupport.h"

#include "app/MainWindowOutgoing.h"
#include "outgoing/DialerView.h"
#include "outgoing/OutgoingHistory.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class DialPadCall : public E2eCall {};

TEST_F(DialPadCall, AKeyDuringAConnectedCallIsATouchTone) {
    std::vector<linesim::CallResult> outgoing;
    QObject::connect(sim.get(), &linesim::Simulator::OutgoingCallEnded, sim.get(),
                     [&](const linesim::CallResult &r) { outgoing.push_back(r); });
    settings.PwDialNumber = 0;
    settings.RingsToAnswer = 5;
    StartAndConnect();
    TMainWindowOutgoing *out = TMainWindowOutgoing::Of(*form);
    ASSERT_TRUE(out);
    TDialerView *dialer = out->Dialer();

    linesim::OutgoingScript s;
    s.mode = linesim::OutgoingScript::Mode::Answer;
    s.answerAfterRings = 1;
    s.ringInterval = 1.0;
    sim->SetNextOutgoing(s);

    form->NumberToDial->setEditText("555-8900");
    form->DialDigitsButton->click();
    ASSERT_EQ(out->Queue().Count(), 1);
    ASSERT_TRUE(WaitFor(
        [&] {
            return !out->Queue().IsEmpty() && out->Queue().Entries().front().Status == "Connected";
        },
        60000));
    EXPECT_TRUE(dialer->CallConnected());
    dialer->PressDialKey('5');
    EXPECT_EQ(form->NumberToDial->currentText(), "555-8900") << "the box is left as it was";
    // Time for the tone to reach the far end before it hangs up.
    QTest::qWait(1500);
    sim->CallerHangsUp();
    ASSERT_TRUE(WaitFor([&] { return !outgoing.empty() && out->Queue().IsEmpty(); }, kE2eWait));
    EXPECT_EQ(outgoing[0].dialed, "5558900");
    EXPECT_TRUE(outgoing[0].digits.contains('5')) << outgoing[0].digits.toStdString();
    bool heard = false;
    for (const linesim::Tone &t : outgoing[0].tonesHeard)
        heard = heard || t.digit == "5";
    EXPECT_TRUE(heard) << "the far end hears the key";

    const auto records = out->History().RecordsBelow(&out->History().Root());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0]->Name, "Dialer");
    // The record's doubles are not 8-byte aligned: read them by value.
    const double connectTime = records[0]->ConnectTime, endTime = records[0]->EndTime;
    EXPECT_GT(connectTime, 0);
    EXPECT_GE(endTime, connectTime);
}

} // namespace
