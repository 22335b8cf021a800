/*
 * Builds the main window's call handling and wires it up. The constructor makes the phone book,
 * pager, speech and call log, ties the log to the form's list view, and hands all of them to a new
 * call controller. It fills the controller's hooks with small lambdas that reach back into the
 * form, and routes the modem connection's line and caller-id signals and the call buttons to the
 * controller's slots. After that, the main timer calls TimerSteps on each tick, and Save writes
 * the call log.
 */
#include "calls/MainWindowCalls.h"

#include "app/Mainform.h"
#include "calls/CallController.h"
#include "history/CallLog.h"
#include "paging/Pager.h"
#include "phonebook/PhoneBook.h"
#include "resources/sounds/BundledSounds.h"
#include "speech/Speech.h"
#include "telephony/ModemConnection.h"
#include "telephony/TelephonyTrace.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace veltrin {

TMainWindowCalls::TMainWindowCalls(TMainForm &form)
    : QObject(&form), form_(form), phoneBook_(std::make_unique<TPhoneBook>()),
      pager_(std::make_unique<TPager>(form.Settings)), speech_(std::make_unique<TSpeech>()),
      line_(&form.Tapi) {
    setObjectName(QStringLiteral("MainWindowCalls"));
    InstallMissingSounds(form.StartDir());

    callLog_ = new TCallLog(form.Settings, this);
    callLog_->SetListView(form.ListView1);

    // The controller is a Qt child of this object, so Qt deletes it along with this object; the
    // phone book, pager and speech stay owned here and are only lent to it as pointers.
    calls_ = new TCallController(form.Settings, *callLog_, this);
    calls_->Controls = {&form,
                        form.AnswerHangupButton,
                        form.FlashButton,
                        form.TakeMessageButton,
                        form.UseSpeakerPhoneButton,
                        form.StatusLabel,
                        form.ThisCallGroup};
    calls_->PhoneBook = phoneBook_.get();
    calls_->Pager = pager_.get();
    calls_->Speech = speech_.get();
    calls_->SetLine(&line_);
    TCallHooks &h = calls_->Hooks;
    // Hooks not set here stay empty, which the controller allows; its trace lines go straight into
    // the shared telephony trace.
    h.Trace = [](const QString &text) { TTelephonyTrace::Instance().Append(text); };
    h.UpdatePagingStatus = [this] { form_.UpdatePagingStatus(); };
    h.ConnectButtonClick = [this] { form_.ConnectButtonClick(); };
    h.BringToFront = [this] {
        form_.raise();
        form_.activateWindow();
    };
    // Only the text and a pending flag are stored here; the form's main timer shows the pop-up
    // later.
    h.RequestPopup = [this](const QString &text) {
        PopupText = text;
        form_.PopupPending = true;
    };
    h.ScheduleMessageScan = [this](qint64 when) { form_.MessageScanTime = when; };

    // A connection already made somewhere under the form is reused, since findChild searches
    // recursively by default; only when there is none is a new one made over the form.
    connection_ = form.findChild<TModemConnection *>();
    if (!connection_) connection_ = new TModemConnection(form);
    connect(connection_, &TModemConnection::LineEvent, calls_, &TCallController::OnLineEvent);
    connect(connection_, &TModemConnection::CallerId, calls_, &TCallController::OnCallerId);

    connect(form.AnswerHangupButton, &QToolButton::clicked, calls_,
            &TCallController::AnswerHangupButtonClick);
    connect(form.FlashButton, &QToolButton::clicked, calls_, &TCallController::FlashButtonClick);
    connect(form.TakeMessageButton, &QToolButton::clicked, calls_,
            &TCallController::TakeMessageButtonClick);
    connect(form.HookButton, &QPushButton::clicked, calls_, &TCallController::HookButtonClick);

    // The log is loaded only after its list view is attached.
    callLog_->LoadCallLog();
}

TMainWindowCalls::~TMainWindowCalls() = default;

// The instance is found as a direct child because the constructor parents it to the form; the
// result is null if none was made.
TMainWindowCalls *TMainWindowCalls::Of(const TMainForm &form) {
    return form.findChild<TMainWindowCalls *>(QString(), Qt::FindDirectChildrenOnly);
}

bool TMainWindowCalls::TimerSteps(qint64 now) {
    speech_->Tick(now);
    // Speech ticks on every step; the deferred call actions run only while the form has a session
    // and the queue is not empty, and each call runs at most one of them.
    return form_.Tapi && calls_->HasActions() && calls_->RunDueActions();
}

bool TMainWindowCalls::Save() { return callLog_->SaveCallLog(); }

} // namespace veltrin
