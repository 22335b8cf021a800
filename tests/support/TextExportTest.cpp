// The lines of a text export: chosen columns, delimiters, empty rows, quoting, and the default
// file names.

#include "support/TextExport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Builds an include mask of ExportIncludeFlags entries, all false except the listed column
// indexes, each of which must be below ExportIncludeFlags.
QVector<bool> Flags(std::initializer_list<int> included) {
    QVector<bool> f(ExportIncludeFlags, false);
    for (int i : included)
        f[i] = true;
    return f;
}

// Each case gives cells, a delimiter and a mask, and the line it must produce; c.what names the
// case in any failure message.
TEST(TextExport, LinesOfOneRow) {
    struct Case {
        const char *what;
        QStringList cells;
        QChar delimiter;
        QVector<bool> include;
        QString line;
    };
    // The cells are in column order with the caption first, so index 0 in a mask selects the
    // caption and 1 to 4 the sub-items.
    const QStringList outgoing{"Mom", "713-555-1234", "11/14/2023", "0:02:05", "$0.21"};
    const Case cases[] = {
        {"name and cost with a tab", outgoing, '\t', Flags({0, 4}), "Mom\t$0.21"},
        {"every column with commas", outgoing, ',', Flags({0, 1, 2, 3, 4}),
         "Mom,713-555-1234,11/14/2023,0:02:05,$0.21"},
        {"no option: single spaces", {"Mom", "555"}, ' ', Flags({0, 1}), "Mom 555"},
        {"a name holding a space with the space option is one field",
         {"Mary Ann", "555"},
         ' ',
         Flags({0, 1}),
         "\"Mary Ann\" 555"},
        {"caption left out", outgoing, ',', Flags({1, 4}), "713-555-1234,$0.21"},
        // An empty cell keeps its place, so that the columns still line up.
        {"empty name keeps its column", {"", "555", "x"}, ',', Flags({0, 1, 2}), ",555,x"},
        {"missing sub-items are empty", {"Mom"}, ',', Flags({0, 1, 2}), "Mom,,"},
        {"all included cells empty", {"", "", "kept out"}, ',', Flags({0, 1}), ""},
        {"nothing included", outgoing, ',', Flags({}), ""},
        {"a comma in a field is quoted",
         {"Smith, John", "555"},
         ',',
         Flags({0, 1}),
         "\"Smith, John\",555"},
        {"a quote in a field is doubled",
         {"The \"Boss\"", "555"},
         ',',
         Flags({0, 1}),
         "\"The \"\"Boss\"\"\",555"},
        {"a comma needs no quotes with tabs",
         {"Smith, John", "555"},
         '\t',
         Flags({0, 1}),
         "Smith, John\t555"},
        {"a tab in a field is quoted with tabs",
         {"a\tb", "555"},
         '\t',
         Flags({0, 1}),
         "\"a\tb\"\t555"},
    };
    // A fresh TExportOptions for each case, so only the delimiter and the mask differ from their
    // defaults.
    for (const Case &c : cases) {
        TExportOptions o;
        o.Delimiter = c.delimiter;
        o.Include = c.include;
        EXPECT_EQ(ExportLine(c.cells, o), c.line) << c.what;
    }
}

// A row is dropped when every included cell is empty, so {"", "281"} stays while both columns are
// kept but vanishes once only column 0 is kept. The titles are never written, and every kept line
// ends in CR LF, the last one included.
TEST(TextExport, WholeFileSkipsEmptyRowsAndEndsLinesWithCrLf) {
    TListText list;
    list.Titles = {"Name", "Number"};
    list.Rows = {{"Mom", "555-1234"}, {"", ""}, {"Bob", ""}, {"", "281"}};
    TExportOptions o;
    o.Delimiter = ',';
    o.Include = Flags({0, 1});
    EXPECT_EQ(ExportText(list, o), QByteArray("Mom,555-1234\r\nBob,\r\n,281\r\n"));
    o.Include = Flags({0});
    EXPECT_EQ(ExportText(list, o), QByteArray("Mom\r\nBob\r\n"));
    // An empty list yields an empty byte array, with no line end at all.
    EXPECT_EQ(ExportText(TListText{}, o), QByteArray());
}

TEST(TextExport, DefaultNamesHoldTheDateWithoutSlashes) {
    // Saved first so that the default can be put back at the end, because QLocale::setDefault
    // changes the locale for the whole test process.
    const QLocale kept;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate day(2023, 11, 14);
    EXPECT_EQ(ExportDefaultFileName(QLatin1String(HistoryExportName), day),
              QStringLiteral("History List 11-14-23.txt"));
    EXPECT_EQ(ExportDefaultFileName(QLatin1String(PhoneBookExportName), day),
              QStringLiteral("Phone Book List 11-14-23.txt"));
    EXPECT_EQ(ExportDefaultFileName(QLatin1String(OutgoingExportName), day),
              QStringLiteral("Outgoing Call History List 11-14-23.txt"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The short date has its slashes turned into dashes, while a form with other separators keeps
    // them as they are.
    EXPECT_EQ(ExportDefaultFileName(QLatin1String(HistoryExportName), day),
              QStringLiteral("History List 14.11.23.txt"));
    QLocale::setDefault(kept);
}

} // namespace
