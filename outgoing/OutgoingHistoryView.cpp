/*
 * Fills the tree from TOutgoingHistory's nodes and the list from the records under the current
 * tree node, and runs the Call and Delete commands of both menus. Each tree item maps back to its
 * node through nodes_, and each list row holds its record's address in its UserRole data, so the
 * list is cleared before any record it points at is removed. Every change to the history ends in
 * RebuildTree, which remakes all items, restores the current node and the open callers, and
 * refills the list and totals through TreeView1Change. Sort directions and saved column widths
 * come from TSettings.
 */
#include "outgoing/OutgoingHistoryView.h"

#include "platform/base/Clock.h"
#include "settings/Getpasswordcode.h"
#include "settings/Settings.h"
#include "support/Prompt.h"

#include <QAction>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

namespace veltrin {

namespace {

// List column indices; hcDate is 3, the same OutgoingSortDown entry that TOutgoingQueue::Sort
// reads for its "When" order.
enum Column { hcName, hcNumber, hcPager, hcDate, hcLength, hcCost };

// Reads a fixed char field up to its first NUL, or all N bytes when it has none, as Latin-1.
template <std::size_t N> QString Text(const char (&field)[N]) {
    return QString::fromLatin1(field, int(strnlen(field, N)));
}

// Prefers the current item when it is also selected, else the first selected row; null when
// nothing is selected.
QTreeWidgetItem *SelectedRow(const QTreeWidget *list) {
    QTreeWidgetItem *current = list->currentItem();
    if (current && current->isSelected()) return current;
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

} // namespace

TOutgoingHistoryView::TOutgoingHistoryView(TOutgoingHistory &history, TSettings &settings,
                                           const TControls &controls, QObject *parent)
    : QObject(parent), history_(history), settings_(settings), c_(controls) {
    setObjectName(QStringLiteral("OutgoingHistoryView"));
    QTreeWidget *tree = c_.TreeView1;
    QTreeWidget *list = c_.PlaceCallHistoryList;
    tree->setToolTip(QStringLiteral("List of calls made via Veltrin. Right click for menu"));
    list->setToolTip(QStringLiteral("Numbers that have been called."));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->header()->setStretchLastSection(true);
    list->header()->setSectionsClickable(true);
    // Node texts are shown whole: a narrow tree scrolls rather than cutting the dates short.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Each menu is parented to its widget, which deletes it; the Delete key is a WidgetShortcut
    // added to the widget, so it fires only while that widget has focus.
    ochMenu_ = new QMenu(list);
    ochMenu_->setObjectName(QStringLiteral("OCHMenu"));
    OCHCallMenu = ochMenu_->addAction(QStringLiteral("Call"));
    OCHCallMenu->setObjectName(QStringLiteral("OCHCallMenu"));
    OCHMenuDelete = ochMenu_->addAction(QStringLiteral("Delete"));
    OCHMenuDelete->setObjectName(QStringLiteral("OCHMenuDelete"));
    OCHMenuDelete->setShortcut(QKeySequence::Delete);
    OCHMenuDelete->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(OCHMenuDelete);
    ochMenu_->addSeparator();

    treeMenu_ = new QMenu(tree);
    treeMenu_->setObjectName(QStringLiteral("TreeView1Menu"));
    TreeCallMenu = treeMenu_->addAction(QStringLiteral("Call"));
    TreeCallMenu->setObjectName(QStringLiteral("TreeCallMenu"));
    TreeDeleteMenu = treeMenu_->addAction(QStringLiteral("Delete"));
    TreeDeleteMenu->setObjectName(QStringLiteral("TreeDeleteMenu"));
    TreeDeleteMenu->setShortcut(QKeySequence::Delete);
    TreeDeleteMenu->setShortcutContext(Qt::WidgetShortcut);
    tree->addAction(TreeDeleteMenu);

    connect(OCHCallMenu, &QAction::triggered, this, &TOutgoingHistoryView::CallSelectedRows);
    connect(TreeCallMenu, &QAction::triggered, this, &TOutgoingHistoryView::CallSelectedRows);
    connect(OCHMenuDelete, &QAction::triggered, this, &TOutgoingHistoryView::DeleteSelectedRows);
    connect(TreeDeleteMenu, &QAction::triggered, this, &TOutgoingHistoryView::DeleteSelectedNode);
    connect(list, &QWidget::customContextMenuRequested, this, &TOutgoingHistoryView::OCHMenuPopup);
    connect(tree, &QWidget::customContextMenuRequested, this, &TOutgoingHistoryView::TreeMenuPopup);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
    connect(list->header(), &QHeaderView::sectionClicked, this, &TOutgoingHistoryView::ColumnClick);
    // Fills the list and the four total labels once, so they show values before any history is
    // loaded.
    TreeView1Change();
}

// The address was stored by AddHistoryRow and stays valid only while the history tree still owns
// that record.
const TOutgoingCall *TOutgoingHistoryView::RecordOf(const QTreeWidgetItem *row) {
    return row ? reinterpret_cast<const TOutgoingCall *>(
                     row->data(0, Qt::UserRole).value<quintptr>())
               : nullptr;
}

// Reverse lookup by a linear scan of nodes_, which is keyed by item; null when the node has no
// item.
QTreeWidgetItem *TOutgoingHistoryView::ItemOf(const TOutgoingHistory::TNode *node) const {
    for (auto it = nodes_.cbegin(); it != nodes_.cend(); ++it)
        if (it.value() == node) return const_cast<QTreeWidgetItem *>(it.key());
    return nullptr;
}

void TOutgoingHistoryView::LoadOutgoingHistory() {
    history_.LoadOutgoingHistory(Clock::Current().NowDays());
    RebuildTree();
}

void TOutgoingHistoryView::AddOutgoingHistory(const TOutgoingCall &call) {
    history_.AddOutgoingHistory(call);
    RebuildTree();
}

// Items are destroyed by clear(), so the current node and the open callers are remembered by node
// pointer first and matched again while the new items are made.
void TOutgoingHistoryView::RebuildTree() {
    QTreeWidget *tree = c_.TreeView1;
    const TOutgoingHistory::TNode *current = NodeOf(tree->currentItem());
    QSet<const TOutgoingHistory::TNode *> expanded;
    for (auto it = nodes_.cbegin(); it != nodes_.cend(); ++it)
        if (it.key()->isExpanded()) expanded.insert(it.value());

    // Blocks currentItemChanged during the rebuild, so the list is refilled once at the end
    // instead of at every insertion.
    const QSignalBlocker quiet(tree);
    tree->clear();
    nodes_.clear();
    QHash<const TOutgoingHistory::TNode *, QTreeWidgetItem *> items;
    QTreeWidgetItem *currentItem = nullptr;
    for (TOutgoingHistory::TNode *node : history_.Nodes()) {
        // Nodes() lists each parent before its subtree, so the parent's item is already in items
        // when a child needs it.
        QTreeWidgetItem *item = node->Parent ? new QTreeWidgetItem(items.value(node->Parent))
                                             : new QTreeWidgetItem(tree);
        item->setText(0, node->Text);
        items.insert(node, item);
        nodes_.insert(item, node);
        if (node == current) currentItem = item;
        // The root is open from the start; callers stay as the user left them.
        item->setExpanded(node->Parent == nullptr || expanded.contains(node));
    }
    // With its node gone (or at the start) the selection falls back on the root.
    if (!currentItem) currentItem = tree->topLevelItem(0);
    if (currentItem) tree->setCurrentItem(currentItem);
    TreeView1Change();
}

// Runs once, on the first non-empty list; 16 pixels are added to each measured text as padding.
void TOutgoingHistoryView::FitColumns() {
    // The first rows widen the date column once to what the user's date format needs, and
    // size the length and cost columns the user never sized to their texts.
    columnsFitted_ = true;
    QHeaderView *header = c_.PlaceCallHistoryList->header();
    const QFontMetrics metrics(c_.PlaceCallHistoryList->font());
    // A fixed sample moment whose fields all have two digits, measured in the user's date format,
    // gives the widest likely date text.
    const double sample = Clock::DaysFromSeconds(
        QDateTime(QDate(2000, 12, 28), QTime(22, 58, 58)).toSecsSinceEpoch());
    header->resizeSection(hcDate, std::max(header->sectionSize(hcDate),
                                           metrics.horizontalAdvance(DateTimeText(sample)) + 16));
    const struct {
        int column;
        QString text;
    } fits[] = {{hcLength, QStringLiteral("00:00:00")}, {hcCost, QStringLiteral("$000.00")}};
    for (const auto &fit : fits)
        if (settings_.OutgoingColumnWidths[fit.column] <= 0)
            header->resizeSection(fit.column, metrics.horizontalAdvance(fit.text) + 16);
}

// Shows the records under the current node (null when there is none), reapplies the user's last
// sort, and writes the totals; for example a TotalTime of 0.5 days is 43200 seconds.
void TOutgoingHistoryView::TreeView1Change() {
    QTreeWidget *list = c_.PlaceCallHistoryList;
    list->clear();
    const TOutgoingHistory::TNode *node = NodeOf(c_.TreeView1->currentItem());
    const std::vector<const TOutgoingCall *> records = history_.RecordsBelow(node);
    for (const TOutgoingCall *r : records)
        AddHistoryRow(*r);
    if (!columnsFitted_ && !records.empty()) FitColumns();
    if (sortColumn_ >= 0) SortRows();

    const TCallTotals totals = TotalsOf(records);
    QString total, mean;
    FormatDuration(totals.TotalTime, &total);
    FormatDuration(totals.MeanTime, &mean);
    c_.TotalCostLabel->setText(QStringLiteral("Total Cost: %1").arg(MoneyText(totals.TotalCost)));
    c_.TotalLengthLabel->setText(QStringLiteral("Total Time: %1").arg(total));
    c_.MeanCostLabel->setText(QStringLiteral("Avg Call Cost: %1").arg(MoneyText(totals.MeanCost)));
    c_.MeanLengthLabel->setText(QStringLiteral("Avg. Call Time: %1").arg(mean));
}

// A dial-as-is call shows a single blank in the pager column; the cost cell is the sum of both
// charge tiers.
void TOutgoingHistoryView::AddHistoryRow(const TOutgoingCall &r) {
    auto *row = new QTreeWidgetItem(c_.PlaceCallHistoryList);
    row->setText(hcName, Text(r.Name));
    row->setText(hcNumber, Text(r.Number));
    row->setText(hcPager, r.DialAsIs ? QStringLiteral(" ") : Text(r.PagerText));
    row->setText(hcDate, DateTimeText(r.When));
    row->setText(hcLength, LengthText(r));
    row->setText(hcCost, MoneyText(r.FirstMinutesCharge + r.ExtraMinutesCharge));
    row->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(&r)));
}

// ---- sorting ----------------------------------------------------------------------------------

void TOutgoingHistoryView::ColumnClick(int column) {
    // Columns outside the direction array are ignored.
    if (column < 0 || column >= int(sizeof settings_.OutgoingSortDown)) return;
    // Each click flips the column's flag in settings_: a column whose flag is 0 sorts downward on
    // its first click.
    settings_.OutgoingSortDown[column] = settings_.OutgoingSortDown[column] ? 0 : 1;
    sortColumn_ = column;
    SortRows();
}

void TOutgoingHistoryView::SortRows() {
    QTreeWidget *list = c_.PlaceCallHistoryList;
    const int column = sortColumn_;
    const bool down = settings_.OutgoingSortDown[column] != 0;
    QList<QTreeWidgetItem *> rows;
    // Rows are taken out, sorted and put back; stable_sort keeps rows that compare equal in their
    // previous order.
    while (list->topLevelItemCount() > 0)
        rows << list->takeTopLevelItem(0);
    std::stable_sort(rows.begin(), rows.end(),
                     [column, down](QTreeWidgetItem *a, QTreeWidgetItem *b) {
                         int order = 0;
                         // Dates compare by the record's When value, because the text order would
                         // depend on the date format.
                         if (column == hcDate) {
                             const double wa = RecordOf(a)->When, wb = RecordOf(b)->When;
                             order = wa < wb ? -1 : wa > wb ? 1 : 0;
                         } else if (column <= hcCost) {
                             // Other columns compare their cell texts by locale; a column past
                             // hcCost leaves the order as it is.
                             order = QString::localeAwareCompare(a->text(column), b->text(column));
                         }
                         return down ? order > 0 : order < 0;
                     });
    list->addTopLevelItems(rows);
}

// ---- menus and commands ------------------------------------------------------------------------

void TOutgoingHistoryView::OCHMenuPopup(const QPoint &pos) {
    QTreeWidget *list = c_.PlaceCallHistoryList;
    // Call is enabled only for a selected row that carries a record, and is labelled with its
    // name, or its number when the name is empty.
    OCHCallMenu->setEnabled(false);
    if (const TOutgoingCall *r = RecordOf(SelectedRow(list))) {
        OCHCallMenu->setEnabled(true);
        const QString name = Text(r->Name);
        OCHCallMenu->setText(
            QStringLiteral("Call \"%1\"").arg(name.isEmpty() ? Text(r->Number) : name));
    }
    OCHMenuDelete->setEnabled(!list->selectedItems().isEmpty());
    ochMenu_->popup(list->viewport()->mapToGlobal(pos));
}

void TOutgoingHistoryView::TreeMenuPopup(const QPoint &pos) {
    QTreeWidget *tree = c_.TreeView1;
    // A right click makes the item under the pointer current, which refills the list through
    // currentItemChanged before the menu opens.
    if (QTreeWidgetItem *under = tree->itemAt(pos)) tree->setCurrentItem(under);
    TOutgoingHistory::TNode *node = NodeOf(tree->currentItem());
    if (!node) return;
    // A call node is named after its caller; any other node, the root included, after its own
    // text.
    const TOutgoingHistory::TNode *caller = node->Record ? node->Parent : node;
    const QString name = caller ? caller->Text : QString();
    TreeCallMenu->setText(QStringLiteral("Call \"%1\"").arg(name));
    TreeDeleteMenu->setText(QStringLiteral("Delete \"%1\"").arg(name));
    // Call acts on the list's selection, so it is enabled only when some list row is selected.
    TreeCallMenu->setEnabled(!c_.PlaceCallHistoryList->selectedItems().isEmpty());
    treeMenu_->popup(tree->viewport()->mapToGlobal(pos));
}

void TOutgoingHistoryView::CallSelectedRows() {
    // Every selected row is queued as a copy stamped with the same moment; DialAsIs is cleared, so
    // the number is formatted again when it is dialled.
    if (!PasswordOk(settings_, paDialNumber, c_.Window)) return;
    const double now = Clock::Current().NowDays();
    for (QTreeWidgetItem *row : c_.PlaceCallHistoryList->selectedItems()) {
        const TOutgoingCall *r = RecordOf(row);
        if (!r || !QueueCall) continue;
        TOutgoingCall call = *r;
        call.When = now;
        call.DialAsIs = 0;
        QueueCall(call);
    }
}

void TOutgoingHistoryView::DeleteSelectedRows() {
    const QList<QTreeWidgetItem *> rows = c_.PlaceCallHistoryList->selectedItems();
    if (rows.isEmpty() || !PasswordOk(settings_, paDeleteFromHistory, c_.Window)) return;
    // The record addresses are collected before the rows that hold them are destroyed.
    std::vector<const TOutgoingCall *> doomed;
    for (QTreeWidgetItem *row : rows)
        if (const TOutgoingCall *r = RecordOf(row)) doomed.push_back(r);
    c_.PlaceCallHistoryList->clear(); // the rows must not outlive their records
    for (const TOutgoingCall *r : doomed)
        history_.RemoveRecord(r);
    // The file is rewritten once after all removals, then the tree is rebuilt from what remains.
    history_.SaveOutgoingHistory();
    RebuildTree();
}

void TOutgoingHistoryView::DeleteSelectedNode() {
    TOutgoingHistory::TNode *node = NodeOf(c_.TreeView1->currentItem());
    // The same guard as deleting rows: a whole caller is no less history.
    if (!node || !PasswordOk(settings_, paDeleteFromHistory, c_.Window)) return;
    Prompt().Beep();
    c_.PlaceCallHistoryList->clear();
    // Taken before DeleteNode, which frees the node.
    TOutgoingHistory::TNode *parent = node->Parent;
    history_.DeleteNode(node);
    // A caller whose last call went goes too.
    if (parent && parent->Parent && parent->Children.empty()) history_.DeleteNode(parent);
    history_.SaveOutgoingHistory();
    {
        const QSignalBlocker quiet(c_.TreeView1);
        // Moves the current item to the root with signals blocked, so RebuildTree does not look up
        // the deleted node and TreeView1Change is not run on stale rows.
        c_.TreeView1->setCurrentItem(c_.TreeView1->topLevelItem(0));
    }
    RebuildTree();
}

} // namespace veltrin
