/*
 * Keeps the history list's rows in step with the call log by acting as its view: the log reports
 * added, removed, changed and focused calls and time ticks, and each report updates the matching
 * row. A row carries its node pointer under CallNodeRole; NodeOf reads it back and FindRow matches
 * on it. The log and the list are both held by QPointer, so either may already be gone when a
 * method runs.
 */
#include "history/HistoryRows.h"

#include "settings/Message.h"
#include "settings/Settings.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>

namespace veltrin {

THistoryRows::THistoryRows(TCallLog &log, QTreeWidget *list, QObject *parent)
    : QObject(parent), log_(&log), list_(list) {
    setObjectName(QStringLiteral("HistoryRows"));
    log.SetView(this);
}

THistoryRows::~THistoryRows() {
    // The rows go with their view; the records stay with the log.
    AllCallsRemoved();
    // The view is detached only when the log still exists and still points to this object, so a
    // view that has replaced this one keeps its place.
    if (log_ && log_->View() == this) log_->SetView(nullptr);
}

TCallNode *THistoryRows::NodeOf(const QTreeWidgetItem *row) {
    if (!row) return nullptr;
    return static_cast<TCallNode *>(row->data(0, CallNodeRole).value<void *>());
}

QTreeWidgetItem *THistoryRows::FindRow(const TCallNode *node) const {
    if (!list_ || !node) return nullptr;
    // The oldest calls are at the bottom and are the ones looked for most (trimming).
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        if (NodeOf(row) == node) return row;
    }
    return nullptr;
}

void THistoryRows::DeleteRow(QTreeWidgetItem *row) {
    TCallNode *node = NodeOf(row);
    // When the log still maps the record to this node, the call is removed through the log, which
    // takes the row away as well. A row whose node the log no longer owns, or a row without a
    // node, is simply deleted.
    if (node && log_ && log_->NodeOfRecord(&node->Record) == node)
        log_->UnlinkCall(node);
    else
        delete row;
}

bool THistoryRows::DeleteMessageFile(QTreeWidgetItem *row) {
    return log_ && log_->DeleteMessageFile(NodeOf(row));
}

void THistoryRows::CallAdded(TCallNode *node, const QString &shownName) {
    if (!list_ || !node) return;
    const TCallRecord &record = node->Record;
    auto *row = new QTreeWidgetItem;
    row->setData(0, CallNodeRole, QVariant::fromValue(static_cast<void *>(node)));
    row->setText(hcName, shownName);
    row->setText(hcNumber, FieldText(record.Number));
    row->setText(hcWhen, FieldText(record.WhenText));
    // The time-ago cell starts as a blank; TimesChanged writes its text later.
    row->setText(hcTimeAgo, QStringLiteral(" "));
    row->setText(hcAction, TCallLog::ResultText(record.Result));
    // Inserting at index 0 keeps the newest call at the top.
    list_->insertTopLevelItem(0, row);
}

void THistoryRows::CallRemoved(TCallNode *node) { delete FindRow(node); }

void THistoryRows::AllCallsRemoved() {
    if (!list_) return;
    for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        // Rows that carry no node are left in the list.
        if (NodeOf(row)) delete row;
    }
}

void THistoryRows::CallChanged(TCallNode *node) {
    if (QTreeWidgetItem *row = FindRow(node))
        row->setText(hcAction, TCallLog::ResultText(node->Record.Result));
}

void THistoryRows::CallFocused(TCallNode *node) {
    QTreeWidgetItem *row = FindRow(node);
    // FindRow returns null when there is no list, so list_ is used here only when it exists.
    if (!row) return;
    list_->setCurrentItem(row);
    list_->scrollToItem(row);
}

void THistoryRows::TimesChanged() {
    if (!list_) return;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list_->topLevelItem(i);
        if (const TCallNode *node = NodeOf(row))
            row->setText(hcTimeAgo, TCallLog::TimeAgoText(node->Record.CallTime));
    }
}

void THistoryRows::SaveFailed(const QString &text) {
    ShowAppMessage(306, text, mbOkOnly, list_ ? list_->window() : nullptr);
}

} // namespace veltrin
