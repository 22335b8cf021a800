/*
 * Plays into nothing while keeping real time, and records silence. NullOut starts a single-shot
 * timer for the total length of a finite sound. When it fires, Completed reports the full length
 * through Played and finishes the header. Halt reports the part played so far, measured by the
 * elapsed clock. The Played hook lets a subclass see the bytes. NullIn checks the elapsed time
 * every 20 ms and delivers as much silence as that time is worth.
 */
#include "platform/wave/NullBackend.h"

#include <algorithm>

namespace veltrin::wave {

NullOut::NullOut() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Completed(); });
}

MMRESULT NullOut::Begin(WAVEHDR *hdr) {
    length_ = hdr->dwBufferLength;
    plays_ = Plays(hdr);
    clock_.start();
    const quint32 bps = std::max<quint32>(1, BytesPerSecond(format));
    if (plays_ != 0) {
        // The duration of all passes. For example, 88200 bytes played twice at 44100 bytes per
        // second gives 4000 ms. A looping sound (plays_ 0) starts no timer, so it ends only when
        // it is halted.
        const qint64 ms = qint64(double(length_) * plays_ * 1000.0 / bps);
        timer_.start(int(std::min<qint64>(ms, 0x7FFFFFFF)));
    }
    return MMSYSERR_NOERROR;
}

void NullOut::Halt() {
    if (!queued) return;
    timer_.stop();
    // Reports the part played so far, so that a subclass sees a stopped sound up to the point it
    // reached.
    Played(PlayedBytes());
}

quint64 NullOut::PlayedBytes() {
    if (!clock_.isValid()) return 0;
    const quint64 bytes = AlignDown(
        quint64(double(clock_.elapsed()) * BytesPerSecond(format) / 1000.0), format.nBlockAlign);
    if (plays_ == 0) return bytes;
    return std::min<quint64>(bytes, quint64(length_) * plays_);
}

MMRESULT NullOut::GetVolume(quint32 *v) {
    if (!NullDeviceHasVolume()) return MMSYSERR_NOTSUPPORTED;
    return StoredVolume(device, v);
}

MMRESULT NullOut::SetVolume(quint32 v) {
    if (!NullDeviceHasVolume()) return MMSYSERR_NOTSUPPORTED;
    StoreVolume(device, v);
    return MMSYSERR_NOERROR;
}

void NullOut::Completed() {
    finalPosition = quint64(length_) * std::max<quint32>(1, plays_);
    Played(finalPosition);
    Finish(false);
}

NullIn::NullIn() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

MMRESULT NullIn::StartCapture() {
    clock_.start();
    produced_ = 0;
    timer_.start();
    return MMSYSERR_NOERROR;
}

void NullIn::Tick() {
    const quint64 due = AlignDown(
        quint64(double(clock_.elapsed()) * BytesPerSecond(format) / 1000.0), format.nBlockAlign);
    // Each tick delivers only the block-aligned bytes that have come due since the last tick. A
    // tick that comes early delivers nothing.
    if (due <= produced_) return;
    const QByteArray silence(qsizetype(due - produced_),
                             format.wBitsPerSample == 8 ? char(0x80) : char(0));
    produced_ = due;
    Deliver(silence.constData(), silence.size());
}

MMRESULT NullBackend::OpenOutput(const WaveOpen &open, std::unique_ptr<OutStream> *stream) {
    if (!IsDevice(open.deviceId)) return MMSYSERR_BADDEVICEID;
    if (!open.queryOnly) *stream = MakeOutput();
    return MMSYSERR_NOERROR;
}

MMRESULT NullBackend::OpenInput(const WaveOpen &open, std::unique_ptr<InStream> *stream) {
    if (!IsDevice(open.deviceId)) return MMSYSERR_BADDEVICEID;
    if (!open.queryOnly) *stream = std::make_unique<NullIn>();
    return MMSYSERR_NOERROR;
}

std::unique_ptr<WaveBackend> MakeNullBackend(const QString &) {
    return std::make_unique<NullBackend>();
}

} // namespace veltrin::wave
