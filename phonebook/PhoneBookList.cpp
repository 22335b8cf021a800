/*
 * Keeps the Phone Book tab's tree widget in step with TPhoneBook. Each row stores a pointer to its
 * entry under EntryRole, and rows_ maps each entry back to its row, so adds, edits, deletes, sorts
 * and refreshes touch both. Commands come from the toolbar actions, the context menu,
 * double-clicks and key presses. Edits and adds end in AfterChange, which saves, asks the history
 * to refresh through Hooks, reports duplicates and updates the buttons and backup label. Calls are
 * offered only while the Hooks report a connection, and a restore reloads the whole list from the
 * replaced file.
 */
#include "phonebook/PhoneBookList.h"

#include "history/CallLog.h"
#include "history/HistoryRows.h"
#include "phonebook/Getnewentry.h"
#include "phonebook/PhoneBookBackup.h"
#include "platform/base/Clock.h"
#include "settings/Message.h"
#include "settings/Settings.h"
#include "support/ListCommands.h"
#include "support/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

namespace veltrin {

namespace {

// CheckDuplicates fills %1 to %4 with the display name and key of the first entry of a pair, then
// of the second.
constexpr const char *DuplicatesText =
    "You have duplicate phone book entries.\rThe entries are:\rDisplay Name: \"%1\"\tKey: "
    "\"%2\"\rDisplay Name: \"%3\"\tKey: \"%4\"\rThey have been highlighted in the phone book "
    "list if you wish to edit or remove them.";

// Message ids passed to ShowAppMessage with the save-failure, backup-result and
// delete-confirmation texts.
constexpr int SaveFailedMessage = 300;
constexpr int BackupDoneMessage = 303;
constexpr int DeleteMessage = 304;

// The data role under which a row gives its entry (the phone book owns the entry).
constexpr int EntryRole = Qt::UserRole + 1;

// Used both when a row is made and when its entry changes, so the same ColumnText is shown for
// every column.
void SetRowTexts(QTreeWidgetItem *row, const TPhoneBookEntry &entry) {
    for (int c = 0; c < PhoneBookColumnCount; ++c)
        row->setText(c, ColumnText(entry, c));
}

// The key shown in the duplicates message is the display name when KeyType is 1, else the number.
QString KeyText(const TPhoneBookEntry &e) {
    return e.KeyType == 1 ? FieldText(e.DisplayName) : FieldText(e.Number);
}

QString Quoted(const char *format, const QString &name) {
    return QString::fromLatin1(format).arg(name);
}

} // namespace

// Joins the selected top-level rows, in list order, as comma-separated column texts with CRLF
// between lines. The text goes to the clipboard when one exists and is returned either way. With
// no selection the result is an empty string.
QString CopyRowsToClipboard(QTreeWidget *list) {
    QStringList lines;
    int subItems = -1;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        if (!row->isSelected()) continue;
        // Every line has as many sub-items as the first.
        if (subItems < 0) subItems = list->columnCount() - 1;
        QString line = row->text(0);
        for (int c = 1; c <= subItems; ++c)
            line += QLatin1Char(',') + row->text(c);
        lines << line;
    }
    const QString text = lines.join(QStringLiteral("\r\n"));
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    return text;
}

// Requires List to be set, since it is used without a check. ToolBar, Tabs, Tab and
// LastBackupLabel may be null. Every action is created before UpdatePhoneBookButtons and
// UpdateBackupLabel run at the end, because both touch the actions unconditionally.
TPhoneBookList::TPhoneBookList(TPhoneBook &book, TSettings &settings,
                               const TPhoneBookControls &controls, QObject *parent)
    : QObject(parent), book_(book), settings_(settings), controls_(controls) {
    setObjectName(QStringLiteral("PhoneBookView"));
    QTreeWidget *list = controls_.List;
    // The widget never sorts by itself. Header clicks reach ColumnClick, and Sort reorders the
    // rows after the book's own order.
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->installEventFilter(this);

    QStyle *style = list->style();
    // With no toolbar the actions are owned by this object, so they still exist for the button
    // updates that always use them.
    auto makeAction = [this](const char *name, const QString &text, const QIcon &icon) {
        auto *a = new QAction(icon, text,
                              controls_.ToolBar ? static_cast<QObject *>(controls_.ToolBar)
                                                : static_cast<QObject *>(this));
        a->setObjectName(QLatin1String(name));
        if (controls_.ToolBar) controls_.ToolBar->addAction(a);
        return a;
    };
    AddNewPhoneBookButton = makeAction("AddNewPhoneBookButton", QStringLiteral("New"),
                                       style->standardIcon(QStyle::SP_FileIcon));
    AddNewPhoneBookButton->setToolTip(QStringLiteral("Add a new caller to the phone book"));
    EditPhoneBookItem = makeAction("EditPhoneBookItem", QStringLiteral("Edit"),
                                   style->standardIcon(QStyle::SP_FileDialogDetailedView));
    DeletePhoneBookEntryButton = makeAction("DeletePhoneBookEntryButton", QStringLiteral("Delete"),
                                            style->standardIcon(QStyle::SP_TrashIcon));
    CallPhoneBookEntryButton = makeAction("CallPhoneBookEntryButton", QStringLiteral("Call"),
                                          QIcon(QStringLiteral(":/icons/answer.svg")));
    if (controls_.ToolBar) controls_.ToolBar->addSeparator();
    BackupPhoneBookButton = makeAction("BackupPhoneBookButton", QStringLiteral("Backup"),
                                       style->standardIcon(QStyle::SP_DialogSaveButton));
    BackupPhoneBookButton->setToolTip(QStringLiteral("Backup/Save this phone book"));
    RestorePhoneBookButton = makeAction("RestorePhoneBookButton", QStringLiteral("Restore"),
                                        style->standardIcon(QStyle::SP_DialogOpenButton));
    RestorePhoneBookButton->setToolTip(QStringLiteral("Open a phone book"));

    // Parented to the list, so the menu is destroyed with it.
    PhoneBookMenu = new QMenu(list);
    PhoneBookMenu->setObjectName(QStringLiteral("PhoneBookMenu"));
    auto menuItem = [this](const char *name, const char *text) {
        QAction *a = PhoneBookMenu->addAction(QLatin1String(text));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    PhoneBookMenuCall = menuItem("PhoneBookMenuCall", "Call");
    PhoneBookMenuEdit = menuItem("PhoneBookMenuEdit", "Edit...");
    PhoneBookMenuDelete = menuItem("PhoneBookMenuDelete", "Delete");
    PhoneBookMenuCopy = menuItem("PhoneBookMenuCopy", "Copy");
    PhoneBookMenu->addSeparator();
    PhoneBookMenuNew = menuItem("PhoneBookMenuNew", "New...");
    // PhoneBookMenuPrint and ExportPhoneBookToTextFile.
    AddListCommands(PhoneBookMenu, list, TListKind::PhoneBook, controls_.Window);

    connect(AddNewPhoneBookButton, &QAction::triggered, this,
            &TPhoneBookList::AddNewPhoneBookButtonClick);
    connect(PhoneBookMenuNew, &QAction::triggered, this,
            &TPhoneBookList::AddNewPhoneBookButtonClick);
    connect(EditPhoneBookItem, &QAction::triggered, this, &TPhoneBookList::EditPhoneBookItemClick);
    connect(PhoneBookMenuEdit, &QAction::triggered, this, &TPhoneBookList::EditPhoneBookItemClick);
    connect(DeletePhoneBookEntryButton, &QAction::triggered, this,
            &TPhoneBookList::DeletePhoneBookEntryButtonClick);
    connect(PhoneBookMenuDelete, &QAction::triggered, this,
            &TPhoneBookList::DeletePhoneBookEntryButtonClick);
    connect(CallPhoneBookEntryButton, &QAction::triggered, this,
            &TPhoneBookList::CallPhoneBookEntryButtonClick);
    connect(PhoneBookMenuCall, &QAction::triggered, this,
            &TPhoneBookList::CallPhoneBookEntryButtonClick);
    connect(PhoneBookMenuCopy, &QAction::triggered, this, &TPhoneBookList::CopyClick);
    connect(BackupPhoneBookButton, &QAction::triggered, this,
            &TPhoneBookList::BackupPhoneBookButtonClick);
    connect(RestorePhoneBookButton, &QAction::triggered, this,
            &TPhoneBookList::RestorePhoneBookButtonClick);

    connect(list, &QTreeWidget::itemSelectionChanged, this,
            &TPhoneBookList::UpdatePhoneBookButtons);
    connect(list, &QTreeWidget::currentItemChanged, this, &TPhoneBookList::UpdatePhoneBookButtons);
    // A double-click edits only when the Edit action is enabled, which needs a selection.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (EditPhoneBookItem->isEnabled()) EditPhoneBookItemClick();
    });
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
        // Menu texts and enabled states are recomputed just before each popup, from the current
        // selection and focus.
        UpdatePopupMenu();
        PhoneBookMenu->popup(list->viewport()->mapToGlobal(at));
    });
    connect(list->header(), &QHeaderView::sectionClicked, this, &TPhoneBookList::ColumnClick);
    if (controls_.Tabs && controls_.Tab) {
        // Only switching to this view's tab re-sorts and refreshes, through TabShown.
        connect(controls_.Tabs, &QTabWidget::currentChanged, this, [this](int index) {
            if (controls_.Tabs->widget(index) == controls_.Tab) TabShown();
        });
    }

    // The phone book may outlive this view (the main window frees its children in order).
    book_.OnEntryChanged = [self = QPointer<TPhoneBookList>(this)](TPhoneBookEntry *entry) {
        if (self) self->RefreshRow(entry);
    };
    // Sets the initial button and label states for the empty list.
    UpdatePhoneBookButtons();
    UpdateBackupLabel();
}

TPhoneBookList::~TPhoneBookList() = default;

// ---- the file ---------------------------------------------------------------------------------

int TPhoneBookList::LoadPhoneBook() {
    // loadFailed_ marks a file that exists but can't be read, so SaveAtExit won't overwrite it
    // with an empty book. A missing file is not a failure.
    const QFileInfo file(QString::fromLatin1(PhoneBookFileName));
    loadFailed_ = file.exists() && !file.isReadable();
    changedSinceLoad_ = false;
    // The old rows are dropped before the book reloads. RebuildRows then makes one row per loaded
    // entry, and the history names are refreshed against the new book.
    RemoveAllRows();
    book_.LoadPhoneBook();
    RebuildRows();
    if (Hooks.RefreshHistory) Hooks.RefreshHistory();
    UpdateBackupLabel();
    // Returns the number of entries loaded.
    return book_.Count();
}

bool TPhoneBookList::SavePhoneBook() {
    // Marked before saving, so once any save has been attempted, SaveAtExit no longer skips the
    // final save, even if this one fails.
    changedSinceLoad_ = true;
    if (book_.SavePhoneBook()) return true;
    ShowAppMessage(SaveFailedMessage,
                   QStringLiteral("Can't open database \"%1\"\rReason: %2")
                       .arg(QString::fromLatin1(PhoneBookFileName), book_.ErrorText()),
                   mbOkOnly, Window());
    return false;
}

bool TPhoneBookList::SaveAtExit() {
    // Skips the save only when the file was unreadable at load, nothing changed since, and the
    // book is empty. It returns false then, as it does when saving fails.
    if (loadFailed_ && !changedSinceLoad_ && book_.Count() == 0) return false;
    return SavePhoneBook();
}

// ---- rows -------------------------------------------------------------------------------------

TPhoneBookEntry *TPhoneBookList::EntryOf(const QTreeWidgetItem *row) {
    // The entry pointer is stored as a quintptr on column 0 by MakeRow. A null row gives null.
    return row ? reinterpret_cast<TPhoneBookEntry *>(row->data(0, EntryRole).value<quintptr>())
               : nullptr;
}

QTreeWidgetItem *TPhoneBookList::RowOf(const TPhoneBookEntry *entry) const {
    // An entry without a row gives null.
    return rows_.value(entry, nullptr);
}

// The row is registered in rows_ at once but enters the widget only when the caller adds it.
QTreeWidgetItem *TPhoneBookList::MakeRow(TPhoneBookEntry *entry) {
    auto *row = new QTreeWidgetItem;
    row->setData(0, EntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
    SetRowTexts(row, *entry);
    rows_.insert(entry, row);
    return row;
}

void TPhoneBookList::RemoveAllRows() {
    // The rows go while their entries are still there; nothing is told until the list is whole.
    const QSignalBlocker blocker(controls_.List);
    controls_.List->clear();
    rows_.clear();
}

void TPhoneBookList::RebuildRows() {
    QTreeWidget *list = controls_.List;
    RemoveAllRows();
    rows_.reserve(book_.Count());
    QList<QTreeWidgetItem *> rows;
    rows.reserve(book_.Count());
    for (int i = 0; i < book_.Count(); ++i)
        rows << MakeRow(book_.Entry(i));
    // All rows are added in one call rather than one by one.
    list->addTopLevelItems(rows);
    UpdatePhoneBookButtons();
}

TPhoneBookEntry *TPhoneBookList::AddOrUpdatePhoneBookItem(const TPhoneBookEntry &entry) {
    // Known means the book already holds this very entry object. Otherwise, or when such an entry
    // has no row yet, the entry the book returns gets a new row at the end of the list.
    const bool known = book_.Contains(&entry);
    TPhoneBookEntry *e = book_.AddOrUpdatePhoneBookItem(entry);
    if (known && RowOf(e))
        RefreshRow(e);
    else
        controls_.List->addTopLevelItem(MakeRow(e));
    // Marks the change even though saving is left to the caller.
    changedSinceLoad_ = true;
    return e;
}

void TPhoneBookList::RefreshRow(const TPhoneBookEntry *entry) {
    // An entry without a row is ignored.
    if (QTreeWidgetItem *row = RowOf(entry)) SetRowTexts(row, *entry);
}

// Returns the entries of the selected top-level rows, in list order. Rows without an entry are
// skipped, and the vector is a copy that stays valid while the caller edits.
std::vector<TPhoneBookEntry *> TPhoneBookList::SelectedEntries() const {
    std::vector<TPhoneBookEntry *> out;
    QTreeWidget *list = controls_.List;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *row = list->topLevelItem(i); row->isSelected())
            if (TPhoneBookEntry *e = EntryOf(row)) out.push_back(e);
    return out;
}

// ---- lookups for the history ------------------------------------------------------------------

bool TPhoneBookList::LookUpCallerName(const TCallRecord &record, QString *name) const {
    return book_.LookUpCallerName(record, name);
}

// Returns the display name of the entry matching a new call, or an empty string when none matches.
// An entry still without an original name takes the caller name from the record, and the book is
// told of that change.
QString TPhoneBookList::NameForNewCall(TCallRecord &record) {
    TPhoneBookEntry *entry = book_.FindPhoneBookEntry(record);
    if (!entry) return QString();
    if (entry->OriginalName[0] == '\0') {
        SetFieldText(entry->OriginalName, FieldText(record.CallerName));
        book_.EntryChanged(entry);
    }
    return FieldText(entry->DisplayName);
}

// Rewrites the name column of each history row from the phone book, setting text only where it
// differs. Rows without a call node are left alone. An unmatched caller gets whatever
// LookUpCallerName leaves in the empty name.
void TPhoneBookList::RefreshHistoryNames(THistoryRows &rows) {
    QTreeWidget *history = rows.ListView();
    if (!history) return;
    for (int i = 0; i < history->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = history->topLevelItem(i);
        const TCallNode *node = THistoryRows::NodeOf(row);
        if (!node) continue;
        QString name;
        book_.LookUpCallerName(node->Record, &name);
        if (row->text(hcName) != name) row->setText(hcName, name);
    }
}

// ---- commands ---------------------------------------------------------------------------------

bool TPhoneBookList::EditPhoneBookEntry(TPhoneBookEntry &entry, int mode) {
    // Opens the entry dialog with this view's window as parent. It returns false when the dialog
    // is cancelled.
    return veltrin::EditPhoneBookEntry(entry, mode, Window());
}

// The common ending of adds and edits: save, refresh the history, report duplicates, then update
// the buttons and label. Deletion has its own ending without the duplicate check.
void TPhoneBookList::AfterChange() {
    SavePhoneBook();
    if (Hooks.RefreshHistory) Hooks.RefreshHistory();
    CheckDuplicates();
    UpdatePhoneBookButtons();
    UpdateBackupLabel();
}

void TPhoneBookList::AddNewPhoneBookButtonClick() {
    TPhoneBookEntry entry =
        NewPhoneBookEntry(QStringLiteral("New Caller"), QStringLiteral("111-111-1111"));
    // Cancelling the dialog adds and saves nothing.
    if (!EditPhoneBookEntry(entry, TGetNewName::Adding)) return;
    TPhoneBookEntry *added = AddOrUpdatePhoneBookItem(entry);
    // The new row becomes the current row and the only one selected, and is scrolled into view.
    if (QTreeWidgetItem *row = RowOf(added)) {
        controls_.List->clearSelection();
        controls_.List->setCurrentItem(row);
        controls_.List->scrollToItem(row);
    }
    AfterChange();
}

void TPhoneBookList::EditPhoneBookItemClick() {
    bool changed = false;
    // Selected entries are edited one after another in list order. Cancelling one dialog stops the
    // loop, but edits already accepted are still saved by AfterChange.
    for (TPhoneBookEntry *entry : SelectedEntries()) {
        if (!EditPhoneBookEntry(*entry, TGetNewName::Editing)) break;
        AddOrUpdatePhoneBookItem(*entry);
        changed = true;
    }
    if (changed)
        AfterChange();
    else
        UpdatePhoneBookButtons();
}

void TPhoneBookList::DeletePhoneBookEntryButtonClick() {
    const std::vector<TPhoneBookEntry *> selected = SelectedEntries();
    // Nothing selected means no prompt and no change.
    if (selected.empty()) return;
    const QString text =
        selected.size() > 1
            ? QStringLiteral("Delete all selected phone book entries?")
            : Quoted("Delete \"%1\" from the phone book", FieldText(selected[0]->DisplayName));
    // Any answer other than 1 leaves every entry in place.
    if (ShowAppMessage(DeleteMessage, text, mbOkCancel, Window()) != 1) return;
    {
        // Signals are blocked while rows are deleted, so the selection slots don't run against a
        // half-removed list. Each row is deleted and unregistered before its entry leaves the
        // book.
        const QSignalBlocker blocker(controls_.List);
        for (TPhoneBookEntry *entry : selected) {
            delete rows_.take(entry);
            book_.Remove(entry);
        }
    }
    // The buttons and label are refreshed after the save, because the selection signal was blocked
    // during removal.
    SavePhoneBook();
    if (Hooks.RefreshHistory) Hooks.RefreshHistory();
    UpdatePhoneBookButtons();
    UpdateBackupLabel();
}

void TPhoneBookList::CallPhoneBookEntryButtonClick() {
    TPhoneBookEntry *entry = EntryOf(controls_.List->currentItem());
    // Needs a focused row with an entry, a live connection and a call hook. Otherwise nothing
    // happens.
    if (!entry || !IsConnected() || !Hooks.CallEntry) return;
    Hooks.CallEntry(*entry);
}

void TPhoneBookList::CopyClick() { CopyRowsToClipboard(controls_.List); }

// For each call record, an existing entry is edited in place. Otherwise a new entry built from the
// record's caller name and number, with the caller name again as its third field, is offered for
// adding. Null records are skipped, and cancelling stops the loop, but earlier changes are still
// saved.
void TPhoneBookList::EditCallers(const std::vector<TCallRecord *> &records) {
    bool changed = false;
    for (TCallRecord *record : records) {
        if (!record) continue;
        if (TPhoneBookEntry *entry = book_.FindPhoneBookEntry(*record)) {
            if (!EditPhoneBookEntry(*entry, TGetNewName::Editing)) break;
            AddOrUpdatePhoneBookItem(*entry);
        } else {
            TPhoneBookEntry fresh =
                NewPhoneBookEntry(FieldText(record->CallerName), FieldText(record->Number),
                                  FieldText(record->CallerName));
            if (!EditPhoneBookEntry(fresh, TGetNewName::Adding)) break;
            AddOrUpdatePhoneBookItem(fresh);
        }
        changed = true;
    }
    if (changed)
        AfterChange();
    else
        UpdatePhoneBookButtons();
}

// Offers a new entry for the record's caller with KeyType 1, so it is keyed by display name, and
// the pbHangUp action. Returns false, with nothing added, when the dialog is cancelled.
bool TPhoneBookList::BlockCaller(const TCallRecord &record) {
    TPhoneBookEntry entry = NewPhoneBookEntry(
        FieldText(record.CallerName), FieldText(record.Number), FieldText(record.CallerName));
    entry.KeyType = 1;
    entry.Action = pbHangUp;
    if (!EditPhoneBookEntry(entry, TGetNewName::Adding)) return false;
    AddOrUpdatePhoneBookItem(entry);
    AfterChange();
    return true;
}

// Shows one message per duplicate pair from the book and selects both rows. The first pair
// switches to the tab and clears the selection, so later pairs add to the highlight. Returns the
// number of pairs; with zero pairs nothing changes.
int TPhoneBookList::CheckDuplicates() {
    const std::vector<std::pair<int, int>> pairs = book_.FindDuplicates();
    QTreeWidget *list = controls_.List;
    bool first = true;
    for (const auto &[i, j] : pairs) {
        const TPhoneBookEntry *a = book_.Entry(i);
        const TPhoneBookEntry *b = book_.Entry(j);
        QTreeWidgetItem *rowA = RowOf(a);
        QTreeWidgetItem *rowB = RowOf(b);
        if (first) {
            first = false;
            if (controls_.Tabs && controls_.Tab) controls_.Tabs->setCurrentWidget(controls_.Tab);
            list->clearSelection();
        }
        if (rowA) rowA->setSelected(true);
        if (rowB) rowB->setSelected(true);
        // Only the first row of each pair is scrolled into view.
        if (rowA) list->scrollToItem(rowA);
        Prompt().MessageBox(Window(),
                            QString::fromLatin1(DuplicatesText)
                                .arg(FieldText(a->DisplayName), KeyText(*a),
                                     FieldText(b->DisplayName), KeyText(*b)),
                            QStringLiteral(" "), MB_OK);
    }
    return static_cast<int>(pairs.size());
}

bool TPhoneBookList::IsConnected() const {
    // Calls are placed by the outgoing-call part; until it is there nothing is offered.
    return Hooks.Connected && Hooks.CallEntry && Hooks.Connected();
}

// Edit and Delete are enabled whenever anything is selected, with tooltips naming the single entry
// or all of them. Call needs a connection and a selection, and is named after the focused entry,
// or after the first selected one when no row is focused.
void TPhoneBookList::UpdatePhoneBookButtons() {
    const std::vector<TPhoneBookEntry *> selected = SelectedEntries();
    const QString name = selected.empty() ? QString() : FieldText(selected[0]->DisplayName);
    if (selected.size() > 1) {
        EditPhoneBookItem->setEnabled(true);
        EditPhoneBookItem->setToolTip(QStringLiteral("Edit all the selected phonebook entries"));
        DeletePhoneBookEntryButton->setEnabled(true);
        DeletePhoneBookEntryButton->setToolTip(
            QStringLiteral("Delete all the selected phonebook entries"));
    } else if (selected.size() == 1) {
        EditPhoneBookItem->setEnabled(true);
        EditPhoneBookItem->setToolTip(Quoted("Edit \"%1\"", name));
        DeletePhoneBookEntryButton->setEnabled(true);
        DeletePhoneBookEntryButton->setToolTip(Quoted("Delete \"%1\" from the phone book", name));
    } else {
        EditPhoneBookItem->setEnabled(false);
        EditPhoneBookItem->setToolTip(
            QStringLiteral("Can't edit because nothing is selected in the list"));
        DeletePhoneBookEntryButton->setEnabled(false);
        DeletePhoneBookEntryButton->setToolTip(
            QStringLiteral("Can't delete anything because nothing is selected in the list"));
    }
    const TPhoneBookEntry *focused = EntryOf(controls_.List->currentItem());
    if (IsConnected() && !selected.empty()) {
        const QString callName = FieldText((focused ? focused : selected[0])->DisplayName);
        CallPhoneBookEntryButton->setEnabled(true);
        CallPhoneBookEntryButton->setToolTip(Quoted("Call \"%1\"", callName));
    } else {
        CallPhoneBookEntryButton->setEnabled(false);
        CallPhoneBookEntryButton->setToolTip(
            QStringLiteral("Can't call because you are not connected to a modem"));
    }
}

// With nothing selected, every item is disabled with its plain text. Otherwise the focused entry,
// or the first selected one, names Call and the single-row Copy, while Edit and Delete name the
// first selected entry.
void TPhoneBookList::UpdatePopupMenu() {
    const std::vector<TPhoneBookEntry *> selected = SelectedEntries();
    const TPhoneBookEntry *focused = EntryOf(controls_.List->currentItem());
    if (!focused && !selected.empty()) focused = selected[0];
    const QString focusedName = focused ? FieldText(focused->DisplayName) : QString();
    if (selected.empty()) {
        PhoneBookMenuCall->setText(QStringLiteral("Call"));
        PhoneBookMenuCall->setEnabled(false);
        PhoneBookMenuEdit->setText(QStringLiteral("Edit..."));
        PhoneBookMenuEdit->setEnabled(false);
        PhoneBookMenuDelete->setText(QStringLiteral("Delete"));
        PhoneBookMenuDelete->setEnabled(false);
        PhoneBookMenuCopy->setText(QStringLiteral("Copy"));
        PhoneBookMenuCopy->setEnabled(false);
        return;
    }
    PhoneBookMenuCall->setText(Quoted("Call \"%1\"...", focusedName));
    // Call also needs a connection, even though the other items are enabled.
    PhoneBookMenuCall->setEnabled(IsConnected() && focused);
    PhoneBookMenuEdit->setEnabled(true);
    PhoneBookMenuDelete->setEnabled(true);
    PhoneBookMenuCopy->setEnabled(true);
    if (selected.size() > 1) {
        PhoneBookMenuEdit->setText(QStringLiteral("Edit Selected Phone Book Entries..."));
        PhoneBookMenuDelete->setText(QStringLiteral("Delete Selected Phone Book Entries"));
        PhoneBookMenuCopy->setText(QStringLiteral("Copy Selected Phone Book Entries"));
    } else {
        const QString name = FieldText(selected[0]->DisplayName);
        PhoneBookMenuEdit->setText(Quoted("Edit \"%1\"...", name));
        PhoneBookMenuDelete->setText(Quoted("Delete \"%1\"", name));
        PhoneBookMenuCopy->setText(Quoted("Copy \"%1\"", focusedName));
    }
}

// Searches forward from the row after the focused one, wrapping around, for a row whose chosen
// column starts with key. With 4 rows and row 2 focused, the order is 3, 0, 1, 2, so the focused
// row itself is tried last. With no focused row nothing happens. Otherwise the selection is
// cleared even when nothing matches, and a match becomes the only selected and current row.
QTreeWidgetItem *TPhoneBookList::FindRowByInitial(QChar key, int column) {
    QTreeWidget *list = controls_.List;
    QTreeWidgetItem *focused = list->currentItem();
    if (!focused) return nullptr;
    // Column 1 searches the number column; any other value searches the display name.
    const int listColumn = column == 1 ? pcNumber : pcDisplayName;
    list->clearSelection();
    const int count = list->topLevelItemCount();
    const int start = list->indexOfTopLevelItem(focused);
    for (int step = 1; step <= count; ++step) {
        QTreeWidgetItem *row = list->topLevelItem((start + step) % count);
        if (row->text(listColumn).startsWith(key)) {
            list->scrollToItem(row);
            row->setSelected(true);
            // NoUpdate moves the focus without changing the selection just set.
            list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
            UpdatePhoneBookButtons();
            return row;
        }
    }
    UpdatePhoneBookButtons();
    return nullptr;
}

bool TPhoneBookList::eventFilter(QObject *watched, QEvent *event) {
    if (watched == controls_.List && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        // Shift and keypad are masked out, so shifted letters and keypad digits still search.
        const Qt::KeyboardModifiers mods =
            key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        // Delete works with any modifiers, because it is tested before the modifier check.
        if (code == Qt::Key_Delete) {
            DeletePhoneBookEntryButtonClick();
            return true;
        }
        if (mods == Qt::NoModifier) {
            // The list's own incremental search would fight this one: the key is swallowed.
            if (code >= Qt::Key_A && code <= Qt::Key_Z) {
                // Qt's codes for A to Z and 0 to 9 equal the uppercase letters and digits. The
                // case-sensitive startsWith therefore matches rows beginning with an uppercase
                // letter.
                FindRowByInitial(QChar(code), 0);
                return true;
            }
            if (code >= Qt::Key_0 && code <= Qt::Key_9) {
                FindRowByInitial(QChar(code), 1);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- order ------------------------------------------------------------------------------------

void TPhoneBookList::Sort() {
    // A saved column out of range falls back to pcOriginalName. Each column keeps its own
    // direction in PhoneBookSortDown.
    int column = settings_.PhoneBookSortColumn;
    if (column < 0 || column >= PhoneBookColumnCount) column = pcOriginalName;
    const bool down = settings_.PhoneBookSortDown[column] != 0;
    book_.Sort(column, down);

    // The rows follow the phone book's new order; selection and focus stay with their entries.
    QTreeWidget *list = controls_.List;
    const std::vector<TPhoneBookEntry *> selected = SelectedEntries();
    TPhoneBookEntry *current = EntryOf(list->currentItem());
    // Signals stay blocked while rows are detached and re-added, so the selection slots don't see
    // the list empty.
    const QSignalBlocker blocker(list);
    // takeChildren detaches the rows without deleting them. They are put back in the book's order,
    // found through rows_.
    const QList<QTreeWidgetItem *> taken = list->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(taken.size());
    for (int i = 0; i < book_.Count(); ++i)
        if (QTreeWidgetItem *row = RowOf(book_.Entry(i))) rows << row;
    list->addTopLevelItems(rows);
    for (TPhoneBookEntry *e : selected)
        if (QTreeWidgetItem *row = RowOf(e)) row->setSelected(true);
    if (QTreeWidgetItem *row = RowOf(current))
        list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
}

void TPhoneBookList::ColumnClick(int column) {
    if (column < 0 || column >= PhoneBookColumnCount) return;
    // Each click flips that column's direction and makes it the sort column. A column whose flag
    // is 0 sorts with the flag 1 on its first click.
    settings_.PhoneBookSortDown[column] = settings_.PhoneBookSortDown[column] ? 0 : 1;
    settings_.PhoneBookSortColumn = column;
    Sort();
}

// Re-sorts, then refreshes the label and buttons whenever the tab is shown.
void TPhoneBookList::TabShown() {
    Sort();
    UpdateBackupLabel();
    UpdatePhoneBookButtons();
}

// ---- backup and restore -----------------------------------------------------------------------

void TPhoneBookList::BackupPhoneBookButtonClick() {
    // The suggested name uses today's date in the locale's short format. The starting folder is
    // LastPhoneBkDir, or the working directory when none is stored.
    const QString name =
        DefaultBackupName(QDate::currentDate(), QLocale().dateFormat(QLocale::ShortFormat));
    QString folder = RegistrySetting(QStringLiteral("LastPhoneBkDir"), QString(), false);
    if (folder.isEmpty()) folder = QDir::currentPath();
    QString chosen = Prompt().SaveFileName(Window(), QStringLiteral("Save Phonebook"),
                                           QStringLiteral("%1/%2").arg(folder, name),
                                           QStringLiteral("Veltrin Phonebook (*.pbb)"));
    if (!chosen.isEmpty()) {
        // A name without a suffix gets .pbb.
        if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".pbb");
        // The backup holds what the list shows, call counts included.
        book_.SavePhoneBook();
        QString text;
        if (BackupPhoneBookFile(QString::fromLatin1(PhoneBookFileName), chosen)) {
            // Only a successful copy records the time, as seconds from Now stored in 32 bits. The
            // reminder label reads it back.
            settings_.LastBackupTime = static_cast<std::int32_t>(Now());
            text = QStringLiteral("Backup phonebook has been saved to\r\"%1\"").arg(chosen);
        } else {
            text = QStringLiteral("There was an error saving the backup to\r\"%1\"").arg(chosen);
        }
        // The folder is remembered even when the backup failed.
        RegistrySetting(QStringLiteral("LastPhoneBkDir"), FolderOf(chosen), true);
        ShowAppMessage(BackupDoneMessage, text, mbOkOnly, Window());
    }
    UpdateBackupLabel();
}

void TPhoneBookList::RestorePhoneBookButtonClick() {
    QString folder = RegistrySetting(QStringLiteral("LastPhoneBkDir"), QString(), false);
    if (folder.isEmpty()) folder = QDir::currentPath();
    const QString chosen =
        Prompt().OpenFileName(Window(), QStringLiteral("Restore Phonebook"), folder,
                              QStringLiteral("Veltrin Backup Phonebook (*.pbb)"));
    if (!chosen.isEmpty()) {
        // Only a successful restore reloads the list, so a failed one leaves both the file and the
        // rows as they were.
        if (RestorePhoneBookFile(chosen, QString::fromLatin1(PhoneBookFileName))) {
            LoadPhoneBook();
            Prompt().MessageBox(Window(), QStringLiteral("The backup database has been restored"),
                                QStringLiteral(" "), MB_OK);
        } else {
            Prompt().MessageBox(Window(),
                                QStringLiteral("There was an error restoring the database"),
                                QStringLiteral(" "), MB_OK);
        }
    }
    UpdateBackupLabel();
}

// When the book is empty, the label is hidden and Backup is disabled. A null label still lets the
// button state be updated.
void TPhoneBookList::UpdateBackupLabel() {
    QLabel *label = controls_.LastBackupLabel;
    if (book_.Count() == 0) {
        if (label) label->hide();
        BackupPhoneBookButton->setEnabled(false);
        return;
    }
    BackupPhoneBookButton->setEnabled(true);
    if (!label) return;
    label->setText(BackupLabelText(settings_.LastBackupTime));
    label->show();
}

} // namespace veltrin
