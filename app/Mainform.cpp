/*
 * Builds and runs the application's main window. The constructor builds the controls, the tray
 * menu and the main timer. FormCreate then loads the settings and creates, in order, the modem
 * connection, the incoming call handling, the debug window, the phone book, the history list and
 * the outgoing calls, wiring each to the form through callbacks. Timer1Timer performs the periodic
 * work in numbered steps, some of which end the tick early, and it refuses to nest while a modal
 * dialog runs the event loop. ApplyLayout reads geometry, column widths and splitter sizes from
 * Settings, and CaptureLayout writes them back whenever the settings are saved, including in
 * FormDestroy, which also closes the modem and saves each subsystem.
 */
#include "app/Mainform.h"

#include "app/About.h"
#include "app/Debugformcode.h"
#include "app/Folders.h"
#include "app/MainWindowCalls.h"
#include "app/MainWindowOutgoing.h"
#include "app/Modeminfo.h"
#include "app/TrayIcon.h"
#include "app/Welcome.h"
#include "calls/CallController.h"
#include "history/CallLog.h"
#include "history/Flashcaller.h"
#include "history/HistoryList.h"
#include "history/HistoryRows.h"
#include "paging/Pager.h"
#include "phonebook/Getnewentry.h"
#include "phonebook/PhoneBookList.h"
#include "platform/base/Clock.h"
#include "settings/Getpasswordcode.h"
#include "settings/Message.h"
#include "settings/SettingsRanges.h"
#include "settings/Setup.h"
#include "settings/StringTable.h"
#include "speech/Speech.h"
#include "support/DesktopPrompt.h"
#include "support/Help.h"
#include "support/ListCommands.h"
#include "support/Prompt.h"
#include "support/StartDirectory.h"
#include "support/Tshell.h"
#include "telephony/ModemConnection.h"
#include "telephony/Ttapi.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

// Declared at global scope, outside the veltrin namespace, so the constructor's call resolves to
// that global function.
void VeltrinInitResources();

namespace veltrin {

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
    // Runs before BuildControls and FormCreate, which builds the controls, loads the icons in
    // ApplyLayout and creates every subsystem. The application-wide event filter is installed
    // before FormCreate, and the timer starts only after it, so no tick runs before the subsystems
    // exist.
    VeltrinInitResources();
    InstallDesktopPrompt();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Veltrin"));
    BuildControls();

    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
    enableDisableAction_ = trayMenu_->addAction(QStringLiteral("Enable"));
    enableDisableAction_->setObjectName(QStringLiteral("EnableDisable"));
    QAction *show = trayMenu_->addAction(QStringLiteral("Restore"));
    show->setObjectName(QStringLiteral("Show"));
    QAction *debug = trayMenu_->addAction(QStringLiteral("Debug"));
    debug->setObjectName(QStringLiteral("Debug"));
    connect(debug, &QAction::triggered, this, &TMainForm::DebugClick);
    QAction *exit = trayMenu_->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("Exit"));
    connect(enableDisableAction_, &QAction::triggered, this, &TMainForm::TrayEnableDisableClick);
    connect(show, &QAction::triggered, this, &TMainForm::RestoreFromTray);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(trayMenu_, &QMenu::aboutToShow, this, &TMainForm::UpdateTrayMenu);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(Timer1Interval);
    connect(timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    // Filters every widget's events, used for the StatusGroup double-click and for suppressing
    // tooltips; the destructor removes it.
    qApp->installEventFilter(this);
    FormCreate();
    timer1_->start();
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    // FormDestroy is guarded by destroyed_, so it does its work only once however it is reached.
    FormDestroy();
}

// ---- creation and destruction ---------------------------------------------------------------

void TMainForm::FormCreate() {
    // Minimising goes to the tray through changeEvent.
    startDir_ = QDir::currentPath();
    SetStartDirectory(startDir_);

    // When no settings could be loaded, the welcome is scheduled about 3 seconds later and shown
    // by step 10 of the main timer.
    if (!LoadSettings(Settings)) WelcomeTime = Now() + 3;

    ApplyLayout();

    Connection = new TModemConnection(this);
    Connection->DialogParent = this;
    connect(Connection, &TModemConnection::LineOpened, this, &TMainForm::ConnectionLineOpened);
    connect(Connection, &TModemConnection::NotVoiceModem, this, &TMainForm::NotVoiceModem);
    // Speech is not loaded here but on the next tick, through SpeechLoadPending.
    connect(Connection, &TModemConnection::SessionOpened, this, [this] {
        SpeechLoadPending = true;
        RecordConversationButton->setEnabled(true);
    });
    connect(Connection, &TModemConnection::SessionClosed, this,
            [this] { RecordConversationButton->setEnabled(false); });
    connect(Connection, &TModemConnection::ClosedByService, this, [this] {
        UpdateConnectionStatus();
        UpdatePagingStatus();
        UpdateButtons();
    });

    // The call history first; the outgoing history, phone book, dial history and scheduled
    // calls follow, in that order, by their subsystems.
    Calls = new TMainWindowCalls(*this, *Connection);
    DebugForm = new TDebugForm(this);
    Calls->Calls().Hooks.TraceWindowOpen = [this] { return TraceWindowOpen(); };
    CreatePhoneBook();
    CreateHistoryList();
    AddHistoryListCommands();
    // The to-call queue, with the scheduled calls.
    Outgoing = new TMainWindowOutgoing(*this);

    UpdateConnectionStatus();
    // With ConnectAtStartup set and a modem chosen (UpdateConnectionStatus enables the button only
    // then), ReconnectTime is set to now so that step 7 of the first tick opens the modem; the
    // button stays disabled in the meantime.
    if (ConnectButton->isEnabled() && Settings.ConnectAtStartup) {
        ReconnectTime = Now();
        ConnectButton->setEnabled(false);
        ConnectButton->setText(QStringLiteral("Connecting"));
    } else {
        ConnectButton->setText(QStringLiteral("Connect"));
    }
    // Set to now so that the first tick refreshes the history.
    MessageScanTime = Now();
    UpdateConnectionStatus();
    UpdatePagingStatus();

    ConnectToInternetButton->setVisible(FieldHasText(Settings.InternetLink));
}

void TMainForm::AddHistoryListCommands() {
    // Reuses the history view's own popup menu. Without one, a new menu opens on right-click at
    // the click point, which is mapped from viewport to screen coordinates.
    QMenu *menu = HistoryView ? HistoryView->ListView1PopupMenu : nullptr;
    if (!menu) {
        menu = new QMenu(ListView1);
        menu->setObjectName(QStringLiteral("HistoryMenu"));
        ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(ListView1, &QWidget::customContextMenuRequested, menu,
                [this, menu](const QPoint &at) {
                    menu->popup(ListView1->viewport()->mapToGlobal(at));
                });
    }
    AddListCommands(menu, ListView1, TListKind::History, this);
}

void TMainForm::CreatePhoneBook() {
    PhoneBookView = new TPhoneBookList(
        Calls->PhoneBook(), Settings,
        {this, PageControl1, PhoneBookTab, PhoneBookToolBar, LastBackupLabel, PhoneBookList}, this);
    // The call log asks the phone book for the display name of each new call, and a phone-book
    // change renames the history rows before the history is refreshed.
    PhoneBookView->Hooks.Connected = [this] { return Connected(); };
    PhoneBookView->Hooks.RefreshHistory = [this] {
        PhoneBookView->RefreshHistoryNames(Calls->HistoryRows());
        RefreshHistory();
    };
    Calls->CallLog().LookUpDisplayName = [this](TCallRecord &record) {
        return PhoneBookView->NameForNewCall(record);
    };
    // These are static hooks on TGetNewName, shared by every instance of it.
    TGetNewName::ShowHelpTopic = [](const QString &topic, QWidget *parent) {
        ShowHelp(topic, parent);
    };
    TGetNewName::FlashCaller = [](const QString &text, int seconds) {
        FlashCallerTest(text, seconds, QApplication::activeWindow());
    };
    PhoneBookView->LoadPhoneBook();
}

void TMainForm::CreateHistoryList() {
    HistoryView = new THistoryList(Calls->CallLog(), Calls->HistoryRows(), Settings,
                                   {this, PageControl1, HistoryTab, HistoryToolBar, ListView1,
                                    NumMessages, ConnectToInternetButton},
                                   this);
    // Made after the phone book so that the view can be handed it.
    HistoryView->PhoneBook = PhoneBookView;
    HistoryView->Hooks.Connected = [this] { return Connected(); };
    CallerPopup = new TShowCallerIDForm(this);
    RefreshHistory();
}

void TMainForm::RefreshHistory() {
    if (HistoryView) HistoryView->RefreshHistory();
}

void TMainForm::ShowCallerPopup() {
    if (!CallerPopup || !Calls) return;
    CallerPopup->SetText(Calls->PopupText);
    // A window minimised or hidden in the tray is restored before the pop-up shows. The pop-up is
    // shown for FlashTime, with a floor of 1.
    if (isMinimized() || !isVisible()) RestoreFromTray();
    raise();
    CallerPopup->ShowFor(std::max(1, int(Settings.FlashTime)));
}

void TMainForm::ApplyLayout() {
    // Window bounds: only a complete stored size is used, cut to the screen; otherwise the
    // designed size, centred.
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect stored = SaneWindowBounds(
        Settings.MainLeft, Settings.MainTop, Settings.MainWidth, Settings.MainHeight,
        minimumSizeHint().expandedTo(QSize(200, 150)),
        primary ? primary->availableGeometry() : QRect(0, 0, DesignedWidth, DesignedHeight));
    if (stored.isValid()) {
        setGeometry(stored);
    } else {
        resize(DesignedWidth, DesignedHeight);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r(QPoint(0, 0), size());
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    // Seeds the remembered normal bounds, so CaptureLayout has a size even if the window is never
    // shown in its normal state.
    normalBounds_ = geometry();

    // Column widths: zero or negative entries leave the designed width (a zero would hide the
    // column for good).
    QHeaderView *h = ListView1->header();
    // Each stored width is capped at MaxStoredLength. The loop bounds (5, 4 and 10) are the sizes
    // of the stored width arrays.
    for (int i = 0; i < 5 && i < h->count(); ++i)
        if (Settings.HistoryColumnWidths[i] > 0)
            h->resizeSection(i, std::min(Settings.HistoryColumnWidths[i], MaxStoredLength));
    // Brings an out-of-range item count back into range: 0 becomes 5 and 500 becomes 200.
    Settings.MaxItems = std::clamp(Settings.MaxItems, 5, 200);
    h = PhoneBookList->header();
    for (int i = 0; i < 4 && i < h->count(); ++i)
        if (Settings.PhoneBookColumnWidths[i] > 0)
            h->resizeSection(i, std::min(Settings.PhoneBookColumnWidths[i], MaxStoredLength));
    h = PlaceCallHistoryList->header();
    for (int i = 0; i < h->count() && i < 10; ++i)
        if (Settings.OutgoingColumnWidths[i] > 0)
            h->resizeSection(i, std::min(Settings.OutgoingColumnWidths[i], MaxStoredLength));

    if (Settings.TreeWidth > 0)
        OCHSplitter->setSizes({std::min(Settings.TreeWidth, MaxStoredLength), 10000});

    connectedIcon_ = QIcon(QStringLiteral(":/icons/connected.svg"));
    disconnectedIcon_ = QIcon(QStringLiteral(":/icons/disconnected.svg"));

    // Clamped to between 10 and MaxStoredLength; showEvent applies it again once the splitter has
    // its real size.
    Settings.TopPanelHeight = std::clamp(Settings.TopPanelHeight, 10, MaxStoredLength);
    Splitter1->setSizes({Settings.TopPanelHeight, 10000});
    // The to-call panel's height is applied only when its parent is a splitter, and it is clamped
    // to at least 30.
    if (QSplitter *s = qobject_cast<QSplitter *>(OCPanel->parentWidget()))
        s->setSizes({10000, std::clamp(Settings.ToCallPanelHeight, 30, MaxStoredLength)});

    PrepareDataFolders();

    ShowOutgoingCallsButton->setChecked(Settings.ShowOutgoingCalls);
    ToCallListView->setVisible(Settings.ShowOutgoingCalls);
    UseSpeakerPhoneButton->setChecked(Settings.UseSpeakerPhone);

    // The outgoing-history tree is filled here by its subsystem.
}

void TMainForm::FormDestroy() {
    if (destroyed_) return;
    // Stopping the timer first keeps ticks from running while the subsystems are torn down.
    destroyed_ = true;
    timer1_->stop();
    // The modem is released even when the window goes without being closed.
    CloseModem();
    SaveSettingsNow();
    if (Calls) Calls->Save();
    if (PhoneBookView) PhoneBookView->SaveAtExit();
    if (Outgoing) Outgoing->SaveAtExit();
    // The call history, phone book and outgoing history are saved here by their subsystems,
    // and the speech object released.
    delete trayIcon_;
    // Cleared so that a later call does not touch the deleted tray icon.
    trayIcon_ = nullptr;
}

bool TMainForm::SaveSettingsNow() {
    // The callback copies the current layout into the settings that are about to be written.
    return SaveSettings(Settings, [this](TSettings &s) { CaptureLayout(s); });
}

void TMainForm::CaptureLayout(TSettings &s) const {
    QRect bounds;
    // A normal, visible window gives its geometry directly. A maximised or full-screen window
    // gives its restore size, falling back to the remembered bounds. A minimised or hidden window
    // gives the remembered bounds. An empty rectangle leaves the stored bounds alone.
    if (isVisible() && windowState() == Qt::WindowNoState) {
        bounds = geometry();
    } else if (isMaximized() || isFullScreen()) {
        bounds = normalGeometry().isValid() ? normalGeometry() : normalBounds_;
    } else {
        bounds = normalBounds_;
    }
    if (bounds.width() > 0 && bounds.height() > 0) {
        s.MainLeft = bounds.x();
        s.MainTop = bounds.y();
        s.MainWidth = bounds.width();
        s.MainHeight = bounds.height();
    }

    const QHeaderView *h = ListView1->header();
    // All 5 history widths are written, with 0 for a missing column, which ApplyLayout then treats
    // as keeping the designed width. The other lists write only the columns they have.
    for (int i = 0; i < 5; ++i)
        s.HistoryColumnWidths[i] = i < h->count() ? h->sectionSize(i) : 0;
    h = PhoneBookList->header();
    for (int i = 0; i < 4 && i < h->count(); ++i)
        s.PhoneBookColumnWidths[i] = h->sectionSize(i);
    h = PlaceCallHistoryList->header();
    for (int i = 0; i < h->count() && i < 10; ++i)
        s.OutgoingColumnWidths[i] = h->sectionSize(i);

    // Panel sizes are only meaningful once the window has been laid out on screen.
    if (shownOnce_) {
        const QList<int> top = Splitter1->sizes();
        // These thresholds match the lower clamps in ApplyLayout, so a collapsed pane is not
        // saved.
        if (!top.isEmpty() && top[0] >= 10) s.TopPanelHeight = top[0];
        const QList<int> tree = OCHSplitter->sizes();
        if (!tree.isEmpty() && tree[0] > 0) s.TreeWidth = tree[0];
        if (OCPanel->height() >= 30 && OCPanel->isVisible())
            s.ToCallPanelHeight = OCPanel->height();
    }
}

void TMainForm::RememberNormalBounds() {
    // Only the normal, visible state updates the remembered bounds, so that a maximised or
    // minimised geometry never replaces the restore size.
    if (isVisible() && windowState() == Qt::WindowNoState) normalBounds_ = geometry();
}

// ---- window events ------------------------------------------------------------------------

void TMainForm::FormActivate() {
    // Every activation shows the history tab and focuses its list. The beep sounds when the window
    // is active but the focus did not land on the list.
    PageControl1->setCurrentWidget(HistoryTab);
    ListView1->setFocus(Qt::ActiveWindowFocusReason);
    if (isActiveWindow() && !ListView1->hasFocus()) Prompt().Beep();
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Apply the stored panel height now that the splitter has its real size.
        Splitter1->setSizes({Settings.TopPanelHeight, 10000});
        // A tool bar nobody has put a button on yet would only be an empty strip.
        for (QToolBar *bar : {HistoryToolBar, PhoneBookToolBar})
            bar->setVisible(!bar->actions().isEmpty());
    }
    // The tray icon exists only while the window is hidden to the tray; showing the window removes
    // it, and MinimizeToTray makes a new one.
    delete trayIcon_;
    trayIcon_ = nullptr;
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    RememberNormalBounds();
}

void TMainForm::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    RememberNormalBounds();
}

void TMainForm::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    // The move to the tray is deferred to the event loop so that hide runs after the state change
    // has finished.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && Settings.MinimizeToSysTray)
        QTimer::singleShot(0, this, &TMainForm::MinimizeToTray);
    // Every activation brings the call history to the front, not only the first.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        activated_ = true;
        FormActivate();
    }
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    // A double-click on the status group toggles the debug window and is consumed.
    if (watched == StatusGroup && event->type() == QEvent::MouseButtonDblClick) {
        DebugClick();
        return true;
    }
    // Hints are shown only while the ShowHints setting is on.
    if (event->type() == QEvent::ToolTip && !Settings.ShowHints) {
        // Tooltips are suppressed only for widgets of this window, so other windows keep theirs.
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == this) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::EndWithoutAsking() {
    endWithoutAsking_ = true;
    // A modal window runs its own loop; it goes first so that the close below ends the run.
    for (int guard = 0; guard < 20; ++guard) {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!modal) break;
        modal->reject();
    }
    close();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // Closing asks for the stop-listening password unless EndWithoutAsking started it; a refusal
    // keeps the window open. Closed is emitted only after the close has been accepted.
    if (!endWithoutAsking_ && !PasswordOk(Settings, paStopListening, this)) {
        event->ignore();
        return;
    }
    CloseModem();
    event->accept();
    Q_EMIT Closed();
}

// ---- main timer -----------------------------------------------------------------------------

void TMainForm::Timer1Timer() {
    // A modal window opened from a tick keeps the event loop running; never nest ticks.
    if (inTimer1_) return;
    inTimer1_ = true;
    // The guard clears inTimer1_ on every return path, including the early returns of steps 2 and
    // 4.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{inTimer1_};

    // Now() is in seconds, which the +60 and +122 below and the fromSecsSinceEpoch call rely on.
    const qint64 now = Now();

    // 1. Speech engine after a connect.
    if (SpeechLoadPending) {
        SpeechLoadPending = false;
        LoadSpeech();
    }

    // 2. The queue file of other programs; the rest waits for the next tick.
    if (NextImportTime < now) {
        // A tick that imports the queue file does nothing else, so the later steps run on the next
        // tick.
        NextImportTime = now + 60;
        ImportQueueFile();
        return;
    }

    // 3. Repeating the caller announcement; 4. one due deferred answer or hang-up, which ends
    // the tick.
    if (Calls && Calls->TimerSteps(now)) return;

    // 5. The connected-call panel. 6. The outgoing queue.
    if (Outgoing) {
        Outgoing->UpdateCallPanel();
        Outgoing->ScanOutgoingQueue();
    }

    // 7. Reconnecting to the modem.
    if (ReconnectTime != 0 && now >= ReconnectTime) {
        // ReconnectTime is pushed on by RetryInterval before the attempt, so a failed open retries
        // later, while a success clears it and stops the retries.
        ReconnectTime = now + RetryInterval;
        if (!Connected()) OpenModem(FieldText(Settings.ModemName), false);
        if (Connected()) ReconnectTime = 0;
        UpdateConnectionStatus();
        UpdatePagingStatus();
    }

    // 8. The caller pop-up.
    if (PopupPending) {
        PopupPending = false;
        ShowCallerPopup();
    }

    // 9. History refresh, every 122 seconds and on every tick of the midnight hour.
    const bool midnightHour = QDateTime::fromSecsSinceEpoch(now).time().hour() == 0;
    // A MessageScanTime of 0 turns off the periodic refresh, though the midnight hour still
    // refreshes.
    if ((MessageScanTime != 0 && now >= MessageScanTime) || midnightHour) {
        MessageScanTime = now + 122;
        if (isVisible()) {
            RefreshHistoryTimes();
            UpdatePagingStatus();
        }
        RefreshHistory();
    }

    // 10. The first-run welcome, then straight on to choosing a modem.
    if (WelcomeTime != 0 && now >= WelcomeTime) {
        // Cleared before the dialog so that the welcome shows once. The dialog is scoped so that
        // it is destroyed before setup opens.
        WelcomeTime = 0;
        {
            TWelomeDialog welcome(this);
            Prompt().Exec(welcome);
        }
        SetupButtonClick();
    }
}

bool TMainForm::LoadSpeech() {
    // Does nothing and returns false when the speech object does not want loading for these
    // settings.
    if (!Calls || !Calls->Speech().LoadWanted(Settings)) return false;
    QLabel *callLabel = findChild<QLabel *>(QStringLiteral("CallLabel"));
    const QString kept = StatusLabel->text();
    const QString keptCall = callLabel ? callLabel->text() : QString();
    if (callLabel) callLabel->setText(QStringLiteral(" "));
    StatusLabel->setText(QStringLiteral("Loading Speech"));
    // The labels are repainted at once because Load runs to completion before returning, so
    // without the repaint the "Loading Speech" text would not be seen until afterwards.
    if (callLabel) callLabel->repaint();
    StatusLabel->repaint();
    QString error;
    const bool loaded = Calls->Speech().Load(Settings, &error) == TSpeech::lrLoaded;
    if (!loaded)
        Prompt().MessageBox(
            this,
            QStringLiteral("Can't load speech.\rReason:%1\rTurn speech off in setup "
                           "to avoid this message.")
                .arg(error),
            QStringLiteral(" "), MB_OK);
    // Both labels get their earlier texts back whether or not the load succeeded.
    if (callLabel) callLabel->setText(keptCall);
    StatusLabel->setText(kept);
    return loaded;
}

void TMainForm::ImportQueueFile() {
    if (Outgoing) Outgoing->ImportQueueFile();
}

void TMainForm::RefreshHistoryTimes() {
    if (Calls) Calls->CallLog().RefreshTimeAgo();
}

// ---- status ---------------------------------------------------------------------------------

TTapi *TMainForm::Tapi() const { return Connection ? Connection->Session() : nullptr; }

QString TMainForm::ConnectedDeviceName() const {
    return Connection ? Connection->DeviceName() : QString();
}

QString TMainForm::StatusText() const { return StatusLabel->text(); }

void TMainForm::UpdateConnectionStatus() {
    // Three states are shown: connected; waiting, which holds only while a reconnect is pending
    // with RetryInterval 20 (as LaunchInternet sets it); and not connected. In the latter two, the
    // Connect button is enabled only when a modem is chosen.
    const bool modemChosen = FieldHasText(Settings.ModemName);
    if (Connected()) {
        StatusLabel->setText(
            QStringLiteral("Listening for calls on %1").arg(ConnectedDeviceName()));
        ConnectButton->setToolTip(QStringLiteral("Click to disconnect"));
        StatusLabel->setToolTip(QStringLiteral("Listening for calls"));
        ConnectButton->setText(QStringLiteral("Disconnect"));
        ConnectButton->setEnabled(true);
    } else if (ReconnectTime != 0 && RetryInterval == 20) {
        StatusLabel->setText(QStringLiteral("Waiting for modem"));
        ConnectButton->setToolTip(QStringLiteral("Waiting for your modem to become free"));
        StatusLabel->setToolTip(QStringLiteral("Waiting for your modem to become free"));
        ConnectButton->setText(QStringLiteral("Connect"));
        ConnectButton->setEnabled(modemChosen);
    } else {
        StatusLabel->setText(QStringLiteral("Not connected"));
        ConnectButton->setToolTip(QStringLiteral("Click to begin listening for calls"));
        StatusLabel->setToolTip(
            QStringLiteral("Click connect button below to begin waiting for calls"));
        ConnectButton->setText(QStringLiteral("Connect"));
        ConnectButton->setEnabled(modemChosen);
    }

    const QIcon &icon = Connected() ? connectedIcon_ : disconnectedIcon_;
    // The window icon is replaced only when its cache key changes, so the icon is not reset on
    // every status update.
    if (windowIconKey_ != icon.cacheKey()) {
        windowIconKey_ = icon.cacheKey();
        setWindowIcon(icon);
    }
    if (trayIcon_) {
        trayIcon_->SetTip(QStringLiteral("Veltrin %1").arg(StatusLabel->text()));
        trayIcon_->SetIcon(icon);
    }
    // The to-call tab's visibility follows the ShowToCallTab setting on each status update.
    PageControl1->setTabVisible(PageControl1->indexOf(OCHTab), Settings.ShowToCallTab);
}

void TMainForm::UpdatePagingStatus() {
    // The pager may rewrite the current text, and its return value decides whether the paging
    // label and text are shown.
    QString text = PagerActive->text();
    const bool shown = Calls && Calls->Pager().PagingStatus(Tapi() != nullptr, text);
    PagerActive->setText(text);
    PagingLabel->setVisible(shown);
    PagerActive->setVisible(shown);
}

void TMainForm::UpdateButtons() {}

void TMainForm::OpenModem(const QString &modemName, bool showErrors) {
    if (Connection) Connection->OpenModem(modemName, showErrors);
}

void TMainForm::CloseModem() {
    if (Connection) Connection->CloseModem();
}

void TMainForm::ConnectionLineOpened(bool speakerphoneSupported) {
    UseSpeakerPhoneButton->setEnabled(speakerphoneSupported);
    UseSpeakerPhoneButton->setToolTip(
        speakerphoneSupported ? QStringLiteral("Turn speaker phone on or off")
                              : QStringLiteral("Your modem does not support speaker phone"));
    UpdateConnectionStatus();
}

void TMainForm::NotVoiceModem(const QString &deviceName) {
    QString text = LoadStr(strNotVoiceModem);
    // The string's "%s" placeholder is replaced with the device name.
    text.replace(QStringLiteral("%s"), deviceName);
    ShowAppMessage(strNotVoiceModem, text, mbOkOnly, this);
}

// ---- buttons --------------------------------------------------------------------------------

TSetup &TMainForm::SetupDialog() {
    // The setup dialog is created once and kept as a child of the window. Its preview, recorder,
    // about and modem-report callbacks open their windows over the setup dialog.
    if (!setup_) {
        setup_ = new TSetup(this);
        setup_->ShowFlashPreview = [this](const QString &text, int seconds) {
            FlashCallerTest(text, seconds, setup_);
        };
        setup_->OpenRecorder = [this](const QString &path, std::function<void()> saved) {
            // The saved callback runs only when the recording was kept.
            if (TMainWindowCalls::RecordSound(setup_, path) && saved) saved();
        };
        setup_->ShowAbout = [this] { ShowAbout(setup_); };
        setup_->ShowModemReport = [this](const QString &name) { ShowModemReport(name, setup_); };
    }
    return *setup_;
}

void TMainForm::DebugClick() {
    if (DebugForm) DebugForm->Toggle();
}

bool TMainForm::TraceWindowOpen() const { return DebugForm && DebugForm->isVisible(); }

void TMainForm::ShowModemReport(const QString &modemName, QWidget *parent) {
    TModemInfoForm report(modemName, parent ? parent : this);
    Prompt().Exec(report);
}

void TMainForm::ShowAbout(QWidget *parent) {
    TAboutDialog about(parent ? parent : this);
    Prompt().Exec(about);
}

void TMainForm::SetupButtonClick() {
    if (!PasswordOk(Settings, paSetup, this)) return;
    TSetup &setup = SetupDialog();
    // Remembered before the dialog runs so that a modem chosen for the first time can be told
    // apart from one that changed.
    const bool modemWasChosen = FieldHasText(Settings.ModemName);
    setup.SetSettings(&Settings, Calls ? &Calls->Speech() : nullptr);
    if (Prompt().Exec(setup) == QDialog::Accepted) {
        SaveSettingsNow();
        // The call history is trimmed to the limits the dialog may have lowered.
        if (Calls) Calls->CallLog().TrimHistory();
        UpdatePagingStatus();
        // A warning is shown when a session is open on a device other than the modem now chosen.
        if (Tapi() && ConnectedDeviceName() != FieldText(Settings.ModemName))
            ShowAppMessage(strModemSwitched, QString(), mbOkOnly, this);
        LoadSpeech();
        ConnectToInternetButton->setVisible(FieldHasText(Settings.InternetLink));
        // A modem chosen for the first time is put to work at once.
        if (!Tapi() && !modemWasChosen && FieldHasText(Settings.ModemName))
            OpenModem(FieldText(Settings.ModemName), true);
    }
    // The history and status are refreshed even when the dialog was cancelled.
    RefreshHistory();
    UpdateConnectionStatus();
}

void TMainForm::ConnectButtonClick() {
    // Connecting needs no password, while disconnecting asks for the stop-listening password.
    if (!Connected()) {
        ConnectButton->setText(QStringLiteral("Connecting"));
        OpenModem(FieldText(Settings.ModemName), true);
    } else if (PasswordOk(Settings, paStopListening, this)) {
        CloseModem();
    }
    UpdateConnectionStatus();
    UpdatePagingStatus();
    UpdateButtons();
}

void TMainForm::HelpButtonClick() { ShowHelp(QStringLiteral("Contents"), this); }

void TMainForm::ConnectToInternetButtonClick() { LaunchInternet(objectName()); }

void TMainForm::LaunchInternet(const QString &callerName) {
    // Once the link opens, a reconnect is scheduled 60 seconds later with a 20-second retry
    // interval, which UpdateConnectionStatus shows as waiting for the modem. The window minimises
    // only when the call came from the main form, whose object name is "MainForm".
    if (!PasswordOk(Settings, paConnectToInternet, this)) return;
    if (OpenDocumentOrComplain(this, FieldText(Settings.InternetLink))) {
        RetryInterval = 20;
        ReconnectTime = Now() + 60;
        if (callerName == QLatin1String("MainForm")) showMinimized();
    }
    UpdateConnectionStatus();
}

void TMainForm::ShowOutgoingCallsButtonClick() {
    // Stores the choice in Settings, so it is saved with them.
    Settings.ShowOutgoingCalls = ShowOutgoingCallsButton->isChecked();
    ToCallListView->setVisible(Settings.ShowOutgoingCalls);
}

void TMainForm::UseSpeakerPhoneButtonClick() {
    Settings.UseSpeakerPhone = UseSpeakerPhoneButton->isChecked();
    // The setting changes before the connection is told, so a failing connection call still leaves
    // the new choice stored.
    if (Connection) Connection->UseSpeakerPhoneButtonClick(Settings.UseSpeakerPhone);
}

// ---- tray -----------------------------------------------------------------------------------

void TMainForm::UpdateTrayMenu() {
    enableDisableAction_->setText(Connected() ? QStringLiteral("Disable")
                                              : QStringLiteral("Enable"));
}

void TMainForm::MinimizeToTray() {
    // Without a notification area a hidden window could never be brought back: it stays
    // minimised on the task bar instead.
    if (!Settings.MinimizeToSysTray || !isMinimized() || !TTrayIcon::Available()) return;
    // The tray icon is created on the first minimise after a show, since showEvent deletes it.
    hide();
    if (!trayIcon_) {
        trayIcon_ =
            new TTrayIcon(this, TrayIconId, TrayCallbackMessage, windowIcon(), QStringLiteral(" "));
        trayIcon_->SetMenu(trayMenu_);
        connect(trayIcon_, &TTrayIcon::DoubleClicked, this, &TMainForm::RestoreFromTray);
    }
    trayIcon_->Add();
    UpdateConnectionStatus();
}

void TMainForm::RestoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::TrayEnableDisableClick() {
    // The icon shows disconnected until ConnectButtonClick updates the status, which sets the icon
    // for the real state.
    if (trayIcon_) trayIcon_->SetIcon(disconnectedIcon_);
    ConnectButtonClick();
}

} // namespace veltrin
