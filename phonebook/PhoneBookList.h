#pragma once

// The Phone Book tab: the list whose rows show the phone book's entries in its order, the tool
// buttons and popup menu with their commands (add, edit, delete, call, copy, backup, restore),
// type-ahead, sorting, the duplicate check and the backup reminder. The entries themselves live
// in TPhoneBook (PhoneBook.h); this class keeps the rows in step with it.

#include "phonebook/PhoneBook.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace veltrin {

class TCallLog;
class THistoryRows;
struct TCallRecord;
struct TSettings;

// The main window's controls the phone book drives. Window and List are required.
struct TPhoneBookControls {
    QWidget *Window = nullptr;
    QTabWidget *Tabs = nullptr;
    QWidget *Tab = nullptr;
    QToolBar *ToolBar = nullptr;
    QLabel *LastBackupLabel = nullptr;
    QTreeWidget *List = nullptr;
};

// What the phone book asks of the rest of the program. Each may be left empty.
struct TPhoneBookHooks {
    // The modem is connected (calls can be placed).
    std::function<bool()> Connected;
    // Dials the entry's number.
    std::function<void(const TPhoneBookEntry &entry)> CallEntry;
    // The history list's names depend on the phone book: refresh them.
    std::function<void()> RefreshHistory;
};

// Puts the selected rows of a list on the clipboard: per row its caption and every sub-item,
// each preceded by a comma, rows joined by CR LF. Returns the text.
QString CopyRowsToClipboard(QTreeWidget *list);

class TPhoneBookList : public QObject {
    Q_OBJECT
public:
    TPhoneBookList(TPhoneBook &book, TSettings &settings, const TPhoneBookControls &controls,
                   QObject *parent = nullptr);
    ~TPhoneBookList() override;

    TPhoneBook &Book() { return book_; }
    TPhoneBookHooks Hooks;

    // ---- the file
    // Reads the phone book and rebuilds the rows; returns the number of entries.
    int LoadPhoneBook();
    // Writes the phone book; a failure is shown (message 300) and the list keeps the changes.
    bool SavePhoneBook();
    // The save at exit: skipped when the file could not be read at start and nothing was added
    // since, so that a file the program could not read is not replaced by an empty one.
    bool SaveAtExit();

    // ---- rows
    static TPhoneBookEntry *EntryOf(const QTreeWidgetItem *row);
    QTreeWidgetItem *RowOf(const TPhoneBookEntry *entry) const;
    // Adds the entry (or refreshes its row when it is the phone book's own) and returns it.
    TPhoneBookEntry *AddOrUpdatePhoneBookItem(const TPhoneBookEntry &entry);
    void RefreshRow(const TPhoneBookEntry *entry);
    // The selected entries in row order.
    std::vector<TPhoneBookEntry *> SelectedEntries() const;

    // ---- lookups for the history list
    // LookUpCallerName of the phone book.
    bool LookUpCallerName(const TCallRecord &record, QString *name = nullptr) const;
    // A new history row's name: the entry's display name (empty without an entry). An entry
    // whose original name is still empty takes the caller-ID name.
    QString NameForNewCall(TCallRecord &record);
    // Renames the history rows whose names the phone book now gives otherwise.
    void RefreshHistoryNames(THistoryRows &rows);

    // ---- commands
    // Runs the entry editor on a copy; on OK copies it back and returns true.
    bool EditPhoneBookEntry(TPhoneBookEntry &entry, int mode);
    void AddNewPhoneBookButtonClick();
    void EditPhoneBookItemClick();
    void DeletePhoneBookEntryButtonClick();
    void CallPhoneBookEntryButtonClick();
    void CopyClick();
    // From the history list: edit each caller's entry or add one; Cancel stops the walk.
    void EditCallers(const std::vector<TCallRecord *> &records);
    // From the history list: a new entry by the caller's name that hangs up on them.
    bool BlockCaller(const TCallRecord &record);
    // Reports duplicate keys (selecting their rows); returns their number.
    int CheckDuplicates();
    void UpdatePhoneBookButtons();
    void UpdatePopupMenu();
    // The next row below the focused one (wrapping) whose text in the column (0 = display
    // name, 1 = number) starts with the key; null without a focused row or a match.
    QTreeWidgetItem *FindRowByInitial(QChar key, int column);

    // ---- order
    void Sort();
    void ColumnClick(int column);
    // The tab was brought to the front.
    void TabShown();

    // ---- backup and restore
    void BackupPhoneBookButtonClick();
    void RestorePhoneBookButtonClick();
    void UpdateBackupLabel();

    QAction *AddNewPhoneBookButton = nullptr;
    QAction *EditPhoneBookItem = nullptr;
    QAction *DeletePhoneBookEntryButton = nullptr;
    QAction *CallPhoneBookEntryButton = nullptr;
    QAction *BackupPhoneBookButton = nullptr;
    QAction *RestorePhoneBookButton = nullptr;
    QMenu *PhoneBookMenu = nullptr;
    QAction *PhoneBookMenuCall = nullptr;
    QAction *PhoneBookMenuEdit = nullptr;
    QAction *PhoneBookMenuDelete = nullptr;
    QAction *PhoneBookMenuCopy = nullptr;
    QAction *PhoneBookMenuNew = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *MakeRow(TPhoneBookEntry *entry);
    void RemoveAllRows();
    void RebuildRows();
    void AfterChange();
    bool IsConnected() const;
    QWidget *Window() const { return controls_.Window; }

    TPhoneBook &book_;
    TSettings &settings_;
    TPhoneBookControls controls_;
    QHash<const TPhoneBookEntry *, QTreeWidgetItem *> rows_;
    bool loadFailed_ = false;
    bool changedSinceLoad_ = false;
};

} // namespace veltrin
