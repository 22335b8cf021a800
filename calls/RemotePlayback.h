#pragma once

// Remote playback of the new messages to a caller who keyed the access code, without a window:
// for each row an announcement ("Message one"), the message and the key menu, then silence
// until a key moves on. The touch-tone keys reach it as commands (next, previous, rewind,
// quit); after 10 idle seconds it closes, and its owner hangs up. The "Remote Messenger"
// window (calls/Remoteplay) shows it by overriding the Show* hooks; without a window it runs
// the same, unseen.

#include "sound/tWave.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QTimer;

namespace veltrin {

class TCallLog;
struct TCallNode;

// One row of the playback list; 976 bytes.
struct TRemotePlayRecord {
    std::int32_t Step; // 0 announcement next, 1 message next, 2 menu next, 3+ finished
    char Caller[64];   // shown as the caller
    char CalledFrom[64];
    char When[64];
    char Announcement[260];
    char Message[260];
    char Menu[260];
};
static_assert(sizeof(TRemotePlayRecord) == 976);
static_assert(offsetof(TRemotePlayRecord, Caller) == 4);
static_assert(offsetof(TRemotePlayRecord, CalledFrom) == 68);
static_assert(offsetof(TRemotePlayRecord, When) == 132);
static_assert(offsetof(TRemotePlayRecord, Announcement) == 196);
static_assert(offsetof(TRemotePlayRecord, Message) == 456);
static_assert(offsetof(TRemotePlayRecord, Menu) == 716);

// Command codes.
enum : int {
    rcEnded = 0,
    rcPlayNext = 100,
    rcRewind = 101,
    rcNextMessage = 105,
    rcPreviousMessage = 106,
    rcQuit = 107,
};

class TRemotePlayback {
public:
    TRemotePlayback();
    virtual ~TRemotePlayback();
    TRemotePlayback(const TRemotePlayback &) = delete;
    TRemotePlayback &operator=(const TRemotePlayback &) = delete;

    int OutDevice = 0;
    // The command in progress (0 none).
    int CommandCode = 0;
    // 1-based row of the current message.
    int CurrentItem = 1;
    int FileSize = 0;
    bool HangUpOnClose = false;
    // Runs when the playback closes (by quit, by the idle timer or by the user).
    std::function<void()> OnClosed;
    // A row's message was played to the caller: its call-log record is now heard.
    std::function<void(TCallNode *node)> OnMessageHeard;

    // Appends a row; CurrentItem goes back to 1. node: the call-log record behind the row.
    void AddItem(const QString &caller, const QString &calledFrom, const QString &when,
                 const QString &announcement, const QString &message, const QString &menu,
                 TCallNode *node = nullptr);
    // The rows for the call log's new messages, oldest first, and the closing row.
    // systemSounds and messages are the folders of the prompts and the messages. Returns the
    // number of message rows.
    int AddNewMessages(const TCallLog &log, const QString &systemSounds, const QString &messages);
    int Count() const { return int(items_.size()); }
    const TRemotePlayRecord &Item(int index) const { return items_.at(std::size_t(index)).Record; }
    TCallNode *ItemNode(int index) const { return items_.at(std::size_t(index)).Node; }

    // Shows the playback (HangUpOnClose set) and plays the first step.
    void Begin();
    void Command(int code);
    // Deletes the rows, runs OnClosed and hides the view. Does nothing when not open.
    void Close();
    bool IsOpen() const { return open_; }

    TWave &Wave() { return *wave_; }
    // Whether the idle close is pending (waiting for a key).
    bool Waiting() const;

    // The wave callbacks and timers; public for tests.
    void OutputOpened();
    void OutputDone();
    void OutputClosed();
    void Timer1Timer();
    void Timer2Timer();

protected:
    // What a window shows; without one, nothing.
    virtual void ShowView() {}
    virtual void HideView() {}
    virtual void ShowStatus(const QString &) {}
    virtual void ShowWaveFile(const QString &) {}
    virtual void ShowCaller(const QString & /*caller*/, const QString & /*calledFrom*/,
                            const QString & /*when*/) {}
    // index: 0-based row.
    virtual void RowAdded(int /*index*/, const QString & /*caller*/) {}
    virtual void RowsCleared() {}
    virtual void RowSelected(int /*index*/) {}
    virtual void RowState(int /*index*/, const QString & /*state*/) {}
    virtual void SetStopEnabled(bool) {}
    virtual void SetProgress(int) {}

private:
    struct Row {
        TRemotePlayRecord Record{};
        TCallNode *Node = nullptr;
    };
    void PlayNextStep();
    void Move(int code);
    void StartIdleClose();

    std::vector<Row> items_;
    TWaveEvents events_;
    std::unique_ptr<TWave> wave_;
    std::unique_ptr<QTimer> timer1_, timer2_;
    std::unique_ptr<QObject> context_;
    bool open_ = false;
};

} // namespace veltrin
