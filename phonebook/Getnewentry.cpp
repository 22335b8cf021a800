/*
 * A modal dialog that edits one phone book entry: FormShow copies Entry into the controls each
 * time it is shown, the buttons and double-clicks create, choose or play the notify sound and
 * personal greeting, and OKButtonClick checks the controls and writes them back into Entry,
 * closing with result 1, while Cancel and closing give 2. EditPhoneBookEntry runs the dialog on a
 * copy of an entry and copies it back only on 1. Recording, flashing and help go through static
 * hooks the program may leave empty.
 */
#include "phonebook/Getnewentry.h"

#include "settings/Message.h"
#include "settings/StringTable.h"
#include "sound/tWave.h"
#include "support/Prompt.h"
#include "support/Tfile.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veltrin {

// The hooks are static, shared by every dialog: with RecordSound empty CreateOrEdit only fills in
// the box, with FlashCaller empty a message box is shown instead, and with ShowHelpTopic empty
// Help does nothing.
std::function<bool(QWidget *, const QString &)> TGetNewName::RecordSound;
std::function<void(const QString &, int)> TGetNewName::FlashCaller;
std::function<void(const QString &, QWidget *)> TGetNewName::ShowHelpTopic;

namespace {

constexpr const char *SoundFilter = "Sound files (*.wav *.WAV)";

// True when any character is above space, so a text of only spaces or control characters counts as
// blank.
bool HasTextAboveBlank(const QString &text) {
    for (QChar c : text)
        if (c.unicode() > ' ') return true;
    return false;
}

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <class W> W *Named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// With auto-default off, a focused small button does not become the one Enter presses; OK stays
// the default.
QPushButton *SmallButton(const char *name, const char *text, QWidget *parent) {
    auto *b = Named(new QPushButton(QLatin1String(text), parent), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TGetNewName::TGetNewName(QWidget *parent) : QDialog(parent), preview_(std::make_unique<TWave>()) {
    setObjectName(QStringLiteral("GetNewName"));
    setWindowTitle(QStringLiteral("Add/Modify caller"));
    setModal(true);
    // Both folders are fixed from the current directory at construction; a later change of
    // directory does not move them.
    SoundsFolder = QDir::currentPath() + QStringLiteral("/Personal Sounds");
    GreetingsFolder = QDir::currentPath() + QStringLiteral("/Greetings");

    Name = Named(new QLineEdit(this), "Name");
    Name->setToolTip(QStringLiteral("The name shown for this caller"));

    auto *keyGroup =
        Named(new QGroupBox(QStringLiteral("Identify this caller by"), this), "KeyGroup");
    KeyNumber = Named(
        new QRadioButton(QStringLiteral("Use this NUMBER to identify this caller."), keyGroup),
        "KeyNumber");
    Number = Named(new QLineEdit(keyGroup), "Number");
    Number->setToolTip(QStringLiteral("The caller's number: digits, \"(\", \")\" and \"-\""));
    KeyName =
        Named(new QRadioButton(QStringLiteral("Use this NAME to identify this caller."), keyGroup),
              "KeyName");
    RealName = Named(new QLineEdit(keyGroup), "RealName");
    RealName->setToolTip(
        QStringLiteral("The name exactly as caller ID delivers it; * and ? are wildcards"));
    auto *key = new QGridLayout(keyGroup);
    key->addWidget(KeyNumber, 0, 0);
    key->addWidget(Number, 0, 1);
    key->addWidget(KeyName, 1, 0);
    key->addWidget(RealName, 1, 1);
    key->setColumnStretch(1, 1);

    auto *filesGroup = Named(new QGroupBox(QStringLiteral("Sounds"), this), "SoundsGroup");
    SoundFile = Named(new QLineEdit(filesGroup), "SoundFile");
    NewButton = SmallButton("NewButton", "Create", filesGroup);
    BrowseButton = SmallButton("BrowseButton", "Browse...", filesGroup);
    BrowseButton->setToolTip(QStringLiteral("Choose a sound to play when this caller rings."));
    PersonalGreeting = Named(new QLineEdit(filesGroup), "PersonalGreeting");
    EditPersonalGreeting = SmallButton("EditPersonalGreeting", "Create", filesGroup);
    BrowsePersonalGreetings = SmallButton("BrowsePersonalGreetings", "Browse...", filesGroup);
    BrowsePersonalGreetings->setToolTip(QStringLiteral("Choose a greeting for this caller."));
    // Wide enough for either caption.
    for (QPushButton *b : {NewButton, EditPersonalGreeting}) {
        b->setText(QStringLiteral("Create"));
        // Measured while showing "Create", the longer caption UpdateButtons swaps in, so switching
        // to "Edit" does not shrink the button.
        b->setMinimumWidth(b->sizeHint().width());
    }
    auto *files = new QGridLayout(filesGroup);
    files->addWidget(new QLabel(QStringLiteral("Notify sound:"), filesGroup), 0, 0);
    files->addWidget(SoundFile, 0, 1);
    files->addWidget(NewButton, 0, 2);
    files->addWidget(BrowseButton, 0, 3);
    files->addWidget(new QLabel(QStringLiteral("Personal greeting:"), filesGroup), 1, 0);
    files->addWidget(PersonalGreeting, 1, 1);
    files->addWidget(EditPersonalGreeting, 1, 2);
    files->addWidget(BrowsePersonalGreetings, 1, 3);
    files->setColumnStretch(1, 1);

    auto *actionGroup =
        Named(new QGroupBox(QStringLiteral("When this caller calls"), this), "ActionGroup");
    TakeMessageButton = Named(new QRadioButton(QStringLiteral("Take a message."), actionGroup),
                              "TakeMessageButton");
    HangupButton = Named(new QRadioButton(QStringLiteral("Hang up."), actionGroup), "HangupButton");
    PagemeButton = Named(new QCheckBox(QStringLiteral("Page me."), actionGroup), "PagemeButton");
    // Wide enough for the longer caption it takes when a greeting is set.
    HangupButton->setText(QStringLiteral("Play greeting then hang up."));
    HangupButton->setMinimumWidth(HangupButton->sizeHint().width());
    // Back to the short caption; UpdateButtons sets the right one once the greeting box is filled.
    HangupButton->setText(QStringLiteral("Hang up."));
    auto *action = new QVBoxLayout(actionGroup);
    action->addWidget(TakeMessageButton);
    action->addWidget(HangupButton);
    action->addWidget(PagemeButton);

    TimesCalled = Named(new QLineEdit(this), "TimesCalled");
    TimesCalled->setMaximumWidth(90);
    TimesCalled->setToolTip(QStringLiteral("How many times this caller has called"));
    RestTimesCalled = SmallButton("RestTimesCalled", "Reset", this);
    RestTimesCalled->setToolTip(QStringLiteral("Set the count back to 0"));
    FlashTestButton = SmallButton("FlashTestButton", "Flash test", this);
    FlashTestButton->setToolTip(QStringLiteral("Show how this caller will be flashed on screen"));
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Times called:"), this));
    countRow->addWidget(TimesCalled);
    countRow->addWidget(RestTimesCalled);
    countRow->addStretch();
    countRow->addWidget(FlashTestButton);

    OKButton = Named(new QPushButton(QStringLiteral("OK"), this), "OKButton");
    OKButton->setDefault(true);
    CancelButton = SmallButton("CancelButton", "Cancel", this);
    HelpButton = SmallButton("HelpButton", "Help", this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);

    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(QStringLiteral("Display name:"), this);
    nameLabel->setBuddy(Name);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(Name, 1);

    auto *middle = new QHBoxLayout;
    middle->addWidget(actionGroup);
    middle->addLayout(countRow, 1);
    countRow->setAlignment(Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(keyGroup);
    layout->addWidget(filesGroup);
    layout->addLayout(middle);
    layout->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(520);

    connect(OKButton, &QPushButton::clicked, this, &TGetNewName::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TGetNewName::CancelButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TGetNewName::HelpButtonClick);
    connect(Number, &QLineEdit::textEdited, this, &TGetNewName::NumberChange);
    connect(KeyNumber, &QRadioButton::clicked, this, &TGetNewName::KeyNumberClick);
    connect(KeyName, &QRadioButton::clicked, this, &TGetNewName::KeyNameClick);
    connect(SoundFile, &QLineEdit::textChanged, this, &TGetNewName::SoundFileChange);
    connect(PersonalGreeting, &QLineEdit::textChanged, this, &TGetNewName::SoundFileChange);
    connect(BrowseButton, &QPushButton::clicked, this, &TGetNewName::BrowseButtonClick);
    connect(BrowsePersonalGreetings, &QPushButton::clicked, this,
            &TGetNewName::BrowsePersonalGreetingsClick);
    connect(NewButton, &QPushButton::clicked, this, &TGetNewName::NewButtonClick);
    connect(EditPersonalGreeting, &QPushButton::clicked, this,
            &TGetNewName::EditPersonalGreetingClick);
    connect(FlashTestButton, &QPushButton::clicked, this, &TGetNewName::FlashTestButtonClick);
    connect(RestTimesCalled, &QPushButton::clicked, this, &TGetNewName::RestTimesCalledClick);
    // The two line edits send their events through eventFilter, which turns a double-click into a
    // preview.
    SoundFile->installEventFilter(this);
    PersonalGreeting->installEventFilter(this);
}

TGetNewName::~TGetNewName() = default;

void TGetNewName::showEvent(QShowEvent *event) {
    FormShow();
    QDialog::showEvent(event);
}

// Escape and the window's close button end with 2, the same result as Cancel, which
// EditPhoneBookEntry treats as not saved.
void TGetNewName::reject() { done(2); }

bool TGetNewName::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == SoundFile)
            SoundFileDblClick();
        else if (watched == PersonalGreeting)
            PersonalGreetingDblClick();
    }
    // The double-click is still passed on, so the line edit handles it as usual after the preview
    // starts.
    return QDialog::eventFilter(watched, event);
}

// Called from showEvent before the dialog appears, so every show reloads the controls from Entry;
// the lengths cap typing at 31, 31, 34 and 259 characters.
void TGetNewName::FormShow() {
    Name->setMaxLength(31);
    Number->setMaxLength(31);
    RealName->setMaxLength(34);
    SoundFile->setMaxLength(259);
    PersonalGreeting->setMaxLength(259);

    // KeyType 1 means the entry is keyed by name and any other value is treated as number-keyed;
    // the click handlers are called directly because setChecked does not emit clicked.
    if (Entry.KeyType == 1) {
        KeyName->setChecked(true);
        KeyNameClick();
    } else {
        KeyNumber->setChecked(true);
        KeyNumberClick();
    }

    Name->setText(FieldText(Entry.DisplayName));
    Number->setText(FieldText(Entry.Number));
    PersonalGreeting->setText(FileNamePart(FieldText(Entry.PersonalGreeting)));
    SoundFile->setText(FileNamePart(FieldText(Entry.NotifySound)));
    RealName->setText(FieldText(Entry.OriginalName));
    TimesCalled->setText(QString::number(Entry.TimesCalled));

    // The page bit stands alone, while exactly one of hang-up and take-message is checked,
    // take-message whenever pbHangUp is clear.
    PagemeButton->setChecked(Entry.Action & pbPageMe);
    if (Entry.Action & pbHangUp)
        HangupButton->setChecked(true);
    else
        TakeMessageButton->setChecked(true);

    UpdateButtons();

    // Editing puts focus on the display name; adding puts it on the field that will identify the
    // caller, following KeyType.
    if (Mode == Editing) {
        setWindowTitle(QStringLiteral("Editing %1").arg(FieldText(Entry.DisplayName)));
        Name->setFocus();
    } else {
        setWindowTitle(
            QStringLiteral("Adding %1 to the phonebook").arg(FieldText(Entry.DisplayName)));
        if (Entry.KeyType == 1)
            RealName->setFocus();
        else
            Number->setFocus();
    }
}

void TGetNewName::UpdateButtons() {
    // The sound counts as set only with a non-blank character, while the greeting counts as set
    // with any text at all, spaces included.
    if (HasTextAboveBlank(SoundFile->text())) {
        NewButton->setText(QStringLiteral("Edit"));
        NewButton->setToolTip(QStringLiteral("Edit or play this sound."));
        SoundFile->setToolTip(QStringLiteral("Double-click to play this sound."));
    } else {
        NewButton->setText(QStringLiteral("Create"));
        NewButton->setToolTip(QStringLiteral("Create sound."));
        SoundFile->setToolTip(QString());
    }
    if (!PersonalGreeting->text().isEmpty()) {
        EditPersonalGreeting->setText(QStringLiteral("Edit"));
        EditPersonalGreeting->setToolTip(QStringLiteral("Edit or play this greeting."));
        HangupButton->setText(QStringLiteral("Play greeting then hang up."));
    } else {
        EditPersonalGreeting->setText(QStringLiteral("Create"));
        EditPersonalGreeting->setToolTip(QStringLiteral("Create a personal greeting."));
        HangupButton->setText(QStringLiteral("Hang up."));
    }
}

void TGetNewName::SoundFileChange() { UpdateButtons(); }

// Only the field of the chosen key can be edited; the other keeps its text, and OKButtonClick
// still saves both.
void TGetNewName::KeyNumberClick() {
    Number->setEnabled(true);
    RealName->setEnabled(false);
}

void TGetNewName::KeyNameClick() {
    Number->setEnabled(false);
    RealName->setEnabled(true);
}

// textEdited fires only for typing, not for setText, so cutting the text here does not call this
// again.
void TGetNewName::NumberChange(const QString &text) {
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('(') ||
            c == QLatin1Char(')') || c == QLatin1Char('-'))
            continue;
        // Everything from the first character outside digits, "(", ")" and "-" is dropped: pasting
        // "555-12x34" leaves "555-12" and beeps.
        Number->setText(text.left(i));
        Number->setCursorPosition(i);
        Prompt().Beep();
        return;
    }
}

// An empty result from the chooser leaves the box unchanged; otherwise only the chosen file's name
// part is kept, and the folder of the box's kind is joined again when the file is played or
// recorded.
void TGetNewName::Browse(QLineEdit *box, const QString &folder) {
    const QString chosen =
        Prompt().OpenFileName(this, QString(), folder, QString::fromLatin1(SoundFilter));
    if (chosen.isEmpty()) return;
    box->setText(FileNamePart(chosen));
    UpdateButtons();
}

void TGetNewName::BrowseButtonClick() { Browse(SoundFile, SoundsFolder); }

void TGetNewName::BrowsePersonalGreetingsClick() { Browse(PersonalGreeting, GreetingsFolder); }

// Empty gives empty; a name without an extension gets ".wav" and a relative one is put in folder,
// so "Bob" becomes "<folder>/Bob.wav" while "/tmp/a.wav" stays as it is.
QString TGetNewName::FileInFolder(const QString &folder, const QString &boxText) {
    if (boxText.isEmpty()) return QString();
    QString name = boxText;
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".wav");
    if (QFileInfo(name).isAbsolute()) return name;
    return QStringLiteral("%1/%2").arg(folder, name);
}

void TGetNewName::CreateOrEdit(QLineEdit *box, const QString &folder) {
    QString path;
    // With no sound named yet, a new file is named from the display name in folder; otherwise the
    // box's name is resolved there.
    if (!HasTextAboveBlank(box->text())) {
        // A name made of the display name could climb out of the folder: keep its file part.
        QString base = FileNamePart(Name->text().trimmed());
        if (!HasTextAboveBlank(base) || base == QLatin1String(".") || base == QLatin1String(".."))
            base = QStringLiteral("Sound");
        TFile file;
        // The folder is created first, in case it does not exist yet, before UniqueName is asked
        // for a path in it.
        file.MakeDirectory(folder);
        if (!file.UniqueName(folder, base, QStringLiteral("wav"), path)) {
            Prompt().MessageBox(this,
                                QStringLiteral("Can't create a sound in \"%1\"\rReason: %2")
                                    .arg(folder, file.ErrorText()),
                                QStringLiteral(" "), MB_OK);
            return;
        }
    } else {
        path = FileInFolder(folder, box->text());
    }
    // A refused recording leaves the box as it was; with no RecordSound hook the box still takes
    // the new name although nothing was recorded.
    if (RecordSound && !RecordSound(this, path)) return;
    box->setText(FileNamePart(path));
    UpdateButtons();
}

void TGetNewName::NewButtonClick() { CreateOrEdit(SoundFile, SoundsFolder); }

void TGetNewName::EditPersonalGreetingClick() { CreateOrEdit(PersonalGreeting, GreetingsFolder); }

void TGetNewName::Preview(QLineEdit *box, const QString &folder) {
    const QString text = box->text();
    if (text.isEmpty()) return;
    // A bare name is looked for in the folder of its kind, then as given.
    QString path = QFileInfo(text).isAbsolute() ? text : QStringLiteral("%1/%2").arg(folder, text);
    // A file missing from the folder falls back to the text as typed, which is taken relative to
    // the current directory.
    if (!QFileInfo::exists(path)) path = text;
    // Any preview still playing is stopped before the new file is loaded into the same TWave.
    preview_->Stop();
    // A failure to load or to start playing gives one message naming the box's text.
    if (!preview_->Load(path) || !preview_->Play(-1, false)) {
        Prompt().MessageBox(this, QStringLiteral("Can't play \"%1\"").arg(text),
                            QStringLiteral(" "), MB_OK);
    }
}

void TGetNewName::SoundFileDblClick() { Preview(SoundFile, SoundsFolder); }

void TGetNewName::PersonalGreetingDblClick() { Preview(PersonalGreeting, GreetingsFolder); }

void TGetNewName::FlashTestButtonClick() {
    // The display name and number are joined by "\r"; the hook gets this text with 10, and the
    // fallback shows the same text in a message box.
    const QString text = QStringLiteral("%1\r%2").arg(Name->text(), Number->text());
    if (FlashCaller)
        FlashCaller(text, 10);
    else
        Prompt().MessageBox(this, text, QStringLiteral(" "), MB_OK);
}

void TGetNewName::RestTimesCalledClick() { TimesCalled->setText(QStringLiteral("0")); }

void TGetNewName::HelpButtonClick() {
    if (ShowHelpTopic) ShowHelpTopic(QStringLiteral("Phone_book_entry"), this);
}

void TGetNewName::CancelButtonClick() { done(2); }

void TGetNewName::OKButtonClick() {
    // The fields are copied into Entry before any check, so a rejected OK leaves Entry partly
    // changed while the dialog stays open; EditPhoneBookEntry copies nothing back until result 1.
    SetFieldText(Entry.DisplayName, Name->text());
    SetFieldText(Entry.Number, Number->text());
    SetFieldText(Entry.NotifySound, SoundFile->text());
    SetFieldText(Entry.PersonalGreeting, PersonalGreeting->text());
    SetFieldText(Entry.OriginalName, RealName->text());

    // Only the chosen key must hold a non-blank character; the other field may be empty.
    if (KeyNumber->isChecked()) {
        if (!HasTextAboveBlank(FieldText(Entry.Number))) {
            Prompt().MessageBox(this,
                                QStringLiteral("You must enter a NUMBER to identify this caller"),
                                QStringLiteral(" "), MB_OK);
            Number->setFocus();
            return;
        }
        Entry.KeyType = 0;
    } else {
        if (!HasTextAboveBlank(FieldText(Entry.OriginalName))) {
            Prompt().MessageBox(this,
                                QStringLiteral("You must enter the NAME to identify this caller"),
                                QStringLiteral(" "), MB_OK);
            RealName->setFocus();
            return;
        }
        Entry.KeyType = 1;
        // Every name-keyed save shows the strNameKeyedEntry message before the count is checked.
        ShowAppMessage(strNameKeyedEntry, QString(), mbOkOnly, this);
    }

    bool ok = false;
    // The count is trimmed first, so " 12 " reads as 12, while "12a" or an empty box fails and
    // keeps the dialog open.
    const int count = TimesCalled->text().trimmed().toInt(&ok);
    if (!ok) {
        Prompt().MessageBox(
            this, QStringLiteral("'%1' is not a valid integer value").arg(TimesCalled->text()),
            QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        TimesCalled->setFocus();
        return;
    }

    // Action is rebuilt from these two controls, so any other bit the entry carried is cleared.
    Entry.Action = 0;
    if (HangupButton->isChecked()) Entry.Action |= pbHangUp;
    if (PagemeButton->isChecked()) Entry.Action |= pbPageMe;
    Entry.TimesCalled = count;
    // Result 1 is the only one EditPhoneBookEntry saves.
    done(1);
}

// Works on a copy of entry, and the caller's entry changes only when the dialog ends with 1
// through OK; mode goes to Mode, which chooses the title and the first focus.
bool EditPhoneBookEntry(TPhoneBookEntry &entry, int mode, QWidget *parent) {
    TGetNewName dialog(parent);
    dialog.Entry = entry;
    dialog.Mode = mode;
    if (Prompt().Exec(dialog) != 1) return false;
    entry = dialog.Entry;
    return true;
}

} // namespace veltrin
