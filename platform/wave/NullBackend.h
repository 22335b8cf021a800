#pragma once

// The null device: keeps real time, makes no sound, records silence. The capture device
// builds on its output.

#include "platform/wave/WaveBackend.h"

#include <QElapsedTimer>
#include <QTimer>

namespace veltrin::wave {

class NullOut : public OutStream {
public:
    NullOut();
    MMRESULT Begin(WAVEHDR *hdr) override;
    void Halt() override;
    quint64 PlayedBytes() override;
    MMRESULT GetVolume(quint32 *v) override;
    MMRESULT SetVolume(quint32 v) override;

protected:
    void Completed();
    // The buffer has been played up to this many bytes (looping through it).
    virtual void Played(quint64) {}

    QTimer timer_;
    QElapsedTimer clock_;
    quint32 length_ = 0;
    quint32 plays_ = 1;
};

class NullIn : public InStream {
public:
    NullIn();
    MMRESULT StartCapture() override;
    void StopCapture() override { timer_.stop(); }

private:
    void Tick();
    QTimer timer_;
    QElapsedTimer clock_;
    quint64 produced_ = 0;
};

// The sound card of a machine without one: device -1 or 0, both ways.
class NullBackend : public WaveBackend {
public:
    QString OutputName(int) const override { return QStringLiteral("Null Output"); }
    QString InputName(int) const override { return QStringLiteral("Null Input"); }
    MMRESULT OpenOutput(const WaveOpen &open, std::unique_ptr<OutStream> *stream) override;
    MMRESULT OpenInput(const WaveOpen &open, std::unique_ptr<InStream> *stream) override;

protected:
    static bool IsDevice(int id) { return id == WAVE_MAPPER || id == 0; }
    virtual std::unique_ptr<OutStream> MakeOutput() { return std::make_unique<NullOut>(); }
};

} // namespace veltrin::wave
