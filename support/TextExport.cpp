/*
 * Turns list rows into delimited text. ExportField quotes one cell, ExportLine joins a row's
 * included cells, and ExportText ends each non-empty line with CR LF. ExportDefaultFileName builds
 * a dated file name.
 */
#include "support/TextExport.h"

#include <QLocale>

#include <algorithm>

namespace veltrin {

QString ExportField(const QString &cell, QChar delimiter) {
    const bool quote = cell.contains(delimiter) || cell.contains(QLatin1Char('"')) ||
                       cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\n'));
    if (!quote) return cell;
    QString out = cell;
    // Quotes are doubled before wrapping, e.g. a"b becomes "a""b".
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString ExportLine(const QStringList &cells, const TExportOptions &options) {
    QStringList fields;
    bool any = false;
    // A row has at least as many cells as its list has columns; a missing sub-item is empty.
    const int count = std::max<int>(int(cells.size()), int(options.Include.size()));
    // Columns past ExportIncludeFlags (20) are never written, whatever the flags say.
    for (int i = 0; i < count && i < ExportIncludeFlags; ++i) {
        if (i >= options.Include.size() || !options.Include[i]) continue;
        const QString cell = cells.value(i);
        any = any || !cell.isEmpty();
        fields << ExportField(cell, options.Delimiter);
    }
    // A row whose included cells are all empty yields no line, and ExportText then skips it
    // entirely.
    if (!any) return QString();
    return fields.join(options.Delimiter);
}

QByteArray ExportText(const TListText &list, const TExportOptions &options) {
    QByteArray out;
    for (const QStringList &row : list.Rows) {
        const QString line = ExportLine(row, options);
        if (line.isEmpty()) continue;
        out += line.toLatin1();
        out += "\r\n";
    }
    return out;
}

QString ExportDefaultFileName(const QString &pattern, const QDate &date) {
    QString day = QLocale().toString(date, QLocale::ShortFormat);
    day.replace(QLatin1Char('/'), QLatin1Char('-'));
    QString name = pattern;
    // Every "%s" is replaced; otherwise arg fills the lowest-numbered placeholder such as "%1".
    if (name.contains(QLatin1String("%s")))
        name.replace(QLatin1String("%s"), day);
    else
        name = name.arg(day);
    return name;
}

} // namespace veltrin
