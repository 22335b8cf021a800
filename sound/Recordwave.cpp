/*
 * Builds the recorder window and drives one TWave through it. Record starts either a recording
 * streamed into FileName or a fixed recording of RecordSeconds, Stop ends it, and Play loads
 * FileName and plays it. Before each start the form installs its TWaveEvents handlers. The TWave
 * reports device opens, buffers and closes through them, and the handlers update the status text
 * and buttons; when input closes they also save the file and describe it. Timer1 and each streamed
 * buffer refresh the elapsed time. Closing or destroying the form empties the handlers before
 * stopping, then finishes a streamed file.
 */
#include "sound/Recordwave.h"

#include "platform/base/Clock.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrin {

// Groups the digits of the magnitude and puts the sign back in front. For 1000 the loop starts at
// i = 1 and gives "1,000". For 999 it starts at 0 and inserts nothing. For 1234567 it inserts at 4
// and then at 1.
QString DigitGroups(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Auto-default is off, so a button that takes focus in this dialog does not become the one Enter
// presses.
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}
} // namespace

TRecordWaveForm::TRecordWaveForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RecordWaveForm"));
    setWindowTitle(QStringLiteral("Record Wave File"));

    StatusLabel =
        MakeLabel(this, "StatusLabel", QStringLiteral("Click the Record button to begin"));
    QFont big = StatusLabel->font();
    big.setBold(true);
    StatusLabel->setFont(big);
    WaveFile = MakeLabel(this, "WaveFile", QString());
    WaveFile->setWordWrap(true);
    WaveFormatLabel = MakeLabel(this, "WaveFormatLabel", QString());
    RecordTimeLabel = MakeLabel(this, "RecordTimeLabel", QString());
    TotalBytesLabel = MakeLabel(this, "TotalBytesLabel", QString());

    auto *grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, "WaveFileCaption", QStringLiteral("Wave File:")), 0, 0,
                    Qt::AlignTop);
    grid->addWidget(WaveFile, 0, 1);
    grid->addWidget(MakeLabel(this, "FormatCaption", QStringLiteral("Format:")), 1, 0);
    grid->addWidget(WaveFormatLabel, 1, 1);
    grid->addWidget(MakeLabel(this, "LengthCaption", QStringLiteral("Length:")), 2, 0);
    grid->addWidget(RecordTimeLabel, 2, 1);
    grid->addWidget(MakeLabel(this, "SizeCaption", QStringLiteral("Size:")), 3, 0);
    grid->addWidget(TotalBytesLabel, 3, 1);
    grid->setColumnStretch(1, 1);

    // Stop and Play start disabled: there is nothing to stop yet, and SetFile enables Play only
    // when the file exists.
    RecordButton = MakeButton(this, "RecordButton", QStringLiteral("Record"));
    StopButton = MakeButton(this, "StopButton", QStringLiteral("Stop"));
    StopButton->setEnabled(false);
    PlayButton = MakeButton(this, "PlayButton", QStringLiteral("Play"));
    PlayButton->setEnabled(false);
    CloseButton = MakeButton(this, "CloseButton", QStringLiteral("OK"));
    CancelButton = MakeButton(this, "CancelButton", QStringLiteral("Cancel"));
    connect(RecordButton, &QPushButton::clicked, this, &TRecordWaveForm::RecordButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TRecordWaveForm::StopButtonClick);
    connect(PlayButton, &QPushButton::clicked, this, &TRecordWaveForm::PlayButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TRecordWaveForm::CloseButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TRecordWaveForm::CancelButtonClick);

    auto *deck = new QHBoxLayout;
    deck->addWidget(RecordButton);
    deck->addWidget(StopButton);
    deck->addWidget(PlayButton);
    deck->addStretch(1);
    auto *closing = new QHBoxLayout;
    closing->addStretch(1);
    closing->addWidget(CloseButton);
    closing->addWidget(CancelButton);

    auto *box = new QVBoxLayout(this);
    box->addWidget(StatusLabel);
    box->addLayout(grid);
    box->addLayout(deck);
    box->addLayout(closing);
    setMinimumWidth(380);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TRecordWaveForm::ShowLength);

    // The TWave keeps a pointer to events_, so handlers that InstallEvents assigns later reach it
    // without being passed again.
    wave_ = std::make_unique<TWave>(&events_);
    // Wave errors are shown in boxes over this window.
    wave_->SetOwnerWindow(this);
}

TRecordWaveForm::~TRecordWaveForm() {
    // Emptying the handlers first means the messages that Stop causes find no callback into a form
    // that is being destroyed.
    events_ = TWaveEvents{};
    if (wave_ && wave_->IsRecording()) {
        // A streamed recording still running is finished, never left without its header.
        wave_->Stop();
        if (StreamToFile) wave_->SaveAs(FileName);
    }
    wave_.reset();
}

void TRecordWaveForm::SetRecordEnabled(bool enabled) { RecordButton->setEnabled(enabled); }

void TRecordWaveForm::SetStatus(const QString &text) { StatusLabel->setText(text); }

// Play is enabled only for a path that exists. Otherwise the format, length and size labels keep
// what they held.
void TRecordWaveForm::SetFile(const QString &path) {
    FileName = path;
    if (QFileInfo::exists(path)) {
        ShowInfo(path);
        PlayButton->setEnabled(true);
    } else {
        PlayButton->setEnabled(false);
    }
    WaveFile->setText(path);
}

// A separate TWave reads the header, so the form's own TWave and its loaded samples are untouched.
// GetWaveInfo returns 0 for a file it cannot open, one it rejects, or one holding less than a
// whole second of samples, and the labels then stay blank.
void TRecordWaveForm::ShowInfo(const QString &path) {
    TotalBytesLabel->clear();
    WaveFormatLabel->clear();
    RecordTimeLabel->clear();
    TWave info;
    wave::WAVEFORMATEX format{};
    const quint32 seconds = info.GetWaveInfo(path, &format);
    if (seconds == 0) return;
    WaveFormatLabel->setText(
        QStringLiteral("%1khz %2 Bit %3")
            .arg(qlonglong(format.nSamplesPerSec))
            .arg(format.wBitsPerSample)
            .arg(format.nChannels < 2 ? QStringLiteral("Mono") : QStringLiteral("Stereo")));
    RecordTimeLabel->setText(QStringLiteral("%1 seconds").arg(seconds));
    TotalBytesLabel->setText(QStringLiteral("%1 bytes").arg(DigitGroups(QFileInfo(path).size())));
}

void TRecordWaveForm::RemoteStart(bool start) {
    if (start)
        RecordButton->click();
    else if (StopButton->isEnabled())
        StopButton->click();
}

// OK is disabled together with Record and Play, so the window cannot be confirmed while a
// recording or playback runs.
void TRecordWaveForm::SetButtons(bool recordPlayOk, bool stop) {
    RecordButton->setEnabled(recordPlayOk);
    CloseButton->setEnabled(recordPlayOk);
    PlayButton->setEnabled(recordPlayOk);
    StopButton->setEnabled(stop);
}

// Installed again before every Record and Play, replacing the handlers that done() emptied.
void TRecordWaveForm::InstallEvents() {
    events_.OutputOpened = [this] {
        SetStatus(QStringLiteral("Playing"));
        SetButtons(false, true);
    };
    events_.OutputDone = [this] {
        SetStatus(QStringLiteral("Done Playing"));
        SetButtons(true, false);
    };
    events_.OutputClosed = [] {};
    events_.InputOpened = [this] {
        SetStatus(QStringLiteral("Recording Message"));
        SetButtons(false, true);
        // HasRecorded is set as soon as input opens, before any samples arrive.
        HasRecorded = true;
    };
    // Only a streamed recording delivers InputData. BytesRecorded counts every buffer since
    // Record, and the size label shows the running total.
    events_.InputData = [this](const char *, quint32 bytes) {
        BytesRecorded += bytes;
        TotalBytesLabel->setText(DigitGroups(BytesRecorded));
        ShowLength();
    };
    // Input closes after Stop, including the Stop that TWave makes itself when a fixed buffer
    // fills. SaveAs then finishes a streamed file's header or writes the fixed buffer as a new
    // file, and ShowInfo reads the result back.
    events_.InputClosed = [this] {
        Timer1->stop();
        SetStatus(QStringLiteral("Done Recording Message"));
        SetButtons(true, false);
        wave_->SaveAs(FileName);
        ShowInfo(FileName);
    };
}

// Only a streamed recording shows elapsed time, formatted as minutes and two-digit seconds: 125
// gives "2:05". A clock reading before StartTime shows 0:00.
void TRecordWaveForm::ShowLength() {
    if (!wave_->IsRecording() || !StreamToFile) return;
    const qint64 seconds = std::max<qint64>(0, Now() - StartTime);
    RecordTimeLabel->setText(
        QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void TRecordWaveForm::RecordButtonClick() {
    InstallEvents();
    TotalBytesLabel->clear();
    WaveFormatLabel->clear();
    RecordTimeLabel->clear();
    // A fixed recording asks for at least one second, even when RecordSeconds is zero or negative.
    const bool started = StreamToFile
                             ? wave_->RecordToFile(InDevice, FileName)
                             : wave_->RecordFixed(InDevice, quint32(std::max(1, RecordSeconds)));
    // StartTime and BytesRecorded are reset only once the device has really started.
    if (!started) {
        SetStatus(QStringLiteral("Can't record"));
        return;
    }
    StartTime = Now();
    BytesRecorded = 0;
    SetStatus(QStringLiteral("Recording"));
    StopButton->setEnabled(true);
    StopButton->setFocus();
    // The timer runs only for a streamed recording, because ShowLength ignores every other case.
    if (StreamToFile) Timer1->start(1000);
}

void TRecordWaveForm::StopButtonClick() { wave_->Stop(); }

// If Load fails, nothing plays and the status text stays unchanged; Load has already dropped the
// previous samples.
void TRecordWaveForm::PlayButtonClick() {
    InstallEvents();
    if (wave_->Load(FileName)) wave_->Play(OutDevice, false);
}

void TRecordWaveForm::CloseButtonClick() {
    Accepted = true;
    accept();
}

void TRecordWaveForm::CancelButtonClick() {
    Accepted = false;
    reject();
}

void TRecordWaveForm::done(int result) {
    // Escape and the close box count as Cancel.
    if (result != QDialog::Accepted) Accepted = false;
    Timer1->stop();
    if (wave_->IsRecording()) {
        // Closed while recording: a streamed file is finished (its samples are on disk
        // already); a fixed recording that never ended leaves the file as it was.
        events_ = TWaveEvents{};
        wave_->Stop();
        if (StreamToFile) wave_->SaveAs(FileName);
    }
    // Emptied again so that the handlers installed for playback do not run on messages arriving
    // after the dialog has closed. Clear then stops any playback and frees the samples.
    events_ = TWaveEvents{};
    wave_->Clear();
    QDialog::done(result);
}

} // namespace veltrin
