/*
 * Runs the answering-machine steps over one TWave: the greeting, a beep, a recording of the
 * caller, then the beep again. The wave's callbacks drive the steps, and OutputClosed decides each
 * next one from CurrentFile and RecordWanted. Timer1 starts the greeting, Timer3 polls once a
 * second for silence or the time limit, and Timer2 delivers a stop's result. Every start or end
 * bumps sequence_, so a delayed step queued by an earlier run does nothing. FormShow must run
 * before the callbacks mean anything, because it resets the flags they read.
 */
#include "calls/AnsweringSequence.h"

#include "platform/base/Clock.h"
#include "support/Prompt.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace veltrin {

TAnsweringSequence::TAnsweringSequence()
    : timer1_(std::make_unique<QTimer>()), timer2_(std::make_unique<QTimer>()),
      timer3_(std::make_unique<QTimer>()), context_(std::make_unique<QObject>()) {
    // Timers 1 and 2 fire once; Timer3 is left repeating so it keeps polling the recording each
    // second until it is stopped.
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setSingleShot(true);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setSingleShot(true);
    timer3_->setObjectName(QStringLiteral("Timer3"));
    // The lambdas are bound to context_, so no timeout reaches a destroyed sequence once context_
    // is gone.
    QObject::connect(timer1_.get(), &QTimer::timeout, context_.get(), [this] { Timer1Timer(); });
    QObject::connect(timer2_.get(), &QTimer::timeout, context_.get(), [this] { Timer2Timer(); });
    QObject::connect(timer3_.get(), &QTimer::timeout, context_.get(), [this] { Timer3Timer(); });

    // The callbacks are filled in before the TWave is built, because the wave is handed a pointer
    // to events_.
    events_.OutputOpened = [this] { OutputOpened(); };
    events_.OutputDone = [this] { OutputDone(); };
    events_.OutputClosed = [this] { OutputClosed(); };
    events_.InputOpened = [this] { InputOpened(); };
    events_.InputData = [this](const char *b, quint32 n) { InputData(b, n); };
    events_.InputClosed = [this] { InputClosed(); };
    wave_ = std::make_unique<TWave>(&events_);
}

TAnsweringSequence::~TAnsweringSequence() {
    // Stopped is set first, so OutputClosed and InputClosed return at once if the wave reports
    // them while the recording is saved or the wave is destroyed.
    Stopped = true;
    if (Recording) SaveRecording();
    wave_.reset();
}

void TAnsweringSequence::Apply(const TAnsweringRequest &request) {
    CurrentFile = request.CurrentFile;
    BeepFile = request.BeepFile;
    MessagePath = request.MessagePath;
    ShownName = request.ShownName;
    ShownNumber = request.ShownNumber;
    OutDevice = request.OutDevice;
    InDevice = request.InDevice;
    MaxRecordSeconds = request.MaxRecordSeconds;
    SilenceSeconds = request.SilenceSeconds;
    StreamToFile = request.StreamToFile;
    ShowMessages = request.ShowMessages;
}

// ---- start and end ---------------------------------------------------------------------------

void TAnsweringSequence::FormShow() {
    // Bumping the counter voids any StepFailed retry still pending from a previous run.
    ++sequence_;
    wave_->SetOwnerWindow(ShowMessages ? MessageOwner() : nullptr);
    ShowStatus(QStringLiteral("Setting up"));
    ShowTimeout(QString());
    PeakLevel = 0;
    SilenceStart = 0;
    EndTime = 0;
    RecordWanted = true;
    Stopped = false;
    Recording = false;
    timer2_->stop();
    timer3_->stop();
    SetStopEnabled(true);
    running_ = true;
    ShowCaller(ShownName, ShownNumber);
    // The greeting starts half a second after the reset, through Timer1Timer.
    timer1_->start(500);
}

void TAnsweringSequence::Finish(int result) {
    // running_ is cleared before the callback, so a callback that starts a new sequence leaves it
    // set.
    running_ = false;
    if (OnFinished) OnFinished(result);
}

void TAnsweringSequence::SaveRecording() {
    // The samples are in the file already; this finishes its header and closes it.
    wave_->Stop();
    wave_->SaveAs(MessagePath);
}

void TAnsweringSequence::AbortAnswering(bool save) {
    Stopped = true;
    running_ = false;
    // OnFinished is called here only when save is true; the caller of AbortAnswering(false) hears
    // nothing.
    ++sequence_;
    timer1_->stop();
    timer3_->stop();
    SetStopEnabled(false);
    HideView();
    // A message counts as taken only when recording had begun; a caller who hangs up during
    // the greeting has left nothing.
    const bool recorded = Recording || !RecordWanted;
    if (Recording) SaveRecording();
    Recording = false;
    wave_->Clear();
    // Result 1 also needs an input device: a greeting-only run reports 2.
    if (save) Finish(recorded && InDevice != 0 ? 1 : 2);
}

void TAnsweringSequence::StopButtonClick() {
    Stopped = true;
    running_ = false;
    ++sequence_;
    timer1_->stop();
    timer3_->stop();
    SetStopEnabled(false);
    if (Recording) SaveRecording(); // closes the file, which the controller then deletes
    Recording = false;
    wave_->Clear();
    // The result is reported a second later through Timer2Timer, not from inside the click.
    ResultCode = 2;
    timer2_->start(1000);
    if (ViewVisible()) HideView();
}

void TAnsweringSequence::Timer1Timer() {
    timer1_->stop();
    PlayCurrent();
}

void TAnsweringSequence::Timer2Timer() {
    timer2_->stop();
    Finish(ResultCode);
}

// ---- the step machine ------------------------------------------------------------------------

void TAnsweringSequence::PlayCurrent() {
    Recording = false;
    if (!wave_->Load(CurrentFile)) {
        StepFailed(QStringLiteral("Could not play beep %1").arg(CurrentFile));
    } else if (!wave_->Play(OutDevice, false)) {
        StepFailed(QStringLiteral("Could not play greeting %1").arg(CurrentFile));
    }
}

void TAnsweringSequence::StepFailed(const QString &text) {
    ShowStatus(text);
    ShowFailure(text);
    // After a failed step, OutputClosed runs a second later as if the sound had ended, so the
    // sequence moves on; a start or stop in between changes sequence_ and cancels this.
    const quint64 seq = sequence_;
    QTimer::singleShot(1000, context_.get(), [this, seq] {
        if (seq == sequence_) OutputClosed();
    });
}

void TAnsweringSequence::ShowFailure(const QString &text) {
    if (ShowMessages) Prompt().OwnedMessageBox(MessageOwner(), text, QStringLiteral(" "), MB_OK);
}

void TAnsweringSequence::OutputOpened() {
    // The beep opens the output too, but only the greeting updates the display.
    if (CurrentFile == BeepFile) return;
    ShowFile(QStringLiteral("Greeting:"), CurrentFile);
    ShowStatus(QStringLiteral("Playing Greeting"));
}

void TAnsweringSequence::OutputDone() {
    if (InDevice == 0)
        ShowStatus(QStringLiteral("Done playing greeting only"));
    else if (CurrentFile != BeepFile)
        ShowStatus(QStringLiteral("Done Playing Greeting"));
}

void TAnsweringSequence::OutputClosed() {
    if (Stopped) return;
    // The greeting has ended. With no input device the run ends with 2; otherwise the beep plays
    // next.
    if (CurrentFile != BeepFile) {
        if (InDevice == 0) {
            ResultCode = 2;
            ++sequence_;
            HideView();
            Finish(2);
        } else {
            ShowStatus(QStringLiteral("Done playing greeting"));
            CurrentFile = BeepFile;
            PlayCurrent();
        }
        return;
    }
    // The closing beep has ended after a recording, so a message was taken.
    if (!RecordWanted) {
        ResultCode = 1;
        Finish(1);
        return;
    }
    // A limit below one second becomes five seconds.
    if (MaxRecordSeconds < 1) MaxRecordSeconds = 5;
    bool started;
    if (StreamToFile) {
        // When streaming, Timer3 enforces the limit through EndTime; a fixed-length recording is
        // given the length directly, and EndTime 0 turns that check off.
        EndTime = Now() + MaxRecordSeconds;
        started = wave_->RecordToFile(InDevice, MessagePath);
    } else {
        EndTime = 0;
        started = wave_->RecordFixed(InDevice, quint32(MaxRecordSeconds));
    }
    if (!started) {
        const QString text = QStringLiteral("Can't record from modem");
        ShowStatus(text);
        ShowFailure(text);
        Finish(2);
        return;
    }
    timer3_->start(1000);
}

void TAnsweringSequence::InputOpened() {
    Recording = true;
    ShowFile(QStringLiteral("Recording:"), MessagePath);
    ShowStatus(QStringLiteral("Recording Message"));
}

void TAnsweringSequence::InputData(const char *buffer, quint32 bytes) {
    if (!buffer) return;
    // Only the highest positive sample of the buffer is kept. Eight-bit samples are unsigned and
    // centred on 128; otherwise the bytes are read as 16-bit samples, and an odd trailing byte is
    // skipped.
    int m = 0;
    const wave::WAVEFORMATEX *format = wave_->Format();
    if (format && format->wBitsPerSample == 8) {
        for (quint32 i = 0; i < bytes; ++i)
            m = std::max(m, int(quint8(buffer[i])) - 128);
    } else {
        for (quint32 i = 0; i + 1 < bytes; i += 2) {
            qint16 s;
            std::memcpy(&s, buffer + i, 2);
            m = std::max(m, int(s));
        }
    }
    if (PeakLevel < m) PeakLevel = quint16(m);
    // A buffer counts as silence when its peak is below half the loudest peak so far. For example,
    // with PeakLevel 1000, a buffer peaking at 400 starts the silence clock, and one at 600 resets
    // it.
    if (m >= PeakLevel * 0.5) {
        SilenceStart = 0;
    } else if (SilenceStart == 0) {
        SilenceStart = Now();
    }
}

void TAnsweringSequence::Timer3Timer() {
    const qint64 now = Now();
    // The time limit wins over silence; stopping the wave leads on to InputClosed.
    if (EndTime != 0 && now >= EndTime) {
        EndTime = 0;
        SilenceStart = 0;
        wave_->Stop();
        return;
    }
    if (SilenceStart == 0 || !SilenceWatched()) {
        ShowTimeout(QString());
    } else if (now < SilenceStart + SilenceSeconds) {
        const qint64 left = std::max<qint64>(0, SilenceSeconds - (now - SilenceStart));
        ShowTimeout(
            QStringLiteral("Silence detected. Will stop recording in %1 seconds").arg(left));
    } else {
        SilenceStart = 0;
        wave_->Stop();
    }
}

void TAnsweringSequence::InputClosed() {
    if (Stopped) return;
    timer3_->stop();
    ShowTimeout(QString());
    ShowStatus(QStringLiteral("Done Recording Message"));
    // After saving, RecordWanted false makes the end of the following beep report 1.
    wave_->SaveAs(MessagePath);
    RecordWanted = false;
    CurrentFile = BeepFile;
    PlayCurrent();
}

// ---- without a window ------------------------------------------------------------------------

void TSequenceAnswering::Start(const TAnsweringRequest &request,
                               std::function<void(int)> onFinished) {
    // The request is applied and the callback is set before Start, because FormShow begins the
    // steps at once.
    sequence_.Apply(request);
    sequence_.OnFinished = std::move(onFinished);
    sequence_.Start();
}

} // namespace veltrin
