#pragma once

// The main window's call controls, following the call controller: captions, hints, enabled and
// shown states of the Answer/Hangup, Flash and Take-message buttons, the status text, the panel
// of the answered call, the speakerphone check box and bringing the window back.

#include "calls/CallController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace veltrin {

// The controls the adapter drives. Any may be null.
struct TCallControls {
    QWidget *MainWindow = nullptr;
    QAbstractButton *AnswerHangupButton = nullptr;
    QAbstractButton *FlashButton = nullptr;
    QAbstractButton *TakeMessageButton = nullptr;
    QCheckBox *UseSpeakerPhoneButton = nullptr;
    QLabel *StatusLabel = nullptr;
    QWidget *ThisCallGroup = nullptr;
};

class TCallControlsAdapter : public QObject {
    Q_OBJECT
public:
    // Follows the controller from now on; the check box's state is passed on to it at once.
    TCallControlsAdapter(TCallController &controller, const TCallControls &controls,
                         QObject *parent = nullptr);

private:
    void StateChanged(TCallState state);
    void RestoreWindow(bool evenIfHidden);
    void Notice(int messageId);

    TCallController &controller_;
    QPointer<QWidget> mainWindow_;
    QPointer<QAbstractButton> answer_;
    QPointer<QAbstractButton> flash_;
    QPointer<QAbstractButton> takeMessage_;
    QPointer<QCheckBox> speaker_;
    QPointer<QLabel> status_;
    QPointer<QWidget> thisCall_;
};

} // namespace veltrin
