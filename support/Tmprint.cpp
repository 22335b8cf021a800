/*
 * Prints the rows of a tree widget as a table. Snapshot copies the titles, column widths, font and
 * rows (all rows or only the selected ones) into a TPrintedList. PaperWidths scales the screen
 * widths to the page, and Pages splits the row indexes into pages. Render draws a black header
 * band and the rows on each page, and repeats the whole set once per copy. PrintList and
 * PreviewList wrap this in Qt's print dialog and print preview with the same margins and document
 * name; PrintList takes its snapshot after the dialog, so the dialog's selection choice decides
 * which rows go out.
 */
#include "support/Tmprint.h"

#include "support/Prompt.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTreeWidget>

#include <algorithm>

namespace veltrin {

namespace {

// Each column at its place across the page, clipped to its width.
void DrawCells(QPainter &painter, const QStringList &cells, const QVector<int> &widths, int gap,
               int y, int h) {
    // x moves past every column, hidden ones included: a hidden column has width 0 but still adds
    // the gap. A row with fewer cells than columns prints empty strings, through value().
    int x = 0;
    for (int c = 0; c < widths.size(); ++c) {
        if (widths[c] > 0)
            painter.drawText(QRect(x, y, widths[c], h),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cells.value(c));
        x += widths[c] + gap;
    }
}

void DrawHeader(QPainter &painter, const TPrintedList &list, const QVector<int> &widths, int gap,
                int pageWidth, int h) {
    // The band spans the full page width and one line height at the top. The pen turns white for
    // the titles and then back to black, so the rows drawn after it come out black.
    painter.fillRect(QRect(0, 0, pageWidth, h), Qt::black);
    painter.setPen(Qt::white);
    DrawCells(painter, list.Titles, widths, gap, 0, h);
    painter.setPen(Qt::black);
}

} // namespace

QVector<int> TMPrint::PaperWidths(const QVector<int> &screenWidths, int listWidth, int pageWidth) {
    QVector<int> out;
    // Columns beyond MaxColumns are dropped. Example: screen widths {100, 300} in a 400-pixel list
    // on a 4800-unit page give {1200, 3600}. A negative width counts as 0, and a list width of 0
    // or less makes every column 0 wide, so nothing is drawn. The qint64 product keeps pageWidth ×
    // width from overflowing int.
    const int n = std::min<int>(int(screenWidths.size()), MaxColumns);
    for (int i = 0; i < n; ++i)
        out << (listWidth > 0 ? int(qint64(pageWidth) * std::max(screenWidths[i], 0) / listWidth)
                              : 0);
    return out;
}

QList<QList<int>> TMPrint::Pages(int pageHeight, int lineHeight, int rows) {
    // Starts with one empty page, so zero rows still give one page that holds only the header. y
    // is the bottom of the lines used so far, the header's line included. Example: page height
    // 100, line height 20, 10 rows: after row 2, y is 80 and 80 + 20 reaches 100, so the pages are
    // {0,1,2}, {3,4,5}, {6,7,8}, {9}.
    QList<QList<int>> pages{{}};
    int y = lineHeight;
    for (int r = 0; r < rows; ++r) {
        pages.last() << r;
        y += lineHeight;
        // A new page only when a row is left for it: the last page never comes out blank.
        if (pageHeight <= y + lineHeight && r + 1 < rows) {
            pages << QList<int>{};
            y = lineHeight;
        }
    }
    return pages;
}

TPrintedList TMPrint::Snapshot(const QTreeWidget *list, bool selectionOnly) {
    TPrintedList out;
    // A null list gives an empty snapshot, which Render prints as one page with a header band and
    // no columns.
    if (!list) return out;
    out.Font = list->font();
    const int columns = std::min(list->columnCount(), int(MaxColumns));
    int sum = 0;
    for (int c = 0; c < columns; ++c) {
        out.Titles << list->headerItem()->text(c);
        // A hidden column keeps its slot with width 0. Titles, widths and cells therefore stay
        // aligned by column index, while PaperWidths gives that column no room.
        const int w = list->header()->isSectionHidden(c) ? 0 : list->header()->sectionSize(c);
        out.ScreenWidths << w;
        sum += w;
    }
    // A list that was never laid out has no meaningful width: its columns fill the page.
    out.ListWidth = list->isVisible() || list->testAttribute(Qt::WA_Resized) ? list->width() : sum;
    // The sum also stands in when the widget reports no width, so the columns share the page in
    // proportion to each other.
    if (out.ListWidth <= 0) out.ListWidth = sum;
    // Only top-level items are taken; child items of the tree are not printed.
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = list->topLevelItem(r);
        if (selectionOnly && !item->isSelected()) continue;
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << item->text(c);
        out.Rows << cells;
    }
    return out;
}

void TMPrint::Render(QPrinter &printer, const TPrintedList &list, int copies) {
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The font is rebuilt for the printer as paint device, so its size and metrics are in printer
    // units, not screen pixels.
    const QFont font(list.Font, &printer);
    painter.setFont(font);
    painter.setBackground(Qt::white);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font, &printer);
    // A line height of at least 1 keeps the line arithmetic in Pages moving; with 0, every row
    // would fall on the first page.
    const int h = std::max(metrics.height(), 1);
    const int pageWidth = painter.viewport().width();
    const int pageHeight = painter.viewport().height();
    const QVector<int> widths = PaperWidths(list.ScreenWidths, list.ListWidth, pageWidth);
    // The gap between columns is the width of one 'x' in the printer font.
    const int gap = metrics.horizontalAdvance(QLatin1Char('x'));
    const QList<QList<int>> pages = Pages(pageHeight, h, int(list.Rows.size()));

    // first suppresses newPage only before the very first sheet. Every later page, including the
    // first page of each further copy, starts a new sheet. A copy count of 0 or less prints once.
    bool first = true;
    for (int copy = 0; copy < std::max(copies, 1); ++copy) {
        for (const QList<int> &page : pages) {
            if (!first) printer.newPage();
            first = false;
            DrawHeader(painter, list, widths, gap, pageWidth, h);
            int y = h;
            for (int r : page) {
                DrawCells(painter, list.Rows[r], widths, gap, y, h);
                y += h;
            }
        }
    }
    painter.end();
}

namespace {

void PreparePrinter(QPrinter &printer) {
    // The same 12.7 mm margins on every side for printing and for preview, so both lay out the
    // page alike.
    printer.setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Veltrin"));
}

} // namespace

bool TMPrint::PrintList(const QTreeWidget *list, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer);
    QPrintDialog dialog(&printer, parent);
    // The range is pinned to 1–1 because Render ignores the printer's from and to pages and prints
    // every page of the snapshot.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, 1);
    dialog.setFromTo(1, 1);
    // A cancelled dialog returns false before anything is read from the list.
    if (Prompt().Exec(dialog) != QDialog::Accepted) return false;

    const TPrintedList printed = Snapshot(list, printer.printRange() == QPrinter::Selection);
    // A printer that makes the copies itself is sent the document once.
    const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    Render(printer, printed, copies);
    return true;
}

void TMPrint::PreviewList(const QTreeWidget *list, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    const TPrintedList printed = Snapshot(list, false);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&printed](QPrinter *p) {
                         // The preview asks for the pages whenever it repaints. Each request
                         // renders the same snapshot, which was taken once with all rows, because
                         // the preview offers no selection choice.
                         Render(*p, printed, p->supportsMultipleCopies() ? 1 : p->copyCount());
                     });
    Prompt().Exec(preview);
}

} // namespace veltrin
