/*
 * Turns line events into call handling. Ringing, caller ID, connection, key presses and
 * disconnection update the per-call state (CallFlags, Digits, GreetingPath, the current call
 * record) and start the answering sequence, remote playback, paging or speech. CallFlags are set
 * by the buttons or by HandleCaller, and are read and cleared when EV_CONNECTED arrives.
 * GreetingPath, chosen when the caller is identified, is what TakeMessage and PlayGreetingOnly
 * play. Answering and hanging up can be deferred: QueueAction stores timed actions that
 * RunDueActions carries out one at a time, and the results of the answering sequence come back
 * through MessageTakingFinished.
 */
#include "calls/CallController.h"

#include "calls/AnsweringSequence.h"
#include "calls/RemotePlayback.h"
#include "history/CallLog.h"
#include "paging/Pager.h"
#include "phonebook/PhoneBook.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "sound/tWave.h"
#include "speech/Speech.h"
#include "support/Tfile.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace veltrin {

namespace {
// The folder names are relative and are joined to file names by InFolder.
constexpr const char *GreetingsFolder = "Greetings";
constexpr const char *PersonalSoundsFolder = "Personal Sounds";
constexpr const char *SystemSoundsFolder = "System Sounds";
constexpr const char *DefaultGreetingsFile = "DefaultGreetings";
constexpr const char *FallbackGreeting = "Default Greeting 1.wav";

// For example, ("Greetings", "Hi.wav") gives "Greetings/Hi.wav".
QString InFolder(const char *folder, const QString &name) {
    return QStringLiteral("%1/%2").arg(QLatin1String(folder), name);
}

// Reads a fixed-size field up to its first NUL, or all N characters when there is none, as
// Latin-1.
template <std::size_t N> QString EntryText(const char (&field)[N]) {
    return QString::fromLatin1(field, int(strnlen(field, N)));
}

// A text of only whitespace counts as blank.
bool IsBlank(const QString &text) { return text.trimmed().isEmpty(); }
} // namespace

TCallController::TCallController(TSettings &settings, TCallLog &callLog, QObject *parent)
    : QObject(parent), settings_(settings), callLog_(callLog), sound_(std::make_unique<TWave>()) {
    setObjectName(QStringLiteral("CallController"));
}

TCallController::~TCallController() = default;

TCallRecord *TCallController::CurrentCallRecord() const { return callLog_.CurrentCallRecord(); }

void TCallController::ResetCallState() {
    RingCount = 0;
    CallFlags = 0;
    // The whole digit buffer is zeroed, not only the count, so the text always stays
    // NUL-terminated.
    std::memset(Digits, 0, sizeof Digits);
    DigitCount = 0;
    RemoteSession = false;
    callEnded_ = false;
    GreetingPath.clear();
    CallStartTime = 0;
    PendingCallerName.clear();
    PendingCallerNumber.clear();
    if (Speech) Speech->SpeechQueueText.clear();
    callLog_.SetCurrentCallRecord(nullptr);
}

// ---- helpers ---------------------------------------------------------------------------------

void TCallController::SetState(TCallState state) {
    state_ = state;
    Q_EMIT StateChanged(state);
}

void TCallController::PlaySoundAsync(const QString &path, bool noStop) {
    // Like the desktop's asynchronous sound call: the sound plays on the computer while the
    // call goes on; with noStop a sound still playing is left to finish.
    if (sound_->IsPlaying()) {
        if (noStop) return;
        sound_->Stop();
    }
    if (sound_->Load(path)) sound_->Play(-1, false);
}

TPhoneBookEntry *TCallController::FindEntry(const TCallRecord &record) {
    // The hook, when set, takes precedence over the phone book; with neither, no entry is found.
    if (Hooks.FindPhoneBookEntry) return Hooks.FindPhoneBookEntry(record);
    return PhoneBook ? PhoneBook->FindPhoneBookEntry(record) : nullptr;
}

// ---- line events -----------------------------------------------------------------------------

void TCallController::EndOutgoingCall(int code) {
    if (!CurrentOutgoingCall) return;
    // The code is stored before the hook runs so the hook can read it, and clearing the pointer
    // afterwards makes a second call do nothing.
    OutgoingEndEvent = code;
    if (Hooks.OutgoingEnded) Hooks.OutgoingEnded();
    CurrentOutgoingCall = nullptr;
}

void TCallController::OnLineEvent(int code, const QString &text) {
    // The session's own texts are in the trace already; only the controller's lines are added.
    switch (code) {
    case EV_LINE_OPENED: {
        // A playback still open belongs to a call that is over (hung up from here).
        if (remote_ && remote_->IsOpen()) {
            // With HangUpOnClose off, closing the playback does not queue a hang-up through
            // RemoteWindowClosed.
            remote_->HangUpOnClose = false;
            remote_->Command(rcQuit);
        }
        ResetCallState();
        SetState(TCallState::Idle);
        EndOutgoingCall(code);
        // The speakerphone test and the status refresh are the modem connection's.
        break;
    }
    case EV_RINGING: {
        // OnRing counts first, so the first ring shows "Ringing 1".
        OnRing();
        const QString ringing = QStringLiteral("Ringing %1").arg(RingCount);
        Q_EMIT StatusText(ringing);
        Trace(ringing);
        break;
    }
    case EV_DIALING: SetState(TCallState::Dialing); break;
    case EV_ANSWERED:
        Trace(QStringLiteral("Answered"));
        SetState(TCallState::Answered);
        break;
    case EV_CONNECTED: {
        Q_EMIT TakeMessageAvailable(false);
        if (Hooks.RecorderConnected) Hooks.RecorderConnected();
        // Only the line that owns the call acts on the connection.
        if (!Line() || !Line()->IsCallOwner()) break;
        if (Line()->CallOffered()) {
            // AnswerAndHangUp sets CF_HANGUP_AFTER and TakeMessageButtonClick sets
            // CF_TAKE_MESSAGE. Clearing CallFlags here also drops CF_TALK, so the speakerphone
            // check below does not fire for these calls.
            if (CallFlags & CF_HANGUP_AFTER) {
                CallFlags = 0;
                PlayGreetingOnly();
            } else if (CallFlags & CF_TAKE_MESSAGE) {
                CallFlags = 0;
                TakeMessage();
            }
            Q_EMIT FlashAvailable(true);
            // The start time is kept in days, as NowDays gives it.
            CallStartTime = Clock::Current().NowDays();
            if (Hooks.ShowAnsweredCallPanel) Hooks.ShowAnsweredCallPanel();
            Q_EMIT ThisCallShown(true);
        } else {
            if (CurrentOutgoingCall && Hooks.OutgoingConnected) Hooks.OutgoingConnected();
            // An outgoing call with CF_HANGUP_AFTER is hung up three seconds after it connects.
            if (CallFlags & CF_HANGUP_AFTER) QueueAction(ACT_HANGUP, 3);
        }
        Q_EMIT FlashAvailable(true);
        if ((CallFlags & CF_TALK) && settings_.UseSpeakerPhone && Line())
            Line()->SetSpeakerphone(SPEAKER_ON);
        break;
    }
    case EV_HUNG_UP: EndOutgoingCall(code); break;
    case EV_DISCONNECTED:
        EndOutgoingCall(code);
        Q_EMIT TakeMessageAvailable(false);
        // callEnded_ is set before the abort, so that MessageTakingFinished, on result 2, neither
        // turns the speakerphone on nor queues a second hang-up.
        callEnded_ = true;
        if (MessageFormVisible()) AbortAnswering(true);
        if (RemoteSession && remote_) {
            // The hang-up follows at once; a late one could end the next call.
            remote_->HangUpOnClose = false;
            remote_->Command(rcQuit);
        }
        if (Hooks.RecorderStop) Hooks.RecorderStop();
        QueueAction(ACT_HANGUP, 0);
        break;
    case EV_DIGIT: {
        if (MessageFormVisible()) {
            // A key ends the greeting or the recording silently: no message is kept, so the
            // record names no file and no half-recorded file is left behind.
            AbortAnswering(false);
            TCallRecord *r = CurrentCallRecord();
            // With a log node, the log deletes the file; without one, the file is deleted by its
            // path. The field is then emptied and the log saved.
            if (r && r->MessageFile[0]) {
                if (TCallNode *node = callLog_.NodeOfRecord(r))
                    callLog_.DeleteMessageFile(node);
                else
                    TFile().Delete(TCallLog::MessagePath(FieldText(r->MessageFile)));
                r->MessageFile[0] = '\0';
                callLog_.SaveCallLog(true);
            }
        }
        // Only the first character of the event text counts.
        const QByteArray digit = text.toLatin1();
        if (digit.isEmpty()) break;
        const char d = digit.at(0);
        // '#' begins a new code: it ends any remote session and restarts the buffer as "#".
        if (d == '#') {
            if (RemoteSession) {
                if (remote_) remote_->Command(rcQuit);
                RemoteSession = false;
            }
            std::memset(Digits, 0, sizeof Digits);
            Digits[0] = '#';
            DigitCount = 1;
        } else if (DigitCount < 80) {
            Digits[DigitCount++] = d;
            Digits[DigitCount] = '\0';
            RemoteKey(d);
        }
        break;
    }
    default: break;
    }
}

void TCallController::OnRing() {
    if (FieldHasText(settings_.RingSound)) PlaySoundAsync(FieldText(settings_.RingSound), true);
    Q_EMIT RestoreWindow(false);
    SetState(TCallState::Ringing);
    ++RingCount;
    // RingsToAnswer 0 never answers. Otherwise the ring whose count equals it, for example the
    // fourth for 4, takes a message once.
    if (settings_.RingsToAnswer != 0) {
        Q_EMIT TakeMessageAvailable(true);
        if (RingCount == settings_.RingsToAnswer) TakeMessageButtonClick();
    }
    // By the third ring with no caller ID, a placeholder record is created so the call is still
    // logged.
    if (RingCount == 3 && IsBlank(PendingCallerName) && IsBlank(PendingCallerNumber))
        OnCallerId(0, QStringLiteral("No callerID info"), QStringLiteral("000-000-0000"));
    // The fourth ring speaks the queued text again.
    if (RingCount == 4 && Speech && !IsBlank(Speech->SpeechQueueText)) {
        const QString text = Speech->SpeechQueueText;
        Speech->QueueSpeech(text, 1);
    }
}

void TCallController::OnCallerId(unsigned, const QString &name, const QString &number) {
    const qint64 now = Now();
    // Caller IDs within ten seconds of the last one are ignored: after one at second 1000, one at
    // 1008 is dropped and one at 1011 is taken.
    if (LastCallerIdTime != 0 && now <= LastCallerIdTime + 10) {
        Trace(QStringLiteral("Ignoring caller ID"));
        return;
    }
    LastCallerIdTime = now;
    // The name is cut to 63 characters and the number to 31.
    PendingCallerName = name.left(63);
    PendingCallerNumber = number.left(31);

    TCallNode *node = callLog_.NewCall(PendingCallerNumber, PendingCallerName);
    if (!node) return;
    if (settings_.FlashCaller) Q_EMIT RestoreWindow(true);
    // HandleCaller runs before FinishNewCall, so the record already carries its crHungUp and
    // crPaged flags when the log finishes it.
    HandleCaller(node->Record);
    callLog_.FinishNewCall(node);
}

void TCallController::HandleCaller(TCallRecord &record) {
    Q_EMIT RestoreWindow(true);
    if (settings_.FlashCaller) {
        if (Hooks.BringToFront) Hooks.BringToFront();
        if (Hooks.UpdatePagingStatus) Hooks.UpdatePagingStatus();
    }
    TPhoneBookEntry *entry = FindEntry(record);
    QString speak = EntryText(record.CallerName);
    GreetingPath.clear();
    bool announce = false;
    bool page = false;
    if (entry) {
        if (entry->PersonalGreeting[0])
            GreetingPath = InFolder(GreetingsFolder, EntryText(entry->PersonalGreeting));
        speak = EntryText(entry->DisplayName);
        // A personal notify sound takes the place of the spoken announcement.
        if (entry->NotifySound[0])
            PlaySoundAsync(InFolder(PersonalSoundsFolder, EntryText(entry->NotifySound)), false);
        else
            announce = settings_.SpeakOnCall;
        // pbHangUp answers, plays only the greeting (CF_HANGUP_AFTER) and marks the record as hung
        // up.
        if (entry->Action & pbHangUp) {
            AnswerAndHangUp();
            record.Result |= crHungUp;
        }
        if ((entry->Action & pbPageMe) && Pager) page = Pager->PageAllowedNow();
        ++entry->TimesCalled;
        if (PhoneBook) PhoneBook->EntryChanged(entry);
    } else {
        announce = settings_.SpeakOnCall;
    }
    if (announce && Speech && Speech->Loaded()) {
        const QString form = Speech->TagsSupported() ? QStringLiteral("\\emp\\ %1 is calling.")
                                                     : QStringLiteral("%1 is calling.");
        Speech->QueueSpeech(form.arg(speak), 1);
    }
    if (settings_.FlashCaller) {
        if (Hooks.RequestPopup)
            Hooks.RequestPopup(QStringLiteral("%1\r%2").arg(speak, EntryText(record.Number)));
    }
    // PageMode 1 pages for every caller, when the pager allows it now.
    if (!page && settings_.PageMode == 1 && Pager) page = Pager->PageAllowedNow();
    if (page && Pager) {
        // A stored wait outside any sensible range must not overflow the delay.
        const double minutes = settings_.PageWait;
        // For example, PageWait 5 gives 300 seconds; the wait is capped at 604800 seconds, and
        // zero or negative gives no wait.
        const double wait = minutes > 0 ? std::min(minutes * 60, 7 * 86400.0) : 0.0;
        Pager->QueuePage(EntryText(record.Number), int(wait), record.CallTime);
        record.Result |= crPaged;
    }
    // Without a personal greeting, a random default greeting is chosen.
    if (GreetingPath.isEmpty()) PickDefaultGreeting();
}

void TCallController::AnswerAndHangUp() {
    CallFlags |= CF_HANGUP_AFTER;
    QueueAction(ACT_ANSWER, 0);
}

void TCallController::MessageTakingFinished(int result) {
    TCallRecord *record = CurrentCallRecord();
    TCallNode *node = record ? callLog_.NodeOfRecord(record) : nullptr;
    if (result == 1) {
        // A taken message hangs up in two seconds, is marked unheard and is scanned five seconds
        // later.
        QueueAction(ACT_HANGUP, 2);
        if (record) {
            record->Result |= crTookMessage;
            record->MessageHeard = 0;
        }
        if (Hooks.ScheduleMessageScan) Hooks.ScheduleMessageScan(Now() + 5);
        // Digits typed during the call are paged when remote paging is allowed. Thirty-two digits
        // or more are cut to the first 23.
        if (DigitCount > 0 && !RemoteSession && settings_.AllowRemotePage && Pager) {
            QString digits = QString::fromLatin1(Digits, DigitCount);
            if (DigitCount >= 32) digits.truncate(23);
            Pager->QueuePage(digits, 30, record ? record->CallTime : 0);
        }
    } else {
        // During a remote session, nothing is deleted and no hang-up is queued.
        if (RemoteSession) return;
        // A message that was stopped or never recorded is not kept.
        if (node)
            callLog_.DeleteMessageFile(node);
        else if (record)
            record->MessageFile[0] = '\0';
        if (callEnded_) {
            // The caller hung up (during the greeting): the hang-up is queued already, and a
            // speakerphone switched on now would stay on over an ended call.
        } else if (SpeakerPhoneChecked) {
            if (Line()) Line()->SetSpeakerphone(SPEAKER_ON);
        } else {
            QueueAction(ACT_HANGUP, 2);
        }
    }
    if (node) {
        // The row and the file follow the record at once, so nothing is lost if the program
        // ends before the list is saved.
        callLog_.CallChanged(node);
        callLog_.SaveCallLog(true);
    }
}

void TCallController::RemoteWindowClosed(bool hangUpOnClose) {
    // The hang-up follows 15 seconds after the playback closes.
    if (hangUpOnClose) QueueAction(ACT_HANGUP, 15);
}

// ---- remote access ---------------------------------------------------------------------------

long TCallController::TypedNumber() const {
    // The first character (normally the '#') is skipped whatever it is; reading stops at the
    // first non-digit. Too many digits for any code read as -1 (no match).
    long value = 0;
    int digits = 0;
    // For example, "#1234" reads 1234, "#12*3" reads 12, "#" alone reads -1, and a tenth digit
    // gives -1.
    for (int i = 1; i < DigitCount && Digits[i] >= '0' && Digits[i] <= '9'; ++i) {
        if (++digits > 9) return -1;
        value = value * 10 + (Digits[i] - '0');
    }
    return digits == 0 ? -1 : value;
}

void TCallController::RemoteKey(char digit) {
    // During a session, only the three configured message keys do anything; other keys are
    // ignored.
    if (RemoteSession) {
        if (!remote_) return;
        if (digit == settings_.NextMessageKey)
            remote_->Command(rcNextMessage);
        else if (digit == settings_.PreviousMessageKey)
            remote_->Command(rcPreviousMessage);
        else if (digit == settings_.RewindMessageKey)
            remote_->Command(rcRewind);
        return;
    }
    const long typed = TypedNumber();
    if (typed < 0) return;
    // An access code that is not a plain number of digits would match stray keys: it leaves
    // remote access off, like an empty one.
    const QString code = FieldText(settings_.RemoteAccessCode);
    // The code is checked on each digit as it arrives: for code "1234", the keys "#1", "#12",
    // "#123" and then "#1234" match on the fourth digit.
    bool numeric = !code.isEmpty() && code.size() <= 9;
    for (QChar c : code)
        numeric = numeric && c.isDigit() && c.unicode() < 128;
    if (numeric && code.toLong() == typed) {
        StartRemotePlayback();
        return;
    }
    if (settings_.RemoteSpeakerphoneCode != 0 && settings_.RemoteSpeakerphoneCode == typed) {
        Trace(QStringLiteral("Remote speakerphone"));
        // Any pending hang-ups are replaced by one in 120 seconds, which keeps the call open on
        // the speakerphone.
        RemoveActions(ACT_HANGUP);
        QueueAction(ACT_HANGUP, 120);
        if (Line()) Line()->SetSpeakerphone(SPEAKER_ON);
    }
}

void TCallController::StartRemotePlayback() {
    // The digits are cleared so that the code is not read again.
    DigitCount = 0;
    std::memset(Digits, 0, sizeof Digits);
    if (!remote_)
        remote_ =
            RemotePlaybackFactory ? RemotePlaybackFactory() : std::make_unique<TRemotePlayback>();
    // When a playback is already open, nothing starts and RemoteSession is left as it was.
    if (!remote_ || remote_->IsOpen()) return;
    RemoteSession = true;
    Trace(QStringLiteral("Remote access"));
    int out = 0;
    // Without a wave/out device, device 0 is passed.
    if (Line() && Line()->GetDeviceId("wave/out")) out = int(Line()->WaveDeviceId());
    remote_->OutDevice = out;
    // The playback's close queues a hang-up only when its HangUpOnClose is still set.
    remote_->OnClosed = [this] { RemoteWindowClosed(remote_ && remote_->HangUpOnClose); };
    remote_->OnMessageHeard = [this](TCallNode *node) { MessageHeardRemotely(node); };
    remote_->AddNewMessages(callLog_, QLatin1String(SystemSoundsFolder),
                            QStringLiteral("Messages"));
    remote_->Begin();
}

void TCallController::MessageHeardRemotely(TCallNode *node) {
    // The row may have gone from the log meanwhile (trimmed or deleted).
    TCallNode *n = callLog_.Head();
    // The node is used only if it is still in the list.
    while (n && n != node)
        n = n->Next;
    // A message is marked heard only once; a second report does nothing.
    if (!n || n->Record.MessageHeard != 0) return;
    n->Record.MessageHeard = 1;
    callLog_.CallChanged(n);
    callLog_.SaveCallLog(true);
    if (Hooks.ScheduleMessageScan) Hooks.ScheduleMessageScan(Now());
}

// ---- buttons ---------------------------------------------------------------------------------

void TCallController::AnswerHangupButtonClick() {
    if (!Line()) return;
    if (HangsUp()) {
        if (Hooks.RecorderStop) Hooks.RecorderStop();
        Line()->Hangup();
    } else {
        // CF_TALK makes the connection turn the speakerphone on when UseSpeakerPhone is set.
        CallFlags |= CF_TALK;
        Line()->Answer();
    }
}

void TCallController::FlashButtonClick() {
    if (Line()) Line()->Flash();
}

void TCallController::TakeMessageButtonClick() {
    // Without caller information, an "Unknown" record is made first so the message has a call
    // record.
    if (IsBlank(PendingCallerName) && IsBlank(PendingCallerNumber))
        OnCallerId(0, QStringLiteral("Unknown"), QStringLiteral("000-000-0000"));
    // The flags take effect when EV_CONNECTED arrives, and TakeMessage then runs.
    CallFlags |= CF_TAKE_MESSAGE | CF_TALK;
    if (Line()) Line()->Answer();
}

void TCallController::HookButtonClick() {
    if (HangsUp()) {
        AnswerHangupButtonClick();
        return;
    }
    // With no line, the connect hook is tried first and the line is checked again.
    if (!Line() && Hooks.ConnectButtonClick) Hooks.ConnectButtonClick();
    if (!Line()) return;
    if (settings_.UseSpeakerPhone) Line()->SetSpeakerphone(SPEAKER_ON);
    Line()->MakeCall(" ");
}

void TCallController::UseSpeakerPhoneButtonClick() {
    const bool on = SpeakerPhoneChecked;
    // The setting follows the checkbox.
    settings_.UseSpeakerPhone = on;
    if (Line()) Line()->SetSpeakerphone(on ? SPEAKER_ON : SPEAKER_OFF);
}

// ---- message taking --------------------------------------------------------------------------

int TCallController::MaxRecordSecondsFor(int choice) {
    // The choices as the setup dialog lists them.
    static constexpr int seconds[] = {0, 15, 30, 45, 60, 90, 120, 240, 480};
    // Choice 0 gives 0, which TakeMessage turns into greeting only. For example, 3 gives 45
    // seconds; 12 is clamped to 8 and gives 480; -2 is clamped to 1 and gives 15.
    if (choice == 0) return 0;
    return seconds[std::clamp(choice, 1, 8)];
}

void TCallController::PickDefaultGreeting() {
    QStringList lines;
    TFile f;
    if (f.Open(QLatin1String(DefaultGreetingsFile), TFile::fmRead)) {
        char buffer[261];
        int n;
        // Reading stops at the end of the file or at a line shorter than two characters.
        while ((n = f.ReadLine(buffer, 260)) >= 0) {
            if (n < 2) break;
            lines << QString::fromLatin1(buffer, n);
        }
        f.Close();
    }
    std::srand(unsigned(Now()));
    // Without any lines the name is empty, and the path is the folder alone.
    const QString name = lines.isEmpty() ? QString() : lines.at(std::rand() % lines.size());
    GreetingPath = InFolder(GreetingsFolder, name);
}

QString TCallController::NameFreeMessageFile() {
    // Without a call record (a recording the user started), the same rule as the log's: the
    // current second, or the next one not yet taken.
    qint64 seconds = Now();
    QString name;
    // For example, when msg5000.wav exists at second 5000, msg5001.wav is tried next; after 100000
    // tries the last name is returned.
    for (int tries = 0; tries < 100000; ++tries, ++seconds) {
        name = QStringLiteral("msg%1.wav").arg(seconds);
        if (!QFileInfo::exists(TCallLog::MessagePath(name))) break;
    }
    return name;
}

TAnswering *TCallController::Answering() {
    // The sequence is created on first use, by the factory when one is set.
    if (!answering_)
        answering_ = AnsweringFactory ? AnsweringFactory() : std::make_unique<TSequenceAnswering>();
    return answering_.get();
}

bool TCallController::MessageFormVisible() const { return answering_ && answering_->Active(); }

void TCallController::TakeMessage() {
    CallFlags = 0;
    int out = 0, in = 0;
    if (Line() && Line()->GetDeviceId("wave/out")) out = int(Line()->WaveDeviceId());
    if (Line() && Line()->GetDeviceId("wave/in")) in = int(Line()->WaveDeviceId());
    // Both a sound output and a sound input are required; otherwise the message is refused and a
    // notice is sent.
    if (out == 0 || in == 0) {
        Q_EMIT StatusText(QStringLiteral("Can't take message modem does not support sound"));
        Q_EMIT Notice(207);
        return;
    }
    TAnswering *answering = Answering();
    if (!answering) return;
    TAnsweringRequest request;
    TCallRecord *record = CurrentCallRecord();
    const QString name = record ? callLog_.NameMessageFile(*record) : NameFreeMessageFile();
    request.MessagePath = TCallLog::MessagePath(name);
    request.StreamToFile = true;
    request.SilenceSeconds = 7;
    request.ShowMessages = Hooks.TraceWindowOpen && Hooks.TraceWindowOpen();
    const int maxSeconds = MaxRecordSecondsFor(settings_.MaxRecordTime);
    // A zero limit sends no input device, so only the greeting plays.
    request.InDevice = maxSeconds == 0 ? 0 : in;
    request.MaxRecordSeconds = maxSeconds;
    request.OutDevice = out;
    // A greeting file that does not exist is replaced by the fallback greeting.
    if (!TFile().Exists(GreetingPath))
        GreetingPath = InFolder(GreetingsFolder, QLatin1String(FallbackGreeting));
    request.CurrentFile = GreetingPath;
    request.BeepFile = InFolder(SystemSoundsFolder, QStringLiteral("beep.wav"));
    if (record) {
        TPhoneBookEntry *entry = FindEntry(*record);
        request.ShownName = entry ? EntryText(entry->DisplayName) : EntryText(record->CallerName);
        request.ShownNumber = EntryText(record->Number);
    } else {
        request.ShownName = QStringLiteral("Recorder");
        request.ShownNumber = QStringLiteral("xxx");
    }
    Q_EMIT StatusText(QStringLiteral("Taking Message"));
    // The result comes back through MessageTakingFinished.
    answering->Start(request, [this](int result) { MessageTakingFinished(result); });
}

void TCallController::PlayGreetingOnly() {
    int out = 0;
    if (Line() && Line()->GetDeviceId("wave/out")) out = int(Line()->WaveDeviceId());
    // Nothing plays without a sound output or a chosen greeting.
    if (out == 0 || GreetingPath.isEmpty()) return;
    TAnswering *answering = Answering();
    if (!answering) return;
    TAnsweringRequest request;
    request.ShowMessages = Hooks.TraceWindowOpen && Hooks.TraceWindowOpen();
    request.StreamToFile = false;
    request.SilenceSeconds = 7;
    request.InDevice = 0;
    request.MaxRecordSeconds = 0;
    request.OutDevice = out;
    if (!TFile().Exists(GreetingPath))
        GreetingPath = InFolder(GreetingsFolder, QLatin1String(FallbackGreeting));
    request.CurrentFile = GreetingPath;
    request.BeepFile = InFolder(SystemSoundsFolder, QStringLiteral("beep.wav"));
    if (TCallRecord *record = CurrentCallRecord()) {
        TPhoneBookEntry *entry = FindEntry(*record);
        request.ShownName = entry ? EntryText(entry->DisplayName) : EntryText(record->CallerName);
        request.ShownNumber = EntryText(record->Number);
    }
    // A greeting-only run reports 2, so MessageTakingFinished deletes the message file and hangs
    // up unless the call has ended or the speakerphone is checked.
    answering->Start(request, [this](int result) { MessageTakingFinished(result); });
}

void TCallController::AbortAnswering(bool save) {
    if (answering_) answering_->AbortAnswering(save);
}

// ---- deferred actions ------------------------------------------------------------------------

void TCallController::QueueAction(int type, int delaySeconds) {
    // Due is counted in whole seconds from now.
    actions_.push_back({type, Now() + delaySeconds});
    if (type == ACT_HANGUP)
        Trace(QStringLiteral("Qued to hangup in %1 seconds").arg(delaySeconds));
    else if (type == ACT_ANSWER)
        Trace(QStringLiteral("Qued to answer in %1 seconds").arg(delaySeconds));
}

void TCallController::RemoveActions(int type) {
    // Every queued action of that type is removed.
    std::erase_if(actions_, [type](const TDeferredAction &a) { return a.Type == type; });
}

bool TCallController::RunDueActions() {
    if (!Line()) return false;
    const qint64 now = Now();
    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
        // Only actions due strictly before now run: one queued with delay 0 at second 100 runs
        // once the clock reads 101.
        if (it->Due >= now) continue;
        const int type = it->Type;
        // The action is erased before it runs and the loop returns at once, so each call carries
        // out at most one action.
        actions_.erase(it);
        if (type == ACT_HANGUP) {
            // A hang-up first ends the answering with save, so a recording in progress is kept and
            // reported.
            if (MessageFormVisible()) AbortAnswering(true);
            if (Line()) Line()->Hangup();
        } else if (type == ACT_ANSWER) {
            Line()->Answer();
        }
        return true;
    }
    return false;
}

} // namespace veltrin
