#pragma once

// "Listen to message": plays one recorded message on the computer's sound device and lets the
// user keep (result 6) or erase (result 7) it, or quit (result 3, when the Quit button is
// shown). Show it with veltrin::Prompt().Exec(form).

#include "sound/tWave.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace veltrin {

class TPlayWaveForm : public QDialog {
    Q_OBJECT
public:
    enum Result { ResultQuit = 3, ResultKeep = 6, ResultErase = 7 };

    explicit TPlayWaveForm(QWidget *parent = nullptr);
    ~TPlayWaveForm() override;

    void SetCaller(const QString &text);
    void SetCalledFrom(const QString &text);
    void SetWhen(const QString &text);
    void SetQuitVisible(bool visible);
    void SetDevice(int id) { OutDevice = id; }
    void SetFile(const QString &path);

    // Wave-output device id; the history list leaves it at 0, the computer's first output.
    int OutDevice = 0;
    QString FileName;
    qint32 FileSize = 0;
    // Called when the window closes.
    std::function<void()> OnClose;
    std::unique_ptr<TWave> Wave;

    QLabel *StatusLabel;
    QLabel *WaveFile;
    QLabel *CallerLabel;
    QLabel *CalledFromLabel;
    QLabel *WhenLabel;
    QSlider *TrackBar1;
    QSlider *VolumeControl;
    QLabel *VolumeLabel;
    QPushButton *PlayButton;
    QPushButton *StopButton;
    QPushButton *CloseButton;
    QPushButton *Button1;
    QPushButton *QuitButton;
    QTimer *Timer1;
    QTimer *Timer2;

    void PlayButtonClick();
    void StopButtonClick();
    void Timer1Timer();
    void Timer2Timer();
    void VolumeControlChange();
    // The user moves to the track bar (mouse or keyboard): a running playback stops, so that
    // a new starting point can be chosen.
    void TrackBar1Enter();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WaveOutputOpened();
    void WaveOutputDone();
    void WaveOutputClosed();
    bool Playing() const;

    TWaveEvents events_;
    bool closed_ = false;
};

} // namespace veltrin
