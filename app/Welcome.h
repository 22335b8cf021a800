#pragma once

// The first-run welcome: thanks the owner and leads on to choosing a modem.

#include <QDialog>

namespace veltrin {

class TWelomeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TWelomeDialog(QWidget *parent = nullptr);

    static QString WelcomeText();
};

} // namespace veltrin
