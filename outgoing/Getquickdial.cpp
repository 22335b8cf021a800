/*
 * Builds and runs the call-scheduler dialog that edits one TOutgoingCall. Execute creates the
 * form, Load copies the record into the edits and pickers, the prompt service runs it modally, and
 * Store writes the controls back only on OK. A one-second timer keeps the date and time pickers on
 * the current minute while "Now" is ticked, and settingPickers_ tells those updates apart from the
 * user's own edits, which untick "Now". The last name entered is kept as a setting and offered
 * when a record comes with no name.
 */
#include "outgoing/Getquickdial.h"

#include "outgoing/OutgoingCall.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "support/Prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace veltrin {

namespace {
// Setting key under which Store keeps the last name and Load reads it back.
const QString LastNameValue = QStringLiteral("Last Sched Name");

// Each max length is one less than the record's field size (64, 64, 260), leaving room for the
// terminator.
QLineEdit *Edit(const char *name, int maxLength, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    return edit;
}
} // namespace

TGetQuickDialForm::TGetQuickDialForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GetQuickDialForm"));
    setWindowTitle(QStringLiteral("Call Scheduler"));

    NameEdit = Edit("NameEdit", 63, this);
    NumberEdit = Edit("NumberEdit", 63, this);
    MessageEdit = Edit("MessageEdit", 259, this);

    auto *when = new QGroupBox(QStringLiteral("When do you want to place this call"), this);
    when->setObjectName(QStringLiteral("WhenGroup"));
    NowButton = new QCheckBox(QStringLiteral("Now"), when);
    NowButton->setObjectName(QStringLiteral("NowButton"));
    DatePicker = new QDateEdit(when);
    DatePicker->setObjectName(QStringLiteral("DatePicker"));
    DatePicker->setCalendarPopup(true);
    TimePicker = new QTimeEdit(when);
    TimePicker->setObjectName(QStringLiteral("TimePicker"));
    // A short locale time format that contains an AM/PM marker gets a 12-hour display; any other
    // gets 24-hour.
    TimePicker->setDisplayFormat(
        QLocale().timeFormat(QLocale::ShortFormat).contains('a', Qt::CaseInsensitive)
            ? QStringLiteral("h:mm AP")
            : QStringLiteral("HH:mm"));
    auto *whenRow = new QHBoxLayout(when);
    whenRow->addWidget(NowButton);
    whenRow->addSpacing(12);
    whenRow->addWidget(DatePicker, 1);
    whenRow->addWidget(TimePicker, 1);

    RescheduleComboBox = new QComboBox(this);
    RescheduleComboBox->setObjectName(QStringLiteral("RescheduleComboBox"));
    RescheduleComboBox->addItems({QStringLiteral("Don't reschedule it"), QStringLiteral("Daily"),
                                  QStringLiteral("Monthly")});

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name for this call (optional):"), this));
    layout->addWidget(NameEdit);
    layout->addWidget(new QLabel(QStringLiteral("Number to dial:"), this));
    layout->addWidget(NumberEdit);
    auto *message = new QLabel(
        QStringLiteral("If the above number is a pager what would you like to send to it?"), this);
    message->setWordWrap(true);
    layout->addWidget(message);
    layout->addWidget(MessageEdit);
    layout->addWidget(when);
    layout->addWidget(
        new QLabel(QStringLiteral("After this call is made then reschedule it:"), this));
    layout->addWidget(RescheduleComboBox);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(380);

    // The user choosing a date or time means "not now".
    auto picked = [this] {
        // ShowNow raises the flag while it moves the pickers, so the timer's own updates fire
        // these signals without unticking "Now".
        if (!settingPickers_) NowButton->setChecked(false);
    };
    connect(DatePicker, &QDateEdit::dateChanged, this, picked);
    connect(TimePicker, &QTimeEdit::timeChanged, this, picked);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TGetQuickDialForm::Timer1Timer);
    // Started at once, so the pickers track the clock from the moment the form exists.
    Timer1->start();
}

void TGetQuickDialForm::ShowNow() {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(Now());
    settingPickers_ = true;
    DatePicker->setDate(now.date());
    // Seconds are dropped, so the pickers move once a minute and Store normally adds 0 seconds.
    TimePicker->setTime(QTime(now.time().hour(), now.time().minute()));
    settingPickers_ = false;
}

void TGetQuickDialForm::Load(const TOutgoingCall &call) {
    NameEdit->setText(FieldText(call.Name));
    NumberEdit->setText(FieldText(call.Number));
    MessageEdit->setText(FieldText(call.PagerText));
    // A value outside the three combo entries falls back to 0, "Don't reschedule it"; for example
    // 5 shows as 0.
    RescheduleComboBox->setCurrentIndex(
        call.Reschedule >= 0 && call.Reschedule <= 2 ? call.Reschedule : 0);
    // Cut to 63 characters to match the edit's limit.
    if (NameEdit->text().isEmpty())
        NameEdit->setText(RegistrySetting(LastNameValue, QString(), false).left(63));
    // The pickers always start at the current minute, even for a record due later; only the check
    // box reflects When.
    ShowNow();
    // A new all-zero record has When 0, which is not later than now, so "Now" starts ticked.
    NowButton->setChecked(!(call.When > Clock::Current().NowDays()));
}

void TGetQuickDialForm::Timer1Timer() {
    // Ticking "Now" takes effect within a second, when the next tick fills the pickers.
    if (NowButton->isChecked()) ShowNow();
}

void TGetQuickDialForm::Store(TOutgoingCall &call) const {
    SetFieldText(call.Name, NameEdit->text());
    SetFieldText(call.Number, NumberEdit->text());
    SetFieldText(call.PagerText, MessageEdit->text());
    // The check box plays no part here: When always comes from the pickers, which under "Now" show
    // the current minute.
    const QDateTime day(DatePicker->date(), QTime(0, 0));
    const double wholeDay = std::floor(Clock::DaysFromSeconds(day.toSecsSinceEpoch()));
    const QTime t = TimePicker->time();
    // The time becomes a fraction of a day; for example 18:30 gives 66600 / 86400 = 0.770833,
    // added to the whole day count.
    call.When = wholeDay + (t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0;
    // The combo's order matches rsNone, rsDaily and rsMonthly, so the index is stored as is.
    call.Reschedule = RescheduleComboBox->currentIndex();
    call.Scheduled = 1;
    // Stored even when empty, which clears the name offered next time.
    RegistrySetting(LastNameValue, NameEdit->text(), true);
}

bool TGetQuickDialForm::Execute(TOutgoingCall &call, QWidget *parent) {
    // On Cancel Store never runs, so the caller's record is left exactly as it was passed in.
    TGetQuickDialForm form(parent);
    form.Load(call);
    if (Prompt().Exec(form) != QDialog::Accepted) return false;
    form.Store(call);
    return true;
}

} // namespace veltrin
