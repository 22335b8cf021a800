#pragma once

#include <QByteArray>
#include <QObject>

namespace veltrin::wave {

// Wave device ids of telephone lines start here, so that they never meet the sound card's
// device numbers (-1 = default, 0.. = the card's outputs or inputs). A line's "wave/out" and
// "wave/in" devices share one id: kLineWaveDeviceBase + the line's device index.
constexpr int kLineWaveDeviceBase = 0x10000;

// The audio path of a telephone line while a call is connected: signed 16-bit little-endian
// mono PCM at SampleRate(), both ways. A line provider (the voice modem) implements it and
// registers it while its line is open; the wave devices use it. The provider deals with its
// codec, DLE shielding and pacing; the wave devices deal with file formats and resampling.
// Every signal is delivered on the thread that owns the object (the user-interface thread).
class LineAudio : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LineAudio() override = default;

    // Samples per second of the line audio (8000 for most voice modems).
    virtual int SampleRate() const = 0;
    // True while a call is connected in voice mode and audio can flow.
    virtual bool IsAvailable() const = 0;

    // Playback towards the far end. StartPlayback enters the line's transmit mode; false when
    // that is not possible now. QueuePlayback appends PCM; the provider sends it at the line's
    // real-time pace. StopPlayback drops what is still queued and leaves transmit mode.
    virtual bool StartPlayback() = 0;
    virtual void QueuePlayback(const QByteArray &pcm16) = 0;
    virtual qint64 PlaybackQueuedSamples() const = 0;
    virtual void StopPlayback() = 0;

    // Recording from the far end: SamplesRecorded carries what arrives, in arrival order.
    virtual bool StartRecording() = 0;
    virtual void StopRecording() = 0;

Q_SIGNALS:
    // Samples have actually gone out on the line (for position reporting).
    void SamplesPlayed(qint64 count);
    // Everything queued has been sent.
    void PlaybackDrained();
    void SamplesRecorded(const QByteArray &pcm16);
    // The call or the line went away; playback and recording have ended.
    void Closed();
};

// The registry of line audio paths, filled by line providers while their lines are open.
void RegisterLineAudio(int deviceId, LineAudio *audio);
void UnregisterLineAudio(int deviceId);
LineAudio *FindLineAudio(int deviceId);

} // namespace veltrin::wave
