/*
 * Implements the wave API functions on top of the backends. Each open checks the flags and format,
 * asks the backend serving the device id for a stream, gives it a fresh handle and stores it in a
 * map for its direction, which owns it. Every later call looks the handle up in that map and
 * returns MMSYSERR_INVALHANDLE when it is absent, so closed handles are refused. This side keeps
 * the one queued header, its flag bits and the final playback position, while the stream objects
 * play and capture. Open and close messages are posted, so they reach the callback only from the
 * event loop, after the call returns.
 */
#include "platform/wave/WaveApi.h"

#include "platform/wave/WaveBackend.h"
#include "platform/wave/WaveConvert.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>

namespace veltrin::wave {

// ------------------------------------------------------------------------------------------
// Messages

WaveMessageEvent::WaveMessageEvent(quint32 message_, quintptr handle_, quintptr param_)
    : QEvent(EventType()), message(message_), handle(handle_), param(param_) {}

// Registered on first use; every WaveMessageEvent carries this same type, including the one built
// in the constructor, so a receiver compares event->type() against it.
QEvent::Type WaveMessageEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

namespace {

// ------------------------------------------------------------------------------------------
// Handles

quintptr nextHandle = 0x1000;
// Owns every open output stream, keyed by its handle; erasing an entry destroys the stream.
std::map<HWAVEOUT, std::unique_ptr<OutStream>> &Outputs() {
    static std::map<HWAVEOUT, std::unique_ptr<OutStream>> m;
    return m;
}
// Owns every open input stream, keyed by its handle, like Outputs.
std::map<HWAVEIN, std::unique_ptr<InStream>> &Inputs() {
    static std::map<HWAVEIN, std::unique_ptr<InStream>> m;
    return m;
}
// Null for a handle never issued or already closed, including 0.
OutStream *FindOut(HWAVEOUT h) {
    auto it = Outputs().find(h);
    return it == Outputs().end() ? nullptr : it->second.get();
}
InStream *FindIn(HWAVEIN h) {
    auto it = Inputs().find(h);
    return it == Inputs().end() ? nullptr : it->second.get();
}

// Shared by both opens, checked in this order: no format, unknown flag bits, a window callback
// without an object, then the PCM format. CALLBACK_NULL is 0 and passes the mask. Example: flags
// 0x0002 lie outside the mask and give MMSYSERR_INVALFLAG before the format is looked at.
MMRESULT CheckOpenArgs(const WAVEFORMATEX *format, QObject *callback, quint32 flags) {
    if (!format) return MMSYSERR_INVALPARAM;
    if (flags & ~(WAVE_FORMAT_QUERY | WAVE_MAPPED | CALLBACK_WINDOW)) return MMSYSERR_INVALFLAG;
    if ((flags & CALLBACK_WINDOW) && !callback) return MMSYSERR_INVALPARAM;
    if (!IsSupportedPcm(*format)) return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

// A header smaller than WAVEHDR is refused. A null lpData passes only with length 0;
// waveInAddBuffer refuses that length on its own.
MMRESULT CheckHeader(WAVEHDR *hdr, quint32 size) {
    if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!hdr->lpData && hdr->dwBufferLength > 0) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// Known codes get fixed text; any other code gives "Unknown error N." with its number.
QString ErrorText(MMRESULT code) {
    switch (code) {
    case MMSYSERR_NOERROR: return QStringLiteral("The command completed without error.");
    case MMSYSERR_ERROR: return QStringLiteral("An unspecified error occurred.");
    case MMSYSERR_BADDEVICEID: return QStringLiteral("The device number is out of range.");
    case MMSYSERR_NOTENABLED: return QStringLiteral("The device is not ready now.");
    case MMSYSERR_ALLOCATED: return QStringLiteral("The device is already in use.");
    case MMSYSERR_INVALHANDLE: return QStringLiteral("The specified device handle is invalid.");
    case MMSYSERR_NODRIVER: return QStringLiteral("No Driver");
    case MMSYSERR_NOMEM: return QStringLiteral("There is not enough memory for this task.");
    case MMSYSERR_NOTSUPPORTED: return QStringLiteral("The function isn't supported.");
    case MMSYSERR_INVALFLAG: return QStringLiteral("An invalid flag was given.");
    case MMSYSERR_INVALPARAM: return QStringLiteral("An invalid parameter was given.");
    case WAVERR_BADFORMAT:
        return QStringLiteral("The sound format is not supported by the device.");
    case WAVERR_STILLPLAYING: return QStringLiteral("The device is still playing or recording.");
    case WAVERR_UNPREPARED: return QStringLiteral("The buffer header was not prepared.");
    case MMIOERR_FILENOTFOUND: return QStringLiteral("The file was not found.");
    case MMIOERR_OUTOFMEMORY: return QStringLiteral("There is not enough memory to read the file.");
    case MMIOERR_CANNOTOPEN: return QStringLiteral("The file cannot be opened.");
    case MMIOERR_CANNOTREAD: return QStringLiteral("The file cannot be read.");
    case MMIOERR_CHUNKNOTFOUND: return QStringLiteral("The file is not a valid wave file.");
    default: return QStringLiteral("Unknown error %1.").arg(code);
    }
}

} // namespace

// ------------------------------------------------------------------------------------------
// Output

quint32 waveOutGetNumDevs() { return BackendForDevice(WAVE_MAPPER).OutputCount(); }

// The id picks the backend, so line device ids are named by the line backend.
QString waveOutGetDeviceName(int id) { return BackendForDevice(id).OutputName(id); }

MMRESULT waveOutOpen(HWAVEOUT *phwo, int deviceId, const WAVEFORMATEX *format, QObject *callback,
                     quint32 flags) {
    // Cleared first so that every failure leaves the caller holding 0, the no-handle value.
    if (phwo) *phwo = 0;
    if (MMRESULT r = CheckOpenArgs(format, callback, flags)) return r;
    // mapped also holds for the preferred device when WAVE_MAPPED is absent.
    const WaveOpen open{deviceId, format, (flags & WAVE_MAPPED) || deviceId == WAVE_MAPPER,
                        (flags & WAVE_FORMAT_QUERY) != 0};
    std::unique_ptr<OutStream> stream;
    if (MMRESULT r = BackendForDevice(deviceId).OpenOutput(open, &stream)) return r;
    // A query returns before phwo is checked, so phwo may be null. Any stream the backend made is
    // destroyed on return.
    if (open.queryOnly) return MMSYSERR_NOERROR;
    if (!stream) return MMSYSERR_ERROR;
    if (!phwo) return MMSYSERR_INVALPARAM;
    // Handles count up from 0x1000 and are never handed out twice within a run.
    stream->handle = nextHandle++;
    // The preferred device's stream is recorded as device 0.
    stream->device = deviceId == WAVE_MAPPER ? 0 : deviceId;
    stream->format = *format;
    // Without CALLBACK_WINDOW the callback stays null and PostWaveMessage drops every message of
    // this stream.
    if (flags & CALLBACK_WINDOW) stream->callback = callback;
    *phwo = stream->handle;
    // Posted before the stream is stored. Delivery only happens from the event loop, so the
    // message cannot arrive before the handle is in the map.
    PostWaveMessage(stream->callback, MM_WOM_OPEN, stream->handle, 0);
    Outputs()[stream->handle] = std::move(stream);
    return MMSYSERR_NOERROR;
}

namespace {

// Preparing and unpreparing a buffer work alike for both directions.
template <typename Stream> MMRESULT PrepareHeader(Stream *s, WAVEHDR *hdr, quint32 size) {
    // Preparing only sets WHDR_PREPARED; preparing an already prepared header succeeds again.
    if (!s) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(hdr, size)) return r;
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

template <typename Stream> MMRESULT UnprepareHeader(Stream *s, WAVEHDR *hdr, quint32 size) {
    if (!s) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(hdr, size)) return r;
    // Only the header this stream has queued is refused. Any other header is unprepared, even one
    // that was never prepared.
    if (s->queued == hdr) return WAVERR_STILLPLAYING;
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR *hdr, quint32 size) {
    return PrepareHeader(FindOut(h), hdr, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR *hdr, quint32 size) {
    return UnprepareHeader(FindOut(h), hdr, size);
}

MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR *hdr, quint32 size) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(hdr, size)) return r;
    if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (s->queued) return WAVERR_STILLPLAYING;
    // WHDR_DONE is cleared so that a finished header can be written again; Finish sets it once
    // more.
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    s->queued = hdr;
    // Drops the previous buffer's position; while a buffer is queued the position is read live
    // from PlayedBytes.
    s->finalPosition = 0;
    const MMRESULT r = s->Begin(hdr);
    // On a failed start the header is taken back without MM_WOM_DONE. It stays prepared and out of
    // the queue, so it can be written again.
    if (r != MMSYSERR_NOERROR) {
        s->Halt();
        s->queued = nullptr;
        hdr->dwFlags &= ~WHDR_INQUEUE;
    }
    return r;
}

MMRESULT waveOutReset(HWAVEOUT h) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    // An idle stream is left as it is and the reset succeeds. The position is read before Halt
    // stops the stream, and Finish(false) keeps that value instead of reading again after the
    // stop.
    if (s->queued) {
        s->finalPosition = s->PlayedBytes();
        s->Halt();
        s->Finish(false);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT h) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    // The caller has to reset a playing stream before closing it.
    if (s->queued) return WAVERR_STILLPLAYING;
    // Torn down before the close is posted: a sound-card stream may run the event loop while
    // it stops, and the close must come after everything the device posted before it.
    const QPointer<QObject> callback = s->callback;
    Outputs().erase(h);
    PostWaveMessage(callback, MM_WOM_CLOSE, h, 0);
    return MMSYSERR_NOERROR;
}

// While a buffer plays the live count is reported; afterwards the value kept by Finish or reset,
// until the next write zeroes it. Counts beyond 32 bits saturate at 0xFFFFFFFF, as with a buffer
// that has looped for a long time.
MMRESULT waveOutGetPosition(HWAVEOUT h, quint32 *bytes) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!bytes) return MMSYSERR_INVALPARAM;
    *bytes =
        quint32(std::min<quint64>(s->queued ? s->PlayedBytes() : s->finalPosition, 0xFFFFFFFFu));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT h, quint32 *volume) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!volume) return MMSYSERR_INVALPARAM;
    // The stream answers; one that does not override GetVolume returns MMSYSERR_NOTSUPPORTED.
    return s->GetVolume(volume);
}

MMRESULT waveOutSetVolume(HWAVEOUT h, quint32 volume) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    return s->SetVolume(volume);
}

QString waveOutGetErrorText(MMRESULT code) { return ErrorText(code); }

// ------------------------------------------------------------------------------------------
// Input

quint32 waveInGetNumDevs() { return BackendForDevice(WAVE_MAPPER).InputCount(); }

QString waveInGetDeviceName(int id) { return BackendForDevice(id).InputName(id); }

MMRESULT waveInOpen(HWAVEIN *phwi, int deviceId, const WAVEFORMATEX *format, QObject *callback,
                    quint32 flags) {
    if (phwi) *phwi = 0;
    if (MMRESULT r = CheckOpenArgs(format, callback, flags)) return r;
    const WaveOpen open{deviceId, format, (flags & WAVE_MAPPED) || deviceId == WAVE_MAPPER,
                        (flags & WAVE_FORMAT_QUERY) != 0};
    std::unique_ptr<InStream> stream;
    if (MMRESULT r = BackendForDevice(deviceId).OpenInput(open, &stream)) return r;
    if (open.queryOnly) return MMSYSERR_NOERROR;
    if (!stream) return MMSYSERR_ERROR;
    if (!phwi) return MMSYSERR_INVALPARAM;
    stream->handle = nextHandle++;
    // Unlike the output side, WAVE_MAPPER stays -1 here.
    stream->device = deviceId;
    stream->format = *format;
    if (flags & CALLBACK_WINDOW) stream->callback = callback;
    *phwi = stream->handle;
    PostWaveMessage(stream->callback, MM_WIM_OPEN, stream->handle, 0);
    Inputs()[stream->handle] = std::move(stream);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR *hdr, quint32 size) {
    return PrepareHeader(FindIn(h), hdr, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR *hdr, quint32 size) {
    return UnprepareHeader(FindIn(h), hdr, size);
}

MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR *hdr, quint32 size) {
    InStream *s = FindIn(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(hdr, size)) return r;
    if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (s->queued) return WAVERR_STILLPLAYING;
    // An empty buffer is refused here, while waveOutWrite accepts one.
    if (hdr->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    // Add marks the header queued and fills it from pending audio later, on the event loop.
    s->Add(hdr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN h) {
    InStream *s = FindIn(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    // Starting a started stream does nothing. started is set before StartCapture, so Deliver keeps
    // audio delivered during that call; it is cleared again on failure.
    if (s->started) return MMSYSERR_NOERROR;
    s->started = true;
    const MMRESULT r = s->StartCapture();
    if (r != MMSYSERR_NOERROR) s->started = false;
    return r;
}

MMRESULT waveInReset(HWAVEIN h) {
    InStream *s = FindIn(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    // Always succeeds: ResetInput stops capture, drops pending audio and returns any queued header
    // through MM_WIM_DATA.
    s->ResetInput();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN h) {
    InStream *s = FindIn(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (s->queued) return WAVERR_STILLPLAYING;
    // Capture stops before the stream is destroyed by the erase below.
    if (s->started) s->StopCapture();
    const QPointer<QObject> callback = s->callback;
    Inputs().erase(h);
    PostWaveMessage(callback, MM_WIM_CLOSE, h, 0);
    return MMSYSERR_NOERROR;
}

QString waveInGetErrorText(MMRESULT code) { return ErrorText(code); }

// ------------------------------------------------------------------------------------------

void ResetAudioSelection() { ForgetSoundCardBackend(); }

// Selects the sound-card backend if none exists yet, so this call can create it.
QString AudioBackendName() { return SoundCardBackendName(); }

} // namespace veltrin::wave
