#pragma once

// What the line service needs from a line provider: one line device (and the phone device that
// goes with it), and the provider's registration. The voice-modem provider implements it; tests
// may install fakes.
// Completions and signals must never come from inside the call that caused them.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace veltrin::wave {
class LineAudio;
}

namespace veltrin::tapi {

class LineDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LineDevice() override = default;

    virtual QString Name() const = 0;
    virtual QString ProviderInfo() const { return {}; }
    // Known before opening (from the probe).
    virtual uint32_t MediaModes() const = 0;
    virtual bool HasSpeakerphone() const = 0;
    virtual QString PortName() const { return {}; }

    // 0 or a LINEERR_ code. The device may go on initialising; a failure then comes as Closed.
    virtual int32_t Open() = 0;
    virtual void Close() = 0;

    virtual void Answer(std::function<void(bool ok)> done) = 0;
    virtual void Drop(std::function<void()> done) = 0;
    // disconnectMode 0: connected; otherwise a LINEDISCONNECTMODE_ value (BUSY with
    // LINECALLSTATE_BUSY, NOANSWER, NODIALTONE, UNAVAIL).
    virtual void Dial(const QByteArray &dial,
                      std::function<void(uint32_t disconnectMode)> done) = 0;
    virtual void GenerateDigits(const QByteArray &digits, std::function<void(bool ok)> done) = 0;
    virtual void SetSpeakerphone(bool on, std::function<void(bool ok)> done) = 0;
    virtual bool SpeakerphoneOn() const = 0;
    // The voice path while a call is connected (null when the device has none).
    virtual wave::LineAudio *Audio() = 0;

Q_SIGNALS:
    void Offered();
    void Ringing(int count);
    void CallerIdReceived(uint32_t flags, const QString &name, const QString &number,
                          const QString &date, const QString &time);
    void OfferGone();
    void Digit(char digit);
    void Silence(char kind);
    void RemoteHangup(char why);
    void SpeakerphoneChanged(bool on);
    // The device went away or stopped answering; it is closed.
    void Closed();
};

// A line provider: one kind of line (the voice modems; an internet telephone line), registered
// with the service once at program start. The service lists the devices of every registered
// provider, in registration order, at the first lineInitialize or phoneInitialize and at
// RefreshDevices, and takes ownership of them; a line is opened with the device's Open().
struct LineProvider {
    QString name; // unique; registering the same name again replaces the provider
    std::function<std::vector<std::unique_ptr<LineDevice>>()> devices;
};
void RegisterLineProvider(LineProvider provider);
void UnregisterLineProvider(const QString &name);
QStringList LineProviderNames();

// Tests: a source that replaces the registered providers; an empty one restores them. Open lines
// are closed and the devices listed again at the next use.
using LineDeviceSource = std::function<std::vector<std::unique_ptr<LineDevice>>()>;
void SetLineDeviceSource(LineDeviceSource source);
// Devices as currently listed (for diagnostics; owned by the service).
std::vector<LineDevice *> LineDevices();

} // namespace veltrin::tapi
