// The audio of telephone lines (LineAudio, registered by the line providers), converted to and
// from the line's own rate.

#include "platform/wave/LineAudio.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/WaveConvert.h"

#include <QTimer>

#include <algorithm>

namespace veltrin::wave {

namespace {

// The far end of a telephone line.
class LineOut : public OutStream {
public:
    // Set by LineBackend::OpenOutput. As a QPointer it becomes null once the line audio object is
    // destroyed, and every use checks for that.
    QPointer<LineAudio> audio;

    ~LineOut() override { Halt(); }
    MMRESULT Begin(WAVEHDR *hdr) override {
        if (!audio || !audio->IsAvailable()) return MMSYSERR_NOTENABLED;
        // Removes the connections left by an earlier Begin on this stream, so that the lambdas
        // below are never connected twice.
        QObject::disconnect(audio, nullptr, this, nullptr);
        const WAVEFORMATEX line = PcmFormat(1, quint32(audio->SampleRate()), 16);
        // The whole buffer is converted once to mono 16-bit at the line's rate. Every pass of a
        // looping sound queues this same copy again.
        pcm_ = ConvertPcm(hdr->lpData, hdr->dwBufferLength, format, line);
        // plays_ of 0 means the buffer repeats until it is halted; any other value is the number
        // of passes.
        plays_ = Plays(hdr);
        sourceLength_ = hdr->dwBufferLength;
        played_ = 0;
        passes_ = 0;
        // Returns before started_ is set, so Halt will not call StopPlayback for a transmit mode
        // that was never entered.
        if (!audio->StartPlayback()) return MMSYSERR_NOTENABLED;
        started_ = true;
        // SamplesPlayed counts line samples, which PlayedBytes turns back into source bytes. Each
        // report is also a chance to queue the next pass of a loop.
        QObject::connect(audio, &LineAudio::SamplesPlayed, this, [this](qint64 n) {
            played_ += n;
            TopUp();
        });
        // When passes are still owed, the line has drained and another copy is queued. If nothing
        // could be queued, for example because the audio has gone, the header finishes instead of
        // waiting forever.
        QObject::connect(audio, &LineAudio::PlaybackDrained, this, [this] {
            if (!queued) return;
            if (plays_ == 0 || passes_ < plays_) {
                TopUp();
                if (audio && audio->PlaybackQueuedSamples() > 0) return;
            }
            Finish();
        });
        // A closed call or a destroyed line audio ends the header, because no more SamplesPlayed
        // or PlaybackDrained will arrive.
        QObject::connect(audio, &LineAudio::Closed, this, [this] { Finish(); });
        QObject::connect(audio, &QObject::destroyed, this, [this] { Finish(); });
        // Nothing to send. Finish is deferred to the event loop so that it runs after Begin has
        // returned success.
        if (pcm_.isEmpty()) {
            QTimer::singleShot(0, this, [this] { Finish(); });
            return MMSYSERR_NOERROR;
        }
        Queue();
        return MMSYSERR_NOERROR;
    }
    void Halt() override {
        if (audio) {
            QObject::disconnect(audio, nullptr, this, nullptr);
            if (started_) audio->StopPlayback();
        }
        started_ = false;
    }
    // Scales line samples back to frames of the caller's format. For example, 8000 samples played
    // on an 8000 Hz line for a 22050 Hz stereo 16-bit source gives 22050 frames, or 88200 bytes. A
    // finite sound is capped at its length times its passes.
    quint64 PlayedBytes() override {
        if (!audio || audio->SampleRate() <= 0) return 0;
        const double frames = double(played_) * format.nSamplesPerSec / audio->SampleRate();
        quint64 bytes = AlignDown(quint64(frames) * format.nBlockAlign, format.nBlockAlign);
        if (plays_ != 0) bytes = std::min<quint64>(bytes, quint64(sourceLength_) * plays_);
        return bytes;
    }

private:
    // passes_ counts copies queued, not copies heard; TopUp and the drain handler compare it with
    // plays_.
    void Queue() {
        audio->QueuePlayback(pcm_);
        ++passes_;
    }
    // A looping sound is queued again before the line runs dry.
    void TopUp() {
        if (!queued || !audio || pcm_.isEmpty()) return;
        if (plays_ != 0 && passes_ >= plays_) return;
        // pcm_.size() is in bytes of 16-bit mono, so a quarter of it is half of one pass in
        // samples. For a one-second sound at 8000 Hz, 16000 bytes gives a threshold of 4000
        // samples, or half a second left.
        if (audio->PlaybackQueuedSamples() < pcm_.size() / 4) Queue();
    }

    QByteArray pcm_;
    quint32 plays_ = 1;
    quint32 passes_ = 0;
    quint32 sourceLength_ = 0;
    qint64 played_ = 0;
    bool started_ = false;
};

class LineIn : public InStream {
public:
    QPointer<LineAudio> audio;
    ~LineIn() override { StopCapture(); }
    // Recording is resampled from the line's rate to the rate the caller opened with. Each
    // arriving chunk goes to float mono, through the resampler, and then to the caller's format
    // before Deliver.
    MMRESULT StartCapture() override {
        if (!audio || !audio->IsAvailable()) return MMSYSERR_NOTENABLED;
        // The rate is taken once here, so every chunk and the final tail use the rate the
        // resampler was built for.
        lineRate_ = audio->SampleRate();
        resampler_ = std::make_unique<StreamResampler>(lineRate_, int(format.nSamplesPerSec));
        QObject::connect(audio, &LineAudio::SamplesRecorded, this, [this](const QByteArray &pcm) {
            const WAVEFORMATEX line = PcmFormat(1, quint32(lineRate_), 16);
            const std::vector<float> in = PcmToMono(pcm.constData(), pcm.size(), line);
            const std::vector<float> out = resampler_->Process(in.data(), qsizetype(in.size()));
            const QByteArray bytes = MonoToPcm(out.data(), qsizetype(out.size()), format);
            Deliver(bytes.constData(), bytes.size());
        });
        // On failure the SamplesRecorded connection is dropped, so that nothing is delivered for a
        // capture that never started.
        if (!audio->StartRecording()) {
            QObject::disconnect(audio, nullptr, this, nullptr);
            return MMSYSERR_NOTENABLED;
        }
        recording_ = true;
        return MMSYSERR_NOERROR;
    }
    void StopCapture() override {
        if (audio) {
            QObject::disconnect(audio, nullptr, this, nullptr);
            if (recording_) audio->StopRecording();
        }
        // The resampler still holds the last few milliseconds of what arrived: they end the
        // recording, unless earlier audio is itself left over (then the recording stops short
        // of it anyway).
        if (recording_ && resampler_ && CaughtUp()) {
            const std::vector<float> tail = resampler_->Finish();
            const QByteArray bytes = MonoToPcm(tail.data(), qsizetype(tail.size()), format);
            Deliver(bytes.constData(), bytes.size());
        }
        recording_ = false;
    }

private:
    std::unique_ptr<StreamResampler> resampler_;
    int lineRate_ = 8000;
    bool recording_ = false;
};

class LineBackend : public WaveBackend {
public:
    // Line devices are not counted among the sound card's devices.
    quint32 OutputCount() const override { return 0; }
    quint32 InputCount() const override { return 0; }
    // The name is empty for an id with no registered line.
    QString OutputName(int id) const override { return Name(id); }
    QString InputName(int id) const override { return Name(id); }

    MMRESULT OpenOutput(const WaveOpen &open, std::unique_ptr<OutStream> *stream) override {
        LineAudio *audio = nullptr;
        // Check yields a non-zero MMRESULT on any failure, and that result is passed through
        // unchanged.
        if (MMRESULT r = Check(open, &audio)) return r;
        // A query only validates the device and format, and it creates no stream.
        if (!open.queryOnly) {
            auto line = std::make_unique<LineOut>();
            line->audio = audio;
            *stream = std::move(line);
        }
        return MMSYSERR_NOERROR;
    }
    MMRESULT OpenInput(const WaveOpen &open, std::unique_ptr<InStream> *stream) override {
        LineAudio *audio = nullptr;
        if (MMRESULT r = Check(open, &audio)) return r;
        if (!open.queryOnly) {
            auto line = std::make_unique<LineIn>();
            line->audio = audio;
            *stream = std::move(line);
        }
        return MMSYSERR_NOERROR;
    }

private:
    static QString Name(int id) {
        return FindLineAudio(id) ? QStringLiteral("Line %1").arg(id - kLineWaveDeviceBase)
                                 : QString();
    }
    // Only mono 16-bit PCM at the line's own rate is native. Other formats are accepted only for a
    // mapped open, because LineOut and LineIn convert to and from the line format.
    static MMRESULT Check(const WaveOpen &open, LineAudio **audio) {
        *audio = FindLineAudio(open.deviceId);
        if (!*audio) return MMSYSERR_BADDEVICEID;
        if (!(*audio)->IsAvailable()) return MMSYSERR_NOTENABLED;
        const WAVEFORMATEX &f = *open.format;
        const bool native = f.nChannels == 1 && f.wBitsPerSample == 16 &&
                            int(f.nSamplesPerSec) == (*audio)->SampleRate();
        if (!native && !open.mapped) return WAVERR_BADFORMAT;
        return MMSYSERR_NOERROR;
    }
};

} // namespace

std::unique_ptr<WaveBackend> MakeLineBackend() { return std::make_unique<LineBackend>(); }

} // namespace veltrin::wave
