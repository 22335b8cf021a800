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

constexpr int RecordSize = static_cast<int>(sizeof(TMessageAnswer));
// Only a handful of ids exist; a longer file is not one of ours, and only its first records are
// looked at, so a huge or hostile file costs bounded time and memory.
constexpr int MaxRecords = 4096;

TMessageAnswer Decode(const char *p) {
    return {qFromLittleEndian<std::int32_t>(p), qFromLittleEndian<std::int32_t>(p + 4),
            qFromLittleEndian<std::int32_t>(p + 8)};
}

// Reads the whole records at the start of the file (at most MaxRecords).
std::vector<TMessageAnswer> ReadRecords(TFile &file) {
    std::vector<TMessageAnswer> records;
    const std::int64_t size = file.Size();
    if (size < RecordSize) return records;
    const int want = static_cast<int>(std::min<std::int64_t>(size / RecordSize, MaxRecords)) *
                     RecordSize;
    std::vector<char> bytes(static_cast<size_t>(want));
    file.Seek(0);
    const int got = file.Read(bytes.data(), want);
    if (got <= 0) return records;
    records.reserve(static_cast<size_t>(got / RecordSize));
    for (int off = 0; off + RecordSize <= got; off += RecordSize)
        records.push_back(Decode(bytes.data() + off));
    return records;
}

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

    if (!rememberEnabled_ || messageId_ == ForgetAnswersMessageId) DontShowAgain->hide();
    CancelButton->setVisible((buttons & mbOkCancel) != 0);

    const QString shown = text.isEmpty() ? LoadStr(messageId) : text;
    MessageText->setPlainText(DisplayText(shown));
    MessageText->selectAll();
    MessageText->setAlignment(Qt::AlignHCenter);
    MessageText->moveCursor(QTextCursor::Start);

    int width = 360;
    int textHeight = 110;
    if (text.isEmpty() && shown.size() > LargeTextLength) {
        width = width * 135 / 100;
        textHeight = textHeight * 145 / 100;
    }
    // Fit the height to the text, within reason; longer texts scroll.
    MessageText->document()->setTextWidth(width - 40);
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
    if (messageId != ForgetAnswersMessageId) {
        const int remembered = LookUpAnswer(messageId);
        if (remembered >= 0) return remembered;
    }
    TShowAppMessage window(messageId, text, buttons, true, parent);
    return Prompt().Exec(window);
}

int LookUpAnswer(int messageId) {
    TFile file;
    if (!file.Open(QLatin1String(MessagesFileName), TFile::fmRead)) return -1;
    for (const TMessageAnswer &r : ReadRecords(file)) {
        if (r.MessageId != messageId) continue;
        if (r.ShowAgain != 0) return -1;
        // Only the window's own results count; anything else in the file is not an answer.
        return (r.Answer == 1 || r.Answer == 2) ? r.Answer : -1;
    }
    return -1;
}

void StoreAnswer(const TMessageAnswer &answer) {
    TFile file;
    file.ReportErrors = true;
    if (!file.Open(QLatin1String(MessagesFileName), TFile::fmRead | TFile::fmWrite)) return;
    const std::vector<TMessageAnswer> records = ReadRecords(file);
    int index = static_cast<int>(records.size());
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        if (records[static_cast<size_t>(i)].MessageId == answer.MessageId) {
            index = i;
            break;
        }
    }
    // A file that is all records and no room: the last record looked at gives way.
    if (index >= MaxRecords) index = MaxRecords - 1;
    char bytes[RecordSize];
    qToLittleEndian<std::int32_t>(answer.MessageId, bytes);
    qToLittleEndian<std::int32_t>(answer.ShowAgain, bytes + 4);
    qToLittleEndian<std::int32_t>(answer.Answer, bytes + 8);
    file.Seek(static_cast<std::int64_t>(index) * RecordSize);
    file.Write(bytes, RecordSize);
}

void ForgetAllAnswers(QWidget *parent) {
    if (ShowAppMessage(ForgetAnswersMessageId, QString(), mbOkCancel, parent) != 1) return;
    if (!QFile::exists(QLatin1String(MessagesFileName))) return;
    TFile file;
    file.ReportErrors = true;
    file.Delete(QLatin1String(MessagesFileName));
}

} // namespace veltrin
