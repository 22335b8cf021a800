#pragma once

// "Taking Message": the window that shows the answering sequence (calls/AnsweringSequence) of
// each call: the caller, the file being played or recorded, the silence countdown, the status
// and a Stop button. One instance serves every call.
//
// The controller starts it through TMessageFormAnswering; a key, the caller hanging up or a
// queued hang-up end it with AbortAnswering.

#include "calls/Answering.h"
#include "calls/AnsweringSequence.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace veltrin {

class TPRMessageForm : public QDialog, public TAnsweringSequence {
    Q_OBJECT
public:
    explicit TPRMessageForm(QWidget *parent = nullptr);
    ~TPRMessageForm() override;

    // Shows the window and begins the sequence (again, when it is already shown).
    void Start() override;

    // Controls.
    QLabel *FileStatus = nullptr;
    QLabel *NameLabel = nullptr;
    QLabel *NumberLabel = nullptr;
    QLabel *WaveFileLabel = nullptr;
    QLabel *TimeoutLabel = nullptr;
    QLabel *StatusLabel = nullptr;
    QPushButton *StopButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

    void ShowStatus(const QString &text) override;
    void ShowFile(const QString &caption, const QString &path) override;
    void ShowTimeout(const QString &text) override;
    void ShowCaller(const QString &name, const QString &number) override;
    void SetStopEnabled(bool enabled) override;
    void HideView() override;
    bool ViewVisible() const override;
    bool SilenceWatched() const override { return isVisible(); }
    QObject *MessageOwner() override;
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
