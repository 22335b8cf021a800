/*
 * Plays the unheard messages to a remote caller as a list of rows, each stepping through an
 * announcement, the message and a menu. AddNewMessages builds the rows from the call log, and
 * Begin opens the list and plays the first step. Command turns the caller's keys into moves
 * through the list. Each finished output comes back through OutputDone as Command(rcEnded), which
 * chains playback step by step. Timer1 updates the progress every 500 ms. Timer2 closes the list
 * after 10 s once a step cannot play or the list has run out. Close clears everything and reports
 * through OnClosed.
 */
#include "calls/RemotePlayback.h"

#include "history/CallLog.h"
#include "support/Tfile.h"

#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace veltrin {

namespace {
// 10 s of waiting after the last step before the list closes itself.
constexpr int IdleCloseMs = 10000;

// Zero-fills the whole field, then copies at most N-1 bytes, so the field always ends in a NUL;
// for example, with N = 4, "abcdef" is stored as "abc".
template <std::size_t N> void Put(char (&field)[N], const QString &text) {
    std::memset(field, 0, N);
    const QByteArray bytes = text.toLatin1().left(int(N) - 1);
    std::memcpy(field, bytes.constData(), std::size_t(bytes.size()));
}

// Reads up to the first NUL, or all N bytes when there is none.
template <std::size_t N> QString Get(const char (&field)[N]) {
    return QString::fromLatin1(field, int(strnlen(field, N)));
}
} // namespace

TRemotePlayback::TRemotePlayback()
    : timer1_(std::make_unique<QTimer>()), timer2_(std::make_unique<QTimer>()),
      context_(std::make_unique<QObject>()) {
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer2_->setObjectName(QStringLiteral("Timer2"));
    // The lambdas are tied to context_, so the connections end when it is destroyed.
    QObject::connect(timer1_.get(), &QTimer::timeout, context_.get(), [this] { Timer1Timer(); });
    QObject::connect(timer2_.get(), &QTimer::timeout, context_.get(), [this] { Timer2Timer(); });
    // The handlers are set before the wave is made, since the wave is given the events_ object.
    events_.OutputOpened = [this] { OutputOpened(); };
    events_.OutputDone = [this] { OutputDone(); };
    events_.OutputClosed = [this] { OutputClosed(); };
    wave_ = std::make_unique<TWave>(&events_);
}

TRemotePlayback::~TRemotePlayback() {
    // No callback may reach a half-destroyed owner.
    OnClosed = nullptr;
    // The wave goes first, so that it cannot call back into the timers or rows as they are
    // destroyed.
    wave_.reset();
}

void TRemotePlayback::AddItem(const QString &caller, const QString &calledFrom, const QString &when,
                              const QString &announcement, const QString &message,
                              const QString &menu, TCallNode *node) {
    Row item;
    // Step 0 means the announcement plays next.
    item.Record.Step = 0;
    Put(item.Record.Caller, caller);
    Put(item.Record.CalledFrom, calledFrom);
    Put(item.Record.When, when);
    Put(item.Record.Announcement, announcement);
    Put(item.Record.Message, message);
    Put(item.Record.Menu, menu);
    item.Node = node;
    items_.push_back(item);
    RowAdded(Count() - 1, caller);
    // Every added row resets the position, so playback begins at the first row.
    CurrentItem = 1;
}

int TRemotePlayback::AddNewMessages(const TCallLog &log, const QString &systemSounds,
                                    const QString &messages) {
    // The log runs from the oldest call to the newest: the oldest new message is "Message one".
    int n = 0;
    const QString menu = QStringLiteral("%1/menu.wav").arg(systemSounds);
    for (TCallNode *node = log.Head(); node; node = node->Next) {
        const TCallRecord &r = node->Record;
        // Rows with no message file, or a message already heard, are skipped.
        if (!r.MessageFile[0] || r.MessageHeard != 0) continue;
        ++n;
        QString announcement = QStringLiteral("%1/msg%2.wav").arg(systemSounds).arg(n);
        if (!QFileInfo::exists(announcement))
            announcement = QStringLiteral("%1/msg.wav").arg(systemSounds);
        const QString message = QStringLiteral("%1/%2").arg(messages, Get(r.MessageFile));
        AddItem(Get(r.CallerName), Get(r.Number), Get(r.WhenText), announcement, message, menu,
                node);
    }
    // The closing row offers the menu again after "no more messages"; its own menu is a bare
    // name that is normally absent, so the row ends after its second step.
    AddItem(QStringLiteral("No more messages"), QStringLiteral(" "), QStringLiteral(" "),
            QStringLiteral("%1/msg0.wav").arg(systemSounds), n > 0 ? menu : QString(),
            QStringLiteral("0"));
    // With no new messages, the closing row's message is empty, so after msg0.wav the list goes
    // into its idle close. That row has no node, so it never marks anything heard.
    return n;
}

void TRemotePlayback::Begin() {
    open_ = true;
    // Each session starts with HangUpOnClose set again.
    HangUpOnClose = true;
    ShowView();
    Command(rcPlayNext);
}

// True while the idle-close countdown runs.
bool TRemotePlayback::Waiting() const { return timer2_->isActive(); }

void TRemotePlayback::StartIdleClose() {
    // Each call restarts the 10 s countdown.
    timer2_->start(IdleCloseMs);
    wave_->Clear();
}

void TRemotePlayback::Command(int code) {
    // A finished output (rcEnded) and a request to play next both advance by one step; unknown
    // codes are ignored.
    switch (code) {
    case rcEnded:
    case rcPlayNext: PlayNextStep(); break;
    case rcNextMessage:
    case rcPreviousMessage:
    case rcRewind: Move(code); break;
    case rcQuit:
        wave_->Clear();
        Close();
        break;
    default: break;
    }
}

void TRemotePlayback::PlayNextStep() {
    // Setting rcPlayNext lets the end of this output chain on to the next step; stopping timer2
    // cancels a pending idle close, since a key has arrived.
    CommandCode = rcPlayNext;
    timer2_->stop();
    if (items_.empty()) {
        // Keys after the window closed by itself act on an empty list: it closes again.
        StartIdleClose();
        return;
    }
    // Keeps the position inside the list; with 3 rows, 5 becomes 3 and 0 becomes 1.
    CurrentItem = std::clamp(CurrentItem, 1, Count());
    const int index = CurrentItem - 1;
    Row &item = items_[std::size_t(index)];
    TRemotePlayRecord &r = item.Record;
    RowSelected(index);
    ShowCaller(Get(r.Caller), Get(r.CalledFrom), Get(r.When));
    QString file;
    // Step 0 plays the announcement, 1 the message and 2 the menu; at step 3 the row is finished
    // and the list waits to close.
    switch (r.Step) {
    case 0: file = Get(r.Announcement); break;
    case 1: file = Get(r.Message); break;
    case 2: file = Get(r.Menu); break;
    default: StartIdleClose(); return;
    }
    const int step = r.Step;
    RowState(index, QString::number(step));
    ++r.Step;
    ShowWaveFile(file);
    // The size is capped to the int range and is 0 for a missing file, which turns the progress
    // updates off.
    FileSize = int(std::min<qint64>(QFileInfo(file).size(), INT32_MAX));
    // An empty path, a failed load or a failed start all lead to the idle close rather than
    // waiting for an output that never comes.
    if (file.isEmpty() || !wave_->Load(file) || !wave_->PlayFrom(OutDevice, 0)) {
        StartIdleClose();
        return;
    }
    // A message counts as heard only once its own step starts playing, so hearing just the
    // announcement does not mark it.
    if (step == 1 && item.Node && OnMessageHeard) OnMessageHeard(item.Node);
}

void TRemotePlayback::Move(int code) {
    if (items_.empty()) {
        PlayNextStep();
        return;
    }
    const int previous = std::clamp(CurrentItem, 1, Count());
    // Rewind keeps the current row and sends it back to its announcement.
    if (code == rcRewind) {
        items_[std::size_t(previous - 1)].Record.Step = 0;
    } else if (code == rcNextMessage) {
        if (CurrentItem < Count()) ++CurrentItem;
    } else if (CurrentItem > 1) {
        --CurrentItem;
    }
    // The row left starts again from its announcement when it comes back.
    items_[std::size_t(previous - 1)].Record.Step = 0;
    RowState(previous - 1, QStringLiteral("0"));
    // The row arrived at also starts from its announcement.
    if (CurrentItem != previous) items_[std::size_t(CurrentItem - 1)].Record.Step = 0;
    if (wave_->IsPlaying()) {
        // The nonzero CommandCode makes OutputDone, when the stop takes effect, continue with the
        // new current row.
        CommandCode = code;
        wave_->Stop(); // its end brings Command(0)
    } else {
        PlayNextStep();
    }
}

void TRemotePlayback::Close() {
    // A second Close does nothing, so OnClosed runs only once per opening.
    if (!open_) return;
    open_ = false;
    timer1_->stop();
    timer2_->stop();
    wave_->Clear();
    items_.clear();
    RowsCleared();
    // Clearing the code keeps a late OutputDone from chaining any more playback.
    CommandCode = 0;
    if (OnClosed) OnClosed();
    HideView();
}

// ---- callbacks -------------------------------------------------------------------------------

void TRemotePlayback::OutputOpened() {
    ShowStatus(QStringLiteral("Playing"));
    SetStopEnabled(true);
    // Progress is refreshed every 500 ms while playing.
    timer1_->start(500);
}

void TRemotePlayback::OutputDone() {
    ShowStatus(QStringLiteral("Done Playing"));
    SetStopEnabled(false);
    timer1_->stop();
    SetProgress(0);
    // Playback chains on only while the list is open and a command is pending.
    if (CommandCode != 0 && open_) Command(rcEnded);
}

void TRemotePlayback::OutputClosed() { ShowStatus(QStringLiteral("Done playing")); }

void TRemotePlayback::Timer1Timer() {
    // Nothing is shown while idle or when the size is unknown; for example, position 30000 of
    // 120000 gives 25.
    if (!wave_->IsPlaying() || FileSize <= 0) return;
    const double part = double(wave_->GetPosition()) / double(FileSize) * 100.0;
    SetProgress(std::clamp(int(part), 0, 100));
}

void TRemotePlayback::Timer2Timer() {
    // Stopping the timer first makes each countdown fire only once.
    timer2_->stop();
    Close();
}

} // namespace veltrin
