#pragma once

// The "Outgoing Call History" tab's upper half: the tree "Calls" > caller > call (TreeView1)
// over the outgoing history, the list of the calls under the selected node
// (PlaceCallHistoryList) with the totals and means of the listed calls, its sorting and the two
// menus. The rows point at the tree's records and own nothing.

#include "outgoing/OutgoingHistory.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace veltrin {

struct TSettings;

class TOutgoingHistoryView : public QObject {
    Q_OBJECT
public:
    struct TControls {
        QWidget *Window = nullptr;
        QTreeWidget *TreeView1 = nullptr;
        QTreeWidget *PlaceCallHistoryList = nullptr;
        QLabel *TotalCostLabel = nullptr;
        QLabel *TotalLengthLabel = nullptr;
        QLabel *MeanCostLabel = nullptr;
        QLabel *MeanLengthLabel = nullptr;
    };
    TOutgoingHistoryView(TOutgoingHistory &history, TSettings &settings, const TControls &controls,
                         QObject *parent = nullptr);

    // Queues a copy of a record (the "Call" commands).
    std::function<void(const TOutgoingCall &call)> QueueCall;

    // Builds the tree from the file (at start-up).
    void LoadOutgoingHistory();
    // Files an ended call and shows it.
    void AddOutgoingHistory(const TOutgoingCall &call);
    // The list's rows for the selected node, with the totals.
    void TreeView1Change();
    void AddHistoryRow(const TOutgoingCall &record);
    // Sorts the list by a column, flipping that column's direction.
    void ColumnClick(int column);

    // The menus, for the commands other parts add (printing and export).
    QMenu *OCHMenu() const { return ochMenu_; }
    QMenu *TreeView1Menu() const { return treeMenu_; }
    QAction *OCHCallMenu = nullptr;
    QAction *OCHMenuDelete = nullptr;
    QAction *TreeCallMenu = nullptr;
    QAction *TreeDeleteMenu = nullptr;

    // Commands.
    void CallSelectedRows();
    void DeleteSelectedRows();
    void DeleteSelectedNode();

    static const TOutgoingCall *RecordOf(const QTreeWidgetItem *row);
    TOutgoingHistory::TNode *NodeOf(const QTreeWidgetItem *item) const {
        return nodes_.value(item);
    }
    QTreeWidgetItem *ItemOf(const TOutgoingHistory::TNode *node) const;

private:
    void RebuildTree();
    void OCHMenuPopup(const QPoint &pos);
    void TreeMenuPopup(const QPoint &pos);
    void SortRows();
    void FitColumns();

    TOutgoingHistory &history_;
    TSettings &settings_;
    TControls c_;
    QMenu *ochMenu_ = nullptr;
    QMenu *treeMenu_ = nullptr;
    QHash<const QTreeWidgetItem *, TOutgoingHistory::TNode *> nodes_;
    int sortColumn_ = -1;
    bool columnsFitted_ = false;
};

} // namespace veltrin
