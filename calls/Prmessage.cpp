/*
 * Implements the "Taking Message" dialog and the answering adapter the call controller uses. The
 * dialog builds its labels and Stop button in code and carries out the sequence's view hooks by
 * setting label texts and the button's state. When the program shows the window, the sequence
 * starts; the close box and Escape only hide the window and detach the wave from it, while the
 * sequence goes on unseen. TMessageFormAnswering holds the dialog through a QPointer, remakes it
 * if Qt deleted it, and loads each request and its finish callback before starting.
 */
#include "calls/Prmessage.h"

#include "platform/base/Clock.h"
#include "support/Prompt.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrin {

namespace {
// The object name lets the label be found with findChild.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// WindowText is the palette role QLabel draws its text with.
void MakeBlue(QLabel *label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
}
} // namespace

TPRMessageForm::TPRMessageForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PRMessageForm"));
    setWindowTitle(QStringLiteral("Taking Message"));
    // Non-modal, so the main window stays usable while a message is being taken.
    setModal(false);

    auto *grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, "CallerCaption", QStringLiteral("Caller:")), 0, 0);
    NameLabel = MakeLabel(this, "NameLabel", QString());
    grid->addWidget(NameLabel, 0, 1);
    grid->addWidget(MakeLabel(this, "NumberCaption", QStringLiteral("Number:")), 1, 0);
    NumberLabel = MakeLabel(this, "NumberLabel", QString());
    grid->addWidget(NumberLabel, 1, 1);
    FileStatus = MakeLabel(this, "FileStatus", QStringLiteral("Greeting:"));
    grid->addWidget(FileStatus, 2, 0);
    WaveFileLabel = MakeLabel(this, "WaveFileLabel", QString());
    grid->addWidget(WaveFileLabel, 2, 1);
    // Column 1 takes the spare width, so long names and file paths get the room.
    grid->setColumnStretch(1, 1);

    TimeoutLabel = MakeLabel(this, "TimeoutLabel", QString());
    MakeBlue(TimeoutLabel);
    StatusLabel = MakeLabel(this, "StatusLabel", QStringLiteral("Setting up"));
    MakeBlue(StatusLabel);
    QFont big = StatusLabel->font();
    // The status line is drawn at 1.6 times the base size; for example, 9 pt becomes 14.4 pt, in
    // bold.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    StatusLabel->setFont(big);

    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setToolTip(
        QStringLiteral("Stop recording message.  This will also delete the message"));
    // The lambda drops the clicked signal's bool and calls the sequence's own Stop handler.
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });

    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addWidget(TimeoutLabel);
    box->addWidget(StatusLabel);
    box->addWidget(StopButton, 0, Qt::AlignHCenter);
}

TPRMessageForm::~TPRMessageForm() = default;

// ---- the window over the sequence ------------------------------------------------------------

void TPRMessageForm::Start() {
    // A window that is already visible gets no new show event, so the sequence is restarted
    // directly; otherwise show() reaches FormShow through showEvent.
    if (isVisible())
        FormShow();
    else
        show();
}

void TPRMessageForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system (for example, restoring from minimised),
    // so they do not restart the sequence; only a show by the program does.
    if (!event->spontaneous()) FormShow();
}

void TPRMessageForm::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // A window closed by its frame hides, but a recording still under way keeps its time limit
    // and silence detection.
    if (!Running()) RecordTimer().stop();
}

void TPRMessageForm::closeEvent(QCloseEvent *event) {
    // The frame's close box only hides the window.
    event->accept();
    // The wave is detached from the window, just as it is for Escape in reject.
    Wave().SetOwnerWindow(nullptr);
}

void TPRMessageForm::reject() {
    // Escape hides the window like the close box; the sequence goes on unseen.
    Wave().SetOwnerWindow(nullptr);
    // QDialog::reject would call done(Rejected) and emit rejected and finished; hiding directly
    // avoids both.
    hide();
}

void TPRMessageForm::ShowStatus(const QString &text) { StatusLabel->setText(text); }

void TPRMessageForm::ShowFile(const QString &caption, const QString &path) {
    FileStatus->setText(caption);
    WaveFileLabel->setText(path);
}

void TPRMessageForm::ShowTimeout(const QString &text) {
    if (text.isEmpty())
        TimeoutLabel->clear();
    else
        TimeoutLabel->setText(text);
}

void TPRMessageForm::ShowCaller(const QString &name, const QString &number) {
    NameLabel->setText(name);
    NumberLabel->setText(number);
}

void TPRMessageForm::SetStopEnabled(bool enabled) { StopButton->setEnabled(enabled); }

void TPRMessageForm::HideView() { hide(); }

bool TPRMessageForm::ViewVisible() const { return isVisible(); }

QObject *TPRMessageForm::MessageOwner() { return this; }

// ---- the controller's answering sequence ---------------------------------------------------

TMessageFormAnswering::TMessageFormAnswering(QWidget *parent)
    : form_(new TPRMessageForm(parent)), parent_(parent) {}

// The QPointer is null if Qt already deleted the form with its parent, and deleting null does
// nothing.
TMessageFormAnswering::~TMessageFormAnswering() { delete form_.data(); }

void TMessageFormAnswering::Start(const TAnsweringRequest &request,
                                  std::function<void(int)> onFinished) {
    // The window goes with its parent; a new one takes its place.
    if (!form_) form_ = new TPRMessageForm(parent_);
    // The request and the callback are set before Start, because Start can begin the sequence at
    // once through showEvent.
    form_->Apply(request);
    form_->OnFinished = std::move(onFinished);
    form_->Start();
}

void TMessageFormAnswering::AbortAnswering(bool save) {
    // Once the form is gone there is nothing left to abort.
    if (form_) form_->AbortAnswering(save);
}

bool TMessageFormAnswering::Active() const {
    // True while the window is shown, or while it is hidden but its sequence still runs.
    return form_ && (form_->isVisible() || form_->Running());
}

} // namespace veltrin
