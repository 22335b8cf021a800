/*
 * Builds the modem report dialog and fills it by probing the modem once. The four answer labels
 * start as "wait", and the summary label starts empty. Showing the dialog starts a 100 ms timer.
 * Its first tick runs ProbeModem on the user-interface thread, then writes Yes/No into the labels
 * and the plain-words summary from Summary. The tested_ and running_ flags make sure the probe
 * runs at most once per dialog, however often the dialog is shown.
 */
#include "app/Modeminfo.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrin {

namespace {

// Text for each capability label once the probe has filled caps_.
QString YesNo(bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); }

} // namespace

TModemInfoForm::TModemInfoForm(const QString &modemName, QWidget *parent)
    : QDialog(parent), modemName_(modemName) {
    setObjectName(QStringLiteral("ModemInfoForm"));
    setWindowTitle(QStringLiteral("About Modem"));

    // Each label is a child of the dialog, so the dialog deletes it, and it gets an object name so
    // it can be found by name.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    ModemName = label("ModemName", QStringLiteral("wait"));
    IsVoiceModem = label("IsVoiceModem", QStringLiteral("wait"));
    PRMessage = label("PRMessage", QStringLiteral("wait"));
    CanBeSpeakerPhone = label("CanBeSpeakerPhone", QStringLiteral("wait"));
    SummaryLabel = label("Summary", QString());
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps room for four lines of text, so the summary that replaces the waiting message does not
    // have to grow the window.
    SummaryLabel->setMinimumHeight(SummaryLabel->fontMetrics().lineSpacing() * 4);
    // Only the four answer labels are selectable; the summary is left as plain text.
    for (QLabel *l : {ModemName, IsVoiceModem, PRMessage, CanBeSpeakerPhone})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Modem:"), ModemName);
    form->addRow(QStringLiteral("Voice modem:"), IsVoiceModem);
    form->addRow(QStringLiteral("Can play and record messages:"), PRMessage);
    form->addRow(QStringLiteral("Can be a speaker phone:"), CanBeSpeakerPhone);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(SummaryLabel, 1);
    layout->addLayout(buttons);
    resize(440, 250);

    // The timer is created stopped; showEvent starts it, so the probe begins about 100 ms after
    // the window first appears.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TModemInfoForm::Timer1Timer);
}

void TModemInfoForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A dialog that is shown again after its test, or while the test is running, does not start
    // another probe.
    if (!tested_ && !running_) Timer1->start();
}

// The non-voice case returns one fixed sentence. Otherwise the caller ID sentence follows either
// the list of usable roles or the two "will not" sentences. For example, with both abilities the
// result reads "...your answering machine and speaker phone.  Assuming you have caller ID
// service...".
QString TModemInfoForm::Summary(const TModemCapabilities &caps) {
    if (!caps.IsVoiceModem)
        return QStringLiteral("You will not be able to use Veltrin as an answering machine or "
                              "speaker phone and it's unlikely Veltrin will be able to detect "
                              "Caller ID using this modem.");
    QString s;
    if (caps.CanPlayRecord || caps.CanBeSpeakerPhone) {
        s = QStringLiteral("You will be able to use Veltrin as your ");
        if (caps.CanPlayRecord) s += QStringLiteral("answering machine");
        if (caps.CanPlayRecord && caps.CanBeSpeakerPhone) s += QStringLiteral(" and ");
        if (caps.CanBeSpeakerPhone) s += QStringLiteral("speaker phone.  ");
    } else {
        s = QStringLiteral("You will not be able to use Veltrin as an answering machine. "
                           "You will not be able to use Veltrin's speaker phone ability. ");
    }
    return s + QStringLiteral("Assuming you have caller ID service, provided by your phone "
                              "company, it is likely Veltrin will be able to show caller ID info.");
}

void TModemInfoForm::Timer1Timer() {
    // The timer would repeat every 100 ms, so stopping it at once makes this a single run.
    Timer1->stop();
    // Guard for any tick that arrives while the probe is running or after it has finished.
    if (tested_ || running_) return;
    running_ = true;
    setWindowTitle(QStringLiteral("Getting info for %1").arg(modemName_));
    SummaryLabel->setText(QStringLiteral("Testing the modem, please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The probe holds the user-interface thread for a moment: let the waiting state be drawn.
    repaint();
    // Lets pending paint events run, while keys and clicks such as OK wait until the probe is
    // done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Blocks until the probe finishes and writes its findings into caps_.
    ProbeModem(modemName_, caps_);
    QApplication::restoreOverrideCursor();
    running_ = false;
    // Set after the probe returns, so later ticks and show events do nothing.
    tested_ = true;

    setWindowTitle(QStringLiteral("About %1").arg(modemName_));
    ModemName->setText(modemName_);
    IsVoiceModem->setText(YesNo(caps_.IsVoiceModem));
    PRMessage->setText(YesNo(caps_.CanPlayRecord));
    CanBeSpeakerPhone->setText(YesNo(caps_.CanBeSpeakerPhone));
    SummaryLabel->setText(Summary(caps_));
    // A tooltip is set only when the probe reported error text; otherwise the summary keeps
    // whatever tooltip it had.
    if (!caps_.ErrorText.isEmpty()) SummaryLabel->setToolTip(caps_.ErrorText);
}

} // namespace veltrin
