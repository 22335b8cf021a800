#pragma once

// "Record Wave File": the recorder window. It records a family message from the computer's
// microphone or a telephone conversation from the modem by streaming into a file, and greetings
// and personal sounds as fixed-length recordings saved when they end; it plays the result back
// and describes the file (format, length, size).

#include "sound/tWave.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QLabel;
class QPushButton;
class QTimer;

namespace veltrin {

// The decimal number with a comma before every group of three digits from the right
// (1234567 gives "1,234,567").
QString DigitGroups(qint64 value);

class TRecordWaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TRecordWaveForm(QWidget *parent = nullptr);
    ~TRecordWaveForm() override;

    // Controls.
    QLabel *StatusLabel = nullptr;
    QPushButton *RecordButton = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *PlayButton = nullptr;
    QPushButton *CloseButton = nullptr; // "OK"
    QPushButton *CancelButton = nullptr;
    QLabel *WaveFile = nullptr;
    QLabel *WaveFormatLabel = nullptr;
    QLabel *RecordTimeLabel = nullptr;
    QLabel *TotalBytesLabel = nullptr;
    // Brings the length up to date once a second while a streamed recording runs.
    QTimer *Timer1 = nullptr;

    // Members.
    int RecordSeconds = 60;
    bool HasRecorded = false;
    int InDevice = -1;
    int OutDevice = -1;
    quint32 BytesRecorded = 0;
    bool StreamToFile = false;
    bool Accepted = false;
    QString FileName;
    qint64 StartTime = 0;
    TWave &Wave() { return *wave_; }

    void SetRecordEnabled(bool enabled);
    void SetFile(const QString &path);
    void ShowInfo(const QString &path);
    // true: press Record; false: press Stop when it is enabled.
    void RemoteStart(bool start);
    void SetStatus(const QString &text);

    // The buttons.
    void RecordButtonClick();
    void StopButtonClick();
    void PlayButtonClick();
    void CloseButtonClick();
    void CancelButtonClick();

protected:
    void done(int result) override;

private:
    void InstallEvents();
    void SetButtons(bool recordPlayOk, bool stop);
    void ShowLength();

    TWaveEvents events_;
    std::unique_ptr<TWave> wave_;
    bool recordWanted_ = true;
};

} // namespace veltrin
