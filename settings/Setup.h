#pragma once

// "Setup": the settings dialog. It edits a private copy of the main window's settings record on
// eight pages and, on OK, checks it, writes every control back into the copy and copies the
// whole copy over the main window's record. The greeting list, the ring-sound preview, the log
// file's creation and "Reset Messages" act at once; everything else waits for OK.

#include "paging/PageHours.h"
#include "settings/Settings.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace veltrin {

class TSpeech;
class TWave;

class TSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSetup(QWidget *parent = nullptr); // FormCreate
    ~TSetup() override;

    // Takes a copy of the record (all of it) and remembers where it came from; speech is the
    // main window's speech, or null.
    void SetSettings(TSettings *settings, TSpeech *speech);
    const TSettings &WorkingCopy() const { return copy_; }
    const TPageHoursGrid &WorkingHours() const { return hours_; }
    // The modem list is still being filled.
    bool LookingForModems() const { return lookingForModems_; }

    // What other windows do for the dialog; a button whose window is missing is disabled.
    std::function<void(const QString &text, int seconds)> ShowFlashPreview; // caller pop-up
    std::function<void(const QString &modemName)> ShowModemReport;
    std::function<void()> ShowAbout;
    // The recorder window on a greeting file; New also needs it. Without it Play/Edit plays the
    // greeting.
    std::function<void(const QString &path, std::function<void()> saved)> OpenRecorder;

    void FormShow();
    void OKBtnClick();
    void FormClose();

    // Handlers that tests may run directly.
    void ListModemsNow();
    void DayOfWeekChange(int day);
    void HourBoxClick();
    void SelectAllClick(bool on);
    void MaxItemsExit();
    void BrowseSoundButtonClick();
    void BrowseLogFilesClick();
    void InternetBrowseClick();
    void AddGreetingButtonClick();
    void DeleteGreetingButtonClick();
    void NewGreetingButtonClick();
    void EditGreetingButtonClick();
    void ResetMessagesClick();
    void SpeechTestButtonClick();
    void HelpButtonClick();
    void FlashCallerClick();
    void RingSoundDoubleClick();
    // A file dropped on the dialog.
    void FileDropped(const QString &path);

    // ---- controls, by page
    QTabWidget *SetupTabs = nullptr;
    // General
    QCheckBox *FlashCaller = nullptr;
    QLabel *FlashTimeLabel = nullptr;
    QComboBox *FlashTime = nullptr;
    QPushButton *Button2 = nullptr;
    QComboBox *SelectPortBox = nullptr;
    QCheckBox *ConnectAtStartupButton = nullptr;
    QPushButton *ModemInfoButton = nullptr;
    QLineEdit *MaxItems = nullptr;
    QCheckBox *MinimizeToSysTray = nullptr;
    QCheckBox *ShowHints = nullptr;
    QCheckBox *ShowToCallTab = nullptr;
    QPushButton *Button3 = nullptr;
    QLineEdit *SoundToPlayWhenPhoneRings = nullptr;
    QPushButton *BrowseSoundButton = nullptr;
    QLineEdit *LogFile = nullptr;
    QPushButton *BrowseLogFiles = nullptr;
    // Paging
    QRadioButton *PageAlways = nullptr;
    QRadioButton *PageNever = nullptr;
    QRadioButton *PageNormal = nullptr;
    QComboBox *DayOfWeek = nullptr;
    QCheckBox *HourBoxes[24] = {}; // CheckBox1 .. CheckBox24
    QPushButton *SelectAll = nullptr;
    QPushButton *UnselectAll = nullptr;
    QLineEdit *PagerNumber = nullptr;
    QLineEdit *PostPageNumber = nullptr;
    QComboBox *PageWait = nullptr;
    QPushButton *PageTip = nullptr;
    QPushButton *HelpPageDelimit = nullptr;
    // Dialing
    QLineEdit *LocalAreaCodes = nullptr;
    QCheckBox *TenDigitDialing = nullptr;
    QLineEdit *LongDistancePrefix = nullptr;
    QPushButton *AreaCodeHelp = nullptr;
    QLineEdit *FirstMinutesEdit = nullptr;
    QLineEdit *Cost1Edit = nullptr;
    QLineEdit *Cost2Edit = nullptr;
    QCheckBox *WaitForDialtone = nullptr;
    QLineEdit *PreDialString = nullptr;
    // Security
    QLineEdit *Password1 = nullptr;
    QLineEdit *Password2 = nullptr;
    QCheckBox *StopListening = nullptr;
    QCheckBox *DeleteFromHistory = nullptr;
    QCheckBox *ConnectToInternet = nullptr;
    QCheckBox *DialNumber = nullptr;
    QCheckBox *ListenToMessages = nullptr;
    // AOL Users
    QLineEdit *InternetLink = nullptr;
    QPushButton *Button1 = nullptr;
    // Greetings
    QComboBox *RingsToAnswer = nullptr;
    QComboBox *MaximumRecordTimeComboBox = nullptr;
    QListWidget *GreetingList = nullptr;
    QPushButton *AddGreetingButton = nullptr;
    QPushButton *DeleteGreetingButton = nullptr;
    QPushButton *NewGreetingButton = nullptr;
    QPushButton *EditGreetingButton = nullptr;
    QCheckBox *AllowRemotePage = nullptr;
    // Speech
    QLabel *SpeechAble = nullptr;
    QGroupBox *SpeakWhenGroup = nullptr;
    QCheckBox *SpeakOnCall = nullptr;
    QCheckBox *SpeakOnDial = nullptr;
    QGroupBox *SpeechControlGroup = nullptr;
    QLabel *PitchLabel = nullptr;
    QSlider *SpeechPitchBar = nullptr;
    QLabel *SpeedLabel = nullptr;
    QSlider *SpeechSpeedBar = nullptr;
    QLineEdit *SpeechText = nullptr;
    QPushButton *SpeechTestButton = nullptr;
    // Remote Access
    QLineEdit *MessagePasswordEdit = nullptr;
    QComboBox *NextMessageComboBox = nullptr;
    QComboBox *PreviousMessageComboBox = nullptr;
    QComboBox *CurrentMessageComboBox = nullptr;
    QLineEdit *RemoteSpeakerphone = nullptr;
    // Below the pages
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *AboutButton = nullptr;
    QPushButton *HelpButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *BuildGeneralPage();
    QWidget *BuildPagingPage();
    QWidget *BuildDialingPage();
    QWidget *BuildSecurityPage();
    QWidget *BuildAolPage();
    QWidget *BuildGreetingsPage();
    QWidget *BuildSpeechPage();
    QWidget *BuildRemotePage();
    void Connect();

    TPageHoursGrid::TDay HourBoxStates() const;
    void ShowHourBoxes(const TPageHoursGrid::TDay &day);
    void LoadGreetings();
    void UpdateGreetingButtons();
    void SaveGreetingsNow();
    void UpdateRingSoundHint();
    void PlayPreview(const QString &path);
    void ShowSpeechPage();

    TSettings copy_{};
    TSettings *source_ = nullptr;
    TSpeech *speech_ = nullptr;
    TPageHoursGrid hours_;
    QString currentDir_;
    bool lookingForModems_ = false;
    bool boundsApplied_ = false;
    std::unique_ptr<TWave> preview_;
};

} // namespace veltrin
