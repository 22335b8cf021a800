/*
 * Exports a list view to a text file. ExportList checks that the list has rows, then runs
 * TGetTextFileForm to get the file name, delimiter and columns. It reads the list through
 * ListText, turns it into bytes with ExportText and writes them out. Afterwards it reports the
 * outcome and offers to open the file. The form copies its choices into fileName_ and options_
 * only when OK is pressed.
 */
#include "support/Gettextfile.h"

#include "settings/Message.h"
#include "support/Prompt.h"
#include "support/Tfile.h"
#include "support/Tshell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace veltrin {

namespace {

// The file name field and the stored name keep at most 259 characters.
constexpr int MaxFileName = 260;
constexpr int ExportFailedMessage = 308;

} // namespace

TGetTextFileForm::TGetTextFileForm(const QTreeWidget *list, const QString &defaultFileName,
                                   QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("GetTextFileForm"));
    setWindowTitle(QStringLiteral("Get Text File"));

    auto *nameLabel = new QLabel(QStringLiteral("Text file to write the list to"), this);
    ExportFileName = new QLineEdit(defaultFileName, this);
    ExportFileName->setObjectName(QStringLiteral("ExportFileName"));
    ExportFileName->setMaxLength(MaxFileName - 1);
    nameLabel->setBuddy(ExportFileName);
    BrowseButton = new QPushButton(QStringLiteral("Browse"), this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    connect(BrowseButton, &QPushButton::clicked, this, &TGetTextFileForm::BrowseButtonClick);

    CommaDelimitOption =
        new QRadioButton(QStringLiteral("Use a comma to delimit the fields."), this);
    CommaDelimitOption->setObjectName(QStringLiteral("CommaDelimitOption"));
    TabDelimitOption = new QRadioButton(QStringLiteral("Use a tab to  delimit the fields."), this);
    TabDelimitOption->setObjectName(QStringLiteral("TabDelimitOption"));
    // Neither is chosen at first; the group lets one be chosen at a time.
    auto *delimiters = new QButtonGroup(this);
    delimiters->addButton(CommaDelimitOption);
    delimiters->addButton(TabDelimitOption);

    auto *columns = new QGroupBox(QStringLiteral("Include these colums:"), this);
    columns->setObjectName(QStringLiteral("ColumnsGroup"));
    auto *grid = new QGridLayout(columns);
    const int listColumns = list ? list->columnCount() : 0;
    // Checkboxes fill a grid four rows high, column by column. Checkbox 5 (i = 5) sits at row 1 of
    // grid column 1.
    for (int i = 0; i < ExportColumnChoices; ++i) {
        Column[i] = new QCheckBox(columns);
        Column[i]->setObjectName(QStringLiteral("Column%1").arg(i + 1));
        grid->addWidget(Column[i], i % 4, i / 4);
        // Only as many checkboxes as the list has columns are shown, and each is checked and
        // titled with its header. The rest stay hidden.
        const bool shown = i < listColumns;
        Column[i]->setVisible(shown);
        if (shown) {
            Column[i]->setChecked(true);
            Column[i]->setText(list->headerItem()->text(i));
        }
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OKButton, &QPushButton::clicked, this, &TGetTextFileForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(ExportFileName, 1);
    nameRow->addWidget(BrowseButton);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->addWidget(nameLabel);
    layout->addLayout(nameRow);
    layout->addSpacing(6);
    layout->addWidget(CommaDelimitOption);
    layout->addWidget(TabDelimitOption);
    layout->addSpacing(6);
    layout->addWidget(columns);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(430, sizeHint().height());
}

void TGetTextFileForm::BrowseButtonClick() {
    // The desktop's save dialog asks before overwriting and leaves the current directory alone.
    QString name =
        Prompt().SaveFileName(this, QStringLiteral("Text file to write the list to"),
                              ExportFileName->text(), QStringLiteral("Text File (*.txt)"));
    if (name.isEmpty()) return;
    // Only a name with no suffix gets ".txt": "list" becomes "list.txt", while "list.csv" is kept.
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".txt");
    ExportFileName->setText(name);
}

void TGetTextFileForm::OKButtonClick() {
    fileName_ = ExportFileName->text().left(MaxFileName - 1);
    // With neither option chosen the fields are separated by a blank.
    options_.Delimiter = CommaDelimitOption->isChecked() ? QLatin1Char(',')
                         : TabDelimitOption->isChecked() ? QLatin1Char('\t')
                                                         : QLatin1Char(' ');
    // The include vector is ExportIncludeFlags long. Entries past the checkboxes stay false.
    options_.Include = QVector<bool>(ExportIncludeFlags, false);
    for (int i = 0; i < ExportColumnChoices; ++i)
        options_.Include[i] = !Column[i]->isHidden() && Column[i]->isChecked();
    accept();
}

// Only top-level rows are read; child items of the tree are not exported.
TListText ListText(const QTreeWidget *list) {
    TListText out;
    if (!list) return out;
    const int columns = list->columnCount();
    for (int c = 0; c < columns; ++c)
        out.Titles << list->headerItem()->text(c);
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = list->topLevelItem(r);
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << item->text(c);
        out.Rows << cells;
    }
    return out;
}

bool ExportList(QWidget *mainWindow, const QTreeWidget *list, const QString &defaultFileName) {
    if (!list || list->topLevelItemCount() == 0) {
        Prompt().MessageBox(mainWindow, QStringLiteral("Nothing in the list"), QStringLiteral(" "),
                            MB_OK);
        return false;
    }
    QString fileName;
    TExportOptions options;
    {
        TGetTextFileForm form(list, defaultFileName, mainWindow);
        if (Prompt().Exec(form) != QDialog::Accepted) return false;
        fileName = form.FileName();
        options = form.Options();
    }
    // A blank name ends the export with no message.
    if (fileName.trimmed().isEmpty()) return false;

    const TListText text = ListText(list);
    const QByteArray bytes = ExportText(text, options);
    TFile file;
    if (!file.Open(fileName, TFile::fmWrite | TFile::fmCreate)) {
        ShowAppMessage(ExportFailedMessage,
                       QStringLiteral("Can't open export file \"%1\"\rReason: %2")
                           .arg(fileName, file.ErrorText()),
                       mbOkOnly, mainWindow);
        return false;
    }
    // Nothing to write counts as success, so the file is still created empty.
    const bool written =
        bytes.isEmpty() || file.Write(bytes.constData(), int(bytes.size())) == bytes.size();
    // The error text is read before Close, so the write's reason is the one reported.
    const QString error = file.ErrorText();
    file.Close();
    if (!written) {
        ShowAppMessage(
            ExportFailedMessage,
            QStringLiteral("Can't write export file \"%1\"\rReason: %2").arg(fileName, error),
            mbOkOnly, mainWindow);
        return false;
    }

    // The line count shown is the number of list rows.
    const int answer = Prompt().MessageBox(
        mainWindow,
        QStringLiteral("Success\r\n\"%1\" was created and\r\n%2 lines were written to it.\r\n\r\n"
                       "Do you want to see it now?")
            .arg(fileName)
            .arg(text.Rows.size()),
        QStringLiteral("Success"), MB_YESNO | MB_ICONQUESTION);
    // The file is opened by its absolute path, so a relative name entered in the form still
    // resolves.
    if (answer == IDYES) OpenDocumentOrComplain(mainWindow, QFileInfo(fileName).absoluteFilePath());
    return true;
}

} // namespace veltrin
