// The trace window, the modem report and the about box: what they show, saving the trace, the
// summary sentences, and how the main window and the setup dialog reach them.

#include "app/About.h"
#include "app/Debugformcode.h"
#include "app/Mainform.h"
#include "app/Modeminfo.h"
#include "settings/Setup.h"
#include "support/Tshell.h"
#include "telephony/ModemConnection.h"
#include "telephony/TelephonyTrace.h"

#include "tests/telephony/TelephonyTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// Caller-ID sentence that ends every voice-modem summary; the cases below build expected texts
// with it and the report test checks it with endsWith, so its wording must match the form's text
// exactly.
const QString kCallerId = QStringLiteral(
    "Assuming you have caller ID service, provided by your phone company, it is likely Veltrin "
    "will be able to show caller ID info.");
// Whole summary for a non-voice modem: once IsVoiceModem is false, the play/record and speaker
// flags change nothing, as the two cases with both flags true and both false show.
const QString kNotVoice = QStringLiteral(
    "You will not be able to use Veltrin as an answering machine or speaker phone and it's "
    "unlikely Veltrin will be able to detect Caller ID using this modem.");

// Summary is a static function of the three capability flags, so each case fills a fresh
// TModemCapabilities and compares the exact string, double spaces included.
TEST(ModemReport, SummarySentences) {
    struct Case {
        bool voice, playRecord, speaker;
        QString summary;
    };
    const Case cases[] = {
        {true, true, true,
         "You will be able to use Veltrin as your answering machine and speaker phone.  " +
             kCallerId},
        // No full stop between "answering machine" and the caller-ID sentence.
        {true, true, false,
         "You will be able to use Veltrin as your answering machine" + kCallerId},
        {true, false, true, "You will be able to use Veltrin as your speaker phone.  " + kCallerId},
        {true, false, false,
         "You will not be able to use Veltrin as an answering machine. You will not be able to use "
         "Veltrin's speaker phone ability. " +
             kCallerId},
        {false, true, true, kNotVoice},
        {false, false, false, kNotVoice},
    };
    for (const Case &c : cases) {
        TModemCapabilities caps;
        caps.IsVoiceModem = c.voice;
        caps.CanPlayRecord = c.playRecord;
        caps.CanBeSpeakerPhone = c.speaker;
        // The loop has no SCOPED_TRACE, so the three flags are streamed as 1/0 to show which row
        // failed.
        EXPECT_EQ(TModemInfoForm::Summary(caps), c.summary) << c.voice << c.playRecord << c.speaker;
    }
}

// One fake modem is installed with the capability pattern the first case expects; names that are
// not installed, including the empty one, report No on every label.
TEST(ModemReport, TestsOnceShownAndFillsTheLabels) {
    test::InstallFakes({{"Fake Voice Modem", true, true}});
    struct Case {
        QString modem, caption, voice, pr, speaker;
        bool callerIdSentence;
    };
    const Case cases[] = {
        {"Fake Voice Modem", "About Fake Voice Modem", "Yes", "No", "Yes", true},
        {"Nothing Here", "About Nothing Here", "No", "No", "No", false},
        {"", "About ", "No", "No", "No", false},
    };
    for (const Case &c : cases) {
        // The form probes only once shown: before show() the title stays "About Modem", the four
        // labels read "wait" and Timer1 is idle.
        TModemInfoForm form(c.modem);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("About Modem"));
        for (const char *name : {"ModemName", "IsVoiceModem", "PRMessage", "CanBeSpeakerPhone"})
            EXPECT_EQ(form.findChild<QLabel *>(QLatin1String(name))->text(),
                      QStringLiteral("wait"));
        EXPECT_FALSE(form.Timer1->isActive()) << "the test waits until the window is on screen";
        QStringList titles;
        // Every title change is collected so the test can see the intermediate "Getting info for"
        // caption, which is replaced before Tested() becomes true.
        QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                         [&](const QString &t) { titles << t; });
        form.show();
        EXPECT_TRUE(form.Timer1->isActive());
        // Waits for up to 5000 ms for Timer1 to fire and the probe to finish; the timer is stopped
        // once it has.
        ASSERT_TRUE(test::WaitFor([&] { return form.Tested(); }, 5000));
        EXPECT_FALSE(form.Timer1->isActive());
        // Exactly two title changes, the probing caption and then "About <modem>"; for the empty
        // name these are "Getting info for " and "About ".
        EXPECT_EQ(titles, (QStringList{"Getting info for " + c.modem, c.caption}))
            << "it says it is probing while it does";
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(form.ModemName->text(), c.modem);
        EXPECT_EQ(form.IsVoiceModem->text(), c.voice);
        EXPECT_EQ(form.PRMessage->text(), c.pr);
        EXPECT_EQ(form.CanBeSpeakerPhone->text(), c.speaker);
        const QString summary = form.findChild<QLabel *>(QStringLiteral("Summary"))->text();
        // Only the installed voice modem's summary ends with the caller-ID sentence; unknown names
        // get the not-voice text, which mentions caller ID but does not end with kCallerId.
        EXPECT_EQ(summary.endsWith(kCallerId), c.callerIdSentence) << summary.toStdString();
        // A later tick does not test again.
        form.IsVoiceModem->setText(QStringLiteral("kept"));
        // The timer slot is called directly after Tested(), so the guard against a second probe
        // must be inside the slot, not only in stopping the timer.
        form.Timer1Timer();
        EXPECT_EQ(form.IsVoiceModem->text(), QStringLiteral("kept"));
    }
    // Restores the empty device list so later tests start without the fake modem.
    test::InstallNoDevices();
}

// TTelephonyTrace is a process-wide singleton, so it is cleared first and last; lines appended
// before the form exists or while it is hidden must still show up.
TEST(TraceWindow, ShowsKeptLinesAndFollowsWhileVisible) {
    TTelephonyTrace::Instance().Clear();
    TTelephonyTrace::Instance().Append(QStringLiteral("Opened line"));
    TDebugForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Port data"));
    EXPECT_TRUE(form.ShowData->isReadOnly());
    EXPECT_EQ(form.SaveButton->text(), QStringLiteral("Save"));

    TTelephonyTrace::Instance().Append(QStringLiteral("before it was opened"));
    // Toggle shows a hidden form and hides a shown one; on showing, it lists every kept line.
    form.Toggle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Lines(), (QStringList{"Opened line", "before it was opened"}));
    // While visible, the form follows new lines at once.
    TTelephonyTrace::Instance().Append(QStringLiteral("Ringing 1"));
    EXPECT_EQ(form.Lines().last(), QStringLiteral("Ringing 1"));
    form.Toggle();
    EXPECT_FALSE(form.isVisible());
    // The free function TelephonyTrace appends to the same singleton; the hidden form shows the
    // line at its next Toggle.
    TelephonyTrace(0, "while hidden");
    form.Toggle();
    EXPECT_EQ(form.Lines(),
              (QStringList{"Opened line", "before it was opened", "Ringing 1", "while hidden"}));
    TTelephonyTrace::Instance().Clear();
}

// Save writes each kept line followed by CR LF, empty lines included, to the name the file prompt
// returns; outcomes are reported in message boxes whose texts join parts with a bare CR.
TEST(TraceWindow, SavesEveryLineWithCrLf) {
    TTelephonyTrace::Instance().Clear();
    for (const char *line : {"PutRequest 1 Answer Line", "", "\tFailed to answer:-1"})
        TTelephonyTrace::Instance().Append(QLatin1String(line));
    TDebugForm form;
    form.show();

    // AnswerFile queues the answer for the next file prompt only; the second click has none
    // queued, so that prompt counts as cancelled.
    test::Prompts().AnswerFile(QStringLiteral("trace.txt"));
    form.SaveButton->click();
    EXPECT_EQ(test::ReadFile(QStringLiteral("trace.txt")),
              QByteArray("PutRequest 1 Answer Line\r\n\r\n\tFailed to answer:-1\r\n"));
    EXPECT_EQ(test::Prompts().MessageTexts().last(), QStringLiteral("trace.txt\rhas been saved"));

    // Cancelled: nothing written, nothing said.
    const size_t shown = test::Prompts().MessageTexts().size();
    form.SaveButton->click();
    // Counts are compared rather than texts, since a cancelled save must add no message at all.
    EXPECT_EQ(size_t(test::Prompts().MessageTexts().size()), shown);

    // A folder that does not exist.
    test::Prompts().AnswerFile(QStringLiteral("no such folder/trace.txt"));
    form.SaveButton->click();
    EXPECT_EQ(test::Prompts().MessageTexts().last(),
              QStringLiteral("Can't open \"no such folder/trace.txt\"\rfor writing"));
    // The failure box is shown with a caption of a single space.
    EXPECT_EQ(test::Prompts().History().back().caption, QStringLiteral(" "));

    // An empty trace still makes an (empty) file and says so.
    TTelephonyTrace::Instance().Clear();
    // Hiding and showing again lets the form take up the cleared trace before the save.
    form.hide();
    form.show();
    // Old contents prove the save truncates: the file ends up zero bytes long instead of being
    // left as it was.
    test::WriteFile(QStringLiteral("empty.txt"), "old contents");
    test::Prompts().AnswerFile(QStringLiteral("empty.txt"));
    form.SaveButton->click();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("empty.txt")));
    EXPECT_EQ(test::ReadFile(QStringLiteral("empty.txt")), QByteArray());
    EXPECT_EQ(test::Prompts().MessageTexts().last(), QStringLiteral("empty.txt\rhas been saved"));
}

// The version label joins the three VELTRIN_VERSION macros with dots; the memory and compile lines
// are checked by pattern since their values depend on the machine and the build.
TEST(AboutBox, ShowsVersionMemoryAndBuild) {
    TAboutDialog about;
    about.show();
    EXPECT_EQ(about.VersionLabel->text(), QStringLiteral("%1.%2.%3")
                                              .arg(VELTRIN_VERSION_MAJOR)
                                              .arg(VELTRIN_VERSION_MINOR)
                                              .arg(VELTRIN_VERSION_BUILD));
    // The first digit must be 1 to 9, so a reading of zero available memory fails this check.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Available Memory: [1-9]\\d{0,2}(,\\d{3})*$"))
                    .match(about.AboutMemory->text())
                    .hasMatch())
        << about.AboutMemory->text().toStdString();
    // " +" allows the extra space that pads a one-digit day in the standard __DATE__ format,
    // followed by the __TIME__ shape.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Compiled: \\w{3} +\\d+ \\d{4} @ \\d\\d:\\d\\d:\\d\\d$"))
            .match(about.CompileDate->text())
            .hasMatch())
        << about.CompileDate->text().toStdString();
}

TEST(AboutBox, DigitGroupsAndMemory) {
    // Commas go every three digits from the right; below 1000 there is none, and 64-bit values
    // such as 100000000000 become "100,000,000,000".
    const std::pair<std::uint64_t, const char *> groups[] = {{0, "0"},
                                                             {999, "999"},
                                                             {1000, "1,000"},
                                                             {1234567, "1,234,567"},
                                                             {100000000000ULL, "100,000,000,000"}};
    for (const auto &[n, text] : groups)
        EXPECT_EQ(TAboutDialog::DigitGroups(n), QLatin1String(text));

    const QByteArray meminfo = "MemTotal:       16000000 kB\n"
                               "MemFree:          500000 kB\n"
                               "MemAvailable:    1000000 kB\n"
                               "SwapTotal:       2000000 kB\n"
                               "SwapFree:        1500000 kB\n";
    // MemAvailable plus SwapFree, in kB times 1024: 1000000 + 1500000 = 2500000 kB; MemFree and
    // the two totals are not used.
    EXPECT_EQ(TAboutDialog::AvailableMemory(meminfo), 2500000ULL * 1024);
    // Unparseable text, including a non-numeric MemAvailable, gives 0 rather than an error.
    EXPECT_EQ(TAboutDialog::AvailableMemory("garbage\n:::\nMemAvailable: x kB\n"), 0u);
}

TEST(AboutBox, LinksOpenTheWebPageAndMail) {
    std::vector<QUrl> opened;
    bool works = true;
    // The URL opener is replaced by a recorder whose result the test switches through works; it is
    // reset to nullptr at the end so later tests get the normal opener.
    TShell::SetOpener([&](const QUrl &url) {
        opened.push_back(url);
        return works;
    });
    TAboutDialog about;
    // A dummy "#" link is emitted: the dialog ignores the link text and opens its own fixed
    // targets.
    about.ConnectZorvane->linkActivated(QStringLiteral("#"));
    about.MailToLabel->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://www.zorvane.example/veltrin"));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened[1].path(), QStringLiteral("support@zorvane.example"));
    // The mail link carries the subject as a query; FullyDecoded turns a percent-encoded space
    // back into a plain one for the comparison.
    EXPECT_EQ(opened[1].query(QUrl::FullyDecoded), QStringLiteral("Subject=Bug Report"));
    // Successful opens show no message.
    EXPECT_TRUE(test::Prompts().MessageTexts().isEmpty());

    works = false;
    // Calling the two click slots directly with the opener now failing shows one message each,
    // beginning with the action and "Reason: ".
    about.ConnectZorvaneClick();
    about.MailToLabelClick();
    const QStringList texts = test::Prompts().MessageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Can't run web browser\rReason: ")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Can't send mail\rReason: ")))
        << texts[1].toStdString();
    TShell::SetOpener(nullptr);
}

// The main form builds its trace window up front, hidden; the tray action named Debug and a
// double-click on the status group both toggle it, and the setup dialog reaches the report and
// about box through callbacks held in its ShowModemReport and ShowAbout members.
TEST(AuxWindows, ReachedFromTheMainWindowAndTheSetupDialog) {
    test::InstallFakes({{"Fake Voice Modem", true, true}});
    TMainForm form;
    // Stopping the main timer keeps its ticks from running while the test waits below.
    form.Timer1()->stop();
    ASSERT_NE(form.DebugForm, nullptr);
    EXPECT_FALSE(form.DebugForm->isVisible());

    // The tray menu's Debug entry toggles the trace window.
    QAction *debug = form.TrayMenu()->findChild<QAction *>(QStringLiteral("Debug"));
    ASSERT_NE(debug, nullptr);
    debug->trigger();
    EXPECT_TRUE(form.DebugForm->isVisible());
    EXPECT_TRUE(form.TraceWindowOpen());
    debug->trigger();
    EXPECT_FALSE(form.DebugForm->isVisible());

    // So does a double-click on the status group.
    form.show();
    // x = 5 keeps the point just inside the group's left edge, at half its height.
    const QPoint inside(5, form.StatusGroup->height() / 2);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, inside, form.StatusGroup->mapToGlobal(inside),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the double-click synchronously, so visibility can be checked on the next
    // line.
    QCoreApplication::sendEvent(form.StatusGroup, &dbl);
    EXPECT_TRUE(form.DebugForm->isVisible());

    // The setup dialog's two buttons open the modem report and the about box.
    TSetup &setup = form.SetupDialog();
    QString reportTitle, reportSummary;
    // The handler takes the modal report, waits for its probe, records title and summary and
    // returns 1; any other dialog gets 0.
    test::Prompts().OnDialog([&](QDialog &d) {
        auto *report = qobject_cast<TModemInfoForm *>(&d);
        if (!report) return 0;
        test::WaitFor([&] { return report->Tested(); }, 5000);
        reportTitle = report->windowTitle();
        reportSummary = report->findChild<QLabel *>(QStringLiteral("Summary"))->text();
        return 1;
    });
    // ShowModemReport is a callable member; the ASSERT stops the test before an empty one would be
    // called.
    ASSERT_TRUE(setup.ShowModemReport);
    setup.ShowModemReport(QStringLiteral("Fake Voice Modem"));
    EXPECT_EQ(reportTitle, QStringLiteral("About Fake Voice Modem"));
    // The fake modem reports speaker phone but no play/record, which selects the speaker-phone
    // sentence.
    EXPECT_EQ(reportSummary,
              "You will be able to use Veltrin as your speaker phone.  " + kCallerId);

    ASSERT_TRUE(setup.ShowAbout);
    setup.ShowAbout();
    // The about box shows up in the prompt history by its name, with no handler needed.
    EXPECT_EQ(test::Prompts().History().back().text, QStringLiteral("AboutDialog"));
    test::InstallNoDevices();
}

} // namespace
