#pragma once

// "Taking Message": the answering-machine sequence over the line's wave devices. It plays the
// greeting, a beep, records the caller into the message file until the caller falls silent or
// the time limit is reached, plays the beep again and reports 1 (message taken) or 2 (stopped,
// failed, or greeting only) through OnFinished. One instance serves every call.
//
// The controller fills the members and calls Start (TakeMessage, PlayGreetingOnly in the call
// controller); a key, the caller hanging up or a queued hang-up end it with AbortAnswering.

#include "calls/Answering.h"
#include "sound/tWave.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace veltrin {

class TPRMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TPRMessageForm(QWidget *parent = nullptr);
    ~TPRMessageForm() override;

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

    // Shows the window and begins the sequence (again, when it is already shown).
    void Start();
    // Ends the sequence at once: with save, what was being recorded is kept and OnFinished
    // hears 1 (2 when no message had been recorded).
    void AbortAnswering(bool save);

    TWave &Wave() { return *wave_; }
    // A sequence is under way: from Start until it reports its end, is stopped or aborted.
    // (The window may have been closed by its frame meanwhile.)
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

    // Controls.
    QLabel *FileStatus = nullptr;
    QLabel *NameLabel = nullptr;
    QLabel *NumberLabel = nullptr;
    QLabel *WaveFileLabel = nullptr;
    QLabel *TimeoutLabel = nullptr;
    QLabel *StatusLabel = nullptr;
    QPushButton *StopButton = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void FormShow();
    void Finish(int result);
    void StepFailed(const QString &text);
    void ShowFailure(const QString &text);
    void SaveRecording();

    TWaveEvents events_;
    std::unique_ptr<TWave> wave_;
    // Bumped whenever a sequence starts or ends, so that a delayed step of an old sequence
    // does nothing.
    quint64 sequence_ = 0;
    bool running_ = false;
};

// The call controller's answering sequence shown in the one "Taking Message" window.
class TMessageFormAnswering final : public TAnswering {
public:
    // The window is made at once, over parent.
    explicit TMessageFormAnswering(QWidget *parent = nullptr);
    ~TMessageFormAnswering() override;

    void Start(const TAnsweringRequest &request, std::function<void(int)> onFinished) override;
    void AbortAnswering(bool save) override;
    bool Active() const override;

    // The window (null once something else deleted it).
    TPRMessageForm *Form() const { return form_; }

private:
    QPointer<TPRMessageForm> form_;
    QPointer<QWidget> parent_;
};

} // namespace veltrin
