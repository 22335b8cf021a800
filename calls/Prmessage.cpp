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

#include <algorithm>
#include <cstring>

namespace veltrin {

namespace {
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

void MakeBlue(QLabel *label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
}
} // namespace

TPRMessageForm::TPRMessageForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PRMessageForm"));
    setWindowTitle(QStringLiteral("Taking Message"));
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
    grid->setColumnStretch(1, 1);

    TimeoutLabel = MakeLabel(this, "TimeoutLabel", QString());
    MakeBlue(TimeoutLabel);
    StatusLabel = MakeLabel(this, "StatusLabel", QStringLiteral("Setting up"));
    MakeBlue(StatusLabel);
    QFont big = StatusLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    StatusLabel->setFont(big);

    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setToolTip(QStringLiteral("Stop recording message.  This will also delete the message"));
    connect(StopButton, &QPushButton::clicked, this, &TPRMessageForm::StopButtonClick);

    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addWidget(TimeoutLabel);
    box->addWidget(StatusLabel);
    box->addWidget(StopButton, 0, Qt::AlignHCenter);

    auto makeTimer = [this](const char *name) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        return t;
    };
    Timer1 = makeTimer("Timer1");
    Timer1->setSingleShot(true);
    Timer2 = makeTimer("Timer2");
    Timer2->setSingleShot(true);
    Timer3 = makeTimer("Timer3");
    connect(Timer1, &QTimer::timeout, this, &TPRMessageForm::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TPRMessageForm::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TPRMessageForm::Timer3Timer);

    events_.OutputOpened = [this] { OutputOpened(); };
    events_.OutputDone = [this] { OutputDone(); };
    events_.OutputClosed = [this] { OutputClosed(); };
    events_.InputOpened = [this] { InputOpened(); };
    events_.InputData = [this](const char *b, quint32 n) { InputData(b, n); };
    events_.InputClosed = [this] { InputClosed(); };
    wave_ = std::make_unique<TWave>(&events_);
}

TPRMessageForm::~TPRMessageForm() {
    Stopped = true;
    if (Recording) SaveRecording();
    wave_.reset();
}

// ---- start and end ---------------------------------------------------------------------------

void TPRMessageForm::Start() {
    if (isVisible()) FormShow();
    else show();
}

void TPRMessageForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TPRMessageForm::FormShow() {
    ++sequence_;
    wave_->SetOwnerWindow(ShowMessages ? this : nullptr);
    StatusLabel->setText(QStringLiteral("Setting up"));
    TimeoutLabel->clear();
    PeakLevel = 0;
    SilenceStart = 0;
    EndTime = 0;
    RecordWanted = true;
    Stopped = false;
    Recording = false;
    Timer2->stop();
    Timer3->stop();
    StopButton->setEnabled(true);
    running_ = true;
    NameLabel->setText(ShownName);
    NumberLabel->setText(ShownNumber);
    Timer1->start(500);
}

void TPRMessageForm::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // A window closed by its frame hides, but a recording still under way keeps its time limit
    // and silence detection.
    if (!running_) Timer3->stop();
}

void TPRMessageForm::closeEvent(QCloseEvent *event) {
    // The frame's close box only hides the window.
    event->accept();
    wave_->SetOwnerWindow(nullptr);
}

void TPRMessageForm::reject() {
    // Escape hides the window like the close box; the sequence goes on unseen.
    wave_->SetOwnerWindow(nullptr);
    hide();
}

void TPRMessageForm::Finish(int result) {
    running_ = false;
    if (OnFinished) OnFinished(result);
}

void TPRMessageForm::SaveRecording() {
    // The samples are in the file already; this finishes its header and closes it.
    wave_->Stop();
    wave_->SaveAs(MessagePath);
}

void TPRMessageForm::AbortAnswering(bool save) {
    Stopped = true;
    running_ = false;
    ++sequence_;
    Timer1->stop();
    Timer3->stop();
    StopButton->setEnabled(false);
    hide();
    // A message counts as taken only when recording had begun; a caller who hangs up during
    // the greeting has left nothing.
    const bool recorded = Recording || !RecordWanted;
    if (Recording) SaveRecording();
    Recording = false;
    wave_->Clear();
    if (save) Finish(recorded && InDevice != 0 ? 1 : 2);
}

void TPRMessageForm::StopButtonClick() {
    Stopped = true;
    running_ = false;
    ++sequence_;
    Timer1->stop();
    Timer3->stop();
    StopButton->setEnabled(false);
    if (Recording) SaveRecording(); // closes the file, which the controller then deletes
    Recording = false;
    wave_->Clear();
    ResultCode = 2;
    Timer2->start(1000);
    if (isVisible()) hide();
}

void TPRMessageForm::Timer1Timer() {
    Timer1->stop();
    PlayCurrent();
}

void TPRMessageForm::Timer2Timer() {
    Timer2->stop();
    Finish(ResultCode);
}

// ---- the step machine ------------------------------------------------------------------------

void TPRMessageForm::PlayCurrent() {
    Recording = false;
    if (!wave_->Load(CurrentFile)) {
        StepFailed(QStringLiteral("Could not play beep %1").arg(CurrentFile));
    } else if (!wave_->Play(OutDevice, false)) {
        StepFailed(QStringLiteral("Could not play greeting %1").arg(CurrentFile));
    }
}

void TPRMessageForm::StepFailed(const QString &text) {
    StatusLabel->setText(text);
    ShowFailure(text);
    const quint64 seq = sequence_;
    QTimer::singleShot(1000, this, [this, seq] {
        if (seq == sequence_) OutputClosed();
    });
}

void TPRMessageForm::ShowFailure(const QString &text) {
    if (ShowMessages) Prompt().MessageBox(this, text, QStringLiteral(" "), MB_OK);
}

void TPRMessageForm::OutputOpened() {
    if (CurrentFile == BeepFile) return;
    FileStatus->setText(QStringLiteral("Greeting:"));
    WaveFileLabel->setText(CurrentFile);
    StatusLabel->setText(QStringLiteral("Playing Greeting"));
}

void TPRMessageForm::OutputDone() {
    if (InDevice == 0)
        StatusLabel->setText(QStringLiteral("Done playing greeting only"));
    else if (CurrentFile != BeepFile)
        StatusLabel->setText(QStringLiteral("Done Playing Greeting"));
}

void TPRMessageForm::OutputClosed() {
    if (Stopped) return;
    if (CurrentFile != BeepFile) {
        if (InDevice == 0) {
            ResultCode = 2;
            ++sequence_;
            hide();
            Finish(2);
        } else {
            StatusLabel->setText(QStringLiteral("Done playing greeting"));
            CurrentFile = BeepFile;
            PlayCurrent();
        }
        return;
    }
    if (!RecordWanted) {
        ResultCode = 1;
        Finish(1);
        return;
    }
    if (MaxRecordSeconds < 1) MaxRecordSeconds = 5;
    bool started;
    if (StreamToFile) {
        EndTime = Now() + MaxRecordSeconds;
        started = wave_->RecordToFile(InDevice, MessagePath);
    } else {
        EndTime = 0;
        started = wave_->RecordFixed(InDevice, quint32(MaxRecordSeconds));
    }
    if (!started) {
        const QString text = QStringLiteral("Can't record from modem");
        StatusLabel->setText(text);
        ShowFailure(text);
        Finish(2);
        return;
    }
    Timer3->start(1000);
}

void TPRMessageForm::InputOpened() {
    Recording = true;
    FileStatus->setText(QStringLiteral("Recording:"));
    WaveFileLabel->setText(MessagePath);
    StatusLabel->setText(QStringLiteral("Recording Message"));
}

void TPRMessageForm::InputData(const char *buffer, quint32 bytes) {
    if (!buffer) return;
    int m = 0;
    const wave::WAVEFORMATEX *format = wave_->Format();
    if (format && format->wBitsPerSample == 8) {
        for (quint32 i = 0; i < bytes; ++i) m = std::max(m, int(quint8(buffer[i])) - 128);
    } else {
        for (quint32 i = 0; i + 1 < bytes; i += 2) {
            qint16 s;
            std::memcpy(&s, buffer + i, 2);
            m = std::max(m, int(s));
        }
    }
    if (PeakLevel < m) PeakLevel = quint16(m);
    if (m >= PeakLevel * 0.5) {
        SilenceStart = 0;
    } else if (SilenceStart == 0) {
        SilenceStart = Now();
    }
}

void TPRMessageForm::Timer3Timer() {
    const qint64 now = Now();
    if (EndTime != 0 && now >= EndTime) {
        EndTime = 0;
        SilenceStart = 0;
        wave_->Stop();
        return;
    }
    if (SilenceStart == 0 || !isVisible()) {
        TimeoutLabel->clear();
    } else if (now < SilenceStart + SilenceSeconds) {
        const qint64 left = std::max<qint64>(0, SilenceSeconds - (now - SilenceStart));
        TimeoutLabel->setText(
            QStringLiteral("Silence detected. Will stop recording in %1 seconds").arg(left));
    } else {
        SilenceStart = 0;
        wave_->Stop();
    }
}

void TPRMessageForm::InputClosed() {
    if (Stopped) return;
    Timer3->stop();
    TimeoutLabel->clear();
    StatusLabel->setText(QStringLiteral("Done Recording Message"));
    wave_->SaveAs(MessagePath);
    RecordWanted = false;
    CurrentFile = BeepFile;
    PlayCurrent();
}

// ---- the controller's answering sequence ---------------------------------------------------

TMessageFormAnswering::TMessageFormAnswering(QWidget *parent)
    : form_(new TPRMessageForm(parent)), parent_(parent) {}

TMessageFormAnswering::~TMessageFormAnswering() { delete form_.data(); }

void TMessageFormAnswering::Start(const TAnsweringRequest &request,
                                  std::function<void(int)> onFinished) {
    // The window goes with its parent; a new one takes its place.
    if (!form_) form_ = new TPRMessageForm(parent_);
    TPRMessageForm &f = *form_;
    f.CurrentFile = request.CurrentFile;
    f.BeepFile = request.BeepFile;
    f.MessagePath = request.MessagePath;
    f.ShownName = request.ShownName;
    f.ShownNumber = request.ShownNumber;
    f.OutDevice = request.OutDevice;
    f.InDevice = request.InDevice;
    f.MaxRecordSeconds = request.MaxRecordSeconds;
    f.SilenceSeconds = request.SilenceSeconds;
    f.StreamToFile = request.StreamToFile;
    f.ShowMessages = request.ShowMessages;
    f.OnFinished = std::move(onFinished);
    f.Start();
}

void TMessageFormAnswering::AbortAnswering(bool save) {
    if (form_) form_->AbortAnswering(save);
}

bool TMessageFormAnswering::Active() const {
    return form_ && (form_->isVisible() || form_->Running());
}

} // namespace veltrin
