#pragma once

// The "Speed Dial" editor: the label and the number of one speed-dial button.

#include <QDialog>

class QLineEdit;

namespace veltrin {

class TTGetSpeedDial : public QDialog {
    Q_OBJECT
public:
    explicit TTGetSpeedDial(QWidget *parent = nullptr);

    // The texts: shown in the edits, taken back from them by OK.
    QString ButtonLabel;
    QString ButtonNumber;

    // Shows the texts, runs modally through the prompt service; on OK the edits' texts are
    // taken. True on OK.
    bool Execute();

    QLineEdit *ButtonLabelEdit = nullptr;
    QLineEdit *SpeedDialNumberEdit = nullptr;
};

} // namespace veltrin
