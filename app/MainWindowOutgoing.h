#pragma once

// The main window's outgoing calls, put together: the to-call queue shown in ToCallListView,
// the ways calls enter it (the history, the phone book, the outgoing tab, the scheduler), its
// buttons, the controller's connect and end reports, pages queued by the pager, and the main
// timer's share (the queue file, the queue scan). The main window creates one after its call
// handling; it loads the scheduled calls.

#include "outgoing/OutgoingHistory.h"
#include "outgoing/OutgoingQueue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QTreeWidgetItem;

namespace veltrin {

class TDialerView;
class TMainForm;
class TMainWindowCalls;
class TOutgoingHistoryView;

class TMainWindowOutgoing : public QObject {
    Q_OBJECT
public:
    explicit TMainWindowOutgoing(TMainForm &form);
    ~TMainWindowOutgoing() override;

    static TMainWindowOutgoing *Of(const TMainForm &form);

    TOutgoingQueue &Queue() { return queue_; }
    // Queues a copy of the record and shows its row.
    TOutgoingCall *QueueOutgoingCall(const TOutgoingCall &record);

    // Main timer: step 2 (the queue file) and step 6 (the queue, while it has rows).
    void ImportQueueFile();
    void ScanOutgoingQueue();
    // Main timer step 5: the call panel of a placed call (its length and cost) or of an
    // answered incoming call.
    void UpdateCallPanel();
    void UpdateCallCost();
    void ShowAnsweredCallPanel();

    // The outgoing history (loaded at creation) and the Dialer tab.
    TOutgoingHistory &History() { return history_; }
    TOutgoingHistoryView *HistoryView() const { return historyView_; }
    TDialerView *Dialer() const { return dialer_; }
    // At the window's destruction: the outgoing history is written.
    bool SaveAtExit();

    // The record a to-call row shows; null for other rows.
    static TOutgoingCall *RecordOf(const QTreeWidgetItem *row);
    QTreeWidgetItem *RowOf(const TOutgoingCall *call) const { return rows_.value(call); }

    // Queues a call to number under name, due now.
    void QueueCall(const QString &name, const QString &number);

    // Buttons and commands.
    void CallCallerButtonClick();
    void CallPhoneBookEntryButtonClick();
    void CallOutgoingButtonClick();
    void DeleteToCallButtonClick();
    void ScheduleCallClick();
    // Enabled state of the outgoing tab's buttons.
    void UpdateButtons();

    // The history's and the phone book's Call commands.
    QAction *CallCallerButton = nullptr;
    QAction *CallPhoneBookEntryButton = nullptr;

private:
    // Brings ToCallListView in line with the queue, keeping the selection.
    void SyncRows();
    void MarkPageFailed(qint64 callTime);
    void OutgoingConnected();
    void ShowCostLabels(bool shown);

    TMainForm &form_;
    // The window's call handling, which may go first when the window is destroyed.
    QPointer<TMainWindowCalls> calls_;
    TOutgoingQueue queue_;
    TOutgoingHistory history_;
    TOutgoingHistoryView *historyView_ = nullptr;
    TDialerView *dialer_ = nullptr;
    QHash<const TOutgoingCall *, QTreeWidgetItem *> rows_;
    bool columnsFitted_ = false;
};

} // namespace veltrin
