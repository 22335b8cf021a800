/*
 * Drives TMainForm through its first start, layout, settings-driven controls, closing, tray menu,
 * reconnect timing and help, in a test working directory with a hand-advanced test clock. Helpers
 * write a settings record of the current version, so each form starts as a second run, read back
 * what a form saved, count dialogs by caption and queue a password answer. Timer1Timer is called
 * directly instead of waiting for the timer, so the clock alone decides what each tick does.
 * Prompts and dialogs are recorded by the test environment, and handlers given to OnDialog answer
 * them.
 */
#include "app/Mainform.h"
#include "app/Welcome.h"
#include "support/Help.h"
#include "support/Tshell.h"

#include "telephony/ModemConnection.h"
#include "tests/telephony/TelephonyTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unistd.h>

using namespace veltrin;

namespace {

// SetDefaults fills every field, so tests change only the ones they are about.
TSettings Defaults() {
    TSettings s;
    SetDefaults(s);
    return s;
}

// Writes a settings file of the current version, so the form starts as a second run.
void StoreSettings(const TSettings &s) {
    TSettings copy = s;
    // Version is set on a copy, leaving the caller's record unchanged.
    copy.Version = SettingsVersion;
    ASSERT_TRUE(test::WriteFile(QString::fromLatin1(SettingsFileName),
                                QByteArray(reinterpret_cast<const char *>(&copy), sizeof copy)));
}

TSettings StoredSettings() {
    TSettings s{};
    const QByteArray bytes = test::ReadFile(QString::fromLatin1(SettingsFileName));
    // A wrong size is reported but still read as far as it goes; missing bytes stay zero from the
    // value initialisation.
    EXPECT_EQ(bytes.size(), qsizetype(sizeof s));
    std::memcpy(&s, bytes.constData(), std::min<size_t>(sizeof s, bytes.size()));
    return s;
}

// Counts only entries of kind "dialog" whose caption matches exactly, across the whole history.
int Dialogs(const QString &caption) {
    int n = 0;
    for (const test::Shown &s : test::Prompts().History())
        if (s.kind == QLatin1String("dialog") && s.caption == caption) ++n;
    return n;
}

// Answers the next password prompt with the given text.
void AnswerPassword(const QString &text) {
    // Returns 0 when the dialog has no password box or OK button, so other dialogs are not
    // answered.
    test::Prompts().OnDialog([text](QDialog &d) {
        auto *box = d.findChild<QLineEdit *>(QStringLiteral("PasswordBox"));
        auto *ok = d.findChild<QPushButton *>(QStringLiteral("OKButton"));
        if (!box || !ok) return 0;
        box->setText(text);
        ok->click();
        return 1;
    });
}

QStringList Headers(const QTreeWidget *list) {
    QStringList h;
    for (int i = 0; i < list->columnCount(); ++i)
        h << list->headerItem()->text(i);
    return h;
}

} // namespace

// The constructor alone makes the folders and the settings file; with no settings file before, it
// is a first run and the welcome is set for three seconds after the start.
TEST(MainForm, FirstStartCreatesFilesAndWelcomesAtTheFirstTickAfterThreeSeconds) {
    auto form = std::make_unique<TMainForm>();
    for (const char *f : {"Messages", "Greetings", "Personal Sounds", "System Sounds"})
        EXPECT_TRUE(QFileInfo(QString::fromLatin1(f)).isDir()) << f;
    EXPECT_EQ(QFileInfo(QStringLiteral("VELTRIN.CNF")).size(), 3944);
    // The test clock's start time plus three, the welcome's due time; it drops to 0 once the
    // welcome has been shown.
    EXPECT_EQ(form->WelcomeTime, 1'700'000'003);
    EXPECT_EQ(form->Timer1()->interval(), 2000);
    EXPECT_TRUE(form->Timer1()->isActive());

    QString welcomeText;
    // The handler keeps the welcome text and closes the dialog with OK.
    test::Prompts().OnDialog([&](QDialog &d) {
        welcomeText = d.findChild<QTextEdit *>()->toPlainText();
        d.findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
        return 1;
    });

    form->Timer1Timer(); // first tick: imports the queue file and ends there
    test::TestClock().Advance(2);
    form->Timer1Timer(); // 2 s: not yet
    EXPECT_EQ(Dialogs(QStringLiteral("Welcome")), 0);
    test::TestClock().Advance(1);
    form->Timer1Timer(); // 3 s: the welcome
    EXPECT_EQ(Dialogs(QStringLiteral("Welcome")), 1);
    EXPECT_EQ(form->WelcomeTime, 0);
    EXPECT_TRUE(
        welcomeText.contains(QStringLiteral("Click the OK button below to select\na modem.")))
        << welcomeText.toStdString();
    // Ten seconds more and another tick: with WelcomeTime 0 nothing is due.
    test::TestClock().Advance(10);
    form->Timer1Timer();
    EXPECT_EQ(Dialogs(QStringLiteral("Welcome")), 1) << "shown once only";

    // A second start with that file is no first run.
    form.reset();
    TMainForm again;
    EXPECT_EQ(again.WelcomeTime, 0);
}

TEST(MainForm, WelcomeWindowLooksAsDescribed) {
    // Checks the welcome dialog alone: black window background, read-only text and a single
    // button.
    TWelomeDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Welcome"));
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(Qt::black));
    auto *text = d.findChild<QTextEdit *>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(d.findChildren<QPushButton *>().size(), 1);
}

TEST(MainForm, LayoutRestoreFromSettings) {
    struct Case {
        int maxItems, expectMaxItems;
        int topPanel, expectTopPanel;
    };
    // MaxItems is held to 5..200 and a panel height below 10 becomes 10: 0 and 4 items give 5,
    // 5000 gives 200; heights 3, -7 and 0 give 10, while 80 and 120 are kept.
    const Case cases[] = {{0, 5, 3, 10},      {4, 5, 10, 10},       {5, 5, 80, 80},
                          {150, 150, -7, 10}, {200, 200, 120, 120}, {5000, 200, 0, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxItems);
        TSettings s = Defaults();
        s.MaxItems = c.maxItems;
        s.TopPanelHeight = c.topPanel;
        StoreSettings(s);
        TMainForm form;
        EXPECT_EQ(form.Settings.MaxItems, c.expectMaxItems);
        EXPECT_EQ(form.Settings.TopPanelHeight, c.expectTopPanel);
    }
}

TEST(MainForm, StatusPanelOpensAtLeastTenHigh) {
    TSettings s = Defaults();
    s.TopPanelHeight = 3;
    StoreSettings(s);
    TMainForm form;
    form.show();
    // The panel's height is known only after layout, so the test waits for it to reach 10.
    ASSERT_TRUE(test::WaitFor([&] { return form.Panel1->height() == 10; }))
        << form.Panel1->height();
}

TEST(MainForm, WindowBounds) {
    {
        // A zero MainWidth drops all four stored bounds, position included, so the form keeps its
        // designed 619x400 and does not move to 5,6.
        SCOPED_TRACE("MainWidth 0 keeps the designed size");
        TSettings s = Defaults();
        s.MainLeft = 5, s.MainTop = 6, s.MainWidth = 0, s.MainHeight = 500;
        StoreSettings(s);
        TMainForm form;
        EXPECT_EQ(form.size(), QSize(619, 400));
        EXPECT_NE(form.pos(), QPoint(5, 6));
    }
    {
        SCOPED_TRACE("stored bounds, and closing maximised keeps them");
        TSettings s = Defaults();
        s.MainLeft = 40, s.MainTop = 50, s.MainWidth = 700, s.MainHeight = 480;
        StoreSettings(s);
        {
            TMainForm form;
            EXPECT_EQ(form.geometry(), QRect(40, 50, 700, 480));
            form.show();
            // Maximising changes the geometry; what gets stored must be the normal bounds, not the
            // maximised ones.
            form.showMaximized();
            // Waits until the window system has actually maximised the window.
            test::WaitFor([&] { return form.isMaximized() && form.width() != 700; }, 2000);
        }
        // The form is gone here, so the file holds what it saved on closing or destruction.
        const TSettings saved = StoredSettings();
        EXPECT_EQ(QRect(saved.MainLeft, saved.MainTop, saved.MainWidth, saved.MainHeight),
                  QRect(40, 50, 700, 480));
    }
}

TEST(MainForm, TabsListsAndColumns) {
    TSettings s = Defaults();
    // Zero and -1 widths leave the designed widths.
    for (int &w : s.HistoryColumnWidths)
        w = 0;
    for (int &w : s.PhoneBookColumnWidths)
        w = 0;
    StoreSettings(s);
    TMainForm form;

    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    ASSERT_NE(tabs, nullptr);
    // Tab order and captions are fixed; indexes 0 to 3 are compared one by one.
    ASSERT_EQ(tabs->count(), 4);
    const char *names[] = {"HistoryTab", "PhoneBookTab", "OCHTab", "DialerTab"};
    const char *captions[] = {"Incoming Call History", "Phone Book", "Outgoing Call History",
                              "Dialer"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), QString::fromLatin1(names[i]));
        EXPECT_EQ(tabs->tabText(i), QString::fromLatin1(captions[i]));
    }

    struct ListCase {
        const char *name;
        QStringList columns;
        QList<int> widths;
    };
    // A widths list may be shorter than its columns; only the widths given are checked, four for
    // the outgoing history.
    const ListCase lists[] = {
        {"ListView1",
         {"Name", "Number", "When", "Time Ago", "Action Taken"},
         {125, 110, 130, 72, 83}},
        {"PhoneBookList",
         {"Original Name", "Display Name", "Number", "Greeting", "Action To Take", "Called",
          "Notify Sound"},
         {100, 110, 90, 100, 90, 42, 75}},
        {"PlaceCallHistoryList",
         {"Name", "Number Dialed", "To Pager", "Date", "Length", "Cost"},
         {120, 110, 120, 110}},
        {"ToCallListView",
         {"Name", "Number To Dial", "To Pager", "When", "Time Remaining", "Status"},
         {100, 110, 110, 110, 100, 65}},
    };
    for (const ListCase &l : lists) {
        SCOPED_TRACE(l.name);
        auto *list = form.findChild<QTreeWidget *>(QString::fromLatin1(l.name));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Headers(list), l.columns);
        for (int i = 0; i < l.widths.size(); ++i)
            EXPECT_EQ(list->header()->sectionSize(i), l.widths[i]);
        // Every list allows extended selection, no editing, and starts empty in a fresh folder.
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(list->topLevelItemCount(), 0);
    }

    // The status panel's controls, by name and caption.
    const std::pair<const char *, const char *> buttons[] = {
        {"SetupButton", "Options"},   {"HelpButton", "Help"},   {"ConnectButton", "Connect"},
        {"DialDigitsButton", "Dial"}, {"ClearButton", "Erase"}, {"DialButtonA", "*"},
        {"DialButtonP", "#"},         {"DialButton0", "0"}};
    for (auto [name, caption] : buttons) {
        auto *b = form.findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QString::fromLatin1(caption));
    }
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Not connected"));
    EXPECT_EQ(form.ConnectButton->toolTip(), QStringLiteral("Click to begin listening for calls"));
    // With no modem name stored, connecting is disabled; the reconnect test enables it by storing
    // one.
    EXPECT_FALSE(form.ConnectButton->isEnabled()) << "no modem chosen";
    EXPECT_FALSE(form.TakeMessageButton->isVisibleTo(&form));
    EXPECT_FALSE(form.PagerActive->isVisibleTo(&form));
    EXPECT_FALSE(form.ThisCallGroup->isVisibleTo(&form));
    // Ten speed-dial buttons, SD1 to SD10, are found by name.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(form.findChild<QPushButton *>(QStringLiteral("SD%1").arg(i)), nullptr);
}

TEST(MainForm, SettingsDrivenControls) {
    struct Case {
        const char *link;
        bool internet;
        bool showOutgoing, speaker, toCallTab;
    };
    // An empty or all-space link hides the internet button, as the three-space case shows; the
    // visibility of the OCHTab page follows ShowToCallTab.
    const Case cases[] = {{"", false, false, false, true},
                          {"   ", false, true, false, false},
                          {"/usr/bin/true", true, false, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        TSettings s = Defaults();
        SetFieldText(s.InternetLink, QString::fromLatin1(c.link));
        s.ShowOutgoingCalls = c.showOutgoing;
        s.UseSpeakerPhone = c.speaker;
        s.ShowToCallTab = c.toCallTab;
        StoreSettings(s);
        TMainForm form;
        EXPECT_EQ(form.ConnectToInternetButton->isVisibleTo(&form), c.internet);
        EXPECT_EQ(form.ShowOutgoingCallsButton->isChecked(), c.showOutgoing);
        EXPECT_EQ(form.UseSpeakerPhoneButton->isChecked(), c.speaker);
        EXPECT_EQ(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.OCHTab)),
                  c.toCallTab);
    }
}

TEST(MainForm, CloseAsksThePasswordWhenStoppingIsGuarded) {
    TSettings s = Defaults();
    // The password check ignores letter case: "sECRET" matches "Secret", "wrong" does not.
    SetFieldText(s.Password, QStringLiteral("Secret"));
    s.PwStopListening = 1;
    StoreSettings(s);
    TMainForm form;
    form.show();

    AnswerPassword(QStringLiteral("wrong"));
    // A refused password cancels the close, so close() returns false after exactly one prompt.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(test::Prompts().History().size(), 1u);

    AnswerPassword(QStringLiteral("sECRET"));
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
}

TEST(MainForm, CloseWithoutGuardDoesNotAsk) {
    TSettings s = Defaults();
    SetFieldText(s.Password, QStringLiteral("Secret"));
    s.PwStopListening = 0;
    StoreSettings(s);
    TMainForm form;
    form.show();
    // With PwStopListening 0, the stored password is never asked for.
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(test::Prompts().History().empty());
}

TEST(MainForm, TrayMenuFollowsTheConnection) {
    TMainForm form;
    QMenu *menu = form.TrayMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    // The first action's caption follows the connection and is refreshed on aboutToShow, so the
    // test emits that signal itself.
    EXPECT_EQ(captions, (QStringList{"Enable", "Restore", "Debug", "Exit"}));

    test::InstallFakes({{"Fake Voice Modem", true, true}});
    // Opening the fake modem directly connects at once, with no tick needed.
    form.OpenModem(QStringLiteral("Fake Voice Modem"), false);
    ASSERT_TRUE(form.Connected());
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Disable"));
    form.CloseModem();
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Enable"));
    test::InstallNoDevices();
}

TEST(MainForm, MinimiseWithoutTrayKeepsNoTrayIcon) {
    TSettings s = Defaults();
    // With tray minimising off, minimising leaves no tray icon; the 200 ms wait lets the window
    // state change arrive.
    s.MinimizeToSysTray = 0;
    StoreSettings(s);
    TMainForm form;
    form.show();
    form.showMinimized();
    test::WaitFor([] { return false; }, 200);
    EXPECT_EQ(form.TrayIcon(), nullptr);
}

TEST(MainForm, ReconnectStepFollowsTheRetryInterval) {
    TSettings s = Defaults();
    SetFieldText(s.ModemName, QStringLiteral("No Such Modem"));
    StoreSettings(s);
    TMainForm form;
    EXPECT_TRUE(form.ConnectButton->isEnabled());
    form.Timer1Timer(); // the import tick
    // RetryInterval and ReconnectTime are set by hand: a try is due at start + 10, with 20 s
    // between tries.
    form.RetryInterval = 20;
    form.ReconnectTime = 1'700'000'010;
    test::TestClock().Advance(8);
    form.Timer1Timer();
    EXPECT_EQ(form.ReconnectTime, 1'700'000'010) << "not due yet";
    test::TestClock().Advance(2);
    form.Timer1Timer();
    // At start + 10 the try on the missing modem fails, and the next one is set RetryInterval
    // later: 10 + 20 = 30.
    EXPECT_EQ(form.ReconnectTime, 1'700'000'030) << "failed attempt: next one in 20 s";
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Waiting for modem"));
    EXPECT_EQ(form.ConnectButton->toolTip(),
              QStringLiteral("Waiting for your modem to become free"));
}

TEST(MainForm, InternetButton) {
    std::vector<QString> opened;
    TShell::SetOpener([&](const QUrl &url) {
        opened.push_back(url.toString());
        return true;
    });
    {
        SCOPED_TRACE("a program that opens: retry in 60 s, then every 20 s");
        TSettings s = Defaults();
        SetFieldText(s.InternetLink, QStringLiteral("/usr/bin/true"));
        s.PwConnectToInternet = 0;
        StoreSettings(s);
        TMainForm form;
        form.ConnectToInternetButton->click();
        EXPECT_EQ(form.RetryInterval, 20);
        // Clock start plus 60: the first reconnect try comes a minute after the link is opened.
        EXPECT_EQ(form.ReconnectTime, 1'700'000'060);
        EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Waiting for modem"));
    }
    {
        SCOPED_TRACE("a link that can't be opened leaves the connection state alone");
        TSettings s = Defaults();
        SetFieldText(s.InternetLink, QStringLiteral("/no/such/program"));
        s.PwConnectToInternet = 0;
        StoreSettings(s);
        TMainForm form;
        // A missing program gives one message that begins with the quoted verb and "Reason: ", and
        // ReconnectTime stays 0.
        form.ConnectToInternetButton->click();
        EXPECT_EQ(form.ReconnectTime, 0);
        ASSERT_EQ(test::Prompts().MessageTexts().size(), 1);
        EXPECT_TRUE(test::Prompts().MessageTexts()[0].startsWith(
            QStringLiteral("Can't \"open\" /no/such/program\rReason: ")));
    }
    TShell::SetOpener(nullptr);
}

TEST(MainForm, HelpOpensAtContents) {
    TMainForm form;
    form.HelpButton->click();
    // The help window is a child of the main form, found with findChild after the click.
    auto *help = form.findChild<THelpForm *>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->CurrentTopic(), QStringLiteral("Contents"));
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Getting started")));
    EXPECT_TRUE(THelpForm::Topics().contains(QStringLiteral("Dialer")));
    // An unknown topic returns false and leaves the current topic unchanged.
    EXPECT_FALSE(help->ShowTopic(QStringLiteral("No such topic")));
    EXPECT_EQ(help->CurrentTopic(), QStringLiteral("Contents"));
}

TEST(MainForm, UnusableStartDirectoryDoesNotCrash) {
    // A start directory removed under the program: nothing can be created in it, not even by
    // the superuser.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("gone")));
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("gone")));
    // Removing the directory while it is current leaves a working directory in which nothing can
    // be created.
    ASSERT_TRUE(QDir(test::StartDir()).rmdir(QStringLiteral("gone")));
    {
        TMainForm form;
        form.show();
        // Ticks at the start and four seconds later reach both the import and the welcome steps.
        form.Timer1Timer();
        test::TestClock().Advance(4);
        form.Timer1Timer();
        EXPECT_TRUE(form.close());
    }
    // Back in the start directory, nothing written by the form may have landed there.
    QDir::setCurrent(test::StartDir());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("VELTRIN.CNF")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Messages")));
}
