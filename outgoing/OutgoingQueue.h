#pragma once

// The to-call queue: every outgoing call and page waits here until it is due, is placed through
// the session, retried when it fails, and leaves the queue when it ends. The queue owns its
// records; the to-call list only shows them. It also reads the queue file other programs drop
// in ("QUECALL.TXT") and keeps the scheduled calls in "Scheduled Calls.dat".
//
// Everything runs on the user-interface thread, driven by the main timer and user commands.

#include "outgoing/OutgoingCall.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace veltrin {

class TCallLine;
struct TSettings;

inline constexpr const char *QueueFileName = "QUECALL.TXT";
inline constexpr const char *ScheduledCallsFileName = "Scheduled Calls.dat";
inline constexpr int ScheduledCallSize = 408;
// Seconds between failed placement attempts.
inline constexpr int RetrySeconds = 30;

class TOutgoingQueue {
public:
    struct TEntry {
        std::unique_ptr<TOutgoingCall> Call;
        QString Status;
        QString TimeRemaining;
        // The incoming call (its CallTime) a page tells about; 0 for other calls.
        qint64 PagedCallTime = 0;
    };

    explicit TOutgoingQueue(const TSettings &settings) : settings_(settings) {}

    // ---- what the queue asks of the program; each may be left empty
    // The session while connected, else null.
    std::function<TCallLine *()> Line;
    // The controller's CallFlags: replaced, or bits added.
    std::function<void(int flags)> SetCallFlags;
    std::function<void(int flags)> AddCallFlags;
    // The placed call becomes the one in progress.
    std::function<void(TOutgoingCall *call)> SetCurrent;
    // The main window's status line.
    std::function<void(const QString &text)> ShowStatus;
    // Speech after a delay; only called with an engine loaded and SpeakOnDial set.
    std::function<bool()> SpeechLoaded;
    std::function<void(const QString &text, int delaySeconds)> QueueSpeech;
    std::function<void(const QString &text)> Trace;
    // A finished call, for the outgoing history.
    std::function<void(const TOutgoingCall &call)> AddOutgoingHistory;
    // A page has failed ten times: the call it tells about is marked.
    std::function<void(qint64 pagedCallTime)> PageFailed;
    // Rows were added, removed, reordered or changed their texts.
    std::function<void()> Changed;
    // Deletes the imported queue file; true when it is gone. Empty: the file system's delete.
    std::function<bool(const QString &name)> DeleteQueueFile;

    // ---- the rows, in list order
    const std::vector<TEntry> &Entries() const { return entries_; }
    bool IsEmpty() const { return entries_.empty(); }
    int Count() const { return int(entries_.size()); }
    const TEntry *Find(const TOutgoingCall *call) const;
    QString Status(const TOutgoingCall *call) const;

    // Adds a copy of record (Attempts and State cleared), status "Waiting", sorts the rows by
    // When and rewrites the scheduled-calls file. Returns the queue's copy.
    TOutgoingCall *QueueOutgoingCall(const TOutgoingCall &record, qint64 pagedCallTime = 0);
    // Removes and frees the row (a placed call is not hung up). The scheduled-calls file follows.
    void Remove(const TOutgoingCall *call);
    // Makes the row due now (placed at the next tick).
    void MakeDueNow(TOutgoingCall *call);

    // ---- placing
    // One attempt; true when the scan must stop for this tick.
    bool PlaceCall(TOutgoingCall &call);
    // The main timer's turn: places due calls (at most one) and refreshes "Time Remaining".
    void ScanOutgoingQueue();
    // The call in progress connected.
    void Connected(TOutgoingCall &call);
    // The call in progress ended. A call the far end or the network ended before it connected
    // (busy, no answer, no dial tone) was a failed attempt and is retried; any other goes to the
    // history and leaves the queue. A scheduled call to be made daily or monthly is queued again
    // for its next day or month.
    void Ended(TOutgoingCall &call, bool failedBeforeConnect);

    // ---- files (in the start directory)
    // Reads the queue file, queues each valid line and deletes the file. A line that is not a
    // name, a number and a valid date and time is skipped with a trace line. A file that cannot
    // be deleted is not imported again until it changes. Returns the calls queued.
    int ImportQueueFile();
    // One line of the queue file into a zeroed record; false when it is not valid.
    static bool ParseQueueLine(const QByteArray &line, TOutgoingCall &call);
    // The first time after now that is whole days (rsDaily) or months (rsMonthly) after when,
    // at the same time of day.
    static double NextOccurrence(double when, int reschedule, double now);
    bool SaveScheduledCalls();
    // Queues every record of the scheduled-calls file; a call whose time has passed is moved on
    // by whole days to its next time of day that is not past. Returns the calls queued.
    int LoadScheduledCalls();

private:
    TEntry *FindEntry(const TOutgoingCall *call);
    void Sort();
    void NotifyChanged();
    void Failed(TEntry &entry, bool placedCall);
    void TraceLine(const QString &text) const {
        if (Trace) Trace(text);
    }

    const TSettings &settings_;
    std::vector<TEntry> entries_;
    bool loading_ = false;
    // The queue file that could not be deleted: its size and modification time.
    qint64 stuckSize_ = -1;
    qint64 stuckModified_ = 0;
};

} // namespace veltrin
