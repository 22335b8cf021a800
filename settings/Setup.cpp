/*
 * A modal dialog with eight pages that edits a private copy of the settings record. SetSettings
 * copies the caller's record in and places the window once. Each non-spontaneous show refills
 * every widget from the copy through FormShow. OKBtnClick checks the input, writes the widgets
 * back into the copy and copies it over the caller's record before accepting. Window bounds and
 * the greeting list are stored whatever the result, and the modem list is filled by a timer after
 * the dialog appears. Optional callbacks for the about box, flash preview, modem report and
 * recorder are checked before each use and decide which buttons are enabled.
 */
#include "settings/Setup.h"
#include "settings/SettingsRanges.h"

#include "platform/base/Clock.h"
#include "settings/Message.h"
#include "settings/SetupLogic.h"
#include "settings/StringTable.h"
#include "sound/tWave.h"
#include "speech/Speech.h"
#include "speech/Tsapi.h"
#include "support/Help.h"
#include "support/Prompt.h"
#include "support/StartDirectory.h"
#include "support/Tfile.h"
#include "telephony/ModemConnection.h"
#include "telephony/ModemList.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrin {

namespace {

// Selects the entry with exactly that text. With no such entry, an editable box shows the text as
// typed and a non-editable one keeps its current choice.
void SetBoxText(QComboBox *box, const QString &text) {
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
    else if (box->isEditable())
        box->setEditText(text);
}

} // namespace

TSetup::TSetup(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Setup"));
    setWindowTitle(QStringLiteral("Setup"));
    setModal(true);
    setAcceptDrops(true);

    // Tabs are added in a fixed order; SetupTabIndex, spDialing and spSecurity are used as indexes
    // into this order.
    SetupTabs = new QTabWidget(this);
    SetupTabs->setObjectName(QStringLiteral("SetupTabs"));
    SetupTabs->addTab(BuildGeneralPage(), QStringLiteral("General"));
    SetupTabs->addTab(BuildPagingPage(), QStringLiteral("Paging"));
    SetupTabs->addTab(BuildDialingPage(), QStringLiteral("Dialing"));
    SetupTabs->addTab(BuildSecurityPage(), QStringLiteral("Security"));
    SetupTabs->addTab(BuildAolPage(), QStringLiteral("AOL Users"));
    SetupTabs->addTab(BuildGreetingsPage(), QStringLiteral("Greetings"));
    SetupTabs->addTab(BuildSpeechPage(), QStringLiteral("Speech"));
    SetupTabs->addTab(BuildRemotePage(), QStringLiteral("Remote Access"));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    AboutButton = new QPushButton(QStringLiteral("About"), this);
    AboutButton->setObjectName(QStringLiteral("AboutButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    // No button becomes default on focus, so Enter presses OK; OK is marked default again after
    // the loop.
    for (QPushButton *b : {OKBtn, CancelBtn, AboutButton, HelpButton})
        b->setAutoDefault(false);
    OKBtn->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {OKBtn, CancelBtn, AboutButton, HelpButton})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SetupTabs);
    layout->addLayout(buttons);

    // Connect comes after the page builders because it connects and filters the widgets they
    // create.
    Connect();
    // The directory current at construction is the base for every browse and greeting path below.
    currentDir_ = QDir::currentPath();
    // Every page's tab in view, without scroll arrows.
    const QMargins m = layout->contentsMargins();
    setMinimumWidth(SetupTabs->tabBar()->sizeHint().width() + m.left() + m.right() + 8);
}

TSetup::~TSetup() = default;

void TSetup::Connect() {
    connect(OKBtn, &QPushButton::clicked, this, &TSetup::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, &TSetup::HelpButtonClick);
    // Each callback member may be empty, and a click then does nothing.
    connect(AboutButton, &QPushButton::clicked, this, [this] {
        if (ShowAbout) ShowAbout();
    });
    connect(FlashCaller, &QCheckBox::clicked, this, &TSetup::FlashCallerClick);
    connect(Button2, &QPushButton::clicked, this, [this] {
        // The preview gets a sample name and number joined by a carriage return, with the flash
        // time as typed.
        if (ShowFlashPreview)
            ShowFlashPreview(QStringLiteral("JANE SAMPLE\r713-555-0142"),
                             NumberFromBox(FlashTime->currentText()));
    });
    connect(ModemInfoButton, &QPushButton::clicked, this, [this] {
        if (ShowModemReport) ShowModemReport(SelectPortBox->currentText());
    });
    // These three go through eventFilter: focus leaving MaxItems, Delete in the greeting list and
    // a double click on the ring sound.
    MaxItems->installEventFilter(this);
    GreetingList->installEventFilter(this);
    SoundToPlayWhenPhoneRings->installEventFilter(this);
    connect(Button3, &QPushButton::clicked, this, &TSetup::ResetMessagesClick);
    connect(BrowseSoundButton, &QPushButton::clicked, this, &TSetup::BrowseSoundButtonClick);
    connect(BrowseLogFiles, &QPushButton::clicked, this, &TSetup::BrowseLogFilesClick);
    connect(SoundToPlayWhenPhoneRings, &QLineEdit::textChanged, this, &TSetup::UpdateRingSoundHint);
    connect(DayOfWeek, &QComboBox::activated, this, &TSetup::DayOfWeekChange);
    // Every hour click stores the shown day at once, so switching days loses nothing.
    for (QCheckBox *b : HourBoxes)
        connect(b, &QCheckBox::clicked, this, &TSetup::HourBoxClick);
    connect(SelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(true); });
    connect(UnselectAll, &QPushButton::clicked, this, [this] { SelectAllClick(false); });
    connect(PageTip, &QPushButton::clicked, this,
            [this] { ShowAppMessage(strPagingTip, QString(), mbOkOnly, this); });
    connect(HelpPageDelimit, &QPushButton::clicked, this,
            [this] { ShowAppMessage(strPagerDelimiters, QString(), mbOkOnly, this); });
    connect(AreaCodeHelp, &QPushButton::clicked, this,
            [this] { ShowAppMessage(strWhyAreaCodes, QString(), mbOkOnly, this); });
    connect(Button1, &QPushButton::clicked, this, &TSetup::InternetBrowseClick);
    connect(AddGreetingButton, &QPushButton::clicked, this, &TSetup::AddGreetingButtonClick);
    connect(DeleteGreetingButton, &QPushButton::clicked, this, &TSetup::DeleteGreetingButtonClick);
    connect(NewGreetingButton, &QPushButton::clicked, this, &TSetup::NewGreetingButtonClick);
    connect(EditGreetingButton, &QPushButton::clicked, this, &TSetup::EditGreetingButtonClick);
    connect(GreetingList, &QListWidget::itemSelectionChanged, this, &TSetup::UpdateGreetingButtons);
    connect(SpeechTestButton, &QPushButton::clicked, this, &TSetup::SpeechTestButtonClick);
}

void TSetup::SetSettings(TSettings *settings, TSpeech *speech) {
    source_ = settings;
    speech_ = speech;
    // Without a record the copy keeps what it held before.
    if (settings) std::memcpy(static_cast<void *>(&copy_), settings, sizeof copy_);
    // The stored bounds, once per run, when they fit on a screen.
    if (!boundsApplied_ && copy_.SetupHeight > 0 && copy_.SetupWidth > 0) {
        boundsApplied_ = true;
        // Cut to the screen first: a damaged record may hold any size or place.
        const QScreen *primary = QGuiApplication::primaryScreen();
        const QRect r =
            SaneWindowBounds(copy_.SetupLeft, copy_.SetupTop, copy_.SetupWidth, copy_.SetupHeight,
                             minimumSizeHint(), primary ? primary->availableGeometry() : QRect());
        // The bounds are applied only when the rectangle's centre lies on some screen; otherwise
        // Qt's own placement stands.
        const QScreen *screen = r.isValid() ? QGuiApplication::screenAt(r.center()) : nullptr;
        if (screen) {
            // The size never drops below the dialog's minimum.
            resize(r.size().expandedTo(minimumSizeHint()));
            move(r.topLeft());
        }
    }
}

void TSetup::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore after minimising, keeps the edits in the widgets
    // instead of refilling them from the copy.
    if (!event->spontaneous()) FormShow();
}

// ---- showing -----------------------------------------------------------------------------------

void TSetup::FormShow() {
    const TSettings &s = copy_;
    // General
    FlashCaller->setChecked(s.FlashCaller);
    SetBoxText(FlashTime, QString::number(s.FlashTime));
    // Brings the enabled state of the flash time widgets in line with the box just set.
    FlashCallerClick();
    ConnectAtStartupButton->setChecked(s.ConnectAtStartup);
    MaxItems->setText(QString::number(s.MaxItems));
    MinimizeToSysTray->setChecked(s.MinimizeToSysTray);
    ShowHints->setChecked(s.ShowHints);
    ShowToCallTab->setChecked(s.ShowToCallTab);
    SoundToPlayWhenPhoneRings->setText(FieldText(s.RingSound));
    UpdateRingSoundHint();
    LogFile->setText(FieldText(s.LogFile));
    // Paging
    PageNever->setChecked(s.PageMode == 0);
    PageAlways->setChecked(s.PageMode == 1);
    // Any PageMode other than 0 or 1 shows as normal paging.
    PageNormal->setChecked(s.PageMode != 0 && s.PageMode != 1);
    hours_.Load(s.PageHours);
    const int today = TPageHoursGrid::WeekDayIndex(QDateTime::fromSecsSinceEpoch(Now()).date());
    DayOfWeek->setCurrentIndex(today);
    // ChangeDay gets the grid's own hours for the shown day rather than the boxes' states, which
    // may still hold an earlier showing's edits; the boxes then show today.
    ShowHourBoxes(hours_.ChangeDay(hours_.Day(hours_.ShownDay()), today));
    PagerNumber->setText(FieldText(s.PagerNumber));
    PostPageNumber->setText(FieldText(s.PostPageNumber));
    // Six significant digits, so a stored 3 shows as 3 and can match a list entry.
    SetBoxText(PageWait, QString::number(s.PageWait, 'g', 6));
    // Dialing
    LocalAreaCodes->setText(FieldText(s.LocalAreaCodes));
    TenDigitDialing->setChecked(s.TenDigitDialing);
    LongDistancePrefix->setText(FieldText(s.LongDistancePrefix));
    FirstMinutesEdit->setText(QString::number(s.FirstMinutes));
    Cost1Edit->setText(QString::number(s.FirstMinutesCost, 'f', 2));
    Cost2Edit->setText(QString::number(s.AdditionalMinuteCost, 'f', 2));
    WaitForDialtone->setChecked(s.WaitForDialtone);
    PreDialString->setText(FieldText(s.PreDialString));
    // Security
    Password1->setText(FieldText(s.Password));
    Password2->setText(FieldText(s.Password));
    StopListening->setChecked(s.PwStopListening);
    DeleteFromHistory->setChecked(s.PwDeleteFromHistory);
    ConnectToInternet->setChecked(s.PwConnectToInternet);
    DialNumber->setChecked(s.PwDialNumber);
    ListenToMessages->setChecked(s.PwListenToMessages);
    // AOL Users
    InternetLink->setText(FieldText(s.InternetLink));
    // Greetings
    RingsToAnswer->setCurrentIndex(RingsToAnswerIndex(s.RingsToAnswer));
    // An index outside the list falls back to the first entry.
    MaximumRecordTimeComboBox->setCurrentIndex(
        s.MaxRecordTime >= 0 && s.MaxRecordTime < MaximumRecordTimeComboBox->count()
            ? s.MaxRecordTime
            : 0);
    AllowRemotePage->setChecked(s.AllowRemotePage);
    // Speech
    SpeakOnCall->setChecked(s.SpeakOnCall);
    SpeakOnDial->setChecked(s.SpeakOnDial);
    SpeechPitchBar->setValue(s.SpeechPitch);
    SpeechSpeedBar->setValue(s.SpeechSpeed);
    SpeechText->setText(FieldText(s.SpeechText));
    // Remote Access
    MessagePasswordEdit->setText(FieldText(s.RemoteAccessCode));
    NextMessageComboBox->setCurrentIndex(RemoteKeyIndex(s.NextMessageKey));
    PreviousMessageComboBox->setCurrentIndex(RemoteKeyIndex(s.PreviousMessageKey));
    CurrentMessageComboBox->setCurrentIndex(RemoteKeyIndex(s.RewindMessageKey));
    // A code of 0 shows as an empty field.
    RemoteSpeakerphone->setText(s.RemoteSpeakerphoneCode ? QString::number(s.RemoteSpeakerphoneCode)
                                                         : QString());

    // The modem probe may take a moment on a machine with serial ports: the list says so, and
    // is filled once the dialog is on screen.
    SelectPortBox->clear();
    SelectPortBox->addItem(QStringLiteral("Looking for modems..."));
    SelectPortBox->setEnabled(false);
    ModemInfoButton->setEnabled(false);
    lookingForModems_ = true;
    // The 50 ms delay lets the dialog appear first; ListModemsNow ignores the timer if the dialog
    // has closed meanwhile.
    QTimer::singleShot(50, this, &TSetup::ListModemsNow);

    // A stored tab index outside the page count opens the first page.
    SetupTabs->setCurrentIndex(
        copy_.SetupTabIndex >= 0 && copy_.SetupTabIndex < SetupPageCount ? copy_.SetupTabIndex : 0);
    LoadGreetings();
    ShowSpeechPage();

    // These enabled states follow which callbacks are set, so they are refreshed at each showing.
    Button2->setEnabled(bool(ShowFlashPreview) && FlashCaller->isChecked());
    AboutButton->setEnabled(bool(ShowAbout));
    NewGreetingButton->setEnabled(bool(OpenRecorder));
    NewGreetingButton->setToolTip(
        OpenRecorder ? QStringLiteral("Record a new greeting")
                     : QStringLiteral("Recording greetings on the computer is not available"));
}

void TSetup::ListModemsNow() {
    // done clears the flag, so a timer that fires after closing does nothing.
    if (!lookingForModems_ || !isVisible()) return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The controls are enabled before the probe and disabled again below only when it finds
    // nothing.
    for (QWidget *w :
         {static_cast<QWidget *>(SelectPortBox), static_cast<QWidget *>(ModemInfoButton),
          static_cast<QWidget *>(ConnectAtStartupButton)})
        w->setEnabled(true);
    SelectPortBox->clear();
    ListModems(SelectPortBox, {SelectPortBox, ModemInfoButton, ConnectAtStartupButton}, this);
    QApplication::restoreOverrideCursor();
    lookingForModems_ = false;
    if (SelectPortBox->count() == 0) {
        // The line service could not start (already reported): there is nothing to choose.
        SelectPortBox->addItem(QStringLiteral("No modems installed"));
        for (QWidget *w :
             {static_cast<QWidget *>(SelectPortBox), static_cast<QWidget *>(ModemInfoButton),
              static_cast<QWidget *>(ConnectAtStartupButton)})
            w->setEnabled(false);
    }
    // The stored modem must match exactly, case included. No match selects the first entry, which
    // is the placeholder when nothing was found.
    const int i = SelectPortBox->findText(FieldText(copy_.ModemName),
                                          Qt::MatchExactly | Qt::MatchCaseSensitive);
    SelectPortBox->setCurrentIndex(i >= 0 ? i : 0);
    // The report button needs both a usable list and the report callback.
    ModemInfoButton->setEnabled(SelectPortBox->isEnabled() && bool(ShowModemReport));
}

void TSetup::ShowSpeechPage() {
    // Three states. With no engine, the text, test button and controls are hidden. An engine
    // without tags hides only the pitch and speed widgets. With tags everything is shown.
    const bool engine = speech_ && speech_->Loaded();
    const bool tags = engine && speech_->TagsSupported();
    for (QWidget *w : {static_cast<QWidget *>(PitchLabel), static_cast<QWidget *>(SpeechPitchBar),
                       static_cast<QWidget *>(SpeedLabel), static_cast<QWidget *>(SpeechSpeedBar)})
        w->setVisible(tags);
    SpeechText->setVisible(engine);
    SpeechTestButton->setVisible(engine);
    SpeechControlGroup->setVisible(engine);
    SpeechControlGroup->setEnabled(tags);
    if (!engine) {
        SpeechAble->setText(LoadStr(strSpeechLoad));
        // Without an engine, both speak options are cleared in the copy.
        copy_.SpeakOnCall = 0;
        copy_.SpeakOnDial = 0;
    } else if (!tags) {
        SpeechAble->setText(LoadStr(strSpeechNoTags));
        // The test text still works without the tags.
        SpeechControlGroup->setEnabled(true);
    } else {
        SpeechAble->setText(LoadStr(strSpeechReady));
    }
}

// ---- OK and closing ----------------------------------------------------------------------------

void TSetup::OKBtnClick() {
    // 1. The area codes.
    const QString codes = LocalAreaCodes->text();
    // Blank means no character above a space. An answer of 1 (OK) returns to the Dialing page; any
    // other answer goes on saving with the field as it is.
    if (std::none_of(codes.begin(), codes.end(), [](QChar c) { return c.unicode() > ' '; })) {
        if (ShowAppMessage(strNoAreaCodes, QString(), mbOkCancel, this) == 1) {
            SetupTabs->setCurrentIndex(spDialing);
            LocalAreaCodes->setFocus();
            return;
        }
    }
    // 2. The ring sound.
    SetFieldText(copy_.RingSound, SoundToPlayWhenPhoneRings->text());
    // 3. The passwords.
    if (Password1->text() != Password2->text()) {
        Prompt().MessageBox(this, QStringLiteral("Enter the same password in both password fields"),
                            QStringLiteral(" "), MB_OK);
        SetupTabs->setCurrentIndex(spSecurity);
        Password1->setFocus();
        return;
    }
    // 4. Everything else.
    TSettings &s = copy_;
    s.PageWait = DecimalFromBox(PageWait->currentText());
    SetFieldText(s.Password, Password1->text());
    SetFieldText(s.InternetLink, InternetLink->text());
    // A list still looking keeps the stored choice.
    if (!lookingForModems_)
        SetFieldText(s.ModemName,
                     SelectPortBox->isEnabled() ? SelectPortBox->currentText() : QString());
    // Always wins over never; with neither checked the mode is 2.
    s.PageMode = PageAlways->isChecked() ? 1 : PageNever->isChecked() ? 0 : 2;
    SetFieldText(s.PagerNumber, PagerNumber->text());
    s.MaxItems = ClampMaxItems(MaxItems->text());
    s.FlashCaller = FlashCaller->isChecked();
    s.ConnectAtStartup = ConnectAtStartupButton->isChecked();
    s.FlashTime = NumberFromBox(FlashTime->currentText());
    // A flash time of zero or less, from any text NumberFromBox turns into one, becomes 5.
    if (s.FlashTime <= 0) s.FlashTime = 5;
    SetFieldText(s.PostPageNumber, PostPageNumber->text());
    // The shown day's boxes go into the grid before the whole week is written to the record.
    hours_.StoreShownDay(HourBoxStates());
    hours_.Store(s.PageHours);
    // The reserved bit is written as zero on every OK.
    s.Reserved5Bit0 = 0;
    s.MinimizeToSysTray = MinimizeToSysTray->isChecked();
    s.TenDigitDialing = TenDigitDialing->isChecked();
    SetFieldText(s.LocalAreaCodes, LocalAreaCodes->text());
    SetFieldText(s.PreDialString, PreDialString->text());
    SetFieldText(s.LongDistancePrefix, LongDistancePrefix->text());
    s.PwStopListening = StopListening->isChecked();
    s.PwDeleteFromHistory = DeleteFromHistory->isChecked();
    s.PwConnectToInternet = ConnectToInternet->isChecked();
    s.PwDialNumber = DialNumber->isChecked();
    s.PwListenToMessages = ListenToMessages->isChecked();
    s.ShowHints = ShowHints->isChecked();
    s.ShowToCallTab = ShowToCallTab->isChecked();
    // The current page is remembered and reopened at the next showing.
    s.SetupTabIndex = SetupTabs->currentIndex();
    QStringList greetings;
    for (int i = 0; i < GreetingList->count(); ++i)
        greetings << GreetingList->item(i)->text();
    // The warning appears only when saving fails and the list is empty; OK goes on either way.
    if (!SaveGreetingList(greetings) && greetings.isEmpty())
        Prompt().MessageBox(this, LoadStr(strEmptyGreetingList), QStringLiteral(" "), MB_OK);
    s.RingsToAnswer =
        RingsToAnswerFromText(RingsToAnswer->currentIndex(), RingsToAnswer->currentText());
    s.MaxRecordTime = MaximumRecordTimeComboBox->currentIndex();
    SetFieldText(s.RemoteAccessCode, MessagePasswordEdit->text());
    s.NextMessageKey = RemoteKeyFromIndex(NextMessageComboBox->currentIndex());
    s.PreviousMessageKey = RemoteKeyFromIndex(PreviousMessageComboBox->currentIndex());
    s.RewindMessageKey = RemoteKeyFromIndex(CurrentMessageComboBox->currentIndex());
    s.AllowRemotePage = AllowRemotePage->isChecked();
    s.FirstMinutes = NumberFromBox(FirstMinutesEdit->text());
    s.FirstMinutesCost = DecimalFromBox(Cost1Edit->text());
    s.AdditionalMinuteCost = DecimalFromBox(Cost2Edit->text());
    s.SpeakOnCall = SpeakOnCall->isChecked();
    s.SpeakOnDial = SpeakOnDial->isChecked();
    SetFieldText(s.SpeechText, SpeechText->text());
    s.SpeechPitch = std::uint16_t(SpeechPitchBar->value());
    s.SpeechSpeed = std::uint16_t(SpeechSpeedBar->value());
    SetFieldText(s.LogFile, LogFile->text());
    s.WaitForDialtone = WaitForDialtone->isChecked();
    s.RemoteSpeakerphoneCode = NumberFromBox(RemoteSpeakerphone->text());
    // 5. Over the main window's record.
    if (source_) std::memcpy(static_cast<void *>(source_), &copy_, sizeof copy_);
    accept();
}

void TSetup::done(int result) {
    // FormClose must run before QDialog::done hides the window, since it records nothing once the
    // dialog is not visible.
    FormClose();
    // A preview still playing stops with the dialog.
    if (preview_) preview_->Stop();
    lookingForModems_ = false;
    QDialog::done(result);
}

void TSetup::FormClose() {
    // A maximised, minimised or hidden window keeps the bounds stored before.
    if (windowState() != Qt::WindowNoState || !isVisible()) return;
    const QRect r = geometry();
    copy_.SetupLeft = r.x();
    copy_.SetupTop = r.y();
    copy_.SetupWidth = r.width();
    copy_.SetupHeight = r.height();
    // The bounds are the window's, not an edit: they reach the main window's record whatever
    // the result, or they would be lost with the copy at the next showing.
    if (source_) {
        source_->SetupLeft = r.x();
        source_->SetupTop = r.y();
        source_->SetupWidth = r.width();
        source_->SetupHeight = r.height();
    }
}

// ---- controls ------------------------------------------------------------------------------

void TSetup::FlashCallerClick() {
    const bool on = FlashCaller->isChecked();
    FlashTime->setEnabled(on);
    FlashTimeLabel->setEnabled(on);
    // The preview button needs both the check and the preview callback.
    Button2->setEnabled(on && bool(ShowFlashPreview));
}

bool TSetup::eventFilter(QObject *watched, QEvent *event) {
    // The focus change is not consumed, so it still reaches the field.
    if (watched == MaxItems && event->type() == QEvent::FocusOut) MaxItemsExit();
    if (watched == GreetingList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        DeleteGreetingButtonClick();
        // Returning true consumes the key, so the list does not act on it as well.
        return true;
    }
    if (watched == SoundToPlayWhenPhoneRings && event->type() == QEvent::MouseButtonDblClick) {
        RingSoundDoubleClick();
        // The double click is consumed too, so the line edit does not also select text.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The field is rewritten with the clamped count whenever focus leaves it, so it shows the value OK
// will store.
void TSetup::MaxItemsExit() { MaxItems->setText(QString::number(ClampMaxItems(MaxItems->text()))); }

TPageHoursGrid::TDay TSetup::HourBoxStates() const {
    TPageHoursGrid::TDay day{};
    for (int h = 0; h < 24; ++h)
        day[h] = HourBoxes[h]->isChecked();
    return day;
}

void TSetup::ShowHourBoxes(const TPageHoursGrid::TDay &day) {
    for (int h = 0; h < 24; ++h)
        HourBoxes[h]->setChecked(day[h]);
}

void TSetup::DayOfWeekChange(int day) {
    // The boxes' states go into the grid for the day that was shown, and the boxes then show the
    // newly chosen day's hours.
    ShowHourBoxes(hours_.ChangeDay(HourBoxStates(), day));
    // When the grid's shown day differs from the chosen index, the combo box is set back to match
    // it.
    if (DayOfWeek->currentIndex() != hours_.ShownDay())
        DayOfWeek->setCurrentIndex(hours_.ShownDay());
}

void TSetup::HourBoxClick() { hours_.StoreShownDay(HourBoxStates()); }

void TSetup::SelectAllClick(bool on) {
    for (QCheckBox *b : HourBoxes)
        b->setChecked(on);
    // setChecked sends no clicked signal, so HourBoxClick does not run and the day is stored here.
    hours_.StoreShownDay(HourBoxStates());
}

void TSetup::UpdateRingSoundHint() {
    const QString path = SoundToPlayWhenPhoneRings->text();
    // The hint appears only when the path names an existing file, the same test a double click
    // uses before playing.
    SoundToPlayWhenPhoneRings->setToolTip(!path.trimmed().isEmpty() && QFileInfo(path).isFile()
                                              ? QStringLiteral("Double click to play")
                                              : QString());
}

void TSetup::PlayPreview(const QString &path) {
    // The player is created on first use and kept, so later previews reuse it and done can stop
    // it.
    if (!preview_) preview_ = std::make_unique<TWave>();
    preview_->SetOwnerWindow(this);
    // A sound already playing stops before the next one loads.
    preview_->Stop();
    if (preview_->Load(path)) preview_->Play(-1, false);
}

void TSetup::RingSoundDoubleClick() {
    const QString path = SoundToPlayWhenPhoneRings->text();
    if (!path.trimmed().isEmpty() && QFileInfo(path).isFile()) PlayPreview(path);
}

void TSetup::BrowseSoundButtonClick() {
    // The dialog proposes the sound folder under the start directory, keeping the current file's
    // name or ring.wav.
    const QString dir = QStringLiteral("%1/%2").arg(currentDir_, QStringLiteral("Personal Sounds"));
    const QString current = SoundToPlayWhenPhoneRings->text().trimmed();
    const QString proposed =
        QDir(dir).filePath(current.isEmpty() ? QStringLiteral("ring.wav") : FileNamePart(current));
    const QString chosen = Prompt().OpenFileName(this, QStringLiteral("Ring sound"), proposed,
                                                 QStringLiteral("Sounds (*.wav)"));
    if (!chosen.isEmpty()) SoundToPlayWhenPhoneRings->setText(chosen);
}

void TSetup::BrowseLogFilesClick() {
    const QString current = LogFile->text().trimmed();
    const QString proposed =
        current.isEmpty() ? QStringLiteral("call log.txt") : FileNamePart(current);
    const QString chosen = Prompt().OpenFileName(this, QStringLiteral("Log to text file"),
                                                 QDir(currentDir_).filePath(proposed),
                                                 QStringLiteral("Text Files (*.txt)"));
    if (chosen.isEmpty()) return;
    // The chosen path is kept even when the file itself is then left alone.
    LogFile->setText(chosen);
    TFile file;
    const bool exists = QFileInfo(chosen).isFile();
    // Any answer but Yes keeps an existing file. Otherwise the file is opened for writing with
    // create, and a failure is reported with the file's error text.
    if (exists &&
        Prompt().MessageBox(
            this,
            QStringLiteral("The log file %1 exists.\rDo you want to empty it now?").arg(chosen),
            QStringLiteral(" "), MB_YESNO) != IDYES)
        return;
    if (!file.Open(chosen, TFile::fmWrite | TFile::fmCreate))
        Prompt().MessageBox(
            this,
            QStringLiteral("Can't create log file %1\rReason: %2").arg(chosen, file.ErrorText()),
            QStringLiteral(" "), MB_OK);
}

void TSetup::InternetBrowseClick() {
    const QString chosen =
        Prompt().OpenFileName(this, QStringLiteral("Internet program"), currentDir_,
                              QStringLiteral("Links (*.desktop);;Programs (*)"));
    if (!chosen.isEmpty()) InternetLink->setText(chosen);
}

void TSetup::FileDropped(const QString &path) {
    // An empty path leaves the link as it was.
    if (!path.isEmpty()) InternetLink->setText(path);
}

void TSetup::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TSetup::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first dropped URL counts, and only when it is a local file.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    FileDropped(urls.first().toLocalFile());
    event->acceptProposedAction();
}

// ---- greetings ---------------------------------------------------------------------------------

void TSetup::LoadGreetings() {
    GreetingList->clear();
    GreetingList->addItems(LoadGreetingList());
    UpdateGreetingButtons();
}

void TSetup::SaveGreetingsNow() {
    // The list acts at once, whatever the dialog's result; an empty one is refused at OK.
    QStringList names;
    for (int i = 0; i < GreetingList->count(); ++i)
        names << GreetingList->item(i)->text();
    // An empty list is never written here; OK warns about it instead.
    if (!names.isEmpty()) SaveGreetingList(names);
}

void TSetup::UpdateGreetingButtons() {
    const bool selected = !GreetingList->selectedItems().isEmpty();
    DeleteGreetingButton->setEnabled(selected);
    EditGreetingButton->setEnabled(selected);
}

void TSetup::AddGreetingButtonClick() {
    const QString chosen =
        Prompt().OpenFileName(this, QStringLiteral("Add a greeting"),
                              QDir(currentDir_).filePath(QLatin1String(GreetingsFolder)),
                              QStringLiteral("Sounds (*.wav)"));
    // Only the file name is listed, and Edit later rebuilds the path inside the greetings folder.
    // A cancelled choice still saves the unchanged list.
    if (!chosen.isEmpty()) GreetingList->addItem(FileNamePart(chosen));
    SaveGreetingsNow();
    UpdateGreetingButtons();
}

void TSetup::DeleteGreetingButtonClick() {
    // Deleting the items removes them from the list, and the saved list follows at once.
    qDeleteAll(GreetingList->selectedItems());
    SaveGreetingsNow();
    UpdateGreetingButtons();
}

void TSetup::NewGreetingButtonClick() {
    if (!OpenRecorder) return;
    const QString dir = QDir(currentDir_).filePath(QLatin1String(GreetingsFolder));
    TFile file;
    QString proposed;
    // A free name in the greetings folder is proposed; without one nothing is recorded.
    if (!file.UniqueName(dir, QStringLiteral("Default Greeting"), QStringLiteral("wav"), proposed))
        return;
    const QString chosen = Prompt().SaveFileName(this, QStringLiteral("New greeting"), proposed,
                                                 QStringLiteral("Sounds (*.wav)"));
    if (chosen.isEmpty()) return;
    // The recorder may finish after the dialog is gone; the guarded pointer turns that callback
    // into nothing.
    QPointer<TSetup> self(this);
    OpenRecorder(chosen, [self, chosen] {
        if (!self) return;
        self->GreetingList->addItem(FileNamePart(chosen));
        self->SaveGreetingsNow();
    });
}

void TSetup::EditGreetingButtonClick() {
    QListWidgetItem *item = GreetingList->currentItem();
    // The current item counts only when it is selected. Otherwise the first selected item is used,
    // and with none selected nothing happens.
    if (!item || !item->isSelected()) {
        const QList<QListWidgetItem *> sel = GreetingList->selectedItems();
        if (sel.isEmpty()) return;
        item = sel.first();
    }
    const QString path = QStringLiteral("%1/%2").arg(
        QDir(currentDir_).filePath(QLatin1String(GreetingsFolder)), item->text());
    // Without a recorder, the greeting is only played.
    if (OpenRecorder)
        OpenRecorder(path, {});
    else
        PlayPreview(path);
}

// ---- the rest ---------------------------------------------------------------------------------

void TSetup::ResetMessagesClick() {
    // The answers file is named without a folder, so the start directory must be current first.
    ReturnToStartDirectory();
    ForgetAllAnswers(this);
}

void TSetup::SpeechTestButtonClick() {
    if (!speech_ || !speech_->Engine()) return;
    speech_->Engine()->Speak(QStringLiteral("\\pit=%1\\ \\spd=%2\\ %3")
                                 .arg(SpeechPitchBar->value())
                                 .arg(SpeechSpeedBar->value())
                                 .arg(SpeechText->text()));
}

// The help topic follows the page in view.
void TSetup::HelpButtonClick() { ShowHelp(SetupHelpTopic(SetupTabs->currentIndex()), this); }

} // namespace veltrin
