/*
 * Shows a notice in a modal window and records the owner's choice to silence it. ShowAppMessage
 * asks LookUpAnswer for a remembered result first and builds a TShowAppMessage only when none
 * comes back. OK then passes the check box state to StoreAnswer, while Cancel, Escape and the
 * close box store nothing. ForgetAllAnswers uses the same window for its own question, whose id
 * never shows the check box, never stores and is never looked up. On OK it deletes the answers
 * file.
 */
#include "settings/Message.h"

#include "settings/StringTable.h"
#include "support/Prompt.h"
#include "support/Tfile.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace veltrin {

namespace {

// String-table texts longer than this get a larger window.
constexpr int LargeTextLength = 512;

} // namespace

TShowAppMessage::TShowAppMessage(int messageId, const QString &text, int buttons,
                                 bool rememberEnabled, QWidget *parent)
    : QDialog(parent), messageId_(messageId), rememberEnabled_(rememberEnabled) {
    setObjectName(QStringLiteral("ShowAppMessage"));
    setWindowTitle(QStringLiteral("Message"));
    setModal(true);

    MessageText = new QTextEdit(this);
    MessageText->setObjectName(QStringLiteral("MessageText"));
    MessageText->setReadOnly(true);
    MessageText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MessageText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    DontShowAgain = new QCheckBox(
        QStringLiteral("Remember my response and don't show this message again."), this);
    DontShowAgain->setObjectName(QStringLiteral("DontShowAgain"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });

    // OK alone sits in the middle; with Cancel the two sit side by side in the middle.
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(OKButton);
    buttonRow->addWidget(CancelButton);
    buttonRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MessageText, 1);
    layout->addWidget(DontShowAgain);
    layout->addLayout(buttonRow);

    // The check box is hidden when remembering is off and for the forget-answers question,
    // matching OKButtonClick, which stores nothing in those cases.
    if (!rememberEnabled_ || messageId_ == ForgetAnswersMessageId) DontShowAgain->hide();
    // Bit 0 of buttons (mbOkCancel) shows Cancel; otherwise only OK is offered.
    CancelButton->setVisible((buttons & mbOkCancel) != 0);

    const QString shown = text.isEmpty() ? LoadStr(messageId) : text;
    MessageText->setPlainText(DisplayText(shown));
    // Selecting everything makes the centring below apply to every paragraph. Moving the cursor to
    // the start then clears the selection and shows the top.
    MessageText->selectAll();
    MessageText->setAlignment(Qt::AlignHCenter);
    MessageText->moveCursor(QTextCursor::Start);

    int width = 360;
    int textHeight = 110;
    // Only string-table texts grow: the width goes from 360 to 486 and the text height from 110 to
    // 159.
    if (text.isEmpty() && shown.size() > LargeTextLength) {
        width = width * 135 / 100;
        textHeight = textHeight * 145 / 100;
    }
    // Fit the height to the text, within reason; longer texts scroll.
    MessageText->document()->setTextWidth(width - 40);
    // The document height plus a 12-pixel margin, held between 40 and twice the text height (220,
    // or 318 for a large text); a text that needs more scrolls.
    const int needed = static_cast<int>(MessageText->document()->size().height()) + 12;
    MessageText->setFixedHeight(std::clamp(needed, 40, textHeight * 2));
    setFixedWidth(width);
    adjustSize();
}

void TShowAppMessage::OKButtonClick() {
    if (rememberEnabled_ && messageId_ != ForgetAnswersMessageId)
        StoreAnswer({messageId_, DontShowAgain->isChecked() ? 0 : 1, 1});
    done(1);
}

void TShowAppMessage::reject() { done(2); }

int ShowAppMessage(int messageId, const QString &text, int buttons, QWidget *parent) {
    // The forget-answers question is never looked up, so it is always shown.
    if (messageId != ForgetAnswersMessageId) {
        const int remembered = LookUpAnswer(messageId);
        if (remembered >= 0) return remembered;
    }
    TShowAppMessage window(messageId, text, buttons, true, parent);
    return Prompt().Exec(window);
}

void ForgetAllAnswers(QWidget *parent) {
    if (ShowAppMessage(ForgetAnswersMessageId, QString(), mbOkCancel, parent) != 1) return;
    // Without an answers file there is nothing to forget, so no delete is attempted.
    if (!QFile::exists(QLatin1String(MessagesFileName))) return;
    TFile file;
    file.ReportErrors = true;
    file.Delete(QLatin1String(MessagesFileName));
}

} // namespace veltrin
