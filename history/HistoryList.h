#pragma once

// The Incoming Call History tab: the rows' names and images, the "New Messages" count, the tool
// buttons and popup menu with their captions and hints, sorting, and the commands (listen, make
// new, remove messages, delete callers, delete all, save as wave, block, copy, call back). The
// rows themselves are THistoryRows; the records belong to the call log.

#include "history/HistoryLogic.h"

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

class THistoryRows;
class TPhoneBookList;
struct TSettings;

// The main window's controls the history list drives. Window and List are required.
struct THistoryControls {
    QWidget *Window = nullptr;
    QTabWidget *Tabs = nullptr;
    QWidget *Tab = nullptr;
    QToolBar *ToolBar = nullptr;
    QTreeWidget *List = nullptr;
    QLabel *NumMessages = nullptr;
    QWidget *InternetButton = nullptr;
};

// What the history list asks of the rest of the program. Each may be left empty.
struct THistoryHooks {
    // The modem is connected.
    std::function<bool()> Connected;
    // A call is in progress: its row is left alone.
    std::function<bool()> CallInProgress;
    // Calls the caller back. The Call button and menu item are enabled only when set.
    std::function<void(const TCallRecord &record)> CallBack;
};

class THistoryList : public QObject {
    Q_OBJECT
public:
    THistoryList(TCallLog &log, THistoryRows &rows, TSettings &settings,
                 const THistoryControls &controls, QObject *parent = nullptr);
    ~THistoryList() override;

    THistoryHooks Hooks;
    // The phone book the names come from and callers go to; may be null.
    TPhoneBookList *PhoneBook = nullptr;

    // ---- the rows
    void RefreshHistory();
    void RefreshTimeAgo();
    void UpdateHistoryButtons();
    // Captions the popup menu for the focused row (as before showing it).
    void UpdatePopupMenu();
    int NewCount() const { return counts_.New; }
    int PresentCount() const { return counts_.Present; }
    static HistoryImage ImageOf(const QTreeWidgetItem *row);
    std::vector<QTreeWidgetItem *> SelectedRows() const;

    // ---- order
    int ListView1Compare(const QTreeWidgetItem *a, const QTreeWidgetItem *b) const;
    void ListView1ColumnClick(int column);
    void Sort();

    // ---- commands
    // Plays the row's message in the play window; returns the window's result.
    int PlayMessage(QTreeWidgetItem *row, bool series);
    void ListenToMessageMenuClick();
    void RestoreToNewClick();
    void NewMessagesButtonClick();
    void RemoveMessagesButtonClick();
    void DeleteCallerButtonClick();
    void DeleteAllClick();
    void SaveWaveButtonClick();
    void BlockCallerClick();
    QString CopyToClipboardClick();
    void CallCallerButtonClick();
    void EditCallerPhoneBookButtonClick();

    QAction *NewMessagesButton = nullptr;
    QAction *EditCallerPhoneBookButton = nullptr;
    QAction *AddToPhoneBookButton = nullptr;
    QAction *CallCallerButton = nullptr;
    QAction *SaveWaveButton = nullptr;
    QAction *RemoveMessagesButton = nullptr;
    QAction *DeleteCallerButton = nullptr;
    QMenu *ListView1PopupMenu = nullptr;
    QAction *ListenToMessageMenu = nullptr;
    QAction *HistorySaveMenu = nullptr;
    QAction *RestoreToNew = nullptr;
    QAction *CallMenu = nullptr;
    QAction *EditMenu = nullptr;
    QAction *BlockCaller = nullptr;
    QAction *CopyToClipboard = nullptr;
    QAction *DeleteMenu = nullptr;
    QAction *DeleteAll = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildActions();
    QTreeWidgetItem *FocusedRow() const;
    bool InPhoneBook(const TCallRecord &record) const;
    bool IsConnected() const;
    QWidget *Window() const { return controls_.Window; }

    TCallLog &log_;
    THistoryRows &rows_;
    TSettings &settings_;
    THistoryControls controls_;
    TMessageCounts counts_;
};

} // namespace veltrin
