#pragma once

// The call controller: the main window's reaction to what the telephony session reports. It
// counts rings, starts the call-log record when the caller is identified, decides per caller
// what to play, say, block or page, answers after the set number of rings, starts message
// taking when the call connects, passes touch tones on to remote access and tidies up when the
// call ends. It also serves the main window's call buttons and keeps the queue of deferred
// answers and hang-ups that the main timer carries out.
//
// The controller owns no window: it reports its state through signals (an adapter in app/ turns
// them into captions, hints and enabled states) and runs the answering sequence through the
// TAnswering the windows layer gives it. It is handed the settings, the call log and the session
// (through TCallLine). Everything runs on the user-interface thread.

#include "calls/Answering.h"
#include "calls/CallLine.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace veltrin {

class TCallLog;
struct TCallNode;
class TPager;
class TRemotePlayback;
class TPhoneBook;
class TSpeech;
class TWave;
struct TCallRecord;
struct TOutgoingCall;
struct TPhoneBookEntry;
struct TSettings;

// CallFlags bits.
enum : int { CF_TAKE_MESSAGE = 1, CF_TALK = 2, CF_HANGUP_AFTER = 4 };
// Deferred action types.
enum : int { ACT_HANGUP = 2, ACT_ANSWER = 3 };

struct TDeferredAction {
    int Type = 0;
    qint64 Due = 0; // seconds since 1970
};

// Where the call stands, as far as the Answer/Hangup button goes: Idle after the line opened
// (nothing to answer), Ringing (an incoming call can be answered), Dialing and Answered (the
// button hangs up).
enum class TCallState { Idle, Ringing, Dialing, Answered };

// What the controller asks of the main window and of later parts. Each may be left empty.
struct TCallHooks {
    // The controller's own trace lines (the session's events are traced where they arrive).
    std::function<void(const QString &text)> Trace;
    // The telephony trace window is open (failures then also show in message boxes).
    std::function<bool()> TraceWindowOpen;
    std::function<void()> UpdatePagingStatus;
    std::function<void()> ConnectButtonClick;
    // Sets the caller pop-up's text and marks it pending; the main timer shows it.
    std::function<void(const QString &text)> RequestPopup;
    // The history list and its message count are to be refreshed at that time.
    std::function<void(qint64 when)> ScheduleMessageScan;
    std::function<void()> ShowAnsweredCallPanel;
    // The conversation recorder: start on connect, stop on hang-up or disconnect.
    std::function<void()> RecorderConnected;
    std::function<void()> RecorderStop;
    // Outgoing calls: the call in progress connected, or ended (its history entry is made).
    std::function<void()> OutgoingConnected;
    std::function<void()> OutgoingEnded;
    // The caller's phone-book entry; when empty, the phone book's own lookup.
    std::function<TPhoneBookEntry *(const TCallRecord &record)> FindPhoneBookEntry;
    // Brings the application to the front.
    std::function<void()> BringToFront;
};

class TCallController : public QObject {
    Q_OBJECT
public:
    TCallController(TSettings &settings, TCallLog &callLog, QObject *parent = nullptr);
    ~TCallController() override;

    TCallHooks Hooks;
    TPhoneBook *PhoneBook = nullptr;
    TPager *Pager = nullptr;
    TSpeech *Speech = nullptr;

    // The session while connected; null otherwise. Not owned.
    void SetLine(TCallLine *line) { line_ = line; }
    TCallLine *Line() const { return line_ && line_->Connected() ? line_ : nullptr; }

    // ---- per-call state (reset on EV_LINE_OPENED)
    int RingCount = 0;
    int CallFlags = 0;
    char Digits[81] = {};
    int DigitCount = 0;
    bool RemoteSession = false;
    QString GreetingPath;        // "Greetings/<file>"; empty = not chosen yet
    double CallStartTime = 0;    // day count; 0 = no incoming call in progress
    QString PendingCallerName;   // at most 63 characters
    QString PendingCallerNumber; // at most 31 characters
    // The outgoing call placed and not yet ended (the to-call queue owns it); null = none.
    TOutgoingCall *CurrentOutgoingCall = nullptr;
    // The line event that ended it (EV_HUNG_UP: this side hung up), for Hooks.OutgoingEnded.
    int OutgoingEndEvent = 0;
    TCallRecord *CurrentCallRecord() const;
    void ResetCallState();

    // ---- kept across calls
    qint64 LastCallerIdTime = 0;
    // The Use Speakerphone check box, as the window shows it.
    bool SpeakerPhoneChecked = false;

    TCallState State() const { return state_; }
    // The Answer/Hangup button hangs up rather than answers.
    bool HangsUp() const { return state_ == TCallState::Dialing || state_ == TCallState::Answered; }

    // ---- line events
    void OnLineEvent(int code, const QString &text);
    void OnCallerId(unsigned flags, const QString &name, const QString &number);
    void OnRing();
    void HandleCaller(TCallRecord &record);
    void AnswerAndHangUp();
    // The answering window's end: 1 = ran to its end or saved, 2 = stopped, failed or
    // greeting only. May come twice for one call.
    void MessageTakingFinished(int result);
    // The remote playback window closed.
    void RemoteWindowClosed(bool hangUpOnClose);

    // ---- remote access
    // A key other than '#', already appended to Digits: the access code, the remote
    // speakerphone code or, in a remote session, the keys that move through the messages.
    void RemoteKey(char digit);
    // Plays the new messages to the caller.
    void StartRemotePlayback();
    // Makes the remote playback on first use (the windows layer's shows it in a window);
    // without one, it runs with no window.
    std::function<std::unique_ptr<TRemotePlayback>()> RemotePlaybackFactory;
    // The remote playback if it was made, else null.
    TRemotePlayback *CurrentRemotePlayback() const { return remote_.get(); }
    // The decimal number keyed after the first character of Digits (0 when none).
    long TypedNumber() const;
    // A message was played to the remote caller: it is heard now.
    void MessageHeardRemotely(TCallNode *node);

    // ---- buttons
    void AnswerHangupButtonClick();
    void FlashButtonClick();
    void TakeMessageButtonClick();
    void HookButtonClick();
    void UseSpeakerPhoneButtonClick();

    // ---- message taking (controller side)
    void TakeMessage();
    void PlayGreetingOnly();
    void AbortAnswering(bool save);
    // Chooses a greeting from the "DefaultGreetings" list into GreetingPath.
    void PickDefaultGreeting();
    // Seconds a message may last for a MaxRecordTime choice (0 = greeting only).
    static int MaxRecordSecondsFor(int choice);
    // Makes the answering sequence on first use (the windows layer's shows it in a window);
    // without one, the sequence runs with no window.
    TAnsweringFactory AnsweringFactory;
    // The one answering sequence, made on first use.
    TAnswering *Answering();
    // The answering sequence if it was made, else null.
    TAnswering *CurrentAnswering() const { return answering_.get(); }
    // The answering window is shown, or its sequence still runs after the window was closed.
    bool MessageFormVisible() const;

    // ---- deferred actions
    void QueueAction(int type, int delaySeconds);
    void RemoveActions(int type);
    // Carries out the first action due strictly before now; true when one was carried out.
    bool RunDueActions();
    bool HasActions() const { return !actions_.empty(); }
    const std::vector<TDeferredAction> &Actions() const { return actions_; }

    // The ring sound object (for tests).
    TWave *SoundPlayer() const { return sound_.get(); }

Q_SIGNALS:
    void StateChanged(veltrin::TCallState state);
    // The status panel's text.
    void StatusText(const QString &text);
    void FlashAvailable(bool available);
    // The Take-message button is offered (shown) or withdrawn (hidden).
    void TakeMessageAvailable(bool available);
    // The panel of the answered call is shown or hidden.
    void ThisCallShown(bool shown);
    // The main window is to come back: from minimised, and with evenIfHidden also from hidden.
    void RestoreWindow(bool evenIfHidden);
    // A notice that can be silenced (ShowAppMessage with its id) is due.
    void Notice(int messageId);

private:
    void SetState(TCallState state);
    void Trace(const QString &text) {
        if (Hooks.Trace) Hooks.Trace(text);
    }
    void PlaySoundAsync(const QString &path, bool noStop);
    TPhoneBookEntry *FindEntry(const TCallRecord &record);
    // The outgoing call in progress ended with the line event code.
    void EndOutgoingCall(int code);
    QString NameFreeMessageFile();

    TSettings &settings_;
    TCallLog &callLog_;
    TCallLine *line_ = nullptr;
    std::vector<TDeferredAction> actions_;
    std::unique_ptr<TWave> sound_;
    std::unique_ptr<TAnswering> answering_;
    std::unique_ptr<TRemotePlayback> remote_;
    // The far end hung up on the current call; nothing is to be put on the speakerphone.
    bool callEnded_ = false;
    TCallState state_ = TCallState::Idle;
};

} // namespace veltrin
