/*
 * Shows the first-run welcome as a modal dialog with white text on black. The text comes from
 * WelcomeText and sits in a read-only, frameless text box with each line centred. The font is 15%
 * larger than the default. A single centred OK button closes the dialog with accept, which leads
 * on to choosing a modem.
 */
#include "app/Welcome.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace veltrin {

QString TWelomeDialog::WelcomeText() {
    return QStringLiteral("Thank you for using Veltrin!\n\n"
                          "Veltrin answers your telephone, takes messages, shows who is calling "
                          "and keeps your phone book and call history.\n\n"
                          "Before it can answer calls it needs to know which voice modem to "
                          "use.\n\n"
                          "Click the OK button below to select\n"
                          "a modem.");
}

TWelomeDialog::TWelomeDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WelomeDialog"));
    setWindowTitle(QStringLiteral("Welcome"));
    setModal(true);

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::Base, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    black.setColor(QPalette::Text, Qt::white);
    setPalette(black);
    // Without this the dialog does not paint its own background, so the black Window colour would
    // not show.
    setAutoFillBackground(true);

    auto *text = new QTextEdit(this);
    text->setObjectName(QStringLiteral("WelcomeText"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setPalette(black);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps keyboard focus off the text, so the default OK button gets Enter.
    text->setFocusPolicy(Qt::NoFocus);
    QFont font = text->font();
    // Scales the existing point size, for example from 10 pt to 11.5 pt.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    text->setFont(font);
    text->setPlainText(WelcomeText());
    // setPlainText makes one block for each line, and the blank lines between paragraphs become
    // empty blocks. Centring therefore has to be set on every block after the text is set.
    for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        QTextBlockFormat f = b.blockFormat();
        f.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(f);
    }

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    // Stretches on both sides centre the OK button.
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->addWidget(text);
    layout->addLayout(buttons);
    resize(380, 270);
}

} // namespace veltrin
