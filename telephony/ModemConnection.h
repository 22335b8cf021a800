#pragma once

// The main window's use of the telephony session: connecting to the chosen modem and
// disconnecting, the session's callbacks (every text kept in the telephony trace), the line-open
// reset of the speakerphone check box, and the one-shot close after the service closed the line.
// Also the two short-lived uses of a session: the setup dialog's modem list and the modem probe.
//
// The call controller hooks in through the signals LineEvent and CallerId: they are emitted
// synchronously from inside the session's callbacks, so a receiver may call back into the
// session (Answer from a ring, for instance) but must not close it there.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

class QComboBox;
class QTimer;
class QWidget;

namespace veltrin {

class TMainForm;
class TTapi;

class TModemConnection : public QObject {
    Q_OBJECT
public:
    // One per main window; the session's plain callbacks reach it through Current().
    explicit TModemConnection(TMainForm &form);
    ~TModemConnection() override;

    static TModemConnection *Current();

    // Connects to the named modem; failures are shown only with showErrors. form.Tapi is set
    // when the line opened.
    void OpenModem(const QString &modemName, bool showErrors);
    // Shuts the session down; form.Tapi is null afterwards.
    void CloseModem();
    TTapi *Session() const { return session_; }

    // The Use Speakerphone check box was clicked: switch at once when connected.
    void UseSpeakerPhoneButtonClick(bool checked);

    // One second after the service closed the line: disconnect and refresh the window.
    QTimer *Timer2 = nullptr;
    void Timer2Timer();

    // The main window's handlers installed in its session.
    static void OnLineEvent(int code, const char *text);
    static void OnCallerId(unsigned flags, const char *name, const char *number);

Q_SIGNALS:
    // Every event of the main window's session, after it was traced and before the
    // connection's own reaction (the speakerphone reset on a line open, the close timer).
    void LineEvent(int code, const QString &text);
    void CallerId(unsigned flags, const QString &name, const QString &number);

private:
    void HandleLineEvent(int code, const QString &text);
    void ResetSpeakerphone();

    TMainForm &form_;
    TTapi *session_ = nullptr;
};

// The capabilities the modem probe finds.
struct TModemCapabilities {
    bool IsVoiceModem = false;
    bool CanPlayRecord = false;
    bool CanBeSpeakerPhone = false;
    QString ErrorText;
};

// Opens the named modem briefly and tests it: 1 when the line opened, else 0.
int ProbeModem(const QString &deviceName, TModemCapabilities &caps);

// The installed line devices by name, in device order (empty names left out). False when the
// service could not be initialised (reason in *error). deviceCount: how many devices it has.
bool ListModemNames(QStringList &names, QString *error = nullptr, uint32_t *deviceCount = nullptr);

// The setup dialog's modem list: fills list with the installed modems, or shows "No modems
// installed", disables modemControls and gives message 312. A service that can't be
// initialised is reported in a message box.
void ListModems(QComboBox *list, std::initializer_list<QWidget *> modemControls, QWidget *parent);

// One line per line device: name TAB "voice=yes|no" TAB "speakerphone=yes|no".
QStringList ModemListing();

} // namespace veltrin
