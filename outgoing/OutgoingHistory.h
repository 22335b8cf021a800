#pragma once

// The outgoing call history: every call placed through the to-call queue, kept for 30 days in
// "Outgoing call history.och" as a tree "Calls" > caller > call, and the length and cost of
// calls. The tree owns its records; the windows only show them.
//
// Everything runs on the user-interface thread.

#include "outgoing/OutgoingCall.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace veltrin {

struct TSettings;

inline constexpr const char *OutgoingHistoryFileName = "Outgoing call history.och";
inline constexpr int OutgoingHistoryDays = 30;

// Writes a span of days as "%d days %02d:%02d:%02d" or "%02d:%02d:%02d" into text (when given)
// and returns it in whole seconds. A negative span (the clock was set back) counts as 0.
qint64 FormatDuration(double days, QString *text = nullptr);
// FormatDuration of end - start; empty text and 0 when either is 0.
qint64 DurationBetween(double start, double end, QString *text);
// "$%02.2f".
QString MoneyText(double dollars);

// What the call panel shows while a placed call is connected.
struct TCallCostDisplay {
    QString Length;    // CallTimeLabel
    QString Cost;      // CallCostLabel; empty for an uncharged call
    QString PerMinute; // PerMinuteLabel; empty for an uncharged call
};
// One main-timer tick of a placed call: the length since it connected and, unless it is
// NoCharge, its charges in the two tiers (first FirstMinutes at FirstMinutesCost a minute, then
// AdditionalMinuteCost), kept in the record.
TCallCostDisplay UpdateCallCost(TOutgoingCall &call, double now, const TSettings &settings);

// The totals and means of the listed calls.
struct TCallTotals {
    int Count = 0;
    double TotalCost = 0;
    double TotalTime = 0; // days
    double MeanCost = 0;
    double MeanTime = 0; // days
};
TCallTotals TotalsOf(const std::vector<const TOutgoingCall *> &calls);
// Length cell of a history row: "0" for a call that never connected or ended.
QString LengthText(const TOutgoingCall &call);

class TOutgoingHistory {
public:
    struct TNode {
        QString Text;
        std::unique_ptr<TOutgoingCall> Record; // call nodes only
        TNode *Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
        int Level() const;
    };

    TOutgoingHistory();

    // The root "Calls".
    TNode &Root() { return *root_; }
    const TNode &Root() const { return *root_; }
    // Every node in index order (each node, then its subtree).
    std::vector<TNode *> Nodes() const;
    int RecordCount() const;

    // Files a copy of an ended call under its caller ("Unknown" for a blank name), making the
    // caller node when it is new, and rewrites the file. Returns the tree's copy.
    TOutgoingCall *AddOutgoingHistory(const TOutgoingCall &call);
    // Builds the tree from the file, dropping calls placed more than 30 days before now.
    // Returns the calls loaded.
    int LoadOutgoingHistory(double now);
    // Rewrites the file from the tree (through a temporary file renamed over it).
    bool SaveOutgoingHistory() const;

    // The records below a node (or the node's own), children first in order, each child's own
    // subtree right after it.
    std::vector<const TOutgoingCall *> RecordsBelow(const TNode *node) const;
    // Removes the call node owning record; its caller goes with its last call. False when no
    // caller node of that name holds it.
    bool RemoveRecord(const TOutgoingCall *record);
    // Deletes a node with everything below it. The root stays (its callers go).
    void DeleteNode(TNode *node);
    // The caller node of a call node, the caller node itself, else null.
    static TNode *CallerOf(TNode *node);
    static TNode *NodeOf(const TOutgoingCall *record, const TNode &from);

private:
    TNode *FindCaller(const QString &name) const;
    TNode *AddCaller(const QString &name);
    TOutgoingCall *AddCall(TNode &caller, const TOutgoingCall &call);

    std::unique_ptr<TNode> root_;
};

} // namespace veltrin
