// Printing and exporting report lists: the page layout, the printed PDF (pages, the header band
// on each, copies, selection), the "Get Text File" dialog, the export file and its messages, and
// the commands on the history and phone-book menus.

#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "phonebook/PhoneBook.h"
#include "phonebook/PhoneBookList.h"
#include "support/Gettextfile.h"
#include "support/ListCommands.h"
#include "support/Tmprint.h"
#include "support/Tshell.h"

#include "tests/testlib/TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace veltrin;

namespace {

// A report list on screen, like the main window's.
std::unique_ptr<QTreeWidget> MakeList(const QStringList &titles, const QList<QStringList> &rows,
                                      int width = 600) {
    // The widget is a flat list with extended selection, so several rows can be selected at once,
    // and the columns share its width equally.
    auto list = std::make_unique<QTreeWidget>();
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHeaderLabels(titles);
    for (const QStringList &cells : rows)
        list->addTopLevelItem(new QTreeWidgetItem(cells));
    list->resize(width, 300);
    // Every column gets the same width; for example, 600 pixels over 5 titles gives 120 pixels
    // each.
    for (int c = 0; c < titles.size(); ++c)
        list->setColumnWidth(c, width / int(titles.size()));
    list->show();
    return list;
}

// The next print dialog is answered with a PDF file (and the copies and range given).
void PrintToPdf(const QString &file, int copies = 1, bool selection = false) {
    test::Prompts().OnDialog([=](QDialog &d) {
        // The handler checks that the print dialog offers selection and page-range printing with
        // pages bounded to 1..1. It then sends output to a PDF with the given copies and range and
        // accepts the dialog.
        auto *dialog = qobject_cast<QPrintDialog *>(&d);
        if (!dialog) return 0;
        EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintSelection));
        EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), 1);
        QPrinter *p = dialog->printer();
        p->setOutputFormat(QPrinter::PdfFormat);
        // The name is resolved against the current directory, which is where the tests read the
        // PDF back.
        p->setOutputFileName(QDir::current().absoluteFilePath(file));
        p->setCopyCount(copies);
        p->setPrintRange(selection ? QPrinter::Selection : QPrinter::AllPages);
        return int(QDialog::Accepted);
    });
}

// Qt writes each page object uncompressed.
int PdfPages(const QString &file) {
    const QString pdf = QString::fromLatin1(test::ReadFile(file));
    int n = 0;
    // The lookahead (?!s) excludes /Type /Pages, the page-tree node, so only the page objects
    // themselves are counted.
    for (auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")).globalMatch(pdf);
         it.hasNext(); it.next())
        ++n;
    return n;
}

// The text of each page, or empty when the PDF text tool is not installed.
QStringList PdfPageTexts(const QString &file, int pages) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QStringList out;
    if (tool.isEmpty()) return out;
    for (int p = 1; p <= pages; ++p) {
        QProcess run;
        // -f and -l set to the same page extract one page at a time, and "-" sends the text to
        // standard output. Each list entry is therefore one page, with a wait of up to 20 s per
        // page.
        run.start(tool, {"-layout", "-f", QString::number(p), "-l", QString::number(p), file, "-"});
        run.waitForFinished(20000);
        out << QString::fromUtf8(run.readAllStandardOutput());
    }
    return out;
}

QList<QStringList> NumberedRows(int n, int columns) {
    QList<QStringList> rows;
    for (int r = 1; r <= n; ++r) {
        // The first cell is zero-padded to three digits, so "Caller 005" matches only row 5 and
        // never part of another row's text. The other cells read rRcC, for example r1c4.
        QStringList cells{QStringLiteral("Caller %1").arg(r, 3, 10, QLatin1Char('0'))};
        for (int c = 1; c < columns; ++c)
            cells << QStringLiteral("r%1c%2").arg(r).arg(c);
        rows << cells;
    }
    return rows;
}

TEST(ListPrint, PagesAndColumnWidths) {
    struct Case {
        int pageHeight, lineHeight, rows;
        QList<int> perPage;
    };
    const Case cases[] = {
        {500, 10, 100, {48, 48, 4}}, // a line is 1/50 of the page: 48 rows under the header
        {500, 10, 48, {48}},         // no blank page after a full one
        {500, 10, 49, {48, 1}},      {500, 10, 0, {0}}, // the header alone
        {500, 600, 3, {1, 1, 1}}, // a line taller than the page still moves on
        {505, 10, 49, {49}},
    };
    for (const Case &c : cases) {
        QList<int> sizes;
        int next = 0;
        // Pages returns lists of row indices, one list per page. The loop checks that the rows
        // appear in order with none skipped or repeated, and records how many each page holds.
        for (const QList<int> &page : TMPrint::Pages(c.pageHeight, c.lineHeight, c.rows)) {
            sizes << int(page.size());
            for (int r : page)
                EXPECT_EQ(r, next++) << "rows in list order";
        }
        EXPECT_EQ(sizes, c.perPage) << c.pageHeight << " " << c.lineHeight << " " << c.rows;
    }
    // Screen widths are scaled by 4800/619 and truncated: 125 gives 969.3, so 969, and 110 gives
    // 852.98, so 852. A zero second argument gives zero widths instead of dividing by zero.
    EXPECT_EQ(TMPrint::PaperWidths({125, 110, 130}, 619, 4800), (QVector<int>{969, 852, 1008}));
    EXPECT_EQ(TMPrint::PaperWidths({100, 100}, 0, 4800), (QVector<int>{0, 0}));
}

TEST(ListPrint, HundredRowsBreakPagesAndRepeatTheHeader) {
    auto list =
        MakeList({"Name", "Number", "When", "Time Ago", "Action Taken"}, NumberedRows(100, 5));
    PrintToPdf(QStringLiteral("list.pdf"));
    TMPrint printer;
    ASSERT_TRUE(printer.PrintList(list.get()));
    const int pages = PdfPages(QStringLiteral("list.pdf"));
    EXPECT_GE(pages, 2);
    // Setting VELTRIN_PRINT_SAMPLE keeps a copy of the printed PDF for a person to look at.
    if (qEnvironmentVariableIsSet("VELTRIN_PRINT_SAMPLE"))
        QFile::copy(QStringLiteral("list.pdf"), qEnvironmentVariable("VELTRIN_PRINT_SAMPLE"));

    const QStringList texts = PdfPageTexts(QStringLiteral("list.pdf"), pages);
    if (texts.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    int rowsSeen = 0;
    // The first line of every page must hold all five titles, which shows the header is repeated
    // on each page. Counting "Caller " across all pages must give exactly 100 rows.
    for (const QString &page : texts) {
        const QString first = page.section(QLatin1Char('\n'), 0, 0);
        for (const char *title : {"Name", "Number", "When", "Time Ago", "Action Taken"})
            EXPECT_TRUE(first.contains(QLatin1String(title))) << first.toStdString();
        rowsSeen += int(page.count(QStringLiteral("Caller ")));
    }
    EXPECT_EQ(rowsSeen, 100);
    EXPECT_TRUE(texts.first().contains(QStringLiteral("Caller 001")));
    EXPECT_TRUE(texts.last().contains(QStringLiteral("Caller 100")));
    // r1c4 is the last column, so the check shows that every column reaches the paper.
    EXPECT_TRUE(texts.first().contains(QStringLiteral("r1c4")));
}

TEST(ListPrint, CopiesSelectionAndCancel) {
    auto list = MakeList({"Name", "Number"}, NumberedRows(60, 2));
    TMPrint printer;
    PrintToPdf(QStringLiteral("one.pdf"));
    ASSERT_TRUE(printer.PrintList(list.get()));
    const int one = PdfPages(QStringLiteral("one.pdf"));
    PrintToPdf(QStringLiteral("two.pdf"), 2);
    ASSERT_TRUE(printer.PrintList(list.get()));
    // Two copies must give twice the page count, which shows each copy prints the whole list.
    EXPECT_EQ(PdfPages(QStringLiteral("two.pdf")), 2 * one) << "every copy prints everything";

    // Items are indexed from zero, so items 4 and 41 are "Caller 005" and "Caller 042"; those two
    // are the only rows printed with the Selection range.
    list->topLevelItem(4)->setSelected(true);
    list->topLevelItem(41)->setSelected(true);
    PrintToPdf(QStringLiteral("selection.pdf"), 1, true);
    ASSERT_TRUE(printer.PrintList(list.get()));
    EXPECT_EQ(PdfPages(QStringLiteral("selection.pdf")), 1);
    const QStringList texts = PdfPageTexts(QStringLiteral("selection.pdf"), 1);
    if (!texts.isEmpty()) {
        EXPECT_EQ(texts[0].count(QStringLiteral("Caller ")), 2);
        EXPECT_TRUE(texts[0].contains(QStringLiteral("Caller 005")));
        EXPECT_TRUE(texts[0].contains(QStringLiteral("Caller 042")));
    }

    // The preview draws the same pages.
    test::Prompts().OnDialog([](QDialog &d) {
        // The preview dialog is only given a chance to paint, and the prompt history must show a
        // PrintPreview entry.
        QCoreApplication::processEvents();
        return 0;
    });
    printer.PreviewList(list.get());
    EXPECT_EQ(test::Prompts().History().back().text, QStringLiteral("PrintPreview"));

    // Cancelled: nothing printed.
    EXPECT_FALSE(printer.PrintList(list.get()));
    // No PrintToPdf answer is queued before this call, so PrintList returns false and no file
    // appears.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("cancelled.pdf")));
}

TEST(GetTextFile, OffersTheFirstEightColumns) {
    QStringList titles;
    for (int i = 1; i <= 10; ++i)
        titles << QStringLiteral("Col %1").arg(i);
    // The list has ten columns but the dialog builds boxes only for Column1 to Column8. All are
    // ticked and titled from the list, and Column9 does not exist.
    auto list = MakeList(titles, NumberedRows(2, 10));
    TGetTextFileForm form(list.get(), QStringLiteral("List 11-14-23.txt"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Get Text File"));
    EXPECT_EQ(form.ExportFileName->text(), QStringLiteral("List 11-14-23.txt"));
    EXPECT_FALSE(form.CommaDelimitOption->isChecked());
    EXPECT_FALSE(form.TabDelimitOption->isChecked());
    // The label is checked character for character, including its double space.
    EXPECT_EQ(form.TabDelimitOption->text(), QStringLiteral("Use a tab to  delimit the fields."));
    for (int i = 1; i <= 8; ++i) {
        auto *box = form.findChild<QCheckBox *>(QStringLiteral("Column%1").arg(i));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isHidden());
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->text(), QStringLiteral("Col %1").arg(i));
    }
    EXPECT_EQ(form.findChild<QCheckBox *>(QStringLiteral("Column9")), nullptr);

    // A shorter list hides the boxes it does not need; they are never included.
    auto small = MakeList({"Name", "Number"}, NumberedRows(1, 2));
    TGetTextFileForm two(small.get(), QStringLiteral("x.txt"));
    // Column is indexed from zero, so Column[2] is the third box and is hidden for a two-column
    // list. Unticking Column[1] leaves only Include[0] true. With no delimiter option chosen, the
    // delimiter is a space.
    EXPECT_TRUE(two.Column[2]->isHidden());
    two.Column[1]->setChecked(false);
    two.OKButton->click();
    EXPECT_EQ(two.Options().Delimiter, QLatin1Char(' '));
    EXPECT_EQ(two.Options().Include.size(), ExportIncludeFlags);
    EXPECT_EQ(two.Options().Include.count(true), 1);
    EXPECT_TRUE(two.Options().Include[0]);

    // Browse: the chosen name gets the txt extension when it has none.
    test::Prompts().AnswerFile(QStringLiteral("/tmp/calls"));
    two.BrowseButton->click();
    // The browse answer /tmp/calls has no extension, so .txt is added.
    EXPECT_EQ(two.ExportFileName->text(), QStringLiteral("/tmp/calls.txt"));
}

// Answers the next "Get Text File" dialog: file name, delimiter (',', '\t' or ' ') and the
// columns to untick.
void AnswerExport(const QString &file, QChar delimiter, QList<int> untick = {}) {
    test::Prompts().OnDialog([=](QDialog &d) {
        // Column indexes are zero-based into the form's boxes. A space delimiter ticks neither
        // option, which leaves the default single space.
        auto *form = qobject_cast<TGetTextFileForm *>(&d);
        if (!form) return 0;
        form->ExportFileName->setText(file);
        if (delimiter == QLatin1Char(',')) form->CommaDelimitOption->setChecked(true);
        if (delimiter == QLatin1Char('\t')) form->TabDelimitOption->setChecked(true);
        for (int c : untick)
            form->Column[c]->setChecked(false);
        form->OKButton->click();
        return int(QDialog::Accepted);
    });
}

TEST(ExportList, OutgoingNameAndCostWithTabs) {
    auto list = MakeList({"Name", "Number", "Date", "Length", "Cost"},
                         {{"Mom", "713-555-1234", "11/14/2023", "0:02:05", "$0.21"},
                          {"", "", "", "", ""},
                          {"Smith, John", "281-555-0000", "11/13/2023", "0:10:00", "$1.00"}});
    std::vector<QUrl> opened;
    // The opener records URLs instead of opening them. That way the test can see whether answering
    // Yes asked for the exported file, by its absolute path.
    TShell::SetOpener([&](const QUrl &u) {
        opened.push_back(u);
        return true;
    });
    AnswerExport(QStringLiteral("out.txt"), '\t', {1, 2, 3});
    test::Prompts().AnswerMessage(IDYES);
    EXPECT_TRUE(
        ExportList(nullptr, list.get(), QStringLiteral("Outgoing Call History List 11-14-23.txt")));
    EXPECT_EQ(test::ReadFile(QStringLiteral("out.txt")),
              QByteArray("Mom\t$0.21\r\nSmith, John\t$1.00\r\n"));
    const test::Shown &success = test::Prompts().History().back();
    EXPECT_EQ(success.caption, QStringLiteral("Success"));
    EXPECT_EQ(success.text, QStringLiteral("Success\r\n\"out.txt\" was created and\r\n3 lines were "
                                           "written to it.\r\n\r\nDo you want to see it now?"));
    EXPECT_EQ(success.flags & 0xF, int(MB_YESNO));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile(), QDir::current().absoluteFilePath(QStringLiteral("out.txt")));

    // No: the file stays unopened. No delimiter option: single spaces.
    AnswerExport(QStringLiteral("spaces.txt"), ' ', {2, 3, 4});
    test::Prompts().AnswerMessage(IDNO);
    EXPECT_TRUE(ExportList(nullptr, list.get(), QStringLiteral("x.txt")));
    EXPECT_EQ(test::ReadFile(QStringLiteral("spaces.txt")),
              QByteArray("Mom 713-555-1234\r\n\"Smith, John\" 281-555-0000\r\n"));
    EXPECT_EQ(opened.size(), 1u);
    // The opener lambda holds a reference to opened, which goes out of scope when the test ends,
    // so it is cleared here.
    TShell::SetOpener(nullptr);
}

TEST(ExportList, EmptyListCancelAndUnopenableFile) {
    auto empty = MakeList({"Name"}, {});
    EXPECT_FALSE(ExportList(nullptr, empty.get(), QStringLiteral("x.txt")));
    EXPECT_EQ(test::Prompts().MessageTexts().last(), QStringLiteral("Nothing in the list"));
    // A history of one entry shows that only the "Nothing in the list" message appeared and no
    // export dialog was opened.
    EXPECT_EQ(test::Prompts().History().size(), 1u) << "no dialog for an empty list";

    auto list = MakeList({"Name"}, {{"Mom"}});
    // The dialog cancelled: no file.
    EXPECT_FALSE(ExportList(nullptr, list.get(), QStringLiteral("cancelled.txt")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("cancelled.txt")));

    AnswerExport(QStringLiteral("no such folder/x.txt"), ',');
    QString notice;
    // The handler reads the message's text from its MessageText child, or falls back to the
    // dialog's object name. Either \n or \r may separate the file name from the reason.
    test::Prompts().OnDialog([&](QDialog &d) {
        auto *text = d.findChild<QWidget *>(QStringLiteral("MessageText"));
        notice = text ? text->property("plainText").toString() : d.objectName();
        return 1;
    });
    EXPECT_FALSE(ExportList(nullptr, list.get(), QStringLiteral("x.txt")));
    EXPECT_TRUE(notice.startsWith(
                    QStringLiteral("Can't open export file \"no such folder/x.txt\"\nReason: ")) ||
                notice.startsWith(
                    QStringLiteral("Can't open export file \"no such folder/x.txt\"\rReason: ")))
        << notice.toStdString();
}

// A comma-separated file read back as a spreadsheet reads it: quoted fields may hold commas and
// doubled quotes.
QList<QStringList> ReadCsv(const QByteArray &bytes) {
    // A quote opens a quoted field, "" inside one gives a single quote, and a lone quote closes
    // it. Outside quotes, a comma ends the field and CRLF ends the row. For example, "The
    // ""Boss""",x followed by CRLF reads as [The "Boss", x]. Trailing text without CRLF is not
    // returned.
    QList<QStringList> rows;
    const QString text = QString::fromLatin1(bytes);
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

TEST(ListCommands, PhoneBookAsCommaSeparatedTextOneEntryPerRow) {
    // The default locale is set here and put back to C at the end, so other tests are not
    // affected.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TMainForm form;
    // Stopping Timer1 keeps its handler from running while the test drives the form directly.
    form.Timer1()->stop();
    TPhoneBook &book = form.Calls->PhoneBook();
    // The names include a comma and embedded quotes, so the comma-separated export must quote them
    // for ReadCsv to get them back whole.
    const QStringList names{"Mom", "Smith, John", "The \"Boss\"", "Dr. Who"};
    for (int i = 0; i < names.size(); ++i)
        book.AddOrUpdatePhoneBookItem(
            NewPhoneBookEntry(names[i], QStringLiteral("713-555-000%1").arg(i)));
    ASSERT_TRUE(book.SavePhoneBook());
    form.PhoneBookView->LoadPhoneBook();
    ASSERT_EQ(form.PhoneBookList->topLevelItemCount(), 4);

    QMenu *menu = form.PhoneBookView->PhoneBookMenu;
    QAction *exportAction = menu->findChild<QAction *>(QStringLiteral("ExportPhoneBookToTextFile"));
    QAction *print = menu->findChild<QAction *>(QStringLiteral("PhoneBookMenuPrint"));
    ASSERT_NE(exportAction, nullptr);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(exportAction->text(), QStringLiteral("Export list to text file..."));
    EXPECT_EQ(print->text(), QStringLiteral("Print..."));

    QString defaultName;
    test::Prompts().OnDialog([&](QDialog &d) {
        auto *f = qobject_cast<TGetTextFileForm *>(&d);
        if (!f) return 0;
        defaultName = f->ExportFileName->text();
        f->ExportFileName->setText(QStringLiteral("book.csv"));
        f->CommaDelimitOption->setChecked(true);
        f->OKButton->click();
        return 1;
    });
    test::Prompts().AnswerMessage(IDNO);
    exportAction->trigger();
    EXPECT_EQ(defaultName, QStringLiteral("Phone Book List 11-14-23.txt"));
    const QList<QStringList> rows = ReadCsv(test::ReadFile(QStringLiteral("book.csv")));
    ASSERT_EQ(rows.size(), 4);
    QStringList displayNames;
    for (const QStringList &row : rows) {
        // Each row must have one field per list column, and the second field is the display name.
        // The names are sorted before comparing, so the list's order does not matter.
        EXPECT_EQ(row.size(), form.PhoneBookList->columnCount());
        displayNames << row.value(1);
    }
    displayNames.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(displayNames, expected);
    QLocale::setDefault(QLocale::c());
}

TEST(ListCommands, HistoryMenuPrintsAndExports) {
    TMainForm form;
    form.Timer1()->stop();
    form.resize(800, 600);
    form.show();
    for (const QStringList &cells : NumberedRows(100, 5))
        form.ListView1->addTopLevelItem(new QTreeWidgetItem(cells));
    QMenu *menu = form.findChild<QMenu *>(QStringLiteral("ListView1PopupMenu"));
    ASSERT_NE(menu, nullptr);
    QAction *print = menu->findChild<QAction *>(QStringLiteral("PrintHistoryList"));
    QAction *exportAction = menu->findChild<QAction *>(QStringLiteral("ExportToText"));
    ASSERT_NE(print, nullptr);
    ASSERT_NE(exportAction, nullptr);
    EXPECT_EQ(exportAction->text(), QStringLiteral("Export list to a text file..."));

    PrintToPdf(QStringLiteral("history.pdf"));
    print->trigger();
    const int pages = PdfPages(QStringLiteral("history.pdf"));
    EXPECT_GE(pages, 2);
    if (qEnvironmentVariableIsSet("VELTRIN_PRINT_SAMPLE"))
        QFile::copy(QStringLiteral("history.pdf"),
                    qEnvironmentVariable("VELTRIN_PRINT_SAMPLE") + ".history.pdf");

    // Unticking columns 1 to 3 of the five keeps the first and last, so the first line reads
    // "Caller 001\tr1c4".
    AnswerExport(QStringLiteral("history.txt"), '\t', {1, 2, 3});
    test::Prompts().AnswerMessage(IDNO);
    exportAction->trigger();
    const QByteArray text = test::ReadFile(QStringLiteral("history.txt"));
    EXPECT_EQ(text.count("\r\n"), 100);
    EXPECT_TRUE(text.startsWith("Caller 001\tr1c4\r\n")) << text.left(40).toStdString();

    // The outgoing history's menu carries them too.
    QMenu *och = form.findChild<QMenu *>(QStringLiteral("OCHMenu"));
    ASSERT_NE(och, nullptr);
    EXPECT_NE(och->findChild<QAction *>(QStringLiteral("OCHMenuPrint")), nullptr);
    EXPECT_NE(och->findChild<QAction *>(QStringLiteral("Exporttotextfile1")), nullptr);

    // Outgoing lists get the same commands through the same entry point.
    QMenu outgoing;
    // AddListCommands on a new menu must produce actions with the same object names as the
    // outgoing history menu. ListExportFileName must give a bare file name with no folder part.
    const TListCommands commands =
        AddListCommands(&outgoing, form.PlaceCallHistoryList, TListKind::Outgoing, &form);
    EXPECT_EQ(commands.Print->objectName(), QStringLiteral("OCHMenuPrint"));
    EXPECT_EQ(commands.Export->objectName(), QStringLiteral("Exporttotextfile1"));
    EXPECT_TRUE(ListExportFileName(TListKind::Outgoing)
                    .startsWith(QStringLiteral("Outgoing Call History List ")));
    EXPECT_FALSE(ListExportFileName(TListKind::Outgoing).contains(QLatin1Char('/')));
}

} // namespace
