#pragma once

// Text export of a report-style list: one line per row with the chosen columns and delimiter,
// each line ended by CR LF. Widget-free, so that the lines can be built and checked without a
// list on screen.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace veltrin {

// The rows of a list as text: cell 0 is the row's caption, cell n its sub-item n - 1.
struct TListText {
    QStringList Titles;
    QList<QStringList> Rows;
};

struct TExportOptions {
    // ',' for the comma option, '\t' for the tab option, ' ' when neither is chosen.
    QChar Delimiter = QLatin1Char(' ');
    // Include[0] = the caption, Include[n] = sub-item n - 1; missing entries are not included.
    QVector<bool> Include;
};

// The most columns the export dialog offers, and the most include flags kept.
constexpr int ExportColumnChoices = 8;
constexpr int ExportIncludeFlags = 20;

// One cell as written: a cell holding the delimiter, a quote or a line break is put in double
// quotes with its quotes doubled, so that it reads back as one field.
QString ExportField(const QString &cell, QChar delimiter);

// The line of one row, without its CR LF; empty when every included cell is empty.
QString ExportLine(const QStringList &cells, const TExportOptions &options);

// Every non-empty line, each followed by CR LF, as 8-bit text.
QByteArray ExportText(const TListText &list, const TExportOptions &options);

// pattern's "%s" (or "%1") filled with the date in the default locale's short date format, with
// every '/' turned into '-' so that the name holds no directory separator.
QString ExportDefaultFileName(const QString &pattern, const QDate &date);

// The export's default name patterns for the three lists.
inline constexpr const char *HistoryExportName = "History List %s.txt";
inline constexpr const char *PhoneBookExportName = "Phone Book List %s.txt";
inline constexpr const char *OutgoingExportName = "Outgoing Call History List %s.txt";

} // namespace veltrin
