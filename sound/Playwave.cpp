/*
 * Builds the dialog that plays back one recorded message and lets the user keep it, erase it or
 * quit. The caller fills the labels, calls SetFile and then shows the dialog. Play loads the file
 * into TWave and starts at the slider's percentage of the file. TWave reports its progress through
 * the events_ callbacks: these enable the Stop button, which doubles as the playing flag, and run
 * Timer1 to move the slider. Each closing path ends in done, which stops playback and calls
 * OnClose once.
 */
#include "sound/Playwave.h"

#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrin {

namespace {
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without auto-default, Enter never presses one of these buttons by accident, so it cannot
    // erase or keep a message unasked.
    b->setAutoDefault(false);
    return b;
}
} // namespace

TPlayWaveForm::TPlayWaveForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TPlayWaveForm"));
    setWindowTitle(QStringLiteral("Listen to message"));

    StatusLabel = MakeLabel(this, "StatusLabel", QString());
    WaveFile = MakeLabel(this, "WaveFile", QStringLiteral("Wave File:"));
    CallerLabel = MakeLabel(this, "CallerLabel", QStringLiteral("Caller:"));
    CalledFromLabel = MakeLabel(this, "CalledFromLabel", QStringLiteral("Called From:"));
    WhenLabel = MakeLabel(this, "WhenLabel", QStringLiteral("When:"));
    VolumeLabel = MakeLabel(this, "VolumeLabel", QStringLiteral("Volume:"));
    WaveFile->setTextInteractionFlags(Qt::TextSelectableByMouse);

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The slider works in percent of the file size, so 0 is the start and 100 the end; both the
    // playback offset and the progress display use this scale.
    TrackBar1->setRange(0, 100);
    // The filter lets a click or a deliberate move of focus onto the slider stop playback before
    // the user drags it.
    TrackBar1->installEventFilter(this);

    VolumeControl = new QSlider(Qt::Horizontal, this);
    VolumeControl->setObjectName(QStringLiteral("VolumeControl"));
    VolumeControl->setRange(0, 100);
    VolumeControl->setToolTip(QStringLiteral("Set your speaker volume."));

    PlayButton = MakeButton(this, "PlayButton", QStringLiteral("Play"));
    StopButton = MakeButton(this, "StopButton", QStringLiteral("Stop"));
    CloseButton = MakeButton(this, "CloseButton", QStringLiteral("Keep Message"));
    Button1 = MakeButton(this, "Button1", QStringLiteral("Erase Message"));
    QuitButton = MakeButton(this, "QuitButton", QStringLiteral("Quit"));
    QuitButton->setVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));

    auto *info = new QGridLayout;
    info->addWidget(CallerLabel, 0, 0);
    info->addWidget(CalledFromLabel, 1, 0);
    info->addWidget(WhenLabel, 2, 0);
    info->addWidget(WaveFile, 3, 0);
    auto *volume = new QHBoxLayout;
    volume->addWidget(VolumeLabel);
    volume->addWidget(VolumeControl, 1);
    auto *transport = new QHBoxLayout;
    transport->addWidget(PlayButton);
    transport->addWidget(StopButton);
    transport->addStretch();
    auto *closing = new QHBoxLayout;
    closing->addWidget(CloseButton);
    closing->addWidget(Button1);
    closing->addWidget(QuitButton);
    auto *main = new QVBoxLayout(this);
    main->addLayout(info);
    main->addWidget(StatusLabel);
    main->addWidget(TrackBar1);
    main->addLayout(transport);
    main->addLayout(volume);
    main->addLayout(closing);

    // TWave holds a pointer to events_, so events_ must be filled before the TWave is made and
    // must outlive it; the destructor resets Wave first.
    events_.OutputOpened = [this] { WaveOutputOpened(); };
    events_.OutputDone = [this] { WaveOutputDone(); };
    events_.OutputClosed = [this] { WaveOutputClosed(); };
    Wave = std::make_unique<TWave>(&events_);

    connect(PlayButton, &QPushButton::clicked, this, [this] { PlayButtonClick(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(ResultKeep); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(ResultErase); });
    connect(QuitButton, &QPushButton::clicked, this, [this] { done(ResultQuit); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(VolumeControl, &QSlider::valueChanged, this, [this] { VolumeControlChange(); });
    connect(TrackBar1, &QSlider::sliderPressed, this, [this] { TrackBar1Enter(); });

    OutDevice = 0;
    StatusLabel->setText(QStringLiteral("Click the play button to hear message"));
    StopButton->setEnabled(false);
    // Play stays disabled until SetFile finds an existing regular file.
    PlayButton->setEnabled(false);
}

TPlayWaveForm::~TPlayWaveForm() {
    // Stop and Clear run before the reset so that no callback into this dialog arrives once its
    // widgets are being torn down.
    if (Wave) {
        Wave->Stop();
        Wave->Clear();
        Wave.reset();
    }
}

void TPlayWaveForm::SetCaller(const QString &text) { CallerLabel->setText(text); }
void TPlayWaveForm::SetCalledFrom(const QString &text) { CalledFromLabel->setText(text); }
void TPlayWaveForm::SetWhen(const QString &text) { WhenLabel->setText(text); }
void TPlayWaveForm::SetQuitVisible(bool visible) { QuitButton->setVisible(visible); }

void TPlayWaveForm::SetFile(const QString &path) {
    FileName = path;
    const QFileInfo info(path);
    if (info.exists() && info.isFile()) {
        // The size is capped at 0x7FFFFFFF to fit in qint32. It is the byte count that the slider
        // percentages are scaled against.
        FileSize = qint32(std::min<qint64>(info.size(), 0x7FFFFFFF));
        PlayButton->setEnabled(true);
    } else {
        PlayButton->setEnabled(false);
    }
    WaveFile->setText(path);
    // Stop is cleared here as well, so Playing() reports false until WaveOutputOpened confirms the
    // new output.
    StopButton->setEnabled(false);
}

void TPlayWaveForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (PlayButton->isEnabled()) PlayButton->setFocus(Qt::OtherFocusReason);
    // A volume of -1 means the device cannot report one, so the control is hidden. The blocker
    // stops setValue from firing VolumeControlChange and writing the value straight back.
    const int volume = Wave->GetVolume(OutDevice);
    const QSignalBlocker block(VolumeControl);
    if (volume == -1) {
        VolumeControl->setEnabled(false);
        VolumeControl->setVisible(false);
        VolumeControl->setToolTip(
            QStringLiteral("Your sound card does not support setting volume"));
    } else {
        VolumeControl->setValue(volume);
        VolumeControl->setEnabled(true);
        VolumeControl->setVisible(true);
    }
}

// The Stop button is enabled only between WaveOutputOpened and WaveOutputDone, so its state stands
// in as the playing flag.
bool TPlayWaveForm::Playing() const { return StopButton->isEnabled(); }

void TPlayWaveForm::PlayButtonClick() {
    // Pressing Play during playback restarts from the beginning, because the slider is reset to 0
    // before the offset is read.
    if (Playing()) {
        Wave->Stop();
        TrackBar1->setValue(0);
    }
    SetFile(FileName);
    Wave->SetOwnerWindow(this);
    if (!Wave->Load(FileName)) return;
    quint32 offset = 0;
    if (TrackBar1->value() != 0)
        offset = quint32(double(TrackBar1->value()) * 0.01 * double(FileSize));
    Wave->PlayFrom(OutDevice, offset);
}

void TPlayWaveForm::StopButtonClick() { Wave->Stop(); }

void TPlayWaveForm::TrackBar1Enter() {
    if (Playing()) Wave->Stop();
}

bool TPlayWaveForm::eventFilter(QObject *watched, QEvent *event) {
    // Only the user's own moves count: the focus coming back with the window's activation
    // must not stop what plays.
    if (watched == TrackBar1 && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
            reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            TrackBar1Enter();
    } else if (watched == TrackBar1 && event->type() == QEvent::MouseButtonPress) {
        // A press on a slider that already has focus sends no FocusIn, so the press itself must
        // stop playback too.
        TrackBar1Enter();
    }
    return QDialog::eventFilter(watched, event);
}

void TPlayWaveForm::Timer1Timer() {
    if (!Playing() || FileSize <= 0) return;
    // For example, a position of 50000 in a 200000-byte file gives 50000 / 200000 × 100 = 25 on
    // the slider. The check above keeps a zero size out of the division.
    TrackBar1->setValue(int(double(Wave->GetPosition()) / double(FileSize) * 100.0));
}

void TPlayWaveForm::Timer2Timer() {
    // The timer is stopped first so that it fires only once; close then goes through the normal
    // dialog close path.
    Timer2->stop();
    close();
}

void TPlayWaveForm::VolumeControlChange() {
    // The control is hidden only when showEvent found no readable volume, and then no volume is
    // written at all.
    if (!VolumeControl->isVisible()) return;
    // With nothing playing there is no open output to turn up: set the device itself.
    if (Wave->IsPlaying())
        Wave->SetVolume(2, VolumeControl->value());
    else
        Wave->SetVolume(OutDevice, VolumeControl->value());
}

void TPlayWaveForm::WaveOutputOpened() {
    StatusLabel->setText(QStringLiteral("Playing"));
    StopButton->setEnabled(true);
    // Timer1 starts only now that output is open, so the slider moves only while sound is playing.
    Timer1->start(500);
}

void TPlayWaveForm::WaveOutputDone() {
    StatusLabel->setText(QStringLiteral("Done Playing"));
    StopButton->setEnabled(false);
    Timer1->stop();
    TrackBar1->setValue(0);
}

void TPlayWaveForm::WaveOutputClosed() { StatusLabel->setText(QStringLiteral("Done playing")); }

void TPlayWaveForm::done(int result) {
    Timer1->stop();
    Timer2->stop();
    if (Wave) Wave->Stop();
    QDialog::done(result);
    // closed_ makes OnClose run only once, even if done is called again, for example by a button
    // press followed by a close.
    if (!closed_) {
        closed_ = true;
        if (OnClose) OnClose();
    }
}

} // namespace veltrin
