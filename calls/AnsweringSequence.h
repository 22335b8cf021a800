#pragma once

// The answering-machine sequence over the line's wave devices, without a window: it plays the
// greeting, a beep, records the caller into the message file until the caller falls silent or
// the time limit is reached, plays the beep again and reports 1 (message taken) or 2 (stopped,
// failed, or greeting only) through OnFinished. The "Taking Message" window (calls/Prmessage)
// shows it by overriding the Show* hooks; without a window it runs the same, unseen.

#include "calls/Answering.h"
#include "sound/tWave.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace veltrin {

class TAnsweringSequence {
public:
    TAnsweringSequence();
    virtual ~TAnsweringSequence();
    TAnsweringSequence(const TAnsweringSequence &) = delete;
    TAnsweringSequence &operator=(const TAnsweringSequence &) = delete;

    int MaxRecordSeconds = 0;
    quint16 ResultCode = 0;
    bool RecordWanted = false;
    bool Stopped = false;
    bool Recording = false;
    bool ShowMessages = false;
    bool StreamToFile = true;
    quint16 SilenceSeconds = 10;
    qint64 EndTime = 0;
    int OutDevice = 0;
    int InDevice = 0; // 0 = greeting only
    QString CurrentFile;
    QString MessagePath;
    QString BeepFile;
    QString ShownName;
    QString ShownNumber;
    std::function<void(int)> OnFinished;
    quint16 PeakLevel = 0;
    qint64 SilenceStart = 0;

    // Takes the request's values.
    void Apply(const TAnsweringRequest &request);
    // Begins the sequence (again, when one runs).
    virtual void Start() { FormShow(); }
    // Ends the sequence at once: with save, what was being recorded is kept and OnFinished
    // hears 1 (2 when no message had been recorded).
    void AbortAnswering(bool save);

    TWave &Wave() { return *wave_; }
    // A sequence is under way: from Start until it reports its end, is stopped or aborted.
    bool Running() const { return running_; }

    // The sequence's steps (the wave callbacks and timers); public for tests.
    void PlayCurrent();
    void OutputOpened();
    void OutputDone();
    void OutputClosed();
    void InputOpened();
    void InputData(const char *buffer, quint32 bytes);
    void InputClosed();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void StopButtonClick();

protected:
    // What a window shows of the sequence; without one, nothing.
    virtual void ShowStatus(const QString &) {}
    virtual void ShowFile(const QString & /*caption*/, const QString & /*path*/) {}
    // Empty text: no countdown.
    virtual void ShowTimeout(const QString &) {}
    virtual void ShowCaller(const QString & /*name*/, const QString & /*number*/) {}
    virtual void SetStopEnabled(bool) {}
    virtual void HideView() {}
    virtual bool ViewVisible() const { return false; }
    // Silence ends the recording. A window that was closed leaves only the time limit (the
    // countdown could not be seen); with no window at all, silence always counts.
    virtual bool SilenceWatched() const { return true; }
    // The window failure boxes stand over, when failures are shown.
    virtual QObject *MessageOwner() { return nullptr; }

    // Starts the steps from the top (the window's show).
    void FormShow();
    QTimer &RecordTimer() { return *timer3_; }

private:
    void Finish(int result);
    void StepFailed(const QString &text);
    void ShowFailure(const QString &text);
    void SaveRecording();

    TWaveEvents events_;
    std::unique_ptr<TWave> wave_;
    // Timer1 starts the greeting, Timer2 reports a stop, Timer3 watches the recording.
    std::unique_ptr<QTimer> timer1_, timer2_, timer3_;
    // The context of delayed steps; they die with the sequence.
    std::unique_ptr<QObject> context_;
    // Bumped whenever a sequence starts or ends, so that a delayed step of an old sequence
    // does nothing.
    quint64 sequence_ = 0;
    bool running_ = false;
};

// The controller's answering sequence with no window at all.
class TSequenceAnswering final : public TAnswering {
public:
    void Start(const TAnsweringRequest &request, std::function<void(int)> onFinished) override;
    void AbortAnswering(bool save) override { sequence_.AbortAnswering(save); }
    bool Active() const override { return sequence_.Running(); }
    TAnsweringSequence &Sequence() { return sequence_; }

private:
    TAnsweringSequence sequence_;
};

} // namespace veltrin
