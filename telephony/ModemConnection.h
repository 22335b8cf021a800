#pragma once

// The program's telephony session: connecting to the chosen modem and disconnecting, the
// session's callbacks (every text kept in the telephony trace), the line-open speakerphone test,
// and the one-shot close after the service closed the line. The connection is the session's one
// owner; windows follow it through its signals. Also the short-lived uses of a session: the
// modem probe and the modem listings.
//
// The call controller hooks in through the signals LineEvent and CallerId: they are emitted
// synchronously from inside the session's callbacks, so a receiver may call back into the
// session (Answer from a ring, for instance) but must not close it there.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

class QTimer;
class QWidget;

namespace veltrin {

class TTapi;

class TModemConnection : public QObject {
    Q_OBJECT
public:
    // One per program; the session's plain callbacks reach it through Current().
    explicit TModemConnection(QObject *parent = nullptr);
    ~TModemConnection() override;

    static TModemConnection *Current();

    // The window failure boxes stand over; may stay null.
    QWidget *DialogParent = nullptr;

    // Connects to the named modem; failures are shown only with showErrors. Session() is set
    // before the line opens (the line-open event already acts on it).
    void OpenModem(const QString &modemName, bool showErrors);
    // Shuts the session down; Session() is null afterwards.
    void CloseModem();
    // The session while connected, else null. Owned here.
    TTapi *Session() const { return session_; }
    bool Connected() const { return session_ != nullptr; }
    // The open line's name (the modem's device name), empty while not connected.
    QString DeviceName() const;

    // The speakerphone on or off at once, when connected.
    void UseSpeakerPhoneButtonClick(bool checked);

    // One second after the service closed the line: disconnect and tell the windows.
    QTimer *Timer2 = nullptr;
    void Timer2Timer();

    // The program's handlers installed in its session.
    static void OnLineEvent(int code, const char *text);
    static void OnCallerId(unsigned flags, const char *name, const char *number);

Q_SIGNALS:
    // Every event of the session, after it was traced and before the connection's own reaction
    // (the speakerphone test on a line open, the close timer).
    void LineEvent(int code, const QString &text);
    void CallerId(unsigned flags, const QString &name, const QString &number);
    // The line opened (again): whether the modem has a speakerphone (it was switched off).
    void LineOpened(bool speakerphoneSupported);
    // OpenModem succeeded (after the line opened and any notice was shown).
    void SessionOpened();
    // CloseModem released the session.
    void SessionClosed();
    // The service closed the line and the connection let the session go (Timer2).
    void ClosedByService();
    // The modem offers no voice: the notice with its device name is due (OpenModem with
    // showErrors). Emitted synchronously; the line may be gone when the receiver returns.
    void NotVoiceModem(const QString &deviceName);

private:
    void HandleLineEvent(int code, const QString &text);
    void ResetSpeakerphone();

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

// One line per line device: name TAB "voice=yes|no" TAB "speakerphone=yes|no".
QStringList ModemListing();

} // namespace veltrin
