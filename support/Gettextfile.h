#pragma once

// The "Get Text File" dialog and the export of a report-style list to a text file.

#include "support/TextExport.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace veltrin {

class TGetTextFileForm : public QDialog {
    Q_OBJECT
public:
    TGetTextFileForm(const QTreeWidget *list, const QString &defaultFileName,
                     QWidget *parent = nullptr);

    // What OK stored: the file name, the delimiter and the include flags.
    QString FileName() const { return fileName_; }
    TExportOptions Options() const { return options_; }

    void BrowseButtonClick();
    void OKButtonClick();

    QLineEdit *ExportFileName = nullptr;
    QPushButton *BrowseButton = nullptr;
    QRadioButton *CommaDelimitOption = nullptr;
    QRadioButton *TabDelimitOption = nullptr;
    QCheckBox *Column[ExportColumnChoices] = {}; // objectNames "Column1" .. "Column8"
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    QString fileName_;
    TExportOptions options_;
};

// The list's column titles and the text of every row.
TListText ListText(const QTreeWidget *list);

// Asks for the file and the columns, writes the rows and offers to open the file; true when a
// file was written. mainWindow is the owner of the boxes and opens the file.
bool ExportList(QWidget *mainWindow, const QTreeWidget *list, const QString &defaultFileName);

} // namespace veltrin
