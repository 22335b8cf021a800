#pragma once

// Notices the owner may silence: the "Message" window with its "Remember my response" check
// box. The remembered answers themselves are settings/RememberedAnswers.

#include "settings/RememberedAnswers.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;
class QTextEdit;

namespace veltrin {

class TShowAppMessage : public QDialog {
    Q_OBJECT
public:
    // text empty: the string-table text of the id. buttons bit 0: OK and Cancel, else OK only.
    TShowAppMessage(int messageId, const QString &text, int buttons, bool rememberEnabled,
                    QWidget *parent = nullptr);

protected:
    void reject() override; // Cancel, Escape and the close box: result 2, nothing stored

private:
    void OKButtonClick();

    int messageId_;
    bool rememberEnabled_;
    QTextEdit *MessageText;
    QCheckBox *DontShowAgain;
    QPushButton *OKButton;
    QPushButton *CancelButton;
};

// The remembered answer, or shows the message and returns the window's result (1 OK, 2 Cancel).
int ShowAppMessage(int messageId, const QString &text, int buttons, QWidget *parent = nullptr);
// Asks with message 213; on OK every remembered answer is forgotten.
void ForgetAllAnswers(QWidget *parent = nullptr);

} // namespace veltrin
