/*
 * Owns the program's one telephony session. OpenModem builds a TTapi, points its callbacks at the
 * static handlers here, and takes it through initialisation, device lookup and line opening;
 * CloseModem and the destructor tear it down. The session's plain-function callbacks reach the
 * connection through a shared guarded pointer set by the constructor, turn the C strings into
 * QStrings and re-emit them as signals. Handlers run inside session callbacks and may close the
 * session, so every teardown goes through DestroySession, which defers the delete until the
 * callback has returned. The free functions at the end open short-lived sessions on the stack to
 * probe and list modems.
 */
#include "telephony/ModemConnection.h"

#include "support/Prompt.h"
#include "telephony/TelephonyTrace.h"
#include "telephony/Ttapi.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace veltrin {

namespace {

QPointer<TModemConnection> &CurrentConnection() {
    // A QPointer, so it reads null once the connection is destroyed, and callbacks that arrive
    // after that are dropped. A newer connection replaces an older one here.
    static QPointer<TModemConnection> current;
    return current;
}

// Latin-1 conversion of the session's texts; it goes through c_str(), so it stops at the first
// NUL.
QString Text(const std::string &s) { return QString::fromLatin1(s.c_str()); }

// Destroys a session now, or after its callback has returned when one is running.
void DestroySession(TTapi *t) {
    if (!t) return;
    // Outside a callback the session is deleted at once.
    if (!t->InCallback()) {
        delete t;
        return;
    }
    // Inside a callback the services are shut down at once so that no more events arrive, and the
    // delete is queued to the event loop, where it runs after the callback has unwound.
    t->ShutdownLine();
    t->ShutdownPhone();
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [t] { delete t; }, Qt::QueuedConnection);
}

} // namespace

TModemConnection::TModemConnection(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("ModemConnection"));
    // From here on, the static callbacks reach this object.
    CurrentConnection() = this;
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // Single-shot: one close per line-close event. Because start() restarts a running timer, a
    // second event within the second restarts the wait.
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &TModemConnection::Timer2Timer);
}

TModemConnection::~TModemConnection() {
    // The shared pointer is cleared only while it still points here, so destroying an older
    // connection leaves a newer one's callbacks in place.
    if (CurrentConnection() == this) CurrentConnection() = nullptr;
    DestroySession(session_);
    session_ = nullptr;
}

TModemConnection *TModemConnection::Current() { return CurrentConnection(); }

QString TModemConnection::DeviceName() const {
    return session_ ? Text(session_->DeviceName) : QString();
}

// ---- connect and disconnect -------------------------------------------------------------------

void TModemConnection::OpenModem(const QString &modemName, bool showErrors) {
    // While connected, a second open is ignored; to switch modems, call CloseModem first.
    if (session_) return;
    QString message;

    auto *t = new TTapi(nullptr);
    // Line events go to OnLineEvent, trace text goes to the shared trace, and caller ID goes to
    // OnCallerId. All three reach this object only through Current().
    t->Callbacks = TTapiCallbacks{&TModemConnection::OnLineEvent, &TelephonyTrace,
                                  &TModemConnection::OnCallerId};
    // Set before the line opens: the line-open event already acts on the session.
    session_ = t;

    // A handler may disconnect while the line is being opened: stop there, silently.
    const auto closedMeanwhile = [this, t] { return session_ != t; };
    bool ok = false;
    // The session is new, so Initialize gives 0 on success; only a negative result is a failure.
    if (t->Initialize() < 0) {
        message = QStringLiteral("Can't initalize line.\rReason: %1").arg(Text(t->LastError));
    } else if (!closedMeanwhile()) {
        // The phone service is needed only for the speakerphone, so its result is not checked
        // here.
        t->InitializePhone();
        const QByteArray name = modemName.toLatin1();
        const int id = t->FindDevice(name.constData());
        if (closedMeanwhile()) {
            // nothing more to do
        } else if (id < 0) {
            message = QStringLiteral("Can't get device # for modem \"%1\".\rReason: %2")
                          .arg(modemName, Text(t->LastError));
        } else if (t->OpenLine(uint32_t(id), nullptr) < 0) {
            if (!closedMeanwhile())
                message = QStringLiteral("Can't open modem \"%1\".\rReason: %2")
                              .arg(modemName, Text(t->LastError));
        } else if (!closedMeanwhile()) {
            ok = true;
            // SupportsAutomatedVoice gives -1 when the capabilities can't be read; only a definite
            // 0 brings the notice.
            if (showErrors && t->SupportsAutomatedVoice(uint32_t(id)) == 0) {
                Q_EMIT NotVoiceModem(Text(t->DeviceName));
                // The notice's window runs the event loop: the line may have been lost meanwhile.
                if (closedMeanwhile()) return;
            }
        }
    }

    // On failure the message, if there is one, is shown first. The session is then released only
    // if it is still ours, because a handler that closed it meanwhile has already done so.
    if (!ok) {
        if (showErrors && !message.isEmpty())
            Prompt().MessageBox(DialogParent, message, QStringLiteral(" "), MB_OK);
        if (session_ == t) {
            session_ = nullptr;
            t->ShutdownLine();
            DestroySession(t);
        }
        return;
    }
    Q_EMIT SessionOpened();
}

void TModemConnection::CloseModem() {
    TTapi *t = session_;
    if (!t) return;
    // session_ is cleared before the shutdown calls, so any handler that runs during them already
    // sees no session and Connected() false.
    session_ = nullptr;
    t->ShutdownLine();
    t->ShutdownPhone();
    DestroySession(t);
    Q_EMIT SessionClosed();
}

void TModemConnection::UseSpeakerPhoneButtonClick(bool checked) {
    if (session_) session_->SetSpeakerphone(checked ? SPEAKER_ON : SPEAKER_OFF);
}

void TModemConnection::Timer2Timer() {
    Timer2->stop();
    // CloseModem emits SessionClosed first and ClosedByService follows. When no session was left,
    // only ClosedByService is emitted.
    CloseModem();
    Q_EMIT ClosedByService();
}

// ---- the session's callbacks --------------------------------------------------------------------

void TModemConnection::OnLineEvent(int code, const char *text) {
    // A null text becomes an empty line. The trace receives every event, even when no connection
    // is alive.
    const QString line = QString::fromLatin1(text ? text : "");
    TTelephonyTrace::Instance().Append(line);
    if (TModemConnection *c = Current()) c->HandleLineEvent(code, line);
}

void TModemConnection::OnCallerId(unsigned flags, const char *name, const char *number) {
    if (TModemConnection *c = Current())
        Q_EMIT c->CallerId(flags, QString::fromLatin1(name ? name : ""),
                           QString::fromLatin1(number ? number : ""));
}

void TModemConnection::HandleLineEvent(int code, const QString &text) {
    Q_EMIT LineEvent(code, text);
    switch (code) {
    // OpenLine raises this event, also when the session reopens the line after a call went idle,
    // so the speakerphone is tested and switched off after each call.
    case EV_LINE_OPENED: ResetSpeakerphone(); break;
    // Timer2Timer closes the session one second later, outside the service's callback.
    case EV_LINE_CLOSED: Timer2->start(1000); break;
    default: break;
    }
}

void TModemConnection::ResetSpeakerphone() {
    if (!session_) return;
    // SPEAKER_TEST only checks for a speakerphone. When one exists it is then switched off, so
    // every opened line starts with the speaker off.
    const bool supported = session_->SetSpeakerphone(SPEAKER_TEST) != 0;
    if (supported) session_->SetSpeakerphone(SPEAKER_OFF);
    Q_EMIT LineOpened(supported);
}

// ---- short-lived sessions -----------------------------------------------------------------------

int ProbeModem(const QString &deviceName, TModemCapabilities &caps) {
    // The result is reset first, so after a failure at most ErrorText is set.
    caps = TModemCapabilities{};
    // A stack session with its default callbacks; its destructor shuts the line and phone services
    // down on every return path.
    TTapi t(nullptr);
    // A failed initialisation returns 0 and leaves ErrorText empty.
    if (t.Initialize() < 0) return 0;
    t.InitializePhone();
    const QByteArray name = deviceName.toLatin1();
    const int id = t.FindDevice(name.constData());
    if (id < 0) {
        caps.ErrorText = Text(t.LastError);
        return 0;
    }
    if (t.OpenLine(uint32_t(id), nullptr) < 0) {
        caps.ErrorText = Text(t.LastError);
        return 0;
    }
    caps.IsVoiceModem = t.SupportsAutomatedVoice(uint32_t(id)) != 0;
    // A wave/out id obtainable from the opened line counts as the ability to play and record;
    // GetDeviceId returns 1 on success and 0 on failure.
    caps.CanPlayRecord = t.GetDeviceId("wave/out") != 0;
    caps.CanBeSpeakerPhone = t.SetSpeakerphone(SPEAKER_TEST) != 0;
    return 1;
}

bool ListModemNames(QStringList &names, QString *error, uint32_t *deviceCount) {
    names.clear();
    TTapi t(nullptr);
    if (t.Initialize() < 0) {
        if (error) *error = Text(t.LastError);
        return false;
    }
    // deviceCount includes devices whose name can't be read, so it can exceed names.size().
    if (deviceCount) *deviceCount = t.NumLineDevices;
    for (uint32_t id = 0; id < t.NumLineDevices; ++id) {
        char name[128];
        // Names longer than 127 characters are cut to fit the buffer. A result of 0 (an empty
        // name) is left out, like a failure.
        if (t.GetDeviceName(id, name, sizeof name) > 0) names << QString::fromLatin1(name);
    }
    t.CloseLine();
    return true;
}

QStringList ModemListing() {
    QStringList out;
    TTapi t(nullptr);
    if (t.Initialize() < 0) return out;
    t.InitializePhone();
    for (uint32_t id = 0; id < t.NumLineDevices; ++id) {
        char name[256];
        // Unlike ListModemNames, an empty name is kept here; only a failed read skips the device.
        if (t.GetDeviceName(id, name, sizeof name) < 0) continue;
        const bool voice = t.SupportsAutomatedVoice(id) == 1;
        // Phone devices share the line devices' ids.
        const bool speaker = id < t.NumPhoneDevices && t.SupportsSpeakerphone(id) == 1;
        out << QStringLiteral("%1\tvoice=%2\tspeakerphone=%3")
                   .arg(QString::fromLatin1(name),
                        voice ? QStringLiteral("yes") : QStringLiteral("no"),
                        speaker ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return out;
}

} // namespace veltrin
