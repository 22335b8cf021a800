/*
 * Drives the Dialer tab: it finds the tab's widgets by object name, wires up the keypad, the
 * number box and ten speed-dial buttons, and turns each dial into a TOutgoingCall handed to the
 * QueueCall hook. The number box is backed by TDialHistory. Speed-dial labels and numbers come
 * from the settings store through ReadSpeedDial and WriteSpeedDial. CurrentSpeedDial is set on
 * hover, right-click or click, and tells the shared speed-dial menu and its actions which button
 * to act on.
 */
#include "outgoing/DialerView.h"

#include "outgoing/Getspeeddial.h"
#include "outgoing/JpegPicture.h"
#include "outgoing/OutgoingCall.h"
#include "platform/base/Clock.h"
#include "settings/Getpasswordcode.h"
#include "settings/Message.h"
#include "settings/Settings.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace veltrin {

namespace {
// Remembered-answer id of "Delete this speed dial?".
constexpr int DeleteSpeedDialMessage = 216;
// Paired by index with Keys: the button named at position i sends Keys[i], so DialButtonA sends
// '*' and DialButtonP sends '#'.
const char *const KeyNames[12] = {"DialButton1", "DialButton2", "DialButton3", "DialButton4",
                                  "DialButton5", "DialButton6", "DialButton7", "DialButton8",
                                  "DialButton9", "DialButton0", "DialButtonA", "DialButtonP"};
const char Keys[12] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '*', '#'};
} // namespace

TDialerView::TDialerView(TSettings &settings, QWidget *tab, QWidget *window, QObject *parent)
    : QObject(parent), settings_(settings), window_(window) {
    setObjectName(QStringLiteral("DialerView"));
    NumberToDial = tab->findChild<QComboBox *>(QStringLiteral("NumberToDial"));
    DialDigitsButton = tab->findChild<QPushButton *>(QStringLiteral("DialDigitsButton"));
    ClearButton = tab->findChild<QPushButton *>(QStringLiteral("ClearButton"));
    HookButton = tab->findChild<QPushButton *>(QStringLiteral("HookButton"));
    ScheduleCall = tab->findChild<QPushButton *>(QStringLiteral("ScheduleCall"));
    Image1 = tab->findChild<QLabel *>(QStringLiteral("Image1"));
    panel4_ = tab->findChild<QWidget *>(QStringLiteral("Panel4"));
    if (panel4_) panel4_->installEventFilter(this);
    tab->installEventFilter(this);

    for (int i = 0; i < 12; ++i) {
        auto *key = tab->findChild<QPushButton *>(QLatin1String(KeyNames[i]));
        // A missing keypad button is skipped; the others are still wired.
        if (!key) continue;
        const char k = Keys[i];
        connect(key, &QPushButton::clicked, this, [this, k] { PressDialKey(k); });
    }
    // Typing is capped at what a dial-history record can store, the same cap PressDialKey keeps
    // for keypad input.
    NumberToDial->lineEdit()->setMaxLength(DialNumberMaxLength);
    NumberToDial->lineEdit()->setPlaceholderText(QStringLiteral("Number to dial."));
    connect(NumberToDial, &QComboBox::editTextChanged, this, &TDialerView::NumberChanged);
    connect(DialDigitsButton, &QPushButton::clicked, this, &TDialerView::DialDigitsButtonClick);
    connect(ClearButton, &QPushButton::clicked, this, &TDialerView::ClearButtonClick);

    SpeedDialMenu = new QMenu(tab);
    SpeedDialMenu->setObjectName(QStringLiteral("SpeedDialMenu"));
    EditSpeedDial = SpeedDialMenu->addAction(QStringLiteral("Add Speed Dial To Button"));
    EditSpeedDial->setObjectName(QStringLiteral("EditSpeedDial"));
    ClearSpeedDial = SpeedDialMenu->addAction(QStringLiteral("Clear This Button"));
    ClearSpeedDial->setObjectName(QStringLiteral("ClearSpeedDial"));
    connect(SpeedDialMenu, &QMenu::aboutToShow, this, &TDialerView::SpeedDialMenuPopup);
    connect(EditSpeedDial, &QAction::triggered, this, &TDialerView::EditSpeedDialClick);
    connect(ClearSpeedDial, &QAction::triggered, this, &TDialerView::ClearSpeedDialClick);
    for (int n = 1; n <= SpeedDialButtons; ++n) {
        QPushButton *b = tab->findChild<QPushButton *>(QStringLiteral("SD%1").arg(n));
        SD[n - 1] = b;
        if (!b) continue;
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, n] { SpeedDialClick(n); });
        // The button number is stored before the popup opens, so SpeedDialMenuPopup, which runs on
        // aboutToShow, captions the menu for this button.
        connect(b, &QWidget::customContextMenuRequested, this, [this, n, b](const QPoint &pos) {
            CurrentSpeedDial = n;
            SpeedDialMenu->popup(b->mapToGlobal(pos));
        });
    }
    // NumberChanged runs last so the Dial and Clear buttons match the box's current text.
    ShowPicture();
    NumberChanged();
}

void TDialerView::ShowPicture() {
    if (!Image1) return;
    QFile file(QStringLiteral(":/pictures/speeddial.jpg"));
    // A missing or unreadable picture leaves Image1 as it was.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QImage picture = DecodeJpeg(file.readAll());
    if (!picture.isNull()) Image1->setPixmap(QPixmap::fromImage(picture));
}

bool TDialerView::eventFilter(QObject *watched, QEvent *event) {
    // A double click on Panel4 shows or hides the Hook and Schedule buttons and is consumed; every
    // other event is passed on.
    if (watched == panel4_ && event->type() == QEvent::MouseButtonDblClick) {
        TogglePadButtons();
        return true;
    }
    // When the box's parent is shown, the enabled state of Dial and Clear is checked again.
    if (event->type() == QEvent::Show && watched == NumberToDial->parentWidget()) NumberChanged();
    // Entering a speed-dial button makes it the current one before any click or menu.
    if (event->type() == QEvent::Enter)
        for (int n = 1; n <= SpeedDialButtons; ++n)
            if (watched == SD[n - 1]) CurrentSpeedDial = n;
    return QObject::eventFilter(watched, event);
}

// ---- the dial history --------------------------------------------------------------------------

void TDialerView::LoadDialHistory() {
    history_.Load();
    NumberToDial->clear();
    NumberToDial->addItems(history_.Entries());
    // The newest entry becomes the box's text; value(0) gives an empty text when there is no
    // history.
    NumberToDial->setEditText(history_.Entries().value(0));
    NumberChanged();
}

void TDialerView::NumberChanged() {
    // Text made only of blanks counts as empty, so neither button is enabled for it.
    const bool text = !NumberToDial->currentText().trimmed().isEmpty();
    DialDigitsButton->setEnabled(text);
    ClearButton->setEnabled(text);
}

// ---- keypad and dialling ---------------------------------------------------------------------

void TDialerView::PressDialKey(char key) {
    // During a connected call the key is sent through the DialDigits hook, and the box is left
    // unchanged.
    if (CallConnected && CallConnected()) {
        if (DialDigits) DialDigits(QString(QLatin1Char(key)));
        return;
    }
    const QString text = NumberToDial->currentText();
    // The box holds what a dial-history record can; further keys are not taken.
    if (text.size() + 1 > DialNumberMaxLength) return;
    NumberToDial->setEditText(text + QLatin1Char(key));
    DialDigitsButton->setEnabled(true);
}

void TDialerView::DialDigitsButtonClick() {
    const QString number = NumberToDial->currentText().left(DialNumberMaxLength);
    if (number.trimmed().isEmpty()) return;
    // A closed modem is connected through ConnectButtonClick before the call is queued. The step
    // is skipped if either hook is empty.
    if (ModemOpen && !ModemOpen() && ConnectButtonClick) ConnectButtonClick();
    TOutgoingCall call = NewOutgoingCall();
    SetFieldText(call.Name, QStringLiteral("Dialer"));
    SetFieldText(call.Number, number);
    // Dial-pad calls are dialled as typed and marked as not charged. PagerText holds the spoken
    // form of the number.
    call.DialAsIs = 1;
    call.DialPadCall = 1;
    call.NoCharge = 1;
    SetFieldText(call.PagerText, SpokenDialNumber(number));
    call.When = Clock::Current().NowDays();
    if (QueueCall) QueueCall(call);
    // The box gets a new first item only when the history got one, so redialling the top number
    // adds no duplicate.
    if (history_.Dialed(number)) {
        NumberToDial->insertItem(0, number);
        NumberToDial->setEditText(number);
    }
}

void TDialerView::ClearButtonClick() { NumberToDial->setEditText(QString()); }

void TDialerView::TogglePadButtons() {
    // Both buttons follow the Hook button: if it was hidden both are shown, otherwise both are
    // hidden.
    const bool show = HookButton->isHidden();
    HookButton->setVisible(show);
    ScheduleCall->setVisible(show);
}

// ---- speed dial --------------------------------------------------------------------------------

void TDialerView::LoadSpeedDialButtons() {
    for (int n = 1; n <= SpeedDialButtons; ++n)
        if (SD[n - 1]) SD[n - 1]->setText(ReadSpeedDial(n).Label);
}

void TDialerView::SpeedDialClick(int button) {
    CurrentSpeedDial = button;
    // If the password check fails, nothing is queued.
    if (!PasswordOk(settings_, paDialNumber, window_)) return;
    const TSpeedDial dial = ReadSpeedDial(button);
    TOutgoingCall call = NewOutgoingCall();
    SetFieldText(call.Name, dial.Label);
    SetFieldText(call.Number, dial.Number);
    call.DialAsIs = 1;
    // Unlike a dial-pad call, a speed dial is not marked as a dial-pad call and gets no spoken
    // text.
    call.DialPadCall = 0;
    call.NoCharge = 1;
    call.When = Clock::Current().NowDays();
    if (QueueCall) QueueCall(call);
}

void TDialerView::SpeedDialMenuPopup() {
    const TSpeedDial dial = ReadSpeedDial(CurrentSpeedDial);
    // A button counts as empty only when both label and number are blank. Then the menu offers Add
    // and hides Clear.
    if (!dial.IsEmpty()) {
        EditSpeedDial->setText(QStringLiteral("Edit \"%1\"").arg(dial.Label));
        ClearSpeedDial->setText(QStringLiteral("Clear This Button"));
        ClearSpeedDial->setVisible(true);
    } else {
        EditSpeedDial->setText(QStringLiteral("Add Speed Dial To Button"));
        ClearSpeedDial->setVisible(false);
    }
}

void TDialerView::EditSpeedDialClick() {
    const int button = CurrentSpeedDial;
    // The editor is created once, parented to the window, and reused for later edits.
    if (!editor_) {
        editor_ = new TTGetSpeedDial(window_);
    }
    const TSpeedDial dial = ReadSpeedDial(button);
    editor_->ButtonLabel = dial.Label;
    editor_->ButtonNumber = dial.Number;
    // Cancelling the editor writes nothing and leaves the button's caption as it was.
    if (!editor_->Execute()) return;
    WriteSpeedDial(button, {editor_->ButtonLabel, editor_->ButtonNumber});
    if (SD[button - 1]) SD[button - 1]->setText(editor_->ButtonLabel);
}

void TDialerView::ClearSpeedDialClick() {
    const int button = CurrentSpeedDial;
    // Only an answer of 1 goes on to clear the button; any other answer leaves it.
    if (ShowAppMessage(DeleteSpeedDialMessage, QStringLiteral("Delete this speed dial?"),
                       mbOkCancel, window_) != 1)
        return;
    // Clearing writes an empty label and number, which ReadSpeedDial then reports as an empty
    // button.
    WriteSpeedDial(button, {});
    if (SD[button - 1]) SD[button - 1]->setText(QString());
}

} // namespace veltrin
