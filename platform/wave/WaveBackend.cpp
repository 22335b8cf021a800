/*
 * Holds the stream logic shared by the backends and the choice of backend. Output streams return
 * their buffer through Finish. Input streams gather delivered audio in a bounded pending buffer
 * and copy it into the one queued header, completing that header when it is full. The sound-card
 * backend is made from VELTRIN_AUDIO on first use and kept until forgotten, while line device ids
 * go to a single line backend. Volume levels and the null-device volume switch are process-wide
 * state kept here.
 */
#include "platform/wave/WaveBackend.h"

#include "platform/wave/LineAudio.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>

namespace veltrin::wave {

void PostWaveMessage(const QPointer<QObject> &target, quint32 message, quintptr handle,
                     quintptr param) {
    // Dropped when the target is null or already destroyed; postEvent takes ownership of the new
    // event.
    if (target) QCoreApplication::postEvent(target, new WaveMessageEvent(message, handle, param));
}

// ------------------------------------------------------------------------------------------
// Streams

quint32 OutStream::Plays(const WAVEHDR *hdr) {
    // Looping needs both WHDR_BEGINLOOP and WHDR_ENDLOOP. Examples: either flag missing, or
    // dwLoops 0, plays once; dwLoops 3 plays three times; 0xFFFFFFFF returns 0, meaning until
    // reset.
    const bool loop =
        (hdr->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
    if (!loop || hdr->dwLoops == 0) return 1;
    return hdr->dwLoops == 0xFFFFFFFFu ? 0 : hdr->dwLoops;
}

void OutStream::Finish(bool takePosition) {
    WAVEHDR *hdr = queued;
    // With no header queued nothing is posted. queued is cleared and DONE replaces INQUEUE before
    // posting, so the header can be written again as soon as the message is handled. Reset passes
    // false because it has already stored the position.
    if (!hdr) return;
    if (takePosition) finalPosition = PlayedBytes();
    queued = nullptr;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    PostWaveMessage(callback, MM_WOM_DONE, handle, reinterpret_cast<quintptr>(hdr));
}

void InStream::Deliver(const char *data, qsizetype bytes) {
    // Audio before start or after reset is dropped. Example: 8000 Hz mono 16-bit has block align
    // 2, so the cap is 8000*2*4 = 64000 bytes, and anything beyond it is cut off.
    if (!started || bytes <= 0) return;
    // Kept for a buffer that is not queued yet; bounded so that memory stays flat when nobody
    // adds buffers.
    const qsizetype cap = qsizetype(BytesPerSecond(format)) * 4;
    const qsizetype room = std::max<qsizetype>(0, cap - pending_.size());
    pending_.append(data, std::min(bytes, room));
    Drain();
}

void InStream::Add(WAVEHDR *hdr) {
    queued = hdr;
    // Recording restarts at 0 so that a reused header fills from its start.
    hdr->dwBytesRecorded = 0;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Filled later from the event loop, never while the caller still reads the buffer.
    QTimer::singleShot(0, this, [this] { Drain(); });
}

void InStream::Complete() {
    WAVEHDR *hdr = queued;
    if (!hdr) return;
    queued = nullptr;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    PostWaveMessage(callback, MM_WIM_DATA, handle, reinterpret_cast<quintptr>(hdr));
}

void InStream::ResetInput() {
    if (started) StopCapture();
    started = false;
    pending_.clear();
    // Complete returns the header holding what it received so far; with none queued it does
    // nothing.
    Complete();
}

void InStream::Drain() {
    // Stops once Complete clears queued, so with one header at a time any audio beyond that header
    // stays pending for the next one.
    while (queued && !pending_.isEmpty()) {
        const qsizetype space = qsizetype(queued->dwBufferLength) - queued->dwBytesRecorded;
        const qsizetype n = std::min(space, pending_.size());
        if (n > 0) {
            std::memcpy(queued->lpData + queued->dwBytesRecorded, pending_.constData(), size_t(n));
            queued->dwBytesRecorded += quint32(n);
            pending_.remove(0, n);
        }
        if (queued->dwBytesRecorded >= queued->dwBufferLength) Complete();
    }
}

// ------------------------------------------------------------------------------------------
// Registry and selection

namespace {

QHash<QString, WaveBackendFactory> &Factories() {
    // The built-in backends are inserted on first access; RegisterWaveBackend with one of their
    // names replaces it.
    static QHash<QString, WaveBackendFactory> factories = [] {
        QHash<QString, WaveBackendFactory> f;
        f.insert(QStringLiteral("null"), MakeNullBackend);
        f.insert(QStringLiteral("capture"), MakeCaptureBackend);
        f.insert(QStringLiteral("qt"), MakeQtBackend);
        return f;
    }();
    return factories;
}

struct SoundCard {
    QString name;
    std::unique_ptr<WaveBackend> backend;
};

SoundCard &Card() {
    static SoundCard card;
    return card;
}

SoundCard &Selected() {
    SoundCard &card = Card();
    // Selection runs only while no backend exists: on first use and after ForgetSoundCardBackend.
    // Example: "capture:out" gives name "capture" and argument "out". An unset or unknown name
    // falls back to "qt", or to "null" when no outputs are listed, and the argument is still
    // passed to that factory.
    if (!card.backend) {
        const QString mode = qEnvironmentVariable("VELTRIN_AUDIO");
        const qsizetype colon = mode.indexOf(QLatin1Char(':'));
        QString name = colon < 0 ? mode : mode.left(colon);
        const QString argument = colon < 0 ? QString() : mode.mid(colon + 1);
        if (!Factories().contains(name)) {
            // Without a reachable audio server Qt lists no devices: fall back to silence.
            name = QMediaDevices::audioOutputs().isEmpty() ? QStringLiteral("null")
                                                           : QStringLiteral("qt");
        }
        card.name = name;
        card.backend = Factories().value(name)(argument);
    }
    return card;
}

// Process-wide; changed only through SetNullDeviceHasVolume.
bool nullHasVolume = true;

std::map<int, quint32> &Volumes() {
    static std::map<int, quint32> volumes;
    return volumes;
}

} // namespace

void RegisterWaveBackend(const QString &name, WaveBackendFactory factory) {
    Factories().insert(name, std::move(factory));
}

WaveBackend &BackendForDevice(int deviceId) {
    // Ids at or above kLineWaveDeviceBase share one line backend, made on the first such id; every
    // other id, WAVE_MAPPER included, goes to the sound-card backend.
    if (deviceId >= kLineWaveDeviceBase) {
        static const std::unique_ptr<WaveBackend> line = MakeLineBackend();
        return *line;
    }
    return *Selected().backend;
}

QString SoundCardBackendName() { return Selected().name; }

// The next BackendForDevice or SoundCardBackendName call selects again.
void ForgetSoundCardBackend() { Card().backend.reset(); }

bool NullDeviceHasVolume() { return nullHasVolume; }

MMRESULT StoredVolume(int device, quint32 *volume) {
    auto it = Volumes().find(device);
    *volume = it == Volumes().end() ? 0xFFFFFFFFu : it->second;
    return MMSYSERR_NOERROR;
}

void StoreVolume(int device, quint32 volume) { Volumes()[device] = volume; }

void SetNullDeviceHasVolume(bool hasVolume) { nullHasVolume = hasVolume; }

} // namespace veltrin::wave
