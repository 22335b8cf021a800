/*
 * Connects the main form to call handling. It owns the phone book, the pager, the speech engine
 * and a line wrapper around the modem connection. As QObject children it creates the call log, the
 * history rows, the call controller and the control adapter, then fills the controller's factories
 * and hooks with callbacks into the form. It also routes the connection's line and caller-ID
 * signals and the form's buttons to the controller or to its own slots. Separately, it records
 * family messages and phone conversations at the computer, and it installs RecordSound as the
 * global hook TGetNewName uses for sound recording.
 */
#include "app/MainWindowCalls.h"

#include "app/CallControls.h"
#include "app/Mainform.h"
#include "calls/CallController.h"
#include "calls/Prmessage.h"
#include "calls/Remoteplay.h"
#include "history/CallLog.h"
#include "history/HistoryRows.h"
#include "paging/Pager.h"
#include "phonebook/Getnewentry.h"
#include "phonebook/PhoneBook.h"
#include "platform/base/Clock.h"
#include "resources/sounds/BundledSounds.h"
#include "settings/Message.h"
#include "settings/RememberedAnswers.h"
#include "settings/Settings.h"
#include "settings/StringTable.h"
#include "sound/Recordwave.h"
#include "speech/Speech.h"
#include "support/Prompt.h"
#include "support/Tfile.h"
#include "telephony/ModemConnection.h"
#include "telephony/TelephonyTrace.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cstring>

namespace veltrin {

// The form is the QObject parent, so this object is destroyed with the form and Of can find it
// among the form's children.
TMainWindowCalls::TMainWindowCalls(TMainForm &form, TModemConnection &connection)
    : QObject(&form), form_(form), connection_(connection),
      phoneBook_(std::make_unique<TPhoneBook>()), pager_(std::make_unique<TPager>(form.Settings)),
      speech_(std::make_unique<TSpeech>()), line_(connection) {
    setObjectName(QStringLiteral("MainWindowCalls"));
    InstallMissingSounds(form.StartDir());

    // The call log is built first because the rows and the controller take it by reference.
    callLog_ = new TCallLog(form.Settings, this);
    rows_ = new THistoryRows(*callLog_, form.ListView1, this);

    calls_ = new TCallController(form.Settings, *callLog_, this);
    controls_ = new TCallControlsAdapter(*calls_,
                                         {&form, form.AnswerHangupButton, form.FlashButton,
                                          form.TakeMessageButton, form.UseSpeakerPhoneButton,
                                          form.StatusLabel, form.ThisCallGroup},
                                         this);
    // Each call to this factory makes a new answering object tied to the form.
    calls_->AnsweringFactory = [this] { return std::make_unique<TMessageFormAnswering>(&form_); };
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
    // No popup appears here: the text is stored and a flag is set for the form to act on later.
    h.RequestPopup = [this](const QString &text) {
        PopupText = text;
        form_.PopupPending = true;
    };
    h.ScheduleMessageScan = [this](qint64 when) { form_.MessageScanTime = when; };
    // Recording starts only if a conversation recorder exists and is on screen.
    h.RecorderConnected = [this] {
        if (!recorder_ || !recorder_->isVisible()) return;
        recorder_->SetRecordEnabled(true);
        recorder_->RemoteStart(true);
    };
    h.RecorderStop = [this] {
        if (recorder_ && recorder_->isVisible()) recorder_->RemoteStart(false);
    };
    // A global hook. The destructor clears it only while it still points at this function.
    TGetNewName::RecordSound = &TMainWindowCalls::RecordSound;

    connect(&connection_, &TModemConnection::LineEvent, calls_, &TCallController::OnLineEvent);
    connect(&connection_, &TModemConnection::CallerId, calls_, &TCallController::OnCallerId);

    connect(form.AnswerHangupButton, &QToolButton::clicked, calls_,
            &TCallController::AnswerHangupButtonClick);
    connect(form.FlashButton, &QToolButton::clicked, calls_, &TCallController::FlashButtonClick);
    connect(form.TakeMessageButton, &QToolButton::clicked, calls_,
            &TCallController::TakeMessageButtonClick);
    connect(form.HookButton, &QPushButton::clicked, calls_, &TCallController::HookButtonClick);
    connect(form.FamilyMessageButton, &QToolButton::clicked, this,
            &TMainWindowCalls::FamilyMessageButtonClick);
    connect(form.RecordConversationButton, &QToolButton::clicked, this,
            &TMainWindowCalls::RecordConversationButtonClick);

    // The log is loaded last, after the rows and the controller already exist.
    callLog_->LoadCallLog();
}

TMainWindowCalls::~TMainWindowCalls() {
    using RecordFunction = bool (*)(QWidget *, const QString &);
    // target returns a pointer only when the std::function holds this exact function-pointer type.
    // A hook installed by other code is therefore left alone.
    if (auto *f = TGetNewName::RecordSound.target<RecordFunction>();
        f && *f == &TMainWindowCalls::RecordSound)
        TGetNewName::RecordSound = nullptr;
    // recorder_ may already be null; delete on null does nothing.
    delete recorder_.data();
    // The controller's answering window goes before the log its sequence reports to.
    delete calls_;
    calls_ = nullptr;
}

TMainWindowCalls *TMainWindowCalls::Of(const TMainForm &form) {
    // Searches only the form's direct children and returns null when none exists.
    return form.findChild<TMainWindowCalls *>(QString(), Qt::FindDirectChildrenOnly);
}

TPRMessageForm *TMainWindowCalls::MessageForm() const {
    // The static_cast relies on AnsweringFactory always making a TMessageFormAnswering.
    auto *answering =
        static_cast<TMessageFormAnswering *>(calls_ ? calls_->CurrentAnswering() : nullptr);
    return answering ? answering->Form() : nullptr;
}

bool TMainWindowCalls::TimerSteps(qint64 now) {
    // Speech ticks on every call. Due actions run only while the line is connected and the
    // controller has actions, and each test short-circuits the next.
    speech_->Tick(now);
    return connection_.Connected() && calls_->HasActions() && calls_->RunDueActions();
}

bool TMainWindowCalls::Save() { return callLog_->SaveCallLog(); }

} // namespace veltrin

namespace veltrin {

// ---- recording at the computer ----------------------------------------------------------------

TRecordWaveForm *TMainWindowCalls::ConversationRecorder() const { return recorder_.data(); }

void TMainWindowCalls::FamilyMessageButtonClick() {
    // This empty record only serves to get a message file name from the call log.
    TCallRecord record{};
    const QString path = TCallLog::MessagePath(callLog_->NameMessageFile(record));
    TRecordWaveForm recorder(&form_);
    recorder.InDevice = -1;
    recorder.OutDevice = -1;
    recorder.StreamToFile = true;
    recorder.SetRecordEnabled(true);
    recorder.SetFile(path);
    // Records from the default devices, for at most 240 seconds.
    recorder.RecordSeconds = 240;
    Prompt().Exec(recorder);
    if (!recorder.Accepted || !recorder.HasRecorded) {
        // Nothing is filed: a file recorded before Cancel would belong to no call.
        if (QFileInfo::exists(path)) TFile().Delete(path);
        return;
    }
    // The message is filed like a call that left one, without becoming the call in progress.
    TCallRecord *inProgress = callLog_->CurrentCallRecord();
    TCallNode *node = callLog_->NewCall(QString(), QStringLiteral("Family Message"));
    // The call in progress is restored after NewCall and again after FinishNewCall, so neither
    // step leaves the family message as the current call.
    callLog_->SetCurrentCallRecord(inProgress);
    if (!node) return;
    SetFieldText(node->Record.Number, QLatin1String(NoNumberText));
    // Copies the whole fixed-size file-name field from the temporary record.
    std::memcpy(node->Record.MessageFile, record.MessageFile, sizeof record.MessageFile);
    node->Record.Result = crTookMessage;
    node->Record.MessageHeard = 0;
    callLog_->FinishNewCall(node);
    callLog_->SetCurrentCallRecord(inProgress);
    callLog_->SaveCallLog(true);
    // Setting the scan time to now lets the form pick up the new message on its next scan.
    form_.MessageScanTime = Now();
}

void TMainWindowCalls::RecordConversationButtonClick() {
    ShowAppMessage(strRecordingNotice, LoadStr(strRecordingNotice), mbOkOnly, &form_);
    const QString lastFile = RegistrySetting(QStringLiteral("Record File"), QString(), false);
    const QString lastDir = RegistrySetting(QStringLiteral("Record Directory"), QString(), false);
    QString start = lastFile;
    if (!lastDir.isEmpty())
        start = QStringLiteral("%1/%2").arg(lastDir, QFileInfo(lastFile).fileName());
    const QString chosen = Prompt().SaveFileName(&form_, QStringLiteral("Record to file"), start,
                                                 QStringLiteral("Wave File(*.wav)"));
    if (chosen.isEmpty()) return;
    RegistrySetting(QStringLiteral("Record File"), chosen, true);
    const int slash = chosen.lastIndexOf(QLatin1Char('/'));
    // Stores everything before the last slash as the folder, or an empty string when there is no
    // slash.
    RegistrySetting(QStringLiteral("Record Directory"), slash >= 0 ? chosen.left(slash) : QString(),
                    true);

    // One conversation recorder at a time.
    delete recorder_.data();
    recorder_ = new TRecordWaveForm(&form_);
    // The window deletes itself on close, so recorder_, a QPointer, reads null afterwards.
    recorder_->setAttribute(Qt::WA_DeleteOnClose);
    recorder_->setModal(false);
    // Records from the line's wave device when GetDeviceId succeeds; otherwise -1 selects the
    // default device.
    recorder_->InDevice = line_.GetDeviceId("wave/in") ? int(line_.WaveDeviceId()) : -1;
    recorder_->OutDevice = -1;
    recorder_->StreamToFile = true;
    recorder_->SetFile(chosen);
    recorder_->RecordSeconds = 60;
    // When HangsUp is false, recording stays off until the RecorderConnected hook enables and
    // starts it.
    if (calls_->HangsUp()) {
        recorder_->SetRecordEnabled(true);
    } else {
        recorder_->SetStatus(LoadStr(strRecordWhenCallStarts));
        recorder_->SetRecordEnabled(false);
    }
    recorder_->show();
}

bool TMainWindowCalls::RecordSound(QWidget *parent, const QString &path) {
    TRecordWaveForm recorder(parent);
    recorder.InDevice = -1;
    recorder.OutDevice = -1;
    recorder.StreamToFile = false;
    recorder.SetFile(path);
    Prompt().Exec(recorder);
    // True only when the dialog was accepted and the file exists on disk.
    return recorder.Accepted && QFileInfo::exists(path);
}

} // namespace veltrin
