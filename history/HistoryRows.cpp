// The rows of the history list (ListView1) for the call log's records, and the call log's text
// log. The record and file logic is in CallLog.cpp.

#include "history/CallLog.h"

#include "settings/Message.h"
#include "settings/Settings.h"
#include "support/Tfile.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>

#include <string>
#include <utility>

namespace veltrin {

namespace {

constexpr int HistoryItemType = QTreeWidgetItem::UserType + 41;

// A history row. It points at its node; deleting the row (by DeleteRow, `delete` or clearing
// the list) unlinks and frees the node, so a row and its record always go together.
class THistoryItem final : public QTreeWidgetItem {
public:
    THistoryItem(TCallLog *log, TCallNode *node)
        : QTreeWidgetItem(HistoryItemType), log_(log), node_(node)
    {
    }
    ~THistoryItem() override
    {
        // Cleared first, so that the log no longer finds this row while it unlinks the node.
        TCallNode *node = std::exchange(node_, nullptr);
        if (node && log_)
            log_->RowDeleted(node);
    }
    QVariant data(int column, int role) const override
    {
        if (role == CallNodeRole)
            return QVariant::fromValue(static_cast<void *>(node_));
        return QTreeWidgetItem::data(column, role);
    }
    TCallNode *Node() const { return node_; }
    // The node is being freed by the log itself.
    void Detach() { node_ = nullptr; }

private:
    QPointer<TCallLog> log_;
    TCallNode *node_;
};

} // namespace

void TCallLog::SetListView(QTreeWidget *listView)
{
    listView_ = listView;
}

QTreeWidget *TCallLog::ListView() const
{
    return listView_;
}

TCallNode *TCallLog::NodeOf(const QTreeWidgetItem *row)
{
    if (!row)
        return nullptr;
    if (row->type() == HistoryItemType)
        return static_cast<const THistoryItem *>(row)->Node();
    return static_cast<TCallNode *>(row->data(0, CallNodeRole).value<void *>());
}

QTreeWidgetItem *TCallLog::FindRow(const TCallNode *node) const
{
    if (!listView_ || !node)
        return nullptr;
    // The oldest calls are at the bottom and are the ones looked for most (trimming).
    for (int i = listView_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = listView_->topLevelItem(i);
        if (NodeOf(row) == node)
            return row;
    }
    return nullptr;
}

void TCallLog::DeleteRow(QTreeWidgetItem *row)
{
    delete row;
}

bool TCallLog::DeleteMessageFile(QTreeWidgetItem *row)
{
    return DeleteMessageFile(NodeOf(row));
}

void TCallLog::ForgetRow(TCallNode *node)
{
    QTreeWidgetItem *row = FindRow(node);
    if (!row)
        return;
    if (row->type() == HistoryItemType)
        static_cast<THistoryItem *>(row)->Detach();
    delete row;
}

void TCallLog::RemoveAllRows()
{
    if (!listView_)
        return;
    freeing_ = true;
    for (int i = listView_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = listView_->topLevelItem(i);
        if (row->type() != HistoryItemType)
            continue;
        static_cast<THistoryItem *>(row)->Detach();
        delete row;
    }
    freeing_ = false;
}

void TCallLog::FocusRow(TCallNode *node)
{
    QTreeWidgetItem *row = FindRow(node);
    if (!row)
        return;
    listView_->setCurrentItem(row);
    listView_->scrollToItem(row);
}

void TCallLog::ReportSaveFailure(const QString &text)
{
    ShowAppMessage(306, text, mbOkOnly, listView_ ? listView_->window() : nullptr);
}

QTreeWidgetItem *TCallLog::AddHistoryItem(TCallNode *node, bool writeTextLog)
{
    if (!node)
        return nullptr;
    TCallRecord &record = node->Record;
    QString name = LookUpDisplayName ? LookUpDisplayName(record) : QString();
    if (name.isEmpty())
        name = FieldText(record.CallerName);
    THistoryItem *row = nullptr;
    if (listView_) {
        row = new THistoryItem(this, node);
        row->setText(hcName, name);
        row->setText(hcNumber, FieldText(record.Number));
        row->setText(hcWhen, FieldText(record.WhenText));
        row->setText(hcTimeAgo, QStringLiteral(" "));
        row->setText(hcAction, ResultText(record.Result));
        listView_->insertTopLevelItem(0, row);
    }
    if (writeTextLog)
        WriteTextLog(name, record);
    return row;
}

void TCallLog::RefreshTimeAgo()
{
    if (!listView_)
        return;
    for (int i = 0; i < listView_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = listView_->topLevelItem(i);
        if (const TCallNode *node = NodeOf(row))
            row->setText(hcTimeAgo, TimeAgoText(node->Record.CallTime));
    }
}

bool TCallLog::WriteTextLog(const QString &shownName, const TCallRecord &record)
{
    if (!FieldHasText(settings_.LogFile))
        return false;
    const QByteArray name = shownName.toLatin1();
    const QByteArray result = ResultText(record.Result).toLatin1();
    const QByteArray number = FieldText(record.Number).toLatin1();
    const QByteArray when = FieldText(record.WhenText).toLatin1();
    const int length = std::snprintf(nullptr, 0, "%-32s\t%-24s\t%-24s\t%s\r\n", name.constData(),
                                     number.constData(), when.constData(), result.constData());
    if (length <= 0)
        return false;
    std::string line(std::size_t(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), "%-32s\t%-24s\t%-24s\t%s\r\n", name.constData(),
                  number.constData(), when.constData(), result.constData());
    TFile file;
    if (!file.Open(FieldText(settings_.LogFile), TFile::fmWrite))
        return false;
    if (file.SeekEnd() < 0)
        return false;
    return file.Write(line.data(), length) == length;
}

} // namespace veltrin
