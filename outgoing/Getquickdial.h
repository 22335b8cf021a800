#pragma once

// The "Call Scheduler": a call to place now or at a chosen date and time, optionally to a pager
// with digits to send. Opened modally with a record; on OK the record holds the call and the
// caller queues it.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QTimer;

namespace veltrin {

struct TOutgoingCall;

class TGetQuickDialForm : public QDialog {
    Q_OBJECT
public:
    explicit TGetQuickDialForm(QWidget *parent = nullptr);

    // Shows the record's values (FormShow); the record is filled from the controls by OK.
    void Load(const TOutgoingCall &call);
    // OK: the controls into the record (Scheduled = 1) and the name remembered.
    void Store(TOutgoingCall &call) const;
    // Load, run modally through the prompt service, Store on OK; true on OK.
    static bool Execute(TOutgoingCall &call, QWidget *parent = nullptr);

    // The one-second tick: while "Now" is ticked the pickers follow the clock.
    void Timer1Timer();

    QLineEdit *NameEdit = nullptr;
    QLineEdit *NumberEdit = nullptr;
    QLineEdit *MessageEdit = nullptr;
    QCheckBox *NowButton = nullptr;
    QDateEdit *DatePicker = nullptr;
    QTimeEdit *TimePicker = nullptr;
    QComboBox *RescheduleComboBox = nullptr;
    QTimer *Timer1 = nullptr;

private:
    void ShowNow();
    bool settingPickers_ = false;
};

} // namespace veltrin
