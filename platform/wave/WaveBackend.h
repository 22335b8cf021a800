#pragma once

// What a kind of wave device implements behind the wave API of WaveApi.h: opening a device as
// an output or input stream, and the stream's own playing or capturing. The API functions do
// the argument checks, the handles and the buffer bookkeeping; a backend only moves sound.
//
// Backends are registered by name. The sound-card backend is chosen once, from VELTRIN_AUDIO
// ("NAME" or "NAME:ARGUMENT"; unset: "qt", or "null" when no audio server is reachable), and
// serves device ids below kLineWaveDeviceBase; the "line" backend serves the line devices.

#include "platform/wave/WaveApi.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace veltrin::wave {

// Posts a completion to a device's callback object (dropped when it is gone).
void PostWaveMessage(const QPointer<QObject> &target, quint32 message, quintptr handle,
                     quintptr param);
inline quint32 BytesPerSecond(const WAVEFORMATEX &f) { return f.nSamplesPerSec * f.nBlockAlign; }
inline quint64 AlignDown(quint64 bytes, quint32 block) {
    return block ? bytes - bytes % block : bytes;
}

// An open output device.
class OutStream : public QObject {
public:
    HWAVEOUT handle = 0;
    int device = 0;
    WAVEFORMATEX format{};
    QPointer<QObject> callback;
    WAVEHDR *queued = nullptr;
    // Where playback ended; reported until the next write.
    quint64 finalPosition = 0;

    // Starts playing the header's buffer (looping as its flags say).
    virtual MMRESULT Begin(WAVEHDR *hdr) = 0;
    // Stops playing at once.
    virtual void Halt() = 0;
    virtual quint64 PlayedBytes() = 0;
    virtual MMRESULT GetVolume(quint32 *) { return MMSYSERR_NOTSUPPORTED; }
    virtual MMRESULT SetVolume(quint32) { return MMSYSERR_NOTSUPPORTED; }

    // Number of times the buffer plays: 0 = until reset.
    static quint32 Plays(const WAVEHDR *hdr);
    // The queued buffer has finished (or was returned by a reset).
    void Finish(bool takePosition = true);
};

// An open input device. The backend delivers what it captures; the stream fills the queued
// buffer with it.
class InStream : public QObject {
public:
    HWAVEIN handle = 0;
    int device = 0;
    WAVEFORMATEX format{};
    QPointer<QObject> callback;
    WAVEHDR *queued = nullptr;
    bool started = false;

    virtual MMRESULT StartCapture() = 0;
    virtual void StopCapture() = 0;

    // True when everything delivered so far has gone into buffers.
    bool CaughtUp() const { return pending_.isEmpty(); }
    // Audio in the open format, in arrival order.
    void Deliver(const char *data, qsizetype bytes);
    void Add(WAVEHDR *hdr);
    // Returns the queued buffer with what it holds.
    void Complete();
    void ResetInput();

private:
    void Drain();
    QByteArray pending_;
};

// How a device is to be opened. The format has passed the API's checks.
struct WaveOpen {
    int deviceId = WAVE_MAPPER;
    const WAVEFORMATEX *format = nullptr;
    // The device may convert the format (WAVE_MAPPED, or the preferred device).
    bool mapped = false;
    // Only check that the device takes the format; make no stream.
    bool queryOnly = false;
};

class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    virtual quint32 OutputCount() const { return 1; }
    virtual quint32 InputCount() const { return 1; }
    virtual QString OutputName(int deviceId) const = 0;
    virtual QString InputName(int deviceId) const = 0;
    // MMSYSERR_NOERROR with a stream (none when only querying), or why the device cannot.
    virtual MMRESULT OpenOutput(const WaveOpen &open, std::unique_ptr<OutStream> *stream) = 0;
    virtual MMRESULT OpenInput(const WaveOpen &open, std::unique_ptr<InStream> *stream) = 0;
};

// Makes a backend; the argument is what follows "NAME:" in VELTRIN_AUDIO (empty otherwise).
using WaveBackendFactory = std::function<std::unique_ptr<WaveBackend>(const QString &argument)>;
void RegisterWaveBackend(const QString &name, WaveBackendFactory factory);

// The backend serving a device id, and the registered name of the sound-card backend in use.
WaveBackend &BackendForDevice(int deviceId);
QString SoundCardBackendName();
// Chooses the sound-card backend again on the next use.
void ForgetSoundCardBackend();

// The built-in backends, each in its own file.
std::unique_ptr<WaveBackend> MakeNullBackend(const QString &argument);
std::unique_ptr<WaveBackend> MakeCaptureBackend(const QString &directory);
std::unique_ptr<WaveBackend> MakeQtBackend(const QString &argument);
std::unique_ptr<WaveBackend> MakeLineBackend();

// Whether the null and capture devices offer a volume control (SetNullDeviceHasVolume).
bool NullDeviceHasVolume();
// Volume levels of the sound-card devices by device number, kept for the rest of the run so
// that a level chosen while nothing plays holds for the next playback.
MMRESULT StoredVolume(int device, quint32 *volume);
void StoreVolume(int device, quint32 volume);

} // namespace veltrin::wave
