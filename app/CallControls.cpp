/*
 * Keeps the main window's call widgets in step with a TCallController. The controller's signals
 * drive everything: StateChanged sets the Answer/Hangup caption, hint and enabled state, while
 * separate signals update the status text, the Flash button, the Take-message button and the panel
 * of the answered call. Every widget is held through a QPointer and checked before use, so a
 * control that was never given, or has since been destroyed, is skipped. Data also flows the other
 * way: the speakerphone check box's state is written into the controller's SpeakerPhoneChecked
 * field, once at construction and again on every toggle.
 */
#include "app/CallControls.h"

#include "settings/Message.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace veltrin {

namespace {
// Does nothing for a null button. An empty hint clears whatever tooltip the button had before.
void SetButton(QAbstractButton *button, const QString &caption, const QString &hint, bool enabled) {
    if (!button) return;
    button->setText(caption);
    button->setToolTip(hint);
    button->setEnabled(enabled);
}
} // namespace

TCallControlsAdapter::TCallControlsAdapter(TCallController &controller,
                                           const TCallControls &controls, QObject *parent)
    : QObject(parent), controller_(controller), mainWindow_(controls.MainWindow),
      answer_(controls.AnswerHangupButton), flash_(controls.FlashButton),
      takeMessage_(controls.TakeMessageButton), speaker_(controls.UseSpeakerPhoneButton),
      status_(controls.StatusLabel), thisCall_(controls.ThisCallGroup) {
    setObjectName(QStringLiteral("CallControls"));
    // The adapter is the context object of every connection, so the connections end when it is
    // destroyed. The speaker lambda writes through controller_, a reference, so the controller
    // must outlive this adapter.
    TCallController *c = &controller;
    connect(c, &TCallController::StateChanged, this, &TCallControlsAdapter::StateChanged);
    connect(c, &TCallController::RestoreWindow, this, &TCallControlsAdapter::RestoreWindow);
    connect(c, &TCallController::Notice, this, &TCallControlsAdapter::Notice);
    connect(c, &TCallController::StatusText, this, [this](const QString &text) {
        if (status_) status_->setText(text);
    });
    connect(c, &TCallController::FlashAvailable, this, [this](bool available) {
        if (flash_) flash_->setEnabled(available);
    });
    connect(c, &TCallController::TakeMessageAvailable, this, [this](bool available) {
        if (takeMessage_) takeMessage_->setVisible(available);
    });
    connect(c, &TCallController::ThisCallShown, this, [this](bool shown) {
        if (thisCall_) thisCall_->setVisible(shown);
    });
    if (speaker_) {
        // Copied at once, so the controller knows the box's state before the first toggle.
        controller.SpeakerPhoneChecked = speaker_->isChecked();
        connect(speaker_, &QCheckBox::toggled, this,
                [this](bool checked) { controller_.SpeakerPhoneChecked = checked; });
    }
}

void TCallControlsAdapter::StateChanged(TCallState state) {
    switch (state) {
    case TCallState::Idle:
        // The line (re)opened: the controls of a call, reset and ready.
        if (takeMessage_) takeMessage_->hide();
        if (thisCall_) thisCall_->hide();
        // On Idle the button reads "Answer" but is disabled, with no hint, until Ringing enables
        // it.
        SetButton(answer_, QStringLiteral("Answer"), QString(), false);
        if (answer_) answer_->show();
        if (flash_) {
            flash_->setEnabled(false);
            flash_->show();
        }
        if (speaker_) speaker_->show();
        break;
    case TCallState::Ringing:
        // Only a button that is on screen is enabled. In Qt, isVisible is also false while the
        // main window itself is hidden.
        if (answer_ && answer_->isVisible())
            SetButton(answer_, QStringLiteral("Answer"), QStringLiteral("Answer this call"), true);
        break;
    case TCallState::Dialing:
        SetButton(answer_, QStringLiteral("Hangup"), QStringLiteral("Hangup"), true);
        break;
    case TCallState::Answered:
        // Only the caption changes here; the hint and enabled state stay as Ringing or Dialing
        // left them.
        if (answer_) answer_->setText(QStringLiteral("Hangup"));
        if (flash_) flash_->setEnabled(true);
        break;
    }
}

// A minimized window is always restored. A hidden one is restored only when evenIfHidden is set.
void TCallControlsAdapter::RestoreWindow(bool evenIfHidden) {
    if (!mainWindow_) return;
    if (mainWindow_->isMinimized() || (evenIfHidden && !mainWindow_->isVisible()))
        mainWindow_->showNormal();
}

void TCallControlsAdapter::Notice(int messageId) {
    // Passes no text of its own, asks for an OK-only box, and parents it to the main window, which
    // may be null.
    ShowAppMessage(messageId, QString(), mbOkOnly, mainWindow_);
}

} // namespace veltrin
