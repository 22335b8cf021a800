#include "app/MainWindowCalls.h"

#include "app/CallControls.h"
#include "app/Mainform.h"
#include "calls/CallController.h"
#include "calls/Prmessage.h"
#include "calls/Remoteplay.h"
#include "history/CallLog.h"
#include "history/HistoryRows.h"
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

TMainWindowCalls::TMainWindowCalls(TMainForm &form, TModemConnection &connection)
    : QObject(&form), form_(form), connection_(connection),
      phoneBook_(std::make_unique<TPhoneBook>()),
      pager_(std::make_unique<TPager>(form.Settings)), speech_(std::make_unique<TSpeech>()),
      line_(connection) {
    setObjectName(QStringLiteral("MainWindowCalls"));
    InstallMissingSounds(form.StartDir());

    callLog_ = new TCallLog(form.Settings, this);
    rows_ = new THistoryRows(*callLog_, form.ListView1, this);

    calls_ = new TCallController(form.Settings, *callLog_, this);
    controls_ = new TCallControlsAdapter(*calls_,
                                         {&form, form.AnswerHangupButton, form.FlashButton,
                                          form.TakeMessageButton, form.UseSpeakerPhoneButton,
                                          form.StatusLabel, form.ThisCallGroup},
                                         this);
    calls_->AnsweringFactory = [this] {
        return std::make_unique<TMessageFormAnswering>(&form_);
    };
    calls_->RemotePlaybackFactory = [] { return std::make_unique<TRemotePlayForm>(); };
    calls_->PhoneBook = phoneBook_.get();
    calls_->Pager = pager_.get();
    calls_->Speech = speech_.get();
    calls_->SetLine(&line_);
    TCallHooks &h = calls_->Hooks;
    h.Trace = [](const QString &text) { TTelephonyTrace::Instance().Append(text); };
    h.UpdatePagingStatus = [this] { form_.UpdatePagingStatus(); };
    h.ConnectButtonClick = [this] { form_.ConnectButtonClick(); };
    h.BringToFront = [this] {
        form_.raise();
        form_.activateWindow();
    };
    h.RequestPopup = [this](const QString &text) {
        PopupText = text;
        form_.PopupPending = true;
    };
    h.ScheduleMessageScan = [this](qint64 when) { form_.MessageScanTime = when; };

    connect(&connection_, &TModemConnection::LineEvent, calls_, &TCallController::OnLineEvent);
    connect(&connection_, &TModemConnection::CallerId, calls_, &TCallController::OnCallerId);

    connect(form.AnswerHangupButton, &QToolButton::clicked, calls_,
            &TCallController::AnswerHangupButtonClick);
    connect(form.FlashButton, &QToolButton::clicked, calls_, &TCallController::FlashButtonClick);
    connect(form.TakeMessageButton, &QToolButton::clicked, calls_,
            &TCallController::TakeMessageButtonClick);
    connect(form.HookButton, &QPushButton::clicked, calls_, &TCallController::HookButtonClick);

    callLog_->LoadCallLog();
}

TMainWindowCalls::~TMainWindowCalls() {
    // The controller's answering window goes before the log its sequence reports to.
    delete calls_;
    calls_ = nullptr;
}

TMainWindowCalls *TMainWindowCalls::Of(const TMainForm &form) {
    return form.findChild<TMainWindowCalls *>(QString(), Qt::FindDirectChildrenOnly);
}

TPRMessageForm *TMainWindowCalls::MessageForm() const {
    auto *answering = static_cast<TMessageFormAnswering *>(calls_ ? calls_->CurrentAnswering() : nullptr);
    return answering ? answering->Form() : nullptr;
}

bool TMainWindowCalls::TimerSteps(qint64 now) {
    speech_->Tick(now);
    return connection_.Connected() && calls_->HasActions() && calls_->RunDueActions();
}

bool TMainWindowCalls::Save() { return callLog_->SaveCallLog(); }

} // namespace veltrin
