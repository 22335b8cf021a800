#pragma once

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

} // namespace veltrin
