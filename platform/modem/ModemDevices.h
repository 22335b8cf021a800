#pragma once

// The voice modems as line devices: serial ports that answer AT and list voice class 8, every
// path in VELTRIN_MODEMS (colon-separated) and the built-in "Simulated Voice Modem".

#include "platform/modem/ModemLine.h"
#include "platform/tapi/LineDevice.h"

#include <QString>

#include <memory>
#include <vector>

class QSerialPort;

namespace veltrin::modem {

// What a quick look at a port found.
struct ProbeResult {
    QString path;
    bool answered = false;
    bool voice = false;
    bool speakerphone = false;
    QByteArray ident;
};

// Asks every path at once (raw termios, non-blocking I/O, one poll loop) and gives up on each
// after timeoutMs. Safe only for devices served by another process or hardware.
std::vector<ProbeResult> ProbePorts(const QStringList &paths, int timeoutMs = 700);

// The device's stable name: the modem's identification and the port.
QString ModemName(const QByteArray &ident, const QString &path);

constexpr const char *kSimulatedModemName = "Simulated Voice Modem";

class ModemDevice final : public tapi::LineDevice {
    Q_OBJECT
public:
    ModemDevice(const QString &name, const QString &path, bool voice, bool speakerphone,
                QObject *parent = nullptr);
    ~ModemDevice() override;

    QString Name() const override { return name_; }
    QString ProviderInfo() const override;
    uint32_t MediaModes() const override;
    bool HasSpeakerphone() const override { return speakerphone_; }
    QString PortName() const override { return path_; }

    int32_t Open() override;
    void Close() override;
    void Answer(std::function<void(bool)> done) override;
    void Drop(std::function<void()> done) override;
    void Dial(const QByteArray &dial, std::function<void(uint32_t)> done) override;
    void GenerateDigits(const QByteArray &digits, std::function<void(bool)> done) override;
    void SetSpeakerphone(bool on, std::function<void(bool)> done) override;
    bool SpeakerphoneOn() const override;
    wave::LineAudio *Audio() override;

    ModemLine *Line() const { return line_; }
    // Tests: shorter timeouts for the driver made at the next Open.
    std::function<void(ModemLine &)> configure;

private:
    void Later(std::function<void()> f);
    QString name_, path_;
    bool voice_, speakerphone_;
    QSerialPort *port_ = nullptr;
    ModemLine *line_ = nullptr;
};

// Every voice modem found now. The built-in simulator is created at the first call and lives
// for the rest of the process.
std::vector<std::unique_ptr<tapi::LineDevice>> EnumerateModems();

constexpr const char *kModemProviderName = "Voice modem";
// Registers the voice modems with the line service (tapi::RegisterLineProvider). Called once at
// program start, and by the tests that list modems through the service; calling it again changes
// nothing.
void RegisterModemLineProvider();

} // namespace veltrin::modem
