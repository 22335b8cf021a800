#pragma once

// The main window: owns the settings record and, as they arrive, every subsystem of the program;
// carries the status panel, the four tabs, the tray icon and the main timer.

#include "settings/Settings.h"

#include <QIcon>
#include <QMainWindow>
#include <QRect>
#include <QtGlobal>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace veltrin {

class TModemConnection;
class TTapi;
class TTrayIcon;
class TMainWindowCalls;
class TSetup;
class TPhoneBookList;
class TMainWindowOutgoing;
class THistoryList;
class TShowCallerIDForm;
class TDebugForm;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 619;
    static constexpr int DesignedHeight = 400;
    static constexpr int Timer1Interval = 2000;
    static constexpr int TrayCallbackMessage = 0x800A;
    static constexpr int TrayIconId = 102;

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override; // FormDestroy

    // The live settings record.
    TSettings Settings{};
    // The modem connection, owner of the telephony session.
    TModemConnection *Connection = nullptr;
    // The telephony session; null while not connected.
    TTapi *Tapi() const;
    // Incoming calls: the call log with its history list, and the call controller with the
    // per-call state and the deferred actions.
    TMainWindowCalls *Calls = nullptr;
    // The Phone Book tab over the phone book that the call handling consults.
    TPhoneBookList *PhoneBookView = nullptr;
    // Outgoing calls: the to-call queue and its list, and the ways calls enter it.
    TMainWindowOutgoing *Outgoing = nullptr;
    // The Incoming Call History tab's commands and counts.
    THistoryList *HistoryView = nullptr;
    // The caller pop-up, shown by the main timer when the call handling asked for it.
    TShowCallerIDForm *CallerPopup = nullptr;

    // Main timer fields (seconds since 1970; 0 = not set).
    bool SpeechLoadPending = false;
    qint64 NextImportTime = 0;
    qint64 SpeechDueTime = 0;
    int SpeechRepeatCount = 0;
    int SpeechRepeatLimit = 0;
    qint64 ReconnectTime = 0;
    int RetryInterval = 0;
    bool PopupPending = false;
    qint64 MessageScanTime = 0;
    qint64 WelcomeTime = 0;

    QString StartDir() const { return startDir_; }
    // The name of the open line (the modem's device name) while connected.
    QString ConnectedDeviceName() const;

    // The main tick; a plain method so that tests can call it after moving the clock.
    void Timer1Timer();

    // Ends the program as its Exit command does, without the password question and with any
    // modal window dismissed: for a logout, a shutdown or a service manager's stop signal.
    void EndWithoutAsking();
    QTimer *Timer1() const { return timer1_; }

    // Status display: captions, hints, window and tray icons, tip.
    void UpdateConnectionStatus();
    QString StatusText() const;
    // Paging labels (filled in by paging).
    void UpdatePagingStatus();
    // Enabled state of the window's buttons (filled in by the subsystems).
    void UpdateButtons();

    // Modem connection (filled in by telephony).
    void OpenModem(const QString &modemName, bool showErrors);
    void CloseModem();
    bool Connected() const { return Tapi() != nullptr; }

    // Button handlers.
    void SetupButtonClick();
    // The setup dialog, made once and reused.
    TSetup &SetupDialog();
    void ConnectButtonClick();
    void HelpButtonClick();
    void ConnectToInternetButtonClick();
    void ShowOutgoingCallsButtonClick();
    void UseSpeakerPhoneButtonClick();

    // Starts the Internet program; the caller named "MainForm" also minimises.
    void LaunchInternet(const QString &callerName);

    // The telephony trace window, toggled by the tray menu's Debug entry and a double-click on
    // the status group.
    TDebugForm *DebugForm = nullptr;
    void DebugClick();
    bool TraceWindowOpen() const;
    // The modem report and the about box, opened from the setup dialog.
    void ShowModemReport(const QString &modemName, QWidget *parent);
    void ShowAbout(QWidget *parent);

    // Tray.
    TTrayIcon *TrayIcon() const { return trayIcon_; }
    QMenu *TrayMenu() const { return trayMenu_; }
    // Captions the tray menu for the current state (as before showing it).
    void UpdateTrayMenu();
    void MinimizeToTray();
    void RestoreFromTray();
    void TrayEnableDisableClick();
    QIcon ConnectedIcon() const { return connectedIcon_; }
    QIcon DisconnectedIcon() const { return disconnectedIcon_; }

    // Saves the settings with the window's layout captured into them.
    bool SaveSettingsNow();
    // Writes the layout into the record (normal-state bounds, column widths, panel sizes).
    void CaptureLayout(TSettings &settings) const;

    // Handlers of the window's life cycle that tests and the subsystems may run directly.
    void FormActivate();

    // Hook points for the subsystems' periodic work.
    // Loads the speech engine when a "Speak When" setting asks for one; true when it loaded.
    bool LoadSpeech();
    void ImportQueueFile();
    void ShowCallerPopup();
    void RefreshHistoryTimes();
    void RefreshHistory();

    // Controls.
    QWidget *Panel1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QPushButton *SetupButton = nullptr;
    QPushButton *ConnectToInternetButton = nullptr;
    QPushButton *ConnectButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QGroupBox *StatusGroup = nullptr;
    QLabel *StatusLabel = nullptr;
    QLabel *PagingLabel = nullptr;
    QLabel *PagerActive = nullptr;
    QLabel *NumMessages = nullptr;
    QToolButton *FlashButton = nullptr;
    QToolButton *AnswerHangupButton = nullptr;
    QToolButton *TakeMessageButton = nullptr;
    QToolButton *FamilyMessageButton = nullptr;
    QToolButton *RecordConversationButton = nullptr;
    QGroupBox *ThisCallGroup = nullptr;
    QLabel *CallTimeLabel = nullptr;
    QLabel *CallCostLabel = nullptr;
    QLabel *PerMinuteLabel = nullptr;
    QCheckBox *UseSpeakerPhoneButton = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QWidget *HistoryTab = nullptr;
    QToolBar *HistoryToolBar = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QWidget *PhoneBookTab = nullptr;
    QToolBar *PhoneBookToolBar = nullptr;
    QLabel *LastBackupLabel = nullptr;
    QTreeWidget *PhoneBookList = nullptr;
    QWidget *OCHTab = nullptr;
    QSplitter *OCHSplitter = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QTreeWidget *PlaceCallHistoryList = nullptr;
    QWidget *TotalsPanel = nullptr;
    QWidget *OCPanel = nullptr;
    QTreeWidget *ToCallListView = nullptr;
    QPushButton *CallOutgoingButton = nullptr;
    QPushButton *DeleteToCallButton = nullptr;
    QCheckBox *ShowOutgoingCallsButton = nullptr;
    QWidget *DialerTab = nullptr;
    QComboBox *NumberToDial = nullptr;
    QPushButton *DialDigitsButton = nullptr;
    QPushButton *ClearButton = nullptr;
    QPushButton *HookButton = nullptr;
    QPushButton *ScheduleCall = nullptr;
    QPushButton *SpeedDial[10] = {};
    QLabel *Image1 = nullptr;

Q_SIGNALS:
    // The window was closed for good (the program ends).
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;   // FormClose
    void showEvent(QShowEvent *event) override;     // FormShow
    void resizeEvent(QResizeEvent *event) override; // FormResize
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override; // minimise to the tray
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void ConnectionLineOpened(bool speakerphoneSupported);
    void NotVoiceModem(const QString &deviceName);
    void FormDestroy();
    void CreatePhoneBook();
    void CreateHistoryList();
    // Print and export on the history list's menu.
    void AddHistoryListCommands();
    void BuildControls();
    QWidget *BuildStatusPanel();
    QWidget *BuildHistoryTab();
    QWidget *BuildPhoneBookTab();
    QWidget *BuildOutgoingTab();
    QWidget *BuildDialerTab();
    void ApplyLayout();
    void RememberNormalBounds();
    int StatusPanelHeight() const;
    int ToCallPanelHeight() const;

    QString startDir_;
    TSetup *setup_ = nullptr;
    QTimer *timer1_ = nullptr;
    TTrayIcon *trayIcon_ = nullptr;
    QMenu *trayMenu_ = nullptr;
    QAction *enableDisableAction_ = nullptr;
    QIcon connectedIcon_;
    QIcon disconnectedIcon_;
    qint64 windowIconKey_ = 0;
    QRect normalBounds_;
    bool destroyed_ = false;
    bool endWithoutAsking_ = false;
    bool activated_ = false;
    bool shownOnce_ = false;
    bool inTimer1_ = false;
};

} // namespace veltrin
