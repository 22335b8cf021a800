// The trace window during a whole simulated call: the modem's commands and answers appear while
// the call goes on, and the trace is saved as CR LF text.

#include "app/Debugformcode.h"
#include "tests/e2e/E2eSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class TraceWindowCall : public E2eCall {};

TEST_F(TraceWindowCall, ShowsTheModemTrafficLiveAndSavesIt) {
    StartAndConnect();
    ASSERT_NE(form->DebugForm, nullptr);
    form->DebugClick();
    ASSERT_TRUE(form->DebugForm->isVisible());
    // The initialisation of the modem is already there.
    EXPECT_TRUE(form->DebugForm->Lines().contains(QStringLiteral("<- OK")));

    QStringList atFirstRing, atAnswer;
    QObject::connect(&calls->Connection(), &TModemConnection::LineEvent, form.get(),
                     [&](int code, const QString &) {
                         if (code == EV_RINGING && atFirstRing.isEmpty())
                             atFirstRing = form->DebugForm->Lines();
                         if (code == EV_ANSWERED && atAnswer.isEmpty())
                             atAnswer = form->DebugForm->Lines();
                     });
    linesim::IncomingCall c = Caller();
    c.hangupAfter = 2;
    ASSERT_TRUE(RunCall(c));

    // While it rang, the window already showed the modem's RING; by the answer, the answer
    // command it was sent (off hook in voice mode).
    EXPECT_TRUE(atFirstRing.contains(QStringLiteral("<- RING")))
        << atFirstRing.join('\n').toStdString();
    bool answerSent = false;
    for (const QString &line : atAnswer)
        answerSent = answerSent || line == QStringLiteral("-> AT+VLS=1");
    EXPECT_TRUE(answerSent) << atAnswer.join('\n').toStdString();
    EXPECT_TRUE(atAnswer.contains(QStringLiteral("Ringing 1"))) << "the session's own lines too";

    Prompts().AnswerFile(QStringLiteral("port data.txt"));
    form->DebugForm->SaveButton->click();
    const QByteArray saved = ReadFile(QStringLiteral("port data.txt"));
    const QStringList shown = form->DebugForm->Lines();
    EXPECT_EQ(saved, (shown.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    EXPECT_TRUE(saved.contains("<- RING\r\n"));
    EXPECT_EQ(Prompts().MessageTexts().last(), QStringLiteral("port data.txt\rhas been saved"));
}

} // namespace
