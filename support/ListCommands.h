#pragma once

// The Print and Export commands of the main window's lists, added to a list's menu.

#include <QString>

class QAction;
class QMenu;
class QTreeWidget;
class QWidget;

namespace veltrin {

enum class TListKind { History, PhoneBook, Outgoing };

struct TListCommands {
    QAction *Print = nullptr;
    QAction *Preview = nullptr;
    QAction *Export = nullptr;
};

// The default export file name of the list for today.
QString ListExportFileName(TListKind kind);

// Adds "Print...", "Print Preview..." and the export command (named as the list's menu names
// them) to the end of menu. mainWindow owns the boxes and opens an exported file.
TListCommands AddListCommands(QMenu *menu, QTreeWidget *list, TListKind kind, QWidget *mainWindow);

// The commands themselves, for a tool button or a test.
bool PrintListCommand(QTreeWidget *list, QWidget *parent);
bool ExportListCommand(QTreeWidget *list, TListKind kind, QWidget *mainWindow);

} // namespace veltrin
