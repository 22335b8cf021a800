#pragma once

// The rows of the history list (ListView1): one row per record of the call log, newest at the
// top. Rows refer to the log's records and never free them; deleting a call goes through the log
// (DeleteRow), which drops the row before it frees the record.

#include "history/CallLog.h"

#include <QObject>
#include <QPointer>
#include <QTreeWidget>

namespace veltrin {

// The data role under which a row of the history list gives its node (void *).
inline constexpr int CallNodeRole = Qt::UserRole + 1;

class THistoryRows : public QObject, public TCallLogView {
    Q_OBJECT
public:
    // Becomes the log's view, showing its records in list (which may be null: no rows).
    THistoryRows(TCallLog &log, QTreeWidget *list, QObject *parent = nullptr);
    ~THistoryRows() override;

    QTreeWidget *ListView() const { return list_; }
    // The node a row shows, or null for a row that shows none.
    static TCallNode *NodeOf(const QTreeWidgetItem *row);
    QTreeWidgetItem *FindRow(const TCallNode *node) const;
    // Deletes the row's call from the log (and so the row).
    void DeleteRow(QTreeWidgetItem *row);
    bool DeleteMessageFile(QTreeWidgetItem *row);

    // TCallLogView
    void CallAdded(TCallNode *node, const QString &shownName) override;
    void CallRemoved(TCallNode *node) override;
    void AllCallsRemoved() override;
    void CallChanged(TCallNode *node) override;
    void CallFocused(TCallNode *node) override;
    void TimesChanged() override;
    void SaveFailed(const QString &text) override;

private:
    QPointer<TCallLog> log_;
    QPointer<QTreeWidget> list_;
};

} // namespace veltrin
