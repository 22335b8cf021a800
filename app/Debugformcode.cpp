/*
 * Shows the telephony trace in its own top-level window and saves it to a text file. When the
 * window is shown it reloads every line the trace has kept. While it stays visible, each new trace
 * line is appended as it arrives; while hidden it ignores them, because the next show reloads
 * everything. The constructor also routes the modem's own traffic into the same trace. Saving
 * writes the lines currently in the window, not the trace itself.
 */
#include "app/Debugformcode.h"

#include "platform/modem/ModemLine.h"
#include "support/Prompt.h"
#include "telephony/TelephonyTrace.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace veltrin {

// The Qt::Window flag makes this a separate top-level window even though it has a parent.
TDebugForm::TDebugForm(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("Port data"));

    ShowData = new QPlainTextEdit(this);
    ShowData->setObjectName(QStringLiteral("ShowData"));
    ShowData->setReadOnly(true);
    ShowData->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Limits the widget to the same number of lines the trace keeps, so appending past that drops
    // the oldest line in both.
    ShowData->setMaximumBlockCount(TTelephonyTrace::MaxLines);
    QFont mono = ShowData->font();
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFamily(QStringLiteral("Monospace"));
    ShowData->setFont(mono);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    SaveButton = new QPushButton(QStringLiteral("Save"), bottom);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(SaveButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(ShowData, 1);
    layout->addWidget(bottom);
    resize(520, 360);

    connect(SaveButton, &QPushButton::clicked, this, &TDebugForm::SaveButtonClick);
    // The form is the connection's context, so the connection ends when the form is destroyed.
    connect(&TTelephonyTrace::Instance(), &TTelephonyTrace::LineAdded, this,
            &TDebugForm::TraceLineAdded);
    // The modem's own conversation joins the trace, so that a problem with the modem can be
    // seen command by command.
    modem::ModemLine::SetTrafficTrace(
        [](const QString &line) { TTelephonyTrace::Instance().Append(line); });
}

// raise brings a newly shown window above the others.
void TDebugForm::Toggle() {
    if (isVisible()) {
        hide();
    } else {
        show();
        raise();
    }
}

void TDebugForm::showEvent(QShowEvent *event) {
    // Lines that came while the window was hidden were kept by the trace: show them all.
    ShowData->setPlainText(TTelephonyTrace::Instance().Lines().join(QLatin1Char('\n')));
    // Moving the cursor to the end scrolls the view to the newest line.
    ShowData->moveCursor(QTextCursor::End);
    QWidget::showEvent(event);
}

void TDebugForm::TraceLineAdded(const QString &line) {
    // Hidden windows skip the line; showEvent reloads all lines later.
    if (isVisible()) ShowData->appendPlainText(line);
}

QStringList TDebugForm::Lines() const {
    QStringList out;
    // An empty document still holds one empty block, so without this check an empty window would
    // return one empty line.
    if (ShowData->document()->isEmpty()) return out;
    for (QTextBlock b = ShowData->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

void TDebugForm::SaveButtonClick() {
    const QString name = Prompt().SaveFileName(this, QStringLiteral("Save"), QString(),
                                               QStringLiteral("Text file (*.txt)"));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty()) return;
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Prompt().MessageBox(this, QStringLiteral("Can't open \"%1\"\rfor writing").arg(name),
                            QStringLiteral(" "), MB_OK);
        return;
    }
    QByteArray bytes;
    for (const QString &line : Lines())
        bytes += line.toLatin1() + "\r\n";
    // Both a short write and an error that appears on close, such as a failed flush, are reported
    // as failures.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        Prompt().MessageBox(
            this, QStringLiteral("Can't write \"%1\"\rReason: %2").arg(name, file.errorString()),
            QStringLiteral(" "), MB_OK);
        return;
    }
    Prompt().MessageBox(this, QStringLiteral("%1\rhas been saved").arg(name), QStringLiteral(" "),
                        MB_OK);
}

} // namespace veltrin
