#pragma once

// The "Dialer" tab: the keypad (touch tones during a connected call, else digits into the box),
// the number box with the dial history, "Dial" and "Erase", the ten speed-dial buttons with
// their menu and editor, the hidden "Hook" and "Wakeup Call" buttons, and the picture beside
// "Speed Dial".

#include "outgoing/DialPad.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace veltrin {

struct TOutgoingCall;
struct TSettings;
class TTGetSpeedDial;

class TDialerView : public QObject {
    Q_OBJECT
public:
    // tab: the Dialer tab with its named controls; window: the parent of message boxes.
    TDialerView(TSettings &settings, QWidget *tab, QWidget *window, QObject *parent = nullptr);

    // ---- what the tab asks of the program; each may be left empty
    // The modem is open and its call is in the connected state.
    std::function<bool()> CallConnected;
    // Sends touch tones on the line.
    std::function<void(const QString &digits)> DialDigits;
    std::function<bool()> ModemOpen;
    std::function<void()> ConnectButtonClick;
    std::function<void(const TOutgoingCall &call)> QueueCall;

    // At start-up: the dial history into the box, the speed-dial captions.
    void LoadDialHistory();
    void LoadSpeedDialButtons();
    const TDialHistory &History() const { return history_; }

    void PressDialKey(char key);
    void DialDigitsButtonClick();
    void ClearButtonClick();
    void SpeedDialClick(int button);
    void EditSpeedDialClick();
    void ClearSpeedDialClick();
    // Shows or hides "Hook" and "Wakeup Call".
    void TogglePadButtons();
    // Enabled state of "Dial" and "Erase" for the box text.
    void NumberChanged();

    int CurrentSpeedDial = 1;
    QComboBox *NumberToDial = nullptr;
    QPushButton *DialDigitsButton = nullptr;
    QPushButton *ClearButton = nullptr;
    QPushButton *HookButton = nullptr;
    QPushButton *ScheduleCall = nullptr;
    QPushButton *SD[SpeedDialButtons] = {};
    QLabel *Image1 = nullptr;
    QMenu *SpeedDialMenu = nullptr;
    QAction *EditSpeedDial = nullptr;
    QAction *ClearSpeedDial = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SpeedDialMenuPopup();
    void ShowPicture();

    TSettings &settings_;
    QWidget *window_;
    QWidget *panel4_ = nullptr;
    TDialHistory history_;
    QPointer<TTGetSpeedDial> editor_;
};

} // namespace veltrin
