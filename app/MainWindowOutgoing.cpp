/*
 * Wires the main window's outgoing-call side together. The constructor gives the to-call queue its
 * callbacks into the call controller, speech, trace and status label, and registers the queue with
 * the pager and itself with the controller's connect and end hooks. It then builds the outgoing
 * history view and the dialer, loads their data and the scheduled calls, and syncs the rows. Each
 * change the queue reports comes back through SyncRows, which keeps ToCallListView's rows in the
 * queue's order, keyed by record pointer in rows_, and then refreshes the buttons. The main timer
 * drives UpdateCallPanel and ScanOutgoingQueue, and the destructor clears the hooks that the pager
 * and controller hold.
 */
#include "app/MainWindowOutgoing.h"

#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "calls/CallController.h"
#include "history/CallLog.h"
#include "history/HistoryList.h"
#include "history/HistoryRows.h"
#include "outgoing/DialerView.h"
#include "outgoing/Getquickdial.h"
#include "outgoing/OutgoingHistoryView.h"
#include "paging/Pager.h"
#include "phonebook/PhoneBookList.h"
#include "platform/base/Clock.h"
#include "settings/Getpasswordcode.h"
#include "settings/Settings.h"
#include "speech/Speech.h"
#include "support/ListCommands.h"
#include "telephony/TelephonyTrace.h"
#include "telephony/Ttapi.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

namespace veltrin {

namespace {
// Column indices of the to-call list; SyncRows writes each row's cells through these.
enum ToCallColumn { tcName, tcNumber, tcPager, tcWhen, tcRemaining, tcStatus };

// Prefers the current item when it is also selected, so in a multi-selection the row the user last
// clicked wins; otherwise it takes the first selected item. It gives null for a null list or an
// empty selection.
QTreeWidgetItem *SelectedRow(const QTreeWidget *list) {
    if (!list) return nullptr;
    QTreeWidgetItem *current = list->currentItem();
    if (current && current->isSelected()) return current;
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Writes a cell only when its text differs, so a sync that changes nothing does not reset every
// cell.
void SetText(QTreeWidgetItem *row, int column, const QString &text) {
    if (row->text(column) != text) row->setText(column, text);
}
} // namespace

// calls_ is taken from form.Calls, so the window's call handling must be created first; the
// constructor reads HistoryView and PhoneBookView too, so those views must exist before this
// object if their Call commands are to be wired.
TMainWindowOutgoing::TMainWindowOutgoing(TMainForm &form)
    : QObject(&form), form_(form), calls_(form.Calls), queue_(form.Settings) {
    setObjectName(QStringLiteral("MainWindowOutgoing"));
    TMainWindowCalls *calls = form.Calls;
    // The controller is captured by raw pointer in the callbacks below. When the window has no
    // call handling, each callback returns null or false, or does nothing.
    TCallController *controller = calls ? &calls->Calls() : nullptr;

    // The queue reaches the line, the call flags and the current call only through these
    // callbacks. SetCallFlags replaces all flags, while AddCallFlags ORs more in.
    queue_.Line = [controller]() -> TCallLine * {
        return controller ? controller->Line() : nullptr;
    };
    queue_.SetCallFlags = [controller](int flags) {
        if (controller) controller->CallFlags = flags;
    };
    queue_.AddCallFlags = [controller](int flags) {
        if (controller) controller->CallFlags |= flags;
    };
    queue_.SetCurrent = [controller](TOutgoingCall *call) {
        if (controller) controller->CurrentOutgoingCall = call;
    };
    queue_.ShowStatus = [this](const QString &text) { form_.StatusLabel->setText(text); };
    queue_.SpeechLoaded = [calls] { return calls && calls->Speech().Loaded(); };
    queue_.QueueSpeech = [calls](const QString &text, int delay) {
        if (calls) calls->Speech().QueueSpeech(text, delay);
    };
    queue_.Trace = [](const QString &text) { TTelephonyTrace::Instance().Append(text); };
    // A failed page is marked on the call-log record that has the same call time.
    queue_.PageFailed = [this](qint64 callTime) { MarkPageFailed(callTime); };
    queue_.Changed = [this] { SyncRows(); };
    queue_.AddOutgoingHistory = [this](const TOutgoingCall &call) {
        historyView_->AddOutgoingHistory(call);
    };

    // Pages the pager makes go into this same queue; the destructor unhooks it again.
    if (calls) calls->Pager().Queue = &queue_;
    if (controller) {
        controller->Hooks.OutgoingConnected = [this] { OutgoingConnected(); };
        controller->Hooks.ShowAnsweredCallPanel = [this] { ShowAnsweredCallPanel(); };
        controller->Hooks.OutgoingEnded = [this, controller] {
            // Busy, no answer or no dial tone end the call before it connects: tried again.
            if (TOutgoingCall *call = controller->CurrentOutgoingCall)
                queue_.Ended(*call, controller->OutgoingEndEvent != EV_HUNG_UP);
        };
    }

    // Calls back from the history and calls to phone-book entries come through those lists'
    // own Call commands (which check the connection and the password).
    if (form.HistoryView) {
        CallCallerButton = form.HistoryView->CallCallerButton;
        // The phone book's name for the caller wins; the name stored on the history record is used
        // only when the lookup leaves the name empty.
        form.HistoryView->Hooks.CallBack = [this](const TCallRecord &record) {
            QString name;
            if (form_.PhoneBookView) form_.PhoneBookView->LookUpCallerName(record, &name);
            if (name.isEmpty()) name = FieldText(record.CallerName);
            QueueCall(name, FieldText(record.Number));
        };
    }
    if (form.PhoneBookView) {
        CallPhoneBookEntryButton = form.PhoneBookView->CallPhoneBookEntryButton;
        form.PhoneBookView->Hooks.CallEntry = [this](const TPhoneBookEntry &entry) {
            QueueCall(FieldText(entry.DisplayName), FieldText(entry.Number));
        };
    }

    connect(form.CallOutgoingButton, &QPushButton::clicked, this,
            &TMainWindowOutgoing::CallOutgoingButtonClick);
    connect(form.DeleteToCallButton, &QPushButton::clicked, this,
            &TMainWindowOutgoing::DeleteToCallButtonClick);
    connect(form.ScheduleCall, &QPushButton::clicked, this,
            &TMainWindowOutgoing::ScheduleCallClick);
    // Any selection change in either list, a tab switch or the outgoing toggle re-evaluates which
    // buttons are enabled.
    connect(form.ToCallListView, &QTreeWidget::itemSelectionChanged, this,
            &TMainWindowOutgoing::UpdateButtons);
    connect(form.PlaceCallHistoryList, &QTreeWidget::itemSelectionChanged, this,
            &TMainWindowOutgoing::UpdateButtons);
    connect(form.PageControl1, &QTabWidget::currentChanged, this,
            &TMainWindowOutgoing::UpdateButtons);
    connect(form.ShowOutgoingCallsButton, &QAbstractButton::clicked, this,
            &TMainWindowOutgoing::UpdateButtons);

    // The status takes what the other columns leave.
    form.ToCallListView->header()->setStretchLastSection(true);

    // The totals labels are looked up by object name, and a label that is absent is passed as
    // null.
    historyView_ = new TOutgoingHistoryView(
        history_, form.Settings,
        {&form, form.TreeView1, form.PlaceCallHistoryList,
         form.TotalsPanel->findChild<QLabel *>(QStringLiteral("TotalCostLabel")),
         form.TotalsPanel->findChild<QLabel *>(QStringLiteral("TotalLengthLabel")),
         form.TotalsPanel->findChild<QLabel *>(QStringLiteral("MeanCostLabel")),
         form.TotalsPanel->findChild<QLabel *>(QStringLiteral("MeanLengthLabel"))},
        this);
    // Calls placed again from the history's menu enter the same queue as every other call.
    historyView_->QueueCall = [this](const TOutgoingCall &call) { queue_.QueueOutgoingCall(call); };
    AddListCommands(historyView_->OCHMenu(), form.PlaceCallHistoryList, TListKind::Outgoing, &form);
    historyView_->LoadOutgoingHistory();

    dialer_ = new TDialerView(form.Settings, form.DialerTab, &form, this);
    // Only IsConnected() returning exactly 1 counts as a connected call; any other value, or no
    // session, counts as not connected.
    dialer_->CallConnected = [this] {
        TTapi *tapi = form_.Tapi();
        return tapi && tapi->IsConnected() == 1;
    };
    dialer_->DialDigits = [this](const QString &digits) {
        // The digits are passed to the session as Latin-1 bytes.
        if (TTapi *tapi = form_.Tapi()) tapi->DialDigits(digits.toLatin1().constData());
    };
    dialer_->ModemOpen = [this] { return form_.Connected(); };
    dialer_->ConnectButtonClick = [this] { form_.ConnectButtonClick(); };
    dialer_->QueueCall = [this](const TOutgoingCall &call) { queue_.QueueOutgoingCall(call); };
    dialer_->LoadDialHistory();
    dialer_->LoadSpeedDialButtons();

    // The scheduled calls load after every callback above is set; SyncRows then builds the first
    // rows and button states.
    queue_.LoadScheduledCalls();
    SyncRows();
}

// The pager and controller hold pointers to queue_ and to lambdas capturing this. They are cleared
// here so that no later call from them reaches this object. calls_ is a QPointer, so this is
// skipped when the call handling was destroyed first.
TMainWindowOutgoing::~TMainWindowOutgoing() {
    // The rows go with the window; the records with the queue.
    queue_.Changed = nullptr;
    if (calls_) {
        calls_->Pager().Queue = nullptr;
        calls_->Calls().CurrentOutgoingCall = nullptr;
        calls_->Calls().Hooks.OutgoingConnected = nullptr;
        calls_->Calls().Hooks.OutgoingEnded = nullptr;
        calls_->Calls().Hooks.ShowAnsweredCallPanel = nullptr;
    }
    queue_.AddOutgoingHistory = nullptr;
}

TMainWindowOutgoing *TMainWindowOutgoing::Of(const TMainForm &form) {
    // Finds this object among the form's direct children, where the constructor placed it; null
    // before it is created.
    return form.findChild<TMainWindowOutgoing *>(QString(), Qt::FindDirectChildrenOnly);
}

TOutgoingCall *TMainWindowOutgoing::QueueOutgoingCall(const TOutgoingCall &record) {
    return queue_.QueueOutgoingCall(record);
}

void TMainWindowOutgoing::ImportQueueFile() { queue_.ImportQueueFile(); }

// Only the outgoing history is written here.
bool TMainWindowOutgoing::SaveAtExit() { return history_.SaveOutgoingHistory(); }

// ---- the call panel ----------------------------------------------------------------------------

void TMainWindowOutgoing::ShowCostLabels(bool shown) {
    // The captions are found by name, and any that are missing are skipped; captions and values
    // are shown or hidden together.
    for (const char *name : {"CallCostCaption", "PerMinuteCaption"})
        if (QLabel *caption = form_.ThisCallGroup->findChild<QLabel *>(QLatin1String(name)))
            caption->setVisible(shown);
    form_.CallCostLabel->setVisible(shown);
    form_.PerMinuteLabel->setVisible(shown);
}

void TMainWindowOutgoing::OutgoingConnected() {
    // Starts the panel of a placed call once it connects. Bit 0 of NoCharge hides the cost fields.
    // The labels are cleared so that the previous call's figures do not show before UpdateCallCost
    // fills them in.
    TOutgoingCall *call = calls_ ? calls_->Calls().CurrentOutgoingCall : nullptr;
    if (!call) return;
    queue_.Connected(*call);
    ShowCostLabels(!(call->NoCharge & 1));
    form_.CallTimeLabel->clear();
    form_.CallCostLabel->clear();
    form_.PerMinuteLabel->clear();
    form_.ThisCallGroup->show();
}

void TMainWindowOutgoing::UpdateCallPanel() {
    if (!calls_) return;
    // A placed call takes precedence. Otherwise an incoming call with a positive start time shows
    // the answered-call panel, and with neither the panel is left as it is.
    if (calls_->Calls().CurrentOutgoingCall)
        UpdateCallCost();
    else if (calls_->Calls().CallStartTime > 0)
        ShowAnsweredCallPanel();
}

void TMainWindowOutgoing::UpdateCallCost() {
    TOutgoingCall *call = calls_ ? calls_->Calls().CurrentOutgoingCall : nullptr;
    if (!call) return;
    // Length, cost and per-minute rate are computed from the record, the current time in days and
    // the settings. A call with bit 0 of NoCharge set gets only its length updated.
    const TCallCostDisplay shown =
        veltrin::UpdateCallCost(*call, Clock::Current().NowDays(), form_.Settings);
    form_.CallTimeLabel->setText(shown.Length);
    if (call->NoCharge & 1) return;
    form_.PerMinuteLabel->setText(shown.PerMinute);
    form_.CallCostLabel->setText(shown.Cost);
}

void TMainWindowOutgoing::ShowAnsweredCallPanel() {
    if (!calls_) return;
    TCallController &controller = calls_->Calls();
    // The cost of an incoming call is unknown, so both cost fields read "NA" while the length
    // counts from CallStartTime.
    ShowCostLabels(true);
    form_.CallCostLabel->setText(QStringLiteral("NA"));
    form_.PerMinuteLabel->setText(QStringLiteral("NA"));
    QString length;
    DurationBetween(controller.CallStartTime, Clock::Current().NowDays(), &length);
    form_.CallTimeLabel->setText(length);
    QString name;
    if (const TCallRecord *record = controller.CurrentCallRecord()) {
        // Finds the caller's name by scanning the top-level history rows for the node that holds
        // the controller's current record. Records are compared by address, not by content, and
        // the name is taken from the first column.
        for (int i = 0; i < form_.ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = form_.ListView1->topLevelItem(i);
            const TCallNode *node = THistoryRows::NodeOf(row);
            if (node && &node->Record == record) {
                name = row->text(0);
                break;
            }
        }
    }
    form_.StatusLabel->setText(name.isEmpty() ? QStringLiteral("Caller is unknown")
                                              : QStringLiteral("Talking to \"%1\"").arg(name));
}

void TMainWindowOutgoing::ScanOutgoingQueue() {
    // Skips the scan when the queue has no calls.
    if (!queue_.IsEmpty()) queue_.ScanOutgoingQueue();
}

TOutgoingCall *TMainWindowOutgoing::RecordOf(const QTreeWidgetItem *row) {
    // The record pointer is stored as a quintptr in column 0's UserRole. A row without it yields 0
    // and so null. The pointer stays valid only while the queue holds the record, and SyncRows
    // deletes the row when the queue drops it.
    return row ? reinterpret_cast<TOutgoingCall *>(row->data(0, Qt::UserRole).value<quintptr>())
               : nullptr;
}

// ---- the list --------------------------------------------------------------------------------

void TMainWindowOutgoing::SyncRows() {
    QTreeWidget *list = form_.ToCallListView;
    const std::vector<TOutgoingQueue::TEntry> &entries = queue_.Entries();

    // Deletes the rows whose records left the queue; deleting an item also takes it out of the
    // list.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (queue_.Find(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = rows_.erase(it);
        }
    }
    // The list counts as in order only when it has exactly one row per entry and each position
    // holds that entry's row. For example, a queue reordered from A,B to B,A puts A's row at
    // position 0 where B's row belongs, which forces a rebuild.
    bool inOrder = list->topLevelItemCount() == int(entries.size());
    for (std::size_t i = 0; inOrder && i < entries.size(); ++i)
        inOrder = list->topLevelItem(int(i)) == rows_.value(entries[i].Call.get());
    // The rebuild remembers the selection and the current row by record, takes every row out
    // without deleting it (rows_ still owns them), and re-adds the rows in queue order. New
    // records get new rows, and the selection is restored.
    if (!inOrder) {
        QSet<const TOutgoingCall *> selected;
        for (QTreeWidgetItem *row : list->selectedItems())
            selected.insert(RecordOf(row));
        const TOutgoingCall *current = RecordOf(list->currentItem());
        while (list->topLevelItemCount() > 0)
            list->takeTopLevelItem(list->topLevelItemCount() - 1);
        for (const TOutgoingQueue::TEntry &e : entries) {
            QTreeWidgetItem *&row = rows_[e.Call.get()];
            if (!row) {
                row = new QTreeWidgetItem;
                row->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(e.Call.get())));
            }
            list->addTopLevelItem(row);
            row->setSelected(selected.contains(e.Call.get()));
            if (e.Call.get() == current)
                list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
    }
    // Cell texts are refreshed on every sync, because the countdown and the status change with
    // each scan even when the order does not.
    for (const TOutgoingQueue::TEntry &e : entries) {
        QTreeWidgetItem *row = rows_.value(e.Call.get());
        const TOutgoingCall &c = *e.Call;
        SetText(row, tcName, FieldText(c.Name));
        SetText(row, tcNumber, FieldText(c.Number));
        SetText(row, tcPager, FieldText(c.PagerText));
        SetText(row, tcWhen, DateTimeText(c.When));
        SetText(row, tcRemaining, e.TimeRemaining);
        SetText(row, tcStatus, e.Status);
    }
    if (!columnsFitted_ && !entries.empty()) {
        // The first rows widen the date and time columns once, to what the user's date format
        // and a countdown of days need; afterwards the user's widths stay.
        columnsFitted_ = true;
        QHeaderView *header = list->header();
        const QFontMetrics metrics(list->font());
        const double sample = Clock::DaysFromSeconds(
            QDateTime(QDate(2000, 12, 28), QTime(22, 58, 58)).toSecsSinceEpoch());
        // Each width is the measured sample text plus 16 pixels, and a section is only ever
        // widened.
        const int when = metrics.horizontalAdvance(DateTimeText(sample)) + 16;
        const int remaining = metrics.horizontalAdvance(TimeRemainingText(10.99999)) + 16;
        header->resizeSection(tcWhen, std::max(header->sectionSize(tcWhen), when));
        header->resizeSection(tcRemaining, std::max(header->sectionSize(tcRemaining), remaining));
    }
    UpdateButtons();
}

void TMainWindowOutgoing::UpdateButtons() {
    // Delete needs a selected to-call row while the to-call list is shown. Call accepts a
    // selection in either list.
    const bool toCall = form_.Settings.ShowOutgoingCalls && SelectedRow(form_.ToCallListView);
    const bool history = SelectedRow(form_.PlaceCallHistoryList) != nullptr;
    form_.DeleteToCallButton->setEnabled(toCall);
    form_.CallOutgoingButton->setEnabled(toCall || history);
}

// ---- commands --------------------------------------------------------------------------------

void TMainWindowOutgoing::CallCallerButtonClick() {
    // Needs the dial password. The selected history row supplies the name from column 0 and the
    // number from column 1, and the call is due now.
    if (!PasswordOk(form_.Settings, paDialNumber, &form_)) return;
    QTreeWidgetItem *row = SelectedRow(form_.ListView1);
    if (!row) return;
    TOutgoingCall call = NewOutgoingCall();
    SetFieldText(call.Name, row->text(0));
    SetFieldText(call.Number, row->text(1));
    call.When = Clock::Current().NowDays();
    queue_.QueueOutgoingCall(call);
}

void TMainWindowOutgoing::QueueCall(const QString &name, const QString &number) {
    TOutgoingCall call = NewOutgoingCall();
    SetFieldText(call.Name, name);
    SetFieldText(call.Number, number);
    call.When = Clock::Current().NowDays();
    queue_.QueueOutgoingCall(call);
}

void TMainWindowOutgoing::CallPhoneBookEntryButtonClick() {
    // The phone-book list keeps the display name in column 1 and the number in column 2, not in
    // columns 0 and 1.
    if (!PasswordOk(form_.Settings, paDialNumber, &form_)) return;
    QTreeWidgetItem *row = SelectedRow(form_.PhoneBookList);
    if (!row) return;
    TOutgoingCall call = NewOutgoingCall();
    SetFieldText(call.Name, row->text(1));   // "Display Name"
    SetFieldText(call.Number, row->text(2)); // "Number"
    call.When = Clock::Current().NowDays();
    queue_.QueueOutgoingCall(call);
}

void TMainWindowOutgoing::CallOutgoingButtonClick() {
    // A selected history row takes precedence and is queued as a new call due now, including its
    // pager text. A selected to-call row is not duplicated; it is made due now instead.
    if (QTreeWidgetItem *row = SelectedRow(form_.PlaceCallHistoryList)) {
        TOutgoingCall call = NewOutgoingCall();
        SetFieldText(call.Name, row->text(0));
        SetFieldText(call.Number, row->text(1));
        SetFieldText(call.PagerText, row->text(2));
        call.When = Clock::Current().NowDays();
        queue_.QueueOutgoingCall(call);
    } else if (TOutgoingCall *call = RecordOf(SelectedRow(form_.ToCallListView))) {
        queue_.MakeDueNow(call);
    }
}

void TMainWindowOutgoing::DeleteToCallButtonClick() {
    // The records are collected before any removal, because each Remove can change the queue and
    // make SyncRows delete rows in the middle of the loop.
    QList<TOutgoingCall *> doomed;
    for (QTreeWidgetItem *row : form_.ToCallListView->selectedItems())
        if (TOutgoingCall *call = RecordOf(row)) doomed << call;
    for (TOutgoingCall *call : doomed) {
        // The call stays up; it just is no longer followed.
        if (calls_ && calls_->Calls().CurrentOutgoingCall == call)
            calls_->Calls().CurrentOutgoingCall = nullptr;
        queue_.Remove(call);
    }
}

void TMainWindowOutgoing::ScheduleCallClick() {
    TOutgoingCall call = NewOutgoingCall();
    call.When = Clock::Current().NowDays();
    // The dialog edits a call due now, and the call is queued only when the dialog reports
    // acceptance.
    if (TGetQuickDialForm::Execute(call, &form_)) queue_.QueueOutgoingCall(call);
}

void TMainWindowOutgoing::MarkPageFailed(qint64 callTime) {
    if (!calls_) return;
    TCallLog &log = calls_->CallLog();
    // Only the first call-log record with a matching CallTime gets the crPageFailed bit; its view
    // row is updated and the log saved. With no match, nothing changes.
    for (TCallNode *node = log.Head(); node; node = node->Next) {
        if (node->Record.CallTime != callTime) continue;
        node->Record.Result |= crPageFailed;
        if (log.View()) log.View()->CallChanged(node);
        log.SaveCallLog(true);
        return;
    }
}

} // namespace veltrin
