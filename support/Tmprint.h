#pragma once

// Printing a report-style list: the columns across the page in proportion to their widths on
// screen, a reversed header band at the top of every page, on the desktop's printer with its
// print dialog (copies, selection) and print preview.

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class QPrinter;
class QTreeWidget;
class QWidget;

namespace veltrin {

// What is printed of a list.
struct TPrintedList {
    QStringList Titles;
    QVector<int> ScreenWidths; // one per column, in the list's pixels
    int ListWidth = 0;         // the list's width on screen
    QList<QStringList> Rows;   // cell 0 the caption, cell n sub-item n - 1
    QFont Font;
};

class TMPrint {
public:
    static constexpr int MaxColumns = 100;

    // Shows the print dialog and prints the list; false when the dialog was cancelled.
    bool PrintList(const QTreeWidget *list, QWidget *parent = nullptr);
    // Shows the list in the print preview, from which it can be printed.
    void PreviewList(const QTreeWidget *list, QWidget *parent = nullptr);

    // The list as printed: every row, or only the selected ones.
    static TPrintedList Snapshot(const QTreeWidget *list, bool selectionOnly);
    // Prints copies of the list on an open printer (begins and ends the document).
    static void Render(QPrinter &printer, const TPrintedList &list, int copies);

    // Width on paper of each column: pageWidth x screen width / list width, truncated.
    static QVector<int> PaperWidths(const QVector<int> &screenWidths, int listWidth, int pageWidth);
    // Which rows go on which page: the header takes the first line of every page, a row takes
    // one line, and a page is full when the next row's line would reach its bottom.
    static QList<QList<int>> Pages(int pageHeight, int lineHeight, int rows);
};

} // namespace veltrin
