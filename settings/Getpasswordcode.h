#pragma once

#include "settings/Settings.h"

#include <QDialog>
#include <QString>

class QLineEdit;

namespace veltrin {

// The password prompt: "Password", an edit box showing "*" for every character, OK and Cancel.
class TGetPassword : public QDialog {
    Q_OBJECT
public:
    explicit TGetPassword(QWidget *parent = nullptr);
    QString Text() const;

protected:
    void reject() override; // Cancel, Escape and the close box all give result 2

private:
    QLineEdit *PasswordBox;
};

// Asks for the password; empty text when the prompt was cancelled or closed.
QString AskPassword(QWidget *parent = nullptr);

// True when the action may go ahead: no password set, the action not guarded, or the owner typed
// the password (letter case ignored) into the password prompt.
bool PasswordOk(const TSettings &settings, int action, QWidget *parent = nullptr);

} // namespace veltrin
