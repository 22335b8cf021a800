/*
 * Presents the call log in a tree widget and drives the toolbar actions, the context menu and an
 * event filter over it. THistoryRows maps each TCallNode of TCallLog to a row. RefreshHistory
 * walks the log, updates names from PhoneBook and sets each row's message image. It also tallies
 * new and present messages into counts_, which UpdateHistoryButtons and UpdatePopupMenu read to
 * enable and label the actions. Commands that change calls or messages go through the log or the
 * rows object, then refresh and save the log. Sort rebuilds the top-level order from keys taken
 * once per row.
 */
#include "history/HistoryList.h"

#include "history/HistoryRows.h"
#include "phonebook/PhoneBookList.h"
#include "settings/Getpasswordcode.h"
#include "settings/Message.h"
#include "settings/Settings.h"
#include "sound/Playwave.h"
#include "support/Prompt.h"
#include "support/Tfile.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

namespace veltrin {

namespace {

// The data role under which a row keeps its image index.
constexpr int ImageRole = Qt::UserRole + 2;

// Turns a Latin-1 literal into a QString for the many fixed texts below.
QString S(const char *text) { return QString::fromLatin1(text); }

// The list's images: nothing, a new message (a closed envelope with a green mark), a heard one
// (an open, grey envelope).
QIcon MessageIcon(int image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    // hiNoMessage leaves the pixmap fully transparent, so those rows show a blank icon.
    if (image != hiNoMessage) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Any image other than hiNewMessage and hiNoMessage is drawn as the grey, opened envelope.
        const bool fresh = image == hiNewMessage;
        p.setPen(QPen(fresh ? QColor(0x20, 0x40, 0x90) : QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(fresh ? QColor(0xFF, 0xF4, 0xC0) : QColor(0xEE, 0xEE, 0xEE));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        if (fresh) {
            p.drawLine(QPointF(1.5, 4.5), QPointF(8, 10));
            p.drawLine(QPointF(14.5, 4.5), QPointF(8, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x00, 0xC0, 0x00));
            p.drawEllipse(QRectF(10, 0.5, 5.5, 5.5));
        } else {
            // The flap lines run up to the top edge, giving the opened look, and the inner V marks
            // the fold.
            p.drawLine(QPointF(1.5, 4.5), QPointF(8, 0.5));
            p.drawLine(QPointF(14.5, 4.5), QPointF(8, 0.5));
            p.drawLine(QPointF(1.5, 4.5), QPointF(8, 9));
            p.drawLine(QPointF(14.5, 4.5), QPointF(8, 9));
        }
    }
    return QIcon(pixmap);
}

void SetImage(QTreeWidgetItem *row, int image) {
    // Repainting is skipped when the stored image already matches. The null-icon check still
    // forces the first icon onto a new row, whose unset data reads as 0.
    if (row->data(hcName, ImageRole).toInt() == image && !row->icon(hcName).isNull()) return;
    // The icons are built once, on the first call, which must come after the QGuiApplication
    // exists because QPixmap needs it.
    static const QIcon icons[3] = {MessageIcon(0), MessageIcon(1), MessageIcon(2)};
    row->setData(hcName, ImageRole, image);
    // Clamping keeps the array index inside 0..2 while the stored data keeps the raw value: image
    // 5 stores 5 but shows icon 2.
    row->setIcon(hcName, icons[std::clamp(image, 0, 2)]);
}

// One text serves as both the tool tip and the status bar line.
void SetHint(QAction *action, const QString &hint) {
    action->setToolTip(hint);
    action->setStatusTip(hint);
}

} // namespace

THistoryList::THistoryList(TCallLog &log, THistoryRows &rows, TSettings &settings,
                           const THistoryControls &controls, QObject *parent)
    : QObject(parent), log_(log), rows_(rows), settings_(settings), controls_(controls) {
    setObjectName(QStringLiteral("HistoryView"));
    QTreeWidget *list = controls_.List;
    // The widget's own sorting stays off; header clicks still arrive and Sort() reorders the rows
    // itself.
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The actions must exist before the connections and UpdateHistoryButtons below, which
    // dereference them.
    BuildActions();

    connect(list->header(), &QHeaderView::sectionClicked, this,
            &THistoryList::ListView1ColumnClick);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &THistoryList::UpdateHistoryButtons);
    connect(list, &QTreeWidget::currentItemChanged, this, &THistoryList::UpdateHistoryButtons);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        // The double-clicked row is made current first because ListenToMessageMenuClick acts on
        // FocusedRow.
        controls_.List->setCurrentItem(row);
        ListenToMessageMenuClick();
    });
    connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The texts and enabled states are refreshed just before the popup. The click point is
        // mapped from viewport to global coordinates.
        UpdatePopupMenu();
        ListView1PopupMenu->popup(controls_.List->viewport()->mapToGlobal(at));
    });
    if (controls_.Tabs)
        connect(controls_.Tabs, &QTabWidget::currentChanged, this, [this] {
            // Buttons are refreshed only when this history tab becomes the current one.
            if (controls_.Tabs->currentWidget() == controls_.Tab) UpdateHistoryButtons();
        });
    // The filter catches Delete and tool tips on the list, and clicks on the message count.
    // autoFillBackground lets that label's palette colour show.
    list->installEventFilter(this);
    if (controls_.NumMessages) {
        controls_.NumMessages->installEventFilter(this);
        controls_.NumMessages->setAutoFillBackground(true);
    }
    UpdateHistoryButtons();
}

THistoryList::~THistoryList() = default;

void THistoryList::BuildActions() {
    QWidget *owner = controls_.List;
    // Each action is parented to the list widget and fires a slot on this object. Toolbar and menu
    // entries share slots, so both paths run the same code.
    const auto action = [this, owner](const char *name, const char *text, auto slot) {
        auto *a = new QAction(S(text), owner);
        a->setObjectName(S(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    NewMessagesButton =
        action("NewMessagesButton", "New Messages", &THistoryList::NewMessagesButtonClick);
    EditCallerPhoneBookButton =
        action("EditCallerPhoneBookButton", "Edit", &THistoryList::EditCallerPhoneBookButtonClick);
    // This action shares the Edit slot; UpdateHistoryButtons enables at most one of the two for a
    // single selection.
    AddToPhoneBookButton = action("AddToPhoneBookButton", "Add To Phone Book",
                                  &THistoryList::EditCallerPhoneBookButtonClick);
    CallCallerButton = action("CallCallerButton", "Call", &THistoryList::CallCallerButtonClick);
    SaveWaveButton = action("SaveWaveButton", "Save", &THistoryList::SaveWaveButtonClick);
    RemoveMessagesButton =
        action("RemoveMessagesButton", "Remove Messages", &THistoryList::RemoveMessagesButtonClick);
    DeleteCallerButton =
        action("DeleteCallerButton", "Delete", &THistoryList::DeleteCallerButtonClick);
    SetHint(EditCallerPhoneBookButton, S("Edit the selected callers' phone book entries"));
    SetHint(AddToPhoneBookButton, S("Add the selected caller to the phone book"));
    SetHint(DeleteCallerButton, S("Delete the selected callers from the list"));
    if (QToolBar *bar = controls_.ToolBar) {
        bar->addAction(NewMessagesButton);
        bar->addSeparator();
        bar->addAction(EditCallerPhoneBookButton);
        bar->addAction(AddToPhoneBookButton);
        bar->addAction(CallCallerButton);
        bar->addSeparator();
        bar->addAction(SaveWaveButton);
        bar->addAction(RemoveMessagesButton);
        bar->addAction(DeleteCallerButton);
        // The tool buttons get the filter too, so their long hints use the 20-second display.
        for (QAction *a : bar->actions())
            if (QWidget *button = bar->widgetForAction(a)) button->installEventFilter(this);
    }

    ListView1PopupMenu = new QMenu(owner);
    ListView1PopupMenu->setObjectName(S("ListView1PopupMenu"));
    ListView1PopupMenu->setToolTipsVisible(true);
    ListenToMessageMenu =
        action("ListenToMessageMenu", "Listen...", &THistoryList::ListenToMessageMenuClick);
    HistorySaveMenu = action("HistorySaveMenu", "Save...", &THistoryList::SaveWaveButtonClick);
    RestoreToNew = action("RestoreToNew", "Make \"New\"", &THistoryList::RestoreToNewClick);
    CallMenu = action("CallMenu", "Call", &THistoryList::CallCallerButtonClick);
    EditMenu = action("EditMenu", "Edit", &THistoryList::EditCallerPhoneBookButtonClick);
    BlockCaller = action("BlockCaller", "Block", &THistoryList::BlockCallerClick);
    CopyToClipboard = action("CopyToClipboard", "Copy", &THistoryList::CopyToClipboardClick);
    DeleteMenu = action("DeleteMenu", "Delete", &THistoryList::DeleteCallerButtonClick);
    DeleteAll = action("DeleteAll", "Delete All Callers...", &THistoryList::DeleteAllClick);
    for (QAction *a : {ListenToMessageMenu, HistorySaveMenu, RestoreToNew})
        ListView1PopupMenu->addAction(a);
    ListView1PopupMenu->addSeparator();
    for (QAction *a : {CallMenu, EditMenu, BlockCaller, CopyToClipboard})
        ListView1PopupMenu->addAction(a);
    ListView1PopupMenu->addSeparator();
    ListView1PopupMenu->addAction(DeleteMenu);
    ListView1PopupMenu->addAction(DeleteAll);
}

// ---- the rows ---------------------------------------------------------------------------------

HistoryImage THistoryList::ImageOf(const QTreeWidgetItem *row) {
    // A null row and a row never given an image both read as hiNoMessage.
    return row ? HistoryImage(row->data(hcName, ImageRole).toInt()) : hiNoMessage;
}

void THistoryList::RefreshHistory() {
    // The live call's row (and its message being recorded) is left alone.
    const bool inCall =
        (Hooks.CallInProgress && Hooks.CallInProgress()) || log_.CurrentCallRecord() != nullptr;
    if (inCall) return;
    // The counts start at zero and CheckCallMessage adds to them for each call that has a row.
    counts_ = {};
    for (TCallNode *node = log_.Head(); node; node = node->Next) {
        QTreeWidgetItem *row = rows_.FindRow(node);
        if (!row) continue;
        if (PhoneBook) {
            QString name;
            PhoneBook->LookUpCallerName(node->Record, &name);
            // The name is replaced only when the lookup yields a non-empty name that differs, so a
            // failed lookup keeps the existing text.
            if (!name.isEmpty() && row->text(hcName) != name) row->setText(hcName, name);
        }
        SetImage(row, CheckCallMessage(log_, *node, counts_));
    }
    if (controls_.NumMessages) controls_.NumMessages->setText(QString::number(counts_.New));
    if (controls_.InternetButton)
        controls_.InternetButton->setVisible(FieldHasText(settings_.InternetLink));
    UpdateHistoryButtons();
    if (PhoneBook) PhoneBook->UpdatePhoneBookButtons();
}

void THistoryList::RefreshTimeAgo() { rows_.TimesChanged(); }

std::vector<QTreeWidgetItem *> THistoryList::SelectedRows() const {
    std::vector<QTreeWidgetItem *> rows;
    QTreeWidget *list = controls_.List;
    // Walking the top-level items returns the selected rows in display order, top to bottom.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) rows.push_back(list->topLevelItem(i));
    return rows;
}

QTreeWidgetItem *THistoryList::FocusedRow() const {
    QTreeWidgetItem *row = controls_.List->currentItem();
    // A current item that maps to no call node counts as no focused row.
    return THistoryRows::NodeOf(row) ? row : nullptr;
}

bool THistoryList::InPhoneBook(const TCallRecord &record) const {
    return PhoneBook && PhoneBook->LookUpCallerName(record);
}

bool THistoryList::IsConnected() const { return Hooks.Connected && Hooks.Connected(); }

void THistoryList::UpdateHistoryButtons() {
    const std::vector<QTreeWidgetItem *> selected = SelectedRows();
    QTreeWidgetItem *focused = FocusedRow();
    const bool any = !selected.empty();

    bool edit = false, add = false;
    // With several rows selected, Edit is offered whatever their phone book state. With one, it is
    // Edit if the caller is in the phone book and Add otherwise. With none, neither is offered.
    if (selected.size() > 1) {
        edit = true;
    } else if (selected.size() == 1) {
        const TCallNode *node = THistoryRows::NodeOf(selected.front());
        edit = node && InPhoneBook(node->Record);
        add = node && !edit;
    }
    EditCallerPhoneBookButton->setEnabled(edit && PhoneBook);
    AddToPhoneBookButton->setEnabled(add && PhoneBook);
    DeleteCallerButton->setEnabled(any);

    const bool canCall = bool(Hooks.CallBack);
    // Call needs a connection, a selection and a CallBack hook. Its hint names the focused row, or
    // else the first selected row.
    if (IsConnected() && any) {
        CallCallerButton->setEnabled(canCall);
        SetHint(CallCallerButton,
                S("Call %1").arg((focused ? focused : selected.front())->text(hcName)));
    } else {
        CallCallerButton->setEnabled(false);
        SetHint(CallCallerButton, IsConnected()
                                      ? S("Call the selected caller")
                                      : S("Can't call because you are not connected to a modem"));
    }

    NewMessagesButton->setEnabled(counts_.New > 0);
    SetHint(NewMessagesButton, NewMessagesHint(counts_.New));
    if (QLabel *label = controls_.NumMessages) {
        QPalette palette = label->palette();
        // The count label turns green while there are new messages and takes the parent's button
        // colour otherwise. The hand cursor reflects that the event filter makes it clickable.
        palette.setColor(QPalette::Window, counts_.New > 0 ? QColor(0x00, 0xFF, 0x00)
                                                           : label->parentWidget()->palette().color(
                                                                 QPalette::Button));
        label->setPalette(palette);
        label->setCursor(counts_.New > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        label->setToolTip(NewMessagesButton->toolTip());
    }

    RemoveMessagesButton->setEnabled(counts_.Present > 0);
    SetHint(RemoveMessagesButton, RemoveMessagesHint(counts_.Present));

    // Saving needs a focused row whose image shows a message, new or heard.
    if (!focused) {
        SaveWaveButton->setEnabled(false);
        SetHint(SaveWaveButton, S("Can't save as a wave file because a caller is not selected"));
    } else if (ImageOf(focused) != hiNoMessage) {
        SaveWaveButton->setEnabled(true);
        SetHint(SaveWaveButton, S("Save \"%1\" message as a wave file").arg(focused->text(hcName)));
    } else {
        SaveWaveButton->setEnabled(false);
        SetHint(SaveWaveButton, S("Can't save as a wave file because the selected caller does not "
                                  "have a message"));
    }
}

void THistoryList::UpdatePopupMenu() {
    QTreeWidgetItem *row = FocusedRow();
    const std::vector<QTreeWidgetItem *> selected = SelectedRows();
    const bool several = selected.size() > 1;
    const QString name = row ? row->text(hcName) : QString();
    const HistoryImage image = ImageOf(row);
    const TCallNode *node = THistoryRows::NodeOf(row);

    // Listen and Save both need a focused row with a message of either kind; Make "New" needs a
    // heard one.
    const bool message = row && image != hiNoMessage;
    ListenToMessageMenu->setText(message ? S("Listen to \"%1's\" Message...").arg(name)
                                         : S("Listen..."));
    ListenToMessageMenu->setEnabled(message);
    HistorySaveMenu->setText(message ? S("Save \"%1's\" Message As Wave File...").arg(name)
                                     : S("Save..."));
    HistorySaveMenu->setEnabled(message);
    const bool heard = row && image == hiHeardMessage;
    RestoreToNew->setText(heard ? S("Make \"%1's\" Message \"New\"").arg(name) : S("Make \"New\""));
    RestoreToNew->setEnabled(heard);

    CallMenu->setText(row ? S("Call \"%1\"").arg(name) : S("Call"));
    CallMenu->setEnabled(row && Hooks.CallBack && IsConnected());
    const bool inBook = node && InPhoneBook(node->Record);
    // With several rows selected, the generic text wins, but enabling still depends only on a
    // focused row and a phone book.
    if (several)
        EditMenu->setText(S("Edit Selected Callers"));
    else if (row)
        EditMenu->setText(inBook ? S("Edit \"%1\"...").arg(name)
                                 : S("Add \"%1\" To Phone Book...").arg(name));
    else
        EditMenu->setText(S("Edit"));
    EditMenu->setEnabled(row && PhoneBook);
    // Block is hidden when the focused caller is already in the phone book; with no focused row it
    // stays visible but disabled.
    BlockCaller->setVisible(!(row && inBook));
    BlockCaller->setText(row ? S("Block \"%1\" From Calling Again...").arg(name) : S("Block"));
    BlockCaller->setEnabled(row && PhoneBook);
    CopyToClipboard->setText(several ? S("Copy Selected Callers")
                             : row   ? S("Copy \"%1\"").arg(name)
                                     : S("Copy"));
    CopyToClipboard->setEnabled(row);
    DeleteMenu->setText(several ? S("Delete Selected Callers")
                        : row   ? S("Delete \"%1\"").arg(name)
                                : S("Delete"));
    DeleteMenu->setEnabled(row);
    DeleteAll->setEnabled(controls_.List->topLevelItemCount() > 0);
}

// ---- order ------------------------------------------------------------------------------------

int THistoryList::ListView1Compare(const QTreeWidgetItem *a, const QTreeWidgetItem *b) const {
    const int column = settings_.HistorySortColumn;
    const bool down = column >= 0 && column < int(sizeof settings_.HistorySortDown) &&
                      settings_.HistorySortDown[column] != 0;
    // The key is built from the same fields as in Sort, so both order rows the same way.
    const auto key = [](const QTreeWidgetItem *row) {
        return THistorySortKey{row->text(hcName), row->text(hcNumber), row->text(hcAction),
                               THistoryRows::NodeOf(row)};
    };
    return CompareHistoryRows(key(a), key(b), column, down);
}

void THistoryList::ListView1ColumnClick(int column) {
    // Columns past hcAction are ignored. Each click flips that column's stored direction, so a
    // column whose flag was 0 sorts down on its click.
    if (column < 0 || column > hcAction) return;
    settings_.HistorySortDown[column] = settings_.HistorySortDown[column] ? 0 : 1;
    settings_.HistorySortColumn = column;
    Sort();
}

void THistoryList::Sort() {
    const int column = settings_.HistorySortColumn;
    if (column < 0 || column > hcAction) return;
    QTreeWidget *list = controls_.List;
    // Selection and focus stay with their rows.
    const std::vector<QTreeWidgetItem *> selected = SelectedRows();
    QTreeWidgetItem *current = list->currentItem();
    const bool down = settings_.HistorySortDown[column] != 0;
    // Blocking signals keeps the selection changes from the removal and re-adding below from
    // firing UpdateHistoryButtons on each row.
    const QSignalBlocker blocker(list);
    // takeChildren detaches every row without deleting it, which drops the selection; that is why
    // it was saved above and is restored after the rows return.
    QList<QTreeWidgetItem *> rows = list->invisibleRootItem()->takeChildren();
    // The keys are taken once: comparing texts straight from the rows costs more than the sort.
    std::vector<std::pair<THistorySortKey, QTreeWidgetItem *>> keyed;
    keyed.reserve(std::size_t(rows.size()));
    for (QTreeWidgetItem *row : rows)
        keyed.push_back({THistorySortKey{row->text(hcName), row->text(hcNumber),
                                         row->text(hcAction), THistoryRows::NodeOf(row)},
                         row});
    // The stable sort keeps rows with equal keys in their previous order.
    std::stable_sort(keyed.begin(), keyed.end(), [column, down](const auto &a, const auto &b) {
        return CompareHistoryRows(a.first, b.first, column, down) < 0;
    });
    rows.clear();
    for (const auto &k : keyed)
        rows << k.second;
    list->addTopLevelItems(rows);
    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
    // NoUpdate makes the row current without replacing the restored selection.
    if (current) list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    if (current) list->scrollToItem(current);
}

// ---- commands ---------------------------------------------------------------------------------

int THistoryList::PlayMessage(QTreeWidgetItem *row, bool series) {
    // A row without a call returns 0 and plays nothing.
    TCallNode *node = THistoryRows::NodeOf(row);
    if (!node) return 0;
    TPlayWaveForm form(Window());
    form.SetCaller(row->text(hcName));
    form.SetCalledFrom(row->text(hcNumber));
    form.SetWhen(row->text(hcWhen));
    // The quit control is shown only when playing a series, whose loop stops on ResultQuit.
    form.SetQuitVisible(series);
    form.SetFile(TCallLog::MessagePath(FieldText(node->Record.MessageFile)));
    const int result = Prompt().Exec(form);
    // The window is modal, yet a trimmed history could have freed the call meanwhile.
    if (log_.NodeOfRecord(&node->Record) != node) return result;
    // The message counts as heard once the window closes, whatever the result; ResultErase also
    // removes its file through the log.
    node->Record.MessageHeard = 1;
    if (result == TPlayWaveForm::ResultErase) log_.DeleteMessageFile(node);
    return result;
}

void THistoryList::ListenToMessageMenuClick() {
    QTreeWidgetItem *row = FocusedRow();
    // Listening needs a focused row with a message and the listen password; the refresh and save
    // follow so the row turns to heard.
    if (!row || ImageOf(row) == hiNoMessage) return;
    if (!PasswordOk(settings_, paListenToMessages, Window())) return;
    PlayMessage(row, false);
    RefreshHistory();
    log_.SaveCallLog(true);
}

void THistoryList::RestoreToNewClick() {
    if (TCallNode *node = THistoryRows::NodeOf(FocusedRow())) {
        node->Record.MessageHeard = 0;
        RefreshHistory();
        log_.SaveCallLog(true);
    }
}

void THistoryList::NewMessagesButtonClick() {
    // counts_ comes from the last RefreshHistory, so a zero count means there is nothing to play.
    if (counts_.New == 0) return;
    if (!PasswordOk(settings_, paListenToMessages, Window())) return;
    QTreeWidget *list = controls_.List;
    list->clearSelection();
    // Oldest first: the rows of new messages from the bottom up, taken before any is played.
    std::vector<TCallNode *> fresh;
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (ImageOf(list->topLevelItem(i)) == hiNewMessage)
            if (TCallNode *node = THistoryRows::NodeOf(list->topLevelItem(i)))
                fresh.push_back(node);
    // The nodes are then ordered by CallTime, oldest first; the stable sort keeps bottom-up order
    // for equal times.
    std::stable_sort(fresh.begin(), fresh.end(), [](const TCallNode *a, const TCallNode *b) {
        return a->Record.CallTime < b->Record.CallTime;
    });
    for (TCallNode *node : fresh) {
        // The row is looked up again on each pass because the refresh after each play can change
        // the rows; a node without one is skipped.
        QTreeWidgetItem *row = rows_.FindRow(node);
        if (!row) continue;
        list->setCurrentItem(row);
        const int result = PlayMessage(row, true);
        // Refreshing after each message turns its image to heard before the next one plays.
        RefreshHistory();
        if (result == TPlayWaveForm::ResultQuit) break;
    }
    RefreshHistory();
    log_.SaveCallLog(true);
}

void THistoryList::RemoveMessagesButtonClick() {
    if (!PasswordOk(settings_, paDeleteFromHistory, Window())) return;
    // Only a return of 1 from the confirmation goes ahead; any other answer cancels.
    if (ShowAppMessage(205, QString(), mbOkCancel, Window()) != 1) return;
    QTreeWidget *list = controls_.List;
    // Each row with a message loses its message file; the calls themselves stay in the list.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (ImageOf(list->topLevelItem(i)) != hiNoMessage)
            rows_.DeleteMessageFile(list->topLevelItem(i));
    RefreshHistory();
    log_.SaveCallLog(true);
}

void THistoryList::DeleteCallerButtonClick() {
    if (SelectedRows().empty()) return;
    if (!PasswordOk(settings_, paDeleteFromHistory, Window())) return;
    if (ShowAppMessage(206, QString(), mbOkCancel, Window()) != 1) return;
    // The calls are taken before any row goes: removing a row moves the list's focus (and with
    // it the selection) to its neighbour, which must not be deleted in turn. Each call is freed
    // through the log, once.
    std::vector<TCallNode *> calls;
    // A selected row without a call is deleted on the spot, since nothing in the log owns it.
    for (QTreeWidgetItem *row : SelectedRows()) {
        if (TCallNode *node = THistoryRows::NodeOf(row))
            calls.push_back(node);
        else
            delete row;
    }
    for (TCallNode *node : calls) {
        // Each call's row is looked up again because deleting earlier rows changes the list.
        QTreeWidgetItem *row = rows_.FindRow(node);
        if (!row) continue;
        rows_.DeleteMessageFile(row);
        rows_.DeleteRow(row);
    }
    UpdateHistoryButtons();
    RefreshHistory();
    log_.SaveCallLog();
}

void THistoryList::DeleteAllClick() {
    if (!PasswordOk(settings_, paDeleteFromHistory, Window())) return;
    if (ShowAppMessage(214, QString(), mbOkCancel, Window()) != 1) return;
    // The messages go with their calls (the start-up clean-up would remove them anyway).
    for (TCallNode *node = log_.Head(); node; node = node->Next)
        log_.DeleteMessageFile(node);
    // The call list is freed only after the loop above has walked it to delete each message file.
    log_.FreeCallList();
    // The rows still point at the freed nodes until clear removes them, so nothing may read them
    // between these two lines.
    controls_.List->clear();
    UpdateHistoryButtons();
    RefreshHistory();
    log_.SaveCallLog();
}

void THistoryList::SaveWaveButtonClick() {
    QTreeWidgetItem *row = FocusedRow();
    TCallNode *node = THistoryRows::NodeOf(row);
    if (!node || ImageOf(row) == hiNoMessage) return;
    // LastWaveDir holds the folder of the last save; an empty value leaves the bare file name as
    // the start.
    const QString folder = RegistrySetting(S("LastWaveDir"), QString(), false);
    QString start = S("Message From %1.wav").arg(row->text(hcName));
    // The caller's name must not lead the file out of the chosen folder.
    start.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (!folder.isEmpty()) start = folder + QLatin1Char('/') + start;
    const QString path =
        Prompt().SaveFileName(Window(), S("Save Message"), start, S("Wave Files (*.wav)"));
    if (path.isEmpty()) return;
    // The message file is copied, so the call keeps its own message.
    TFile().Copy(TCallLog::MessagePath(FieldText(node->Record.MessageFile)), path);
    const int slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) RegistrySetting(S("LastWaveDir"), path.left(slash), true);
}

void THistoryList::BlockCallerClick() {
    TCallNode *node = THistoryRows::NodeOf(FocusedRow());
    if (!node || !PhoneBook) return;
    // The list is refreshed and duplicates checked only when the phone book reports that the block
    // took effect.
    if (PhoneBook->BlockCaller(node->Record)) {
        RefreshHistory();
        PhoneBook->CheckDuplicates();
    }
}

// The copied text is also returned to the caller.
QString THistoryList::CopyToClipboardClick() { return CopyRowsToClipboard(controls_.List); }

void THistoryList::CallCallerButtonClick() {
    // When the focused row has no call, the first selected row is used instead.
    TCallNode *node = THistoryRows::NodeOf(FocusedRow());
    if (!node) {
        const std::vector<QTreeWidgetItem *> selected = SelectedRows();
        node = selected.empty() ? nullptr : THistoryRows::NodeOf(selected.front());
    }
    if (!node || !Hooks.CallBack || !IsConnected()) return;
    if (!PasswordOk(settings_, paDialNumber, Window())) return;
    Hooks.CallBack(node->Record);
}

void THistoryList::EditCallerPhoneBookButtonClick() {
    if (!PhoneBook) return;
    std::vector<TCallRecord *> records;
    // Every selected row with a call contributes a pointer to its record, so the phone book edits
    // the log's own records.
    for (QTreeWidgetItem *row : SelectedRows())
        if (TCallNode *node = THistoryRows::NodeOf(row)) records.push_back(&node->Record);
    if (records.empty()) return;
    PhoneBook->EditCallers(records);
    RefreshHistory();
}

bool THistoryList::eventFilter(QObject *watched, QEvent *event) {
    // The hints are long sentences: they stay up for 20 seconds.
    if (event->type() == QEvent::ToolTip) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Widgets without a tool tip fall through to the default handling below.
        if (widget && !widget->toolTip().isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), widget->toolTip(),
                               widget, QRect(), 20000);
            return true;
        }
    }
    if (watched == controls_.List && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // Delete on the list runs the same delete path, with its password and confirmation, and
        // the key is consumed.
        DeleteCallerButtonClick();
        return true;
    }
    if (watched == controls_.NumMessages && event->type() == QEvent::MouseButtonRelease) {
        // A release on the count label acts as the New Messages button, which returns at once when
        // there are none.
        NewMessagesButtonClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace veltrin
