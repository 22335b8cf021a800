// The history tab and the caller pop-up in the whole program: a call from the simulated line
// flashes the caller, and the tab shows new and heard messages. With VELTRIN_SHOT_DIR set, the
// screen is saved there as it looks (run under a real display for the whole screen).

#include "history/Flashcaller.h"
#include "history/HistoryList.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/testlib/WaveBuilder.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>

#include <cstring>

namespace veltrin::test {
namespace {

// Does nothing unless VELTRIN_SHOT_DIR is set. Pending events are processed first so the window is
// painted. On xcb it grabs the whole screen, and otherwise, or if that grab comes back empty, it
// grabs the widget alone.
void Shot(QWidget *widget, const QString &name) {
    const QString dir = qEnvironmentVariable("VELTRIN_SHOT_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    QPixmap shot;
    if (QScreen *screen = QGuiApplication::primaryScreen();
        screen && QGuiApplication::platformName() == QLatin1String("xcb"))
        shot = screen->grabWindow(0);
    if (shot.isNull()) shot = widget->grab();
    shot.save(QDir(dir).filePath(name));
}

class CallerPopupCall : public E2eCall {};

TEST_F(CallerPopupCall, CallerIsFlashedWithNameAndNumberUntilFlashTime) {
    settings.FlashCaller = 1;
    settings.FlashTime = 4;
    // The simulated caller gives up after 5 rings, so the line is never answered.
    settings.RingsToAnswer = 10; // the caller gives up first: nothing but the flash
    StartAndConnect();
    linesim::IncomingCall c = Caller();
    c.maxRings = 5;
    QString error;
    ASSERT_TRUE(sim->PlaceCall(c, &error)) << error.toStdString();

    TShowCallerIDForm *popup = form->CallerPopup;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(WaitFor([popup] { return popup->isVisible(); }, kE2eWait));
    // Timing starts at the first sight of the popup, and FlashTime 4 is accepted anywhere in 3 to
    // 6 seconds to allow for the polling.
    const qint64 shownAt = Now();
    EXPECT_EQ(popup->Label1->text(), "JOHN DOE");
    EXPECT_EQ(popup->Label2->text(), "713-555-1234");
    // The countdown shows on the close button.
    EXPECT_TRUE(WaitFor([popup] { return popup->CloseButton->text().startsWith("Close "); }));
    Shot(popup, "caller-popup.png");

    ASSERT_TRUE(WaitFor([popup] { return !popup->isVisible(); }, 10000));
    const qint64 shownFor = Now() - shownAt;
    EXPECT_GE(shownFor, 3);
    EXPECT_LE(shownFor, 6);
    // Waits for the call to end before the fixture is torn down.
    EXPECT_TRUE(WaitFor([this] { return ended.has_value(); }, 60000));
}

TEST(HistoryTab, ShowsNewAndHeardMessages) {
    QDir().mkpath("Messages");
    const qint64 now = TestClock().Now();
    struct Call {
        const char *name, *number, *file;
        int heard;
        std::int32_t result;
    } calls[] = {
        {"JANE SAMPLE", "713-555-0142", "msg1.wav", 1, crTookMessage},
        {"OUT OF AREA", "000-000-0000", "", 0, crHungUp},
        {"JOHN DOE", "713-555-1234", "msg2.wav", 0, crTookMessage},
        {"PIZZA PLACE", "281-555-0199", "", 0, 0},
        {"MARY ROE", "832-555-0110", "msg3.wav", 0, crTookMessage | crPaged},
    };
    QByteArray log;
    int i = 0;
    for (const Call &c : calls) {
        TCallRecord r;
        std::memset(&r, 0, sizeof r);
        // The five calls start a day ago and are 3000 seconds apart.
        const qint64 t = now - 86400 + 3000 * i++;
        SetFieldText(r.WhenText, TCallLog::FormatWhen(t));
        SetFieldText(r.Number, c.number);
        SetFieldText(r.CallerName, c.name);
        SetFieldText(r.MessageFile, c.file);
        r.CallTime = std::int32_t(t);
        r.MessageHeard = c.heard;
        r.Result = c.result;
        log += QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
        // Only calls that name a file get a real wave on disk.
        if (*c.file)
            ASSERT_TRUE(WriteFile(QStringLiteral("Messages/%1").arg(c.file),
                                  PcmWave(Sine(440, 11025, 0.3))));
    }
    ASSERT_TRUE(WriteFile(CallLogFileName, log));
    TSettings settings{};
    SetDefaults(settings);
    // Settings are saved so the main form starts from the defaults.
    ASSERT_TRUE(SaveSettings(settings));

    TMainForm form;
    form.show();
    form.RefreshHistory();
    form.RefreshHistoryTimes();
    // Two messages are new, unheard and with a file: JOHN DOE and MARY ROE. Three are present,
    // counting the heard one.
    EXPECT_EQ(form.NumMessages->text(), "2");
    EXPECT_EQ(form.HistoryView->NewCount(), 2);
    EXPECT_EQ(form.HistoryView->PresentCount(), 3);
    EXPECT_TRUE(form.HistoryToolBar->isVisible());
    // Another tab in front; the next activation brings the history back.
    form.PageControl1->setCurrentIndex(1);
    form.FormActivate();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.HistoryTab);
    Shot(&form, "history-tab.png");
}

} // namespace
} // namespace veltrin::test
