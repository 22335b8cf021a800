/*
 * Keeps the outgoing-call history as a three-level tree and stores it as a flat file of raw
 * TOutgoingCall records. The root "Calls" holds one node per caller name, and each caller holds
 * leaf nodes that own a copy of one record; Insert keeps callers sorted by name and calls by time.
 * LoadOutgoingHistory rebuilds the tree from the file, dropping records too old or with an invalid
 * When and repairing bad fields; AddOutgoingHistory adds one call and rewrites the file at once.
 * The free functions turn day spans into lengths, costs and totals for display.
 */
#include "outgoing/OutgoingHistory.h"

#include "settings/Settings.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrin {

namespace {

// Stops at the first zero or at the field's end, so a field with no terminator is never read past.
template <std::size_t N> QString Text(const char (&field)[N]) {
    return QString::fromLatin1(field, int(strnlen(field, N)));
}

// Any real date-time: from 30 Dec 1899 to 31 Dec 9999.
bool ValidDays(double days) { return std::isfinite(days) && days >= 0 && days < 2958466.0; }

// Callers are kept in the order of their names; the calls of a caller in the order they were
// made (their date texts, in most locales, would not sort by date).
bool Before(const TOutgoingHistory::TNode &a, const TOutgoingHistory::TNode &b) {
    // Two calls compare by When; callers, and any mix, compare by text.
    if (a.Record && b.Record) return a.Record->When < b.Record->When;
    return QString::localeAwareCompare(a.Text, b.Text) < 0;
}

void Insert(TOutgoingHistory::TNode &parent, std::unique_ptr<TOutgoingHistory::TNode> node) {
    node->Parent = &parent;
    auto &children = parent.Children;
    // upper_bound places a node after its equals, so calls at the same time and callers of the
    // same name keep the order they were added.
    const auto at = std::upper_bound(children.begin(), children.end(), node,
                                     [](const auto &a, const auto &b) { return Before(*a, *b); });
    children.insert(at, std::move(node));
}

// Preorder: each child comes right before its own subtree, so the list runs caller, its calls,
// next caller.
void Collect(const TOutgoingHistory::TNode &node, std::vector<TOutgoingHistory::TNode *> &out) {
    for (const auto &child : node.Children) {
        out.push_back(child.get());
        Collect(*child, out);
    }
}

void CollectRecords(const TOutgoingHistory::TNode &node, std::vector<const TOutgoingCall *> &out) {
    for (const auto &child : node.Children) {
        if (child->Record) out.push_back(child->Record.get());
        CollectRecords(*child, out);
    }
}

} // namespace

// ---- lengths and costs ------------------------------------------------------------------------

qint64 FormatDuration(double days, QString *text) {
    // Whole seconds in 64 bits: a long call or a month of totals must not wrap around.
    const qint64 total =
        ValidDays(std::fabs(days)) ? std::max<qint64>(0, std::llround(days * 86400.0)) : 0;
    // Out-of-range or non-finite spans count as 0 seconds, negative ones as 0; for example 1.25
    // days gives 108000 s, shown as "1 days 06:00:00".
    if (text) {
        const qint64 d = total / 86400;
        const int h = int(total / 3600 % 24), m = int(total / 60 % 60), s = int(total % 60);
        *text = d != 0 ? QString::asprintf("%lld days %02d:%02d:%02d", d, h, m, s)
                       : QString::asprintf("%02d:%02d:%02d", h, m, s);
    }
    return total;
}

qint64 DurationBetween(double start, double end, QString *text) {
    // A time of 0 means the moment never came (not answered or not ended), so the length is 0 with
    // empty text.
    if (start == 0 || end == 0) {
        if (text) text->clear();
        return 0;
    }
    return FormatDuration(end - start, text);
}

// Two decimals after a dollar sign, for example 1.5 gives "$1.50".
QString MoneyText(double dollars) { return QString::asprintf("$%02.2f", dollars); }

TCallCostDisplay UpdateCallCost(TOutgoingCall &call, double now, const TSettings &settings) {
    TCallCostDisplay shown;
    // The length runs from the connect time to now; a call never connected gives 0 seconds and
    // empty length text.
    const qint64 secs = DurationBetween(call.ConnectTime, now, &shown.Length);
    // For an uncharged call only the length is filled; PerMinute and Cost stay empty.
    if (call.NoCharge & 1) return shown;
    // A negative number of first minutes counts as none.
    const qint64 firstSecs = qint64(std::max(0, settings.FirstMinutes)) * 60;
    double rate;
    // Only one of the two charges is written per update: once past the first minutes,
    // FirstMinutesCharge keeps the value from the last update made within them. For example with 3
    // first minutes and 240 s, ExtraMinutesCharge becomes the rate times 60 / 60.
    if (secs > firstSecs) {
        rate = settings.AdditionalMinuteCost;
        call.ExtraMinutesCharge = rate * double(secs - firstSecs) / 60.0;
    } else {
        rate = settings.FirstMinutesCost;
        call.FirstMinutesCharge = rate * double(secs) / 60.0;
    }
    shown.PerMinute = MoneyText(rate);
    shown.Cost = MoneyText(call.FirstMinutesCharge + call.ExtraMinutesCharge);
    return shown;
}

TCallTotals TotalsOf(const std::vector<const TOutgoingCall *> &calls) {
    TCallTotals t;
    t.Count = int(calls.size());
    for (const TOutgoingCall *c : calls) {
        const double first = c->FirstMinutesCharge, extra = c->ExtraMinutesCharge;
        const double end = c->EndTime, connect = c->ConnectTime;
        // A record with a non-finite charge adds nothing to the cost but still counts toward the
        // means.
        if (std::isfinite(first + extra)) t.TotalCost += first + extra;
        // Time is added only when both times fall on a nonzero day and the call did not end before
        // it connected.
        if (std::floor(end) != 0 && std::floor(connect) != 0 && end >= connect)
            t.TotalTime += end - connect;
    }
    if (t.Count > 0) {
        t.MeanCost = t.TotalCost / t.Count;
        t.MeanTime = t.TotalTime / t.Count;
    }
    return t;
}

QString LengthText(const TOutgoingCall &call) {
    const double end = call.EndTime, connect = call.ConnectTime;
    // Without both times the length shows as "0".
    if (end == 0 || connect == 0) return QStringLiteral("0");
    QString text;
    FormatDuration(end - connect, &text);
    return text;
}

// ---- the tree ---------------------------------------------------------------------------------

int TOutgoingHistory::TNode::Level() const {
    // The root is level 0, a caller 1, a call 2.
    int level = 0;
    for (const TNode *n = Parent; n; n = n->Parent)
        ++level;
    return level;
}

// The root always exists; clearing the history only empties its children.
TOutgoingHistory::TOutgoingHistory() : root_(std::make_unique<TNode>()) {
    root_->Text = QStringLiteral("Calls");
}

std::vector<TOutgoingHistory::TNode *> TOutgoingHistory::Nodes() const {
    // The root is always first, then every node in preorder.
    std::vector<TNode *> out{root_.get()};
    Collect(*root_, out);
    return out;
}

// Counts record nodes only, not callers.
int TOutgoingHistory::RecordCount() const { return int(RecordsBelow(root_.get()).size()); }

TOutgoingHistory::TNode *TOutgoingHistory::FindCaller(const QString &name) const {
    // Only callers: a person named "Calls" or like a date must not land beside them.
    for (const auto &caller : root_->Children)
        if (!caller->Record && caller->Text == name) return caller.get();
    return nullptr;
}

// Does not look for an existing caller of that name; callers run FindCaller first.
TOutgoingHistory::TNode *TOutgoingHistory::AddCaller(const QString &name) {
    auto node = std::make_unique<TNode>();
    node->Text = name;
    TNode *raw = node.get();
    Insert(*root_, std::move(node));
    return raw;
}

// The node owns a copy of the record; the returned pointer stays valid until that node is removed.
TOutgoingCall *TOutgoingHistory::AddCall(TNode &caller, const TOutgoingCall &call) {
    auto node = std::make_unique<TNode>();
    node->Record = std::make_unique<TOutgoingCall>(call);
    node->Text = DateTimeText(call.When);
    TOutgoingCall *raw = node->Record.get();
    Insert(caller, std::move(node));
    return raw;
}

TOutgoingCall *TOutgoingHistory::AddOutgoingHistory(const TOutgoingCall &call) {
    TOutgoingCall copy = call;
    // The last byte of each text field is forced to zero so Text and the stored file see
    // terminated fields.
    copy.Name[63] = copy.Number[63] = copy.PagerText[259] = '\0';
    if (!FieldHasText(copy.Name)) SetFieldText(copy.Name, QStringLiteral("Unknown"));
    const QString name = Text(copy.Name);
    TNode *caller = FindCaller(name);
    if (!caller) caller = AddCaller(name);
    TOutgoingCall *added = AddCall(*caller, copy);
    // Written at once, not only at exit: a crash or power cut must not lose the call.
    SaveOutgoingHistory();
    return added;
}

// Clears the tree first, so a missing or unreadable file leaves an empty history and returns 0.
int TOutgoingHistory::LoadOutgoingHistory(double now) {
    root_->Children.clear();
    QFile file(QString::fromLatin1(OutgoingHistoryFileName));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    int loaded = 0;
    // Every whole record is read, however many there are; a trailing part record is ignored.
    for (;;) {
        TOutgoingCall call;
        // The record's bytes are taken raw from the file; a short read ends the loop.
        if (file.read(reinterpret_cast<char *>(&call), sizeof call) != qint64(sizeof call)) break;
        const double when = call.When;
        // A record whose When is OutgoingHistoryDays or more before now is dropped and not
        // counted.
        if (!ValidDays(when) || when + OutgoingHistoryDays <= now) continue;
        // The file may come from anywhere: texts are cut at their field's end, times checked.
        call.Name[63] = call.Number[63] = call.PagerText[259] = '\0';
        if (!ValidDays(call.ConnectTime)) call.ConnectTime = 0;
        if (!ValidDays(call.EndTime)) call.EndTime = 0;
        if (!std::isfinite(call.FirstMinutesCharge)) call.FirstMinutesCharge = 0;
        if (!std::isfinite(call.ExtraMinutesCharge)) call.ExtraMinutesCharge = 0;
        if (!FieldHasText(call.Name)) SetFieldText(call.Name, QStringLiteral("Unknown"));
        const QString name = Text(call.Name);
        TNode *caller = FindCaller(name);
        if (!caller) caller = AddCaller(name);
        AddCall(*caller, call);
        ++loaded;
    }
    return loaded;
}

// QSaveFile replaces the file only on commit; a short write cancels and leaves the previous file
// as it was.
bool TOutgoingHistory::SaveOutgoingHistory() const {
    QSaveFile file(QString::fromLatin1(OutgoingHistoryFileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Only record nodes are written, in Nodes order: callers by name, each caller's calls by time.
    for (const TNode *node : Nodes()) {
        if (!node->Record) continue;
        if (file.write(reinterpret_cast<const char *>(node->Record.get()), sizeof(TOutgoingCall)) !=
            qint64(sizeof(TOutgoingCall))) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

// A null node gives nothing, a call leaf gives its own record, and a caller or root gives every
// record below it.
std::vector<const TOutgoingCall *> TOutgoingHistory::RecordsBelow(const TNode *node) const {
    std::vector<const TOutgoingCall *> out;
    if (!node) return out;
    if (node->Children.empty()) {
        if (node->Record) out.push_back(node->Record.get());
        return out;
    }
    CollectRecords(*node, out);
    return out;
}

// Depth-first, comparing addresses only, so the record is never read.
TOutgoingHistory::TNode *TOutgoingHistory::NodeOf(const TOutgoingCall *record, const TNode &from) {
    for (const auto &child : from.Children) {
        if (child->Record.get() == record) return child.get();
        if (TNode *n = NodeOf(record, *child)) return n;
    }
    return nullptr;
}

// The file is not rewritten here; the caller must save to keep the removal.
bool TOutgoingHistory::RemoveRecord(const TOutgoingCall *record) {
    // Found by address alone: the record may already be gone, so it is never read.
    if (!record) return false;
    TNode *leaf = NodeOf(record, *root_);
    if (!leaf || !leaf->Parent) return false;
    TNode *caller = leaf->Parent;
    auto &children = caller->Children;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [leaf](const auto &c) { return c.get() == leaf; }),
                   children.end());
    // A caller left with no calls is removed too, so no empty caller remains in the tree.
    if (children.empty() && caller != root_.get()) DeleteNode(caller);
    return true;
}

// The root is never deleted, only emptied; any other node is erased from its parent together with
// its whole subtree, so pointers into it become invalid.
void TOutgoingHistory::DeleteNode(TNode *node) {
    if (!node) return;
    if (node == root_.get()) {
        root_->Children.clear();
        return;
    }
    TNode *parent = node->Parent;
    auto &siblings = parent->Children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [node](const auto &c) { return c.get() == node; }),
                   siblings.end());
}

// A call leaf gives its parent caller, a caller gives itself, and the root or null gives null.
TOutgoingHistory::TNode *TOutgoingHistory::CallerOf(TNode *node) {
    if (!node) return nullptr;
    if (node->Record) return node->Parent;
    return node->Parent ? node : nullptr;
}

} // namespace veltrin
