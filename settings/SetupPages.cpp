// The setup dialog's eight pages and their controls.

#include "paging/PageHours.h"
#include "settings/Setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace veltrin {

namespace {

// Sets the object name and, only when a hint is given, the tooltip; the same pointer comes back,
// so a widget can be created, named and assigned in one expression.
template <typename T> T *Named(T *w, const char *name, const QString &hint = QString()) {
    w->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) w->setToolTip(hint);
    return w;
}

// The length limit caps both typed text and text set later, which Qt cuts to this many characters.
QLineEdit *Edit(const char *name, int maxLength, const QString &hint = QString()) {
    auto *e = Named(new QLineEdit, name, hint);
    e->setMaxLength(maxLength);
    return e;
}

QPushButton *Button(const char *name, const QString &caption, const QString &hint = QString()) {
    return Named(new QPushButton(caption), name, hint);
}

QCheckBox *Check(const char *name, const QString &caption, const QString &hint = QString()) {
    return Named(new QCheckBox(caption), name, hint);
}

// Items are added in the order given, so each item's index is its position in the list; the
// index-based conversions for rings and remote keys depend on that order.
QComboBox *List(const char *name, const QStringList &items, const QString &hint = QString()) {
    auto *c = Named(new QComboBox, name, hint);
    c->addItems(items);
    return c;
}

// Wraps a finished layout in a new widget with no parent; the widget takes ownership of the
// layout.
QWidget *Page(QLayout *layout) {
    auto *w = new QWidget;
    w->setLayout(layout);
    return w;
}

// Widgets go in left to right; the trailing stretch, on by default, keeps them at their size hint
// and pushed to the left instead of spread across the row.
QHBoxLayout *Row(std::initializer_list<QWidget *> widgets, bool stretch = true) {
    auto *h = new QHBoxLayout;
    for (QWidget *w : widgets)
        h->addWidget(w);
    if (stretch) h->addStretch();
    return h;
}

} // namespace

// Builds the caller ID, modem and options groups and the two file rows into one column, and stores
// each control in its member pointer; no setting values are loaded here.
QWidget *TSetup::BuildGeneralPage() {
    auto *v = new QVBoxLayout;

    auto *flash = Named(new QGroupBox(QStringLiteral("Caller ID")), "FlashGroup");
    auto *fl = new QVBoxLayout(flash);
    FlashCaller = Check(
        "FlashCaller", QStringLiteral("Yes I want to see the caller in the flash window."),
        QStringLiteral("Show a window with the caller's name and number when a call comes in"));
    QStringList seconds;
    for (int i = 5; i <= 30; ++i)
        seconds << QString::number(i);
    // The list offers 5 to 30 seconds, but the box is editable and the validator allows 1 to 999,
    // so a typed 3 or 120 is accepted even though it is not an item.
    FlashTime = List("FlashTime", seconds, QStringLiteral("How long the flash window stays up"));
    FlashTime->setEditable(true);
    FlashTime->setValidator(new QIntValidator(1, 999, FlashTime));
    FlashTimeLabel =
        Named(new QLabel(QStringLiteral("Seconds to show the flash window:")), "FlashTimeLabel");
    Button2 = Button("Button2", QStringLiteral("See a flash window"),
                     QStringLiteral("Show a sample flash window"));
    fl->addWidget(FlashCaller);
    fl->addLayout(Row({FlashTimeLabel, FlashTime, Button2}));
    v->addWidget(flash);

    auto *modem = Named(new QGroupBox(QStringLiteral("Modem")), "ModemGroup");
    auto *ml = new QGridLayout(modem);
    // Created with no items; its width comes from a minimum of 28 characters rather than from its
    // contents.
    SelectPortBox = List("SelectPortBox", {}, QStringLiteral("The voice modem Veltrin listens on"));
    SelectPortBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SelectPortBox->setMinimumContentsLength(28);
    ConnectAtStartupButton =
        Check("ConnectAtStartupButton", QStringLiteral("Connect at startup"),
              QStringLiteral("Begin listening for calls as soon as Veltrin starts"));
    ModemInfoButton = Button("ModemInfoButton", QStringLiteral("Will this modem work?"),
                             QStringLiteral("Test the selected modem"));
    ml->addWidget(SelectPortBox, 0, 0, 1, 2);
    ml->addWidget(ConnectAtStartupButton, 1, 0);
    ml->addWidget(ModemInfoButton, 1, 1, Qt::AlignRight);
    v->addWidget(modem);

    auto *opts = Named(new QGroupBox(QStringLiteral("Options")), "OptionsGroup");
    auto *ol = new QGridLayout(opts);
    MaxItems = Edit("MaxItems", 3, QStringLiteral("From 5 to 200"));
    // The validator allows 0 to 999 within three characters, so values outside 5 to 200 can be
    // typed; this box does not apply that range itself.
    MaxItems->setValidator(new QIntValidator(0, 999, MaxItems));
    // Width is the advance of five zeros plus 12 pixels, room for three digits and the frame.
    MaxItems->setMaximumWidth(MaxItems->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                              12);
    ol->addLayout(
        Row({MaxItems,
             Named(new QLabel(QStringLiteral("Maximum callers in the history list (200 maximum).")),
                   "MaxItemsLabel")}),
        0, 0, 1, 2);
    MinimizeToSysTray =
        Check("MinimizeToSysTray", QStringLiteral("Minimize to system tray"),
              QStringLiteral("When minimized, show Veltrin as an icon in the notification area"));
    ShowHints = Check("ShowHints", QStringLiteral("Show hints on main page"));
    ShowToCallTab = Check("ShowToCallTab", QStringLiteral("Show outgoing calls tab"));
    Button3 = Button("Button3", QStringLiteral("Reset Messages"),
                     QStringLiteral("Show again every message you asked not to see"));
    ol->addWidget(MinimizeToSysTray, 1, 0);
    ol->addWidget(ShowHints, 2, 0);
    ol->addWidget(ShowToCallTab, 3, 0);
    ol->addWidget(Button3, 3, 1, Qt::AlignRight);
    v->addWidget(opts);

    auto *files = new QGridLayout;
    // Both path boxes stop at 259 characters.
    SoundToPlayWhenPhoneRings = Edit("SoundToPlayWhenPhoneRings", 259);
    BrowseSoundButton = Button("BrowseSoundButton", QStringLiteral("Browse"),
                               QStringLiteral("Choose the ring sound"));
    LogFile = Edit("LogFile", 259, QStringLiteral("Every call is also written to this text file"));
    BrowseLogFiles =
        Button("BrowseLogFiles", QStringLiteral("Browse"), QStringLiteral("Choose the log file"));
    files->addWidget(new QLabel(QStringLiteral("Sound to play when phone rings:")), 0, 0);
    files->addWidget(SoundToPlayWhenPhoneRings, 0, 1);
    files->addWidget(BrowseSoundButton, 0, 2);
    files->addWidget(new QLabel(QStringLiteral("Log calls to text file:")), 1, 0);
    files->addWidget(LogFile, 1, 1);
    files->addWidget(BrowseLogFiles, 1, 2);
    v->addLayout(files);
    // The final stretch keeps the groups at the top when the page is taller than its contents.
    v->addStretch();
    return Page(v);
}

QWidget *TSetup::BuildPagingPage() {
    auto *v = new QVBoxLayout;
    auto *when = Named(new QGroupBox(QStringLiteral("Page me")), "PageModeGroup");
    auto *wl = new QHBoxLayout(when);
    // The three radio buttons share the group box as parent, so Qt keeps only one of them checked
    // at a time.
    PageAlways = Named(new QRadioButton(QStringLiteral("Always")), "PageAlways",
                       QStringLiteral("Page me after every message"));
    PageNever = Named(new QRadioButton(QStringLiteral("Never")), "PageNever",
                      QStringLiteral("Never page me"));
    PageNormal = Named(new QRadioButton(QStringLiteral("During the hours below")), "PageNormal",
                       QStringLiteral("Page me only during the hours ticked below"));
    wl->addWidget(PageAlways);
    wl->addWidget(PageNever);
    wl->addWidget(PageNormal);
    wl->addStretch();
    v->addWidget(when);

    auto *hours = Named(new QGroupBox(QStringLiteral("Paging hours")), "PageHoursGroup");
    auto *hl = new QGridLayout(hours);
    // Sunday is item 0 and Saturday item 6, so the current index is the day number counted from
    // Sunday.
    DayOfWeek = List("DayOfWeek",
                     {QStringLiteral("Sunday"), QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                      QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                      QStringLiteral("Friday"), QStringLiteral("Saturday")},
                     QStringLiteral("The day whose hours are shown"));
    SelectAll = Button("SelectAll", QStringLiteral("Select All"),
                       QStringLiteral("Tick every hour of this day"));
    UnselectAll = Button("UnselectAll", QStringLiteral("Unselect All"),
                         QStringLiteral("Clear every hour of this day"));
    // The grid is 12 columns wide: the day row and both AM and PM labels span all of them, and
    // each hour box takes one column.
    hl->addLayout(Row({DayOfWeek, SelectAll, UnselectAll}), 0, 0, 1, 12);
    hl->addWidget(new QLabel(QStringLiteral("AM")), 1, 0, 1, 12);
    hl->addWidget(new QLabel(QStringLiteral("PM")), 3, 0, 1, 12);
    // Hours 0 to 11 go on row 2 under AM and hours 12 to 23 on row 4 under PM, in column h % 12;
    // e.g. h = 13 lands on row 4, column 1, and is named CheckBox14.
    for (int h = 0; h < 24; ++h) {
        // The temporary Latin-1 bytes live until the end of this statement, and the name is copied
        // into a QString inside Named, so the pointer is used only while it is valid.
        HourBoxes[h] = Check(QStringLiteral("CheckBox%1").arg(h + 1).toLatin1().constData(),
                             TPageHoursGrid::HourCaption(h));
        hl->addWidget(HourBoxes[h], h < 12 ? 2 : 4, h % 12);
    }
    v->addWidget(hours);

    auto *f = new QGridLayout;
    PagerNumber =
        Edit("PagerNumber", 79, QStringLiteral("The number Veltrin dials to reach your pager"));
    // The number sent after the caller's number is limited to 11 characters.
    PostPageNumber = Edit("PostPageNumber", 11, QStringLiteral("Sent after the caller's number"));
    PageWait =
        List("PageWait", {}, QStringLiteral("Minutes to wait after a message before paging"));
    // The list offers whole minutes 1 to 10, but the box is editable with a decimal validator of 0
    // to 999 and two decimals, so values such as 2.5 can be typed; the decimal separator follows
    // the locale.
    for (int i = 1; i <= 10; ++i)
        PageWait->addItem(QString::number(i));
    PageWait->setEditable(true);
    PageWait->setValidator(new QDoubleValidator(0, 999, 2, PageWait));
    PageTip = Button("PageTip", QStringLiteral("Paging Tips"), QStringLiteral("How paging works"));
    HelpPageDelimit = Button("HelpPageDelimit", QStringLiteral("Help"),
                             QStringLiteral("Pauses in a pager number"));
    f->addWidget(new QLabel(QStringLiteral("Pager number:")), 0, 0);
    f->addWidget(PagerNumber, 0, 1);
    f->addWidget(HelpPageDelimit, 0, 2);
    f->addWidget(new QLabel(QStringLiteral("Number after the caller's number:")), 1, 0);
    // Wrapping a single box in a row keeps it at its natural width instead of stretching across
    // the column.
    f->addLayout(Row({PostPageNumber}), 1, 1);
    f->addWidget(new QLabel(QStringLiteral("Minutes to wait before paging:")), 2, 0);
    f->addLayout(Row({PageWait}), 2, 1);
    f->addWidget(PageTip, 2, 2);
    v->addLayout(f);
    v->addStretch();
    return Page(v);
}

QWidget *TSetup::BuildDialingPage() {
    auto *v = new QVBoxLayout;
    auto *codes = Named(new QGroupBox(QStringLiteral("Area codes")), "AreaCodeGroup");
    auto *cl = new QGridLayout(codes);
    LocalAreaCodes =
        Edit("LocalAreaCodes", 79, QStringLiteral("Your local area code(s), separated by commas"));
    TenDigitDialing =
        Check("TenDigitDialing",
              QStringLiteral("Dial the area code for local calls (ten digit dialing)"));
    // Both the area code and prefix boxes take up to 79 characters.
    LongDistancePrefix = Edit("LongDistancePrefix", 79,
                              QStringLiteral("Dialled before a long distance number, usually 1"));
    AreaCodeHelp = Button("AreaCodeHelp", QStringLiteral("Why should I enter my area code(s)?"));
    cl->addWidget(new QLabel(QStringLiteral("Local area code(s):")), 0, 0);
    cl->addWidget(LocalAreaCodes, 0, 1);
    cl->addWidget(TenDigitDialing, 1, 0, 1, 2);
    cl->addWidget(new QLabel(QStringLiteral("Long distance prefix:")), 2, 0);
    cl->addWidget(LongDistancePrefix, 2, 1);
    cl->addLayout(Row({AreaCodeHelp}), 3, 0, 1, 2);
    v->addWidget(codes);

    auto *cost = Named(new QGroupBox(QStringLiteral("Call cost")), "CostGroup");
    auto *kl = new QGridLayout(cost);
    FirstMinutesEdit = Edit("FirstMinutesEdit", 6);
    // Whole minutes only, 0 to 99999.
    FirstMinutesEdit->setValidator(new QIntValidator(0, 99999, FirstMinutesEdit));
    Cost1Edit = Edit("Cost1Edit", 10);
    // Both cost boxes take 0 to 9999 with up to four decimals, within ten characters.
    Cost1Edit->setValidator(new QDoubleValidator(0, 9999, 4, Cost1Edit));
    Cost2Edit = Edit("Cost2Edit", 10);
    Cost2Edit->setValidator(new QDoubleValidator(0, 9999, 4, Cost2Edit));
    kl->addWidget(new QLabel(QStringLiteral("First minutes:")), 0, 0);
    kl->addWidget(FirstMinutesEdit, 0, 1);
    kl->addWidget(new QLabel(QStringLiteral("Cost per minute of the first minutes:")), 1, 0);
    kl->addWidget(Cost1Edit, 1, 1);
    kl->addWidget(new QLabel(QStringLiteral("Cost of each additional minute:")), 2, 0);
    kl->addWidget(Cost2Edit, 2, 1);
    v->addWidget(cost);

    auto *dial = new QGridLayout;
    WaitForDialtone = Check("WaitForDialtone", QStringLiteral("Wait for dial tone before dialing"));
    PreDialString =
        Edit("PreDialString", 31,
             QStringLiteral("Dialled before every number, for example 9, to get an outside line"));
    dial->addWidget(WaitForDialtone, 0, 0, 1, 2);
    dial->addWidget(new QLabel(QStringLiteral("Dial before every number:")), 1, 0);
    dial->addWidget(PreDialString, 1, 1);
    v->addLayout(dial);
    v->addStretch();
    return Page(v);
}

// Two masked password boxes above a group of checkboxes; only the controls are built here, and
// whether the two passwords match is not checked on this page.
QWidget *TSetup::BuildSecurityPage() {
    auto *v = new QVBoxLayout;
    auto *pw = new QFormLayout;
    Password1 = Edit("Password1", 15, QStringLiteral("Leave both boxes empty for no password"));
    Password2 = Edit("Password2", 15, QStringLiteral("Type the password again"));
    // Both boxes mask what is typed, so a second entry is the only way to catch a typo.
    for (QLineEdit *e : {Password1, Password2})
        e->setEchoMode(QLineEdit::Password);
    pw->addRow(QStringLiteral("Password:"), Password1);
    pw->addRow(QStringLiteral("Confirm password:"), Password2);
    v->addLayout(pw);
    auto *must = Named(new QGroupBox(QStringLiteral("Must enter password to")), "PasswordGroup");
    auto *ml = new QVBoxLayout(must);
    StopListening = Check("StopListening", QStringLiteral("Stop listening for calls"));
    DeleteFromHistory = Check("DeleteFromHistory", QStringLiteral("Delete calls from the history"));
    ConnectToInternet = Check("ConnectToInternet", QStringLiteral("Connect to the Internet"));
    DialNumber = Check("DialNumber", QStringLiteral("Dial a number"));
    ListenToMessages = Check("ListenToMessages", QStringLiteral("Listen to messages"));
    for (QCheckBox *c :
         {StopListening, DeleteFromHistory, ConnectToInternet, DialNumber, ListenToMessages})
        ml->addWidget(c);
    ml->addWidget(
        new QLabel(QStringLiteral("The password is always asked for before Setup opens.")));
    v->addWidget(must);
    v->addStretch();
    return Page(v);
}

QWidget *TSetup::BuildAolPage() {
    auto *v = new QVBoxLayout;
    // The label explains the page; it wraps to the page width.
    auto *text = new QLabel(QStringLiteral(
        "If you connect to the Internet through the same telephone line, Veltrin can start your "
        "Internet program for you: it stops listening for calls while you are connected and "
        "waits for the modem to become free again.\n\nChoose the program or its link below, or "
        "drag it here from the desktop."));
    text->setWordWrap(true);
    v->addWidget(text);
    InternetLink =
        Edit("InternetLink", 259, QStringLiteral("The program that connects you to the Internet"));
    Button1 =
        Button("Button1", QStringLiteral("Browse"), QStringLiteral("Choose the Internet program"));
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Internet program:")));
    // Stretch factor 1 lets the path box take all spare width between its label and the button.
    h->addWidget(InternetLink, 1);
    h->addWidget(Button1);
    v->addLayout(h);
    v->addStretch();
    return Page(v);
}

QWidget *TSetup::BuildGreetingsPage() {
    auto *v = new QVBoxLayout;
    auto *f = new QGridLayout;
    // Item 0 is "Never Answer" and items 1 to 9 read "2" to "10"; there is no "1" item, matching
    // the index rule where index i means i + 1 rings.
    QStringList rings{QStringLiteral("Never Answer")};
    for (int i = 2; i <= 10; ++i)
        rings << QString::number(i);
    RingsToAnswer =
        List("RingsToAnswer", rings, QStringLiteral("The ring at which Veltrin answers"));
    // Item 0 means no message is taken; the other items are seconds, from 15 up to 480.
    MaximumRecordTimeComboBox =
        List("MaximumRecordTimeComboBox",
             {QStringLiteral("Never take a message"), QStringLiteral("15"), QStringLiteral("30"),
              QStringLiteral("45"), QStringLiteral("60"), QStringLiteral("90"),
              QStringLiteral("120"), QStringLiteral("240"), QStringLiteral("480")},
             QStringLiteral("The longest message a caller may leave, in seconds"));
    f->addWidget(new QLabel(QStringLiteral("Rings to answer:")), 0, 0);
    f->addLayout(Row({RingsToAnswer}), 0, 1);
    f->addWidget(new QLabel(QStringLiteral("Maximum message length (seconds):")), 1, 0);
    f->addLayout(Row({MaximumRecordTimeComboBox}), 1, 1);
    v->addLayout(f);

    auto *g = Named(new QGroupBox(QStringLiteral("Default greetings (one is chosen at random)")),
                    "GreetingGroup");
    auto *gl = new QHBoxLayout(g);
    GreetingList = Named(new QListWidget, "GreetingList",
                         QStringLiteral("Press Delete to remove the selected greetings"));
    // Extended selection allows several rows to be selected at once with Shift or Ctrl.
    GreetingList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *b = new QVBoxLayout;
    AddGreetingButton = Button("AddGreetingButton", QStringLiteral("Browse"),
                               QStringLiteral("Add a greeting file"));
    DeleteGreetingButton =
        Button("DeleteGreetingButton", QStringLiteral("Remove"),
               QStringLiteral("Remove the greeting from the list (the file is kept)"));
    NewGreetingButton =
        Button("NewGreetingButton", QStringLiteral("New"), QStringLiteral("Record a new greeting"));
    EditGreetingButton = Button("EditGreetingButton", QStringLiteral("Play/Edit"),
                                QStringLiteral("Play the greeting"));
    for (QPushButton *p :
         {AddGreetingButton, DeleteGreetingButton, NewGreetingButton, EditGreetingButton})
        b->addWidget(p);
    b->addStretch();
    gl->addWidget(GreetingList, 1);
    gl->addLayout(b);
    // Stretch factor 1 lets the greeting group take the page's spare height, so the list grows
    // with the dialog.
    v->addWidget(g, 1);
    AllowRemotePage = Check("AllowRemotePage", QStringLiteral("Allow remote paging."),
                            QStringLiteral("A caller may page you from the telephone"));
    v->addWidget(AllowRemotePage);
    return Page(v);
}

// The status label sits above two groups whose member pointers are kept, so the groups can be
// handled as a whole, unlike the unnamed layouts of other pages.
QWidget *TSetup::BuildSpeechPage() {
    auto *v = new QVBoxLayout;
    SpeechAble = Named(new QLabel, "SpeechAble");
    SpeechAble->setWordWrap(true);
    // A minimum of three lines of height keeps room for a wrapped message of up to three lines.
    SpeechAble->setMinimumHeight(SpeechAble->fontMetrics().lineSpacing() * 3);
    SpeechAble->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    v->addWidget(SpeechAble);

    SpeakWhenGroup = Named(new QGroupBox(QStringLiteral("Speak When")), "SpeakWhenGroup");
    auto *wl = new QVBoxLayout(SpeakWhenGroup);
    SpeakOnCall = Check("SpeakOnCall",
                        QStringLiteral("Speak callers name if a notify sound is not defined."));
    SpeakOnDial = Check("SpeakOnDial", QStringLiteral("Dialing a number."),
                        QStringLiteral("Will say who you are calling when making outgoing calls"));
    wl->addWidget(SpeakOnCall);
    wl->addWidget(SpeakOnDial);
    v->addWidget(SpeakWhenGroup);

    SpeechControlGroup = Named(new QGroupBox(QStringLiteral("Voice")), "SpeechControlGroup");
    auto *cl = new QGridLayout(SpeechControlGroup);
    PitchLabel = Named(new QLabel(QStringLiteral("Pitch:")), "PitchLabel");
    SpeechPitchBar = Named(new QSlider(Qt::Horizontal), "SpeechPitchBar",
                           QStringLiteral("Lower or higher voice"));
    // Pitch runs 90 to 200 and speed 30 to 500; QSlider clamps any value set outside its range to
    // the nearest end.
    SpeechPitchBar->setRange(90, 200);
    SpeedLabel = Named(new QLabel(QStringLiteral("Speed:")), "SpeedLabel");
    SpeechSpeedBar = Named(new QSlider(Qt::Horizontal), "SpeechSpeedBar",
                           QStringLiteral("Slower or faster speech"));
    SpeechSpeedBar->setRange(30, 500);
    SpeechText = Edit("SpeechText", 79, QStringLiteral("The text spoken by Test speech"));
    SpeechTestButton =
        Button("SpeechTestButton", QStringLiteral("Test speech"), QStringLiteral("Speak the text"));
    cl->addWidget(PitchLabel, 0, 0);
    cl->addWidget(SpeechPitchBar, 0, 1, 1, 2);
    cl->addWidget(SpeedLabel, 1, 0);
    cl->addWidget(SpeechSpeedBar, 1, 1, 1, 2);
    cl->addWidget(SpeechText, 2, 0, 1, 2);
    cl->addWidget(SpeechTestButton, 2, 2);
    // Column 1 stretches, so the sliders and the text box take spare width while the labels and
    // the button keep theirs.
    cl->setColumnStretch(1, 1);
    v->addWidget(SpeechControlGroup);
    v->addStretch();
    return Page(v);
}

QWidget *TSetup::BuildRemotePage() {
    auto *v = new QVBoxLayout;
    auto *f = new QGridLayout;
    MessagePasswordEdit =
        Edit("MessagePasswordEdit", 7,
             QStringLiteral("Key this code during the greeting to hear your messages"));
    // Only digits, '*' and '#' can be typed, up to seven characters; the pattern also matches
    // empty text.
    MessagePasswordEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9*#]*")), MessagePasswordEdit));
    RemoteSpeakerphone = Edit(
        "RemoteSpeakerphone", 7,
        QStringLiteral("Key this code to talk through the speakerphone; empty to turn it off"));
    // Digits only, up to seven; an empty box is still allowed by the line edit.
    RemoteSpeakerphone->setValidator(new QIntValidator(0, 9999999, RemoteSpeakerphone));
    f->addWidget(new QLabel(QStringLiteral("Remote access code:")), 0, 0);
    f->addLayout(Row({MessagePasswordEdit}), 0, 1);
    f->addWidget(new QLabel(QStringLiteral("Remote speakerphone code:")), 1, 0);
    f->addLayout(Row({RemoteSpeakerphone}), 1, 1);
    v->addLayout(f);

    auto *keys =
        Named(new QGroupBox(QStringLiteral("Keys while listening to messages")), "RemoteKeysGroup");
    auto *kl = new QGridLayout(keys);
    QStringList digits;
    for (int i = 0; i <= 9; ++i)
        digits << QString::number(i);
    // "*" is item 10 after "0" to "9", matching the remote key conversion, where index 10 means
    // '*'.
    digits << QStringLiteral("*");
    NextMessageComboBox = List("NextMessageComboBox", digits);
    PreviousMessageComboBox = List("PreviousMessageComboBox", digits);
    CurrentMessageComboBox = List("CurrentMessageComboBox", digits);
    kl->addWidget(new QLabel(QStringLiteral("Next message:")), 0, 0);
    kl->addWidget(NextMessageComboBox, 0, 1);
    kl->addWidget(new QLabel(QStringLiteral("Previous message:")), 1, 0);
    kl->addWidget(PreviousMessageComboBox, 1, 1);
    kl->addWidget(new QLabel(QStringLiteral("Play current message again:")), 2, 0);
    kl->addWidget(CurrentMessageComboBox, 2, 1);
    kl->setColumnStretch(2, 1);
    // All three key lists are created disabled, and this builder does not enable them.
    for (QComboBox *c : {NextMessageComboBox, PreviousMessageComboBox, CurrentMessageComboBox})
        c->setEnabled(false);
    v->addWidget(keys);
    v->addStretch();
    return Page(v);
}

} // namespace veltrin
