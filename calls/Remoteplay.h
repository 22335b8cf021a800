#pragma once

// "Remote Messenger": the window that shows the remote playback (calls/RemotePlayback) of the
// new messages: the list of messages and their step, the caller, where and when the message
// came from, the file playing and its progress, and buttons that do what the caller's keys do.

#include "calls/RemotePlayback.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;
class QTreeWidget;

namespace veltrin {

class TRemotePlayForm : public QDialog, public TRemotePlayback {
    Q_OBJECT
public:
    explicit TRemotePlayForm(QWidget *parent = nullptr);
    ~TRemotePlayForm() override;

    // Controls.
    QLabel *StatusLabel = nullptr;
    QLabel *WaveFile = nullptr;
    QLabel *CallerLabel = nullptr;
    QLabel *CalledFromLabel = nullptr;
    QLabel *WhenLabel = nullptr;
    QSlider *TrackBar1 = nullptr;
    QPushButton *PlayButton = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *CloseButton = nullptr; // "Previous Message"
    QPushButton *Button1 = nullptr;     // "Next Message"
    QPushButton *RewindButton = nullptr;
    QPushButton *QuitButton = nullptr;
    QTreeWidget *MsgList = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

    void ShowView() override;
    void HideView() override;
    void ShowStatus(const QString &text) override;
    void ShowWaveFile(const QString &path) override;
    void ShowCaller(const QString &caller, const QString &calledFrom, const QString &when) override;
    void RowAdded(int index, const QString &caller) override;
    void RowsCleared() override;
    void RowSelected(int index) override;
    void RowState(int index, const QString &state) override;
    void SetStopEnabled(bool enabled) override;
    void SetProgress(int percent) override;
};

} // namespace veltrin
