/*
 * Supplies the Print, Print Preview and Export commands of the main window's lists.
 * AddListCommands appends three actions whose object names depend on the list kind and connects
 * each to a lambda. The Print lambda calls PrintListCommand, the Preview lambda uses TMPrint
 * directly, and the Export lambda calls ExportListCommand. ExportListCommand takes its default
 * file name from ListExportFileName, which fills the kind's name pattern with today's date.
 */
#include "support/ListCommands.h"

#include "platform/base/Clock.h"
#include "support/Gettextfile.h"
#include "support/Tmprint.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

namespace veltrin {

// History and PhoneBook have their own patterns; every other kind falls to the outgoing-call
// pattern.
QString ListExportFileName(TListKind kind) {
    const char *pattern = kind == TListKind::History     ? HistoryExportName
                          : kind == TListKind::PhoneBook ? PhoneBookExportName
                                                         : OutgoingExportName;
    // Now() is read as seconds since the epoch and converted to a local date before formatting.
    return ExportDefaultFileName(QLatin1String(pattern),
                                 QDateTime::fromSecsSinceEpoch(Now()).date());
}

bool PrintListCommand(QTreeWidget *list, QWidget *parent) {
    TMPrint printer;
    return printer.PrintList(list, parent);
}

bool ExportListCommand(QTreeWidget *list, TListKind kind, QWidget *mainWindow) {
    return ExportList(mainWindow, list, ListExportFileName(kind));
}

TListCommands AddListCommands(QMenu *menu, QTreeWidget *list, TListKind kind, QWidget *mainWindow) {
    TListCommands out;
    // With no menu or no list nothing is added and all three actions stay null.
    if (!menu || !list) return out;
    const char *printName = kind == TListKind::History     ? "PrintHistoryList"
                            : kind == TListKind::PhoneBook ? "PhoneBookMenuPrint"
                                                           : "OCHMenuPrint";
    const char *exportName = kind == TListKind::History     ? "ExportToText"
                             : kind == TListKind::PhoneBook ? "ExportPhoneBookToTextFile"
                                                            : "Exporttotextfile1";
    const QString exportText = kind == TListKind::PhoneBook
                                   ? QStringLiteral("Export list to text file...")
                                   : QStringLiteral("Export list to a text file...");
    // The separator only divides these commands from existing items, so an empty menu does not
    // start with one.
    if (!menu->isEmpty()) menu->addSeparator();
    out.Print = menu->addAction(QStringLiteral("Print..."));
    out.Print->setObjectName(QLatin1String(printName));
    out.Preview = menu->addAction(QStringLiteral("Print Preview..."));
    // The preview name is the print name plus "Preview", e.g. "PrintHistoryList" becomes
    // "PrintHistoryListPreview".
    out.Preview->setObjectName(QLatin1String(printName) + QStringLiteral("Preview"));
    out.Export = menu->addAction(exportText);
    out.Export->setObjectName(QLatin1String(exportName));

    // The actions may outlive the list or the main window. The list is the connections' context,
    // so they drop when it goes. If the owner goes, the list's own top-level window parents the
    // boxes instead.
    QPointer<QTreeWidget> guarded(list);
    QPointer<QWidget> owner(mainWindow);
    QObject::connect(out.Print, &QAction::triggered, list, [guarded, owner] {
        if (guarded) PrintListCommand(guarded, owner ? owner.data() : guarded->window());
    });
    QObject::connect(out.Preview, &QAction::triggered, list, [guarded, owner] {
        if (!guarded) return;
        TMPrint printer;
        printer.PreviewList(guarded, owner ? owner.data() : guarded->window());
    });
    // kind is captured by value, so each export action keeps the kind it was built for.
    QObject::connect(out.Export, &QAction::triggered, list, [guarded, kind, owner] {
        if (guarded) ExportListCommand(guarded, kind, owner ? owner.data() : guarded->window());
    });
    return out;
}

} // namespace veltrin
