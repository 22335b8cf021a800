#pragma once

// The call log: one fixed-size record per incoming call, kept in arrival order, stored in
// "CALL.LOG" and shown as one row per call at the top of the history list.
//
// The log owns the records: it frees each exactly once (when the call is unlinked, trimmed, or
// the list is freed). A view (the history list's rows, history/HistoryRows) follows it through
// TCallLogView; its rows refer to records and never free them.

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace veltrin {

struct TSettings;

// What was done with a call (TCallRecord::Result).
enum : std::int32_t {
    crHungUp = 0x002,
    crPaged = 0x004,
    crDatabaseOff = 0x100,
    crPageFailed = 0x200,
    crTookMessage = 0x400,
};

inline constexpr const char *CallLogFileName = "CALL.LOG";
inline constexpr const char *NoNumberText = "000-000-0000";

// One incoming call; 616 bytes, little-endian, the unit of "CALL.LOG". Text fields are
// zero-terminated Latin-1 whose size includes the terminator.
struct TCallRecord {
    char WhenText[32];         // FormatWhen of the arrival
    char Number[32];           // FormatNumber of the delivered digits
    char CallerName[24];       // the delivered name, trimmed
    std::int32_t MessageHeard; // 0 = the message is new
    std::int32_t Result;       // cr* bits
    std::int32_t CallTime;     // arrival, seconds since 1970
    char MessageFile[514];     // file name in "Messages"; empty = no message
    std::uint8_t Reserved[2];
};
static_assert(sizeof(TCallRecord) == 616);
static_assert(offsetof(TCallRecord, WhenText) == 0);
static_assert(offsetof(TCallRecord, Number) == 32);
static_assert(offsetof(TCallRecord, CallerName) == 64);
static_assert(offsetof(TCallRecord, MessageHeard) == 88);
static_assert(offsetof(TCallRecord, Result) == 92);
static_assert(offsetof(TCallRecord, CallTime) == 96);
static_assert(offsetof(TCallRecord, MessageFile) == 100);
static_assert(offsetof(TCallRecord, Reserved) == 614);

// One record in the in-memory list; its address stays the same for its whole life.
struct TCallNode {
    TCallNode *Next = nullptr;
    TCallRecord Record{};
};

// What a view of the log (the history list) hears. Every call is removed from the view before
// its record is freed.
class TCallLogView {
public:
    virtual ~TCallLogView() = default;
    // A call is shown at the top, under the name given.
    virtual void CallAdded(TCallNode *node, const QString &shownName) = 0;
    virtual void CallRemoved(TCallNode *node) = 0;
    virtual void AllCallsRemoved() = 0;
    // The call's result changed.
    virtual void CallChanged(TCallNode *node) = 0;
    // The call is to be the current, visible row.
    virtual void CallFocused(TCallNode *node) = 0;
    // The time-ago texts are to be rewritten.
    virtual void TimesChanged() = 0;
    // The log could not be saved (message 306 with this text).
    virtual void SaveFailed(const QString &text) = 0;
};

class TCallLog : public QObject {
public:
    // The settings record is read for MaxItems and LogFile; it must outlive the log.
    explicit TCallLog(const TSettings &settings, QObject *parent = nullptr);
    ~TCallLog() override;
    TCallLog(const TCallLog &) = delete;
    TCallLog &operator=(const TCallLog &) = delete;

    // The view that shows the records (the history list); null = none. Not owned.
    void SetView(TCallLogView *view) { view_ = view; }
    TCallLogView *View() const { return view_; }

    // The phone-book lookup for a row's name: the entry's display name when the caller has an
    // entry, else empty (the record's CallerName is shown). It may update the entry.
    std::function<QString(TCallRecord &)> LookUpDisplayName;

    // --- the list ---
    TCallNode *Head() const { return head_; }
    int Count() const;
    // Records read by the last LoadCallLog.
    int LoadedCount() const { return loadedCount_; }
    // The record of the call in progress, or null. Cleared when its node is freed.
    TCallRecord *CurrentCallRecord() const { return current_; }
    void SetCurrentCallRecord(TCallRecord *record) { current_ = record; }
    TCallNode *NodeOfRecord(const TCallRecord *record) const;

    // A zero-filled node at the tail, or null when memory is exhausted.
    TCallNode *NewCallNode();
    // Frees every node (after the view dropped them); the count goes back to 0.
    void FreeCallList();
    // Removes the node from the list and the view and frees it; returns the node that now
    // follows its predecessor (the new head when it was the head), or null. A node not in the
    // list is left alone.
    TCallNode *UnlinkCall(TCallNode *node);

    // --- a new call ---
    // The whole arrival: NewCall, then handleCaller (the controller's per-caller decisions,
    // which may set Result bits), then FinishNewCall. Returns the record, or null when no node
    // could be made (the call is then neither listed nor logged).
    TCallRecord *AddCall(const QString &digits, const QString &name,
                         const std::function<void(TCallRecord &)> &handleCaller = {});
    // A new node at the tail made the call in progress, with CallTime, WhenText, Number and
    // CallerName filled in.
    TCallNode *NewCall(const QString &digits, const QString &name);
    // Appends the record to "CALL.LOG", adds its row with the text log line, trims the history,
    // focuses the row and refreshes the time-ago column.
    void FinishNewCall(TCallNode *node);
    // Appends one record to "CALL.LOG"; failures are silent (false).
    bool AppendCallToLog(const TCallRecord &record);

    // --- the file ---
    // Rebuilds the list and the rows from "CALL.LOG"; returns the number of records read.
    int LoadCallLog();
    // Rewrites "CALL.LOG" from the list. A failure is shown (message 306) unless quiet; the
    // file on disk is then left as it was.
    bool SaveCallLog(bool quiet = false);

    // --- trimming and messages ---
    // Drops the oldest calls beyond MaxItems, with their message files.
    void TrimHistory();
    // Deletes the node's message file and clears MessageFile; true when the file is gone.
    bool DeleteMessageFile(TCallNode *node);
    // Deletes the files in "Messages" that no record names (case counts); returns how many.
    int DeleteOrphanMessages();
    // A message whose recording was cut short (the program ended mid-message) is kept as a new
    // message with what was saved; an empty file is deleted. Returns the messages kept.
    int RecoverCutShortMessages();
    // Picks the name of a new message file, "msg<seconds>.wav" for now or the next second that
    // neither a file in "Messages" nor a record uses, stores it in the record's MessageFile
    // and saves the log, so the file is never taken for an orphan. Returns the name.
    QString NameMessageFile(TCallRecord &record);
    // "Messages/<name>".
    static QString MessagePath(const QString &fileName);

    // --- the view ---
    // Shows the node at the top of the view; with writeTextLog, also appends the call's line to
    // LogFile.
    void AddHistoryItem(TCallNode *node, bool writeTextLog);
    // The node's record changed (its result): the view follows.
    void CallChanged(TCallNode *node);
    // Rewrites the time-ago texts of the view.
    void RefreshTimeAgo();
    // Writes the call's line to LogFile when it names a file; failures are silent.
    bool WriteTextLog(const QString &shownName, const TCallRecord &record);

    // --- texts ---
    static QString ResultText(std::int32_t result);
    static QString FormatWhen(qint64 secondsSince1970);
    static QString FormatWhen(); // for now
    static QString FormatNumber(const QString &digits);
    static QString TimeAgoText(qint64 callTime); // relative to now
    // Removes leading blanks and trailing characters up to blank from a zero-terminated text
    // of at most capacity bytes (terminated afterwards); returns the new length.
    static int TrimBlanks(char *text, std::size_t capacity);

private:
    void FocusRow(TCallNode *node);

    const TSettings &settings_;
    TCallLogView *view_ = nullptr;
    TCallNode *head_ = nullptr;
    TCallNode *tail_ = nullptr;
    TCallRecord *current_ = nullptr;
    int loadedCount_ = 0;
};

// The history list's column of each text.
enum HistoryColumn : int {
    hcName = 0,
    hcNumber = 1,
    hcWhen = 2,
    hcTimeAgo = 3,
    hcAction = 4,
};

} // namespace veltrin
