/*
 * Lays out the speed-dial editor: two limited edits for the button label and number, with OK and
 * Cancel. Execute copies ButtonLabel and ButtonNumber into the edits, runs the dialog modally
 * through the prompt service, and copies the edits back only on OK, so one instance can be opened
 * again and again.
 */
#include "outgoing/Getspeeddial.h"

#include "outgoing/DialPad.h"
#include "support/Prompt.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrin {

TTGetSpeedDial::TTGetSpeedDial(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TGetSpeedDial"));
    setWindowTitle(QStringLiteral("Speed Dial"));
    ButtonLabelEdit = new QLineEdit(this);
    ButtonLabelEdit->setObjectName(QStringLiteral("ButtonLabelEdit"));
    ButtonLabelEdit->setToolTip(QStringLiteral("The text you want on the button"));
    ButtonLabelEdit->setMaxLength(63);
    SpeedDialNumberEdit = new QLineEdit(this);
    SpeedDialNumberEdit->setObjectName(QStringLiteral("SpeedDialNumberEdit"));
    SpeedDialNumberEdit->setToolTip(QStringLiteral("The number to dial "));
    // The number's limit is shared with the dial pad through DialNumberMaxLength.
    SpeedDialNumberEdit->setMaxLength(DialNumberMaxLength);
    SpeedDialNumberEdit->setMinimumWidth(200);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Button Label:"), ButtonLabelEdit);
    form->addRow(QStringLiteral("Number:"), SpeedDialNumberEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool TTGetSpeedDial::Execute() {
    ButtonLabelEdit->setText(ButtonLabel);
    SpeedDialNumberEdit->setText(ButtonNumber);
    ButtonLabelEdit->setFocus();
    // On Cancel the edits may hold typed text, but ButtonLabel and ButtonNumber keep their former
    // values; the next Execute overwrites the edits from them.
    if (Prompt().Exec(*this) != QDialog::Accepted) return false;
    ButtonLabel = ButtonLabelEdit->text();
    ButtonNumber = SpeedDialNumberEdit->text();
    return true;
}

} // namespace veltrin
