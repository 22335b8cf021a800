/*
 * Speaks text by turning it into SSML, synthesising it with eSpeak NG into an in-memory sample
 * buffer, and handing that buffer to TSpeechOutput. TSpeechOutput plays one buffer on a wave
 * device and closes it when the completion message comes back. The synthesiser is started once per
 * process and shared by every TSapi, which keep its sample rate in file-level globals.
 */
#include "speech/Tsapi.h"

#include "platform/wave/WaveApi.h"
#include "speech/SpeechTags.h"

#include <QEvent>
#include <QObject>

#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace veltrin {

namespace {

// Counts constructions, not successful initialisations.
int gCreated = 0;
// The synthesiser is one per process, started by the first engine and kept: eSpeak NG does not
// start reliably a second time after espeak_Terminate.
bool gStarted = false;
// The sample rate returned by the first successful start, reused by later engines.
int gRate = 0;
bool gUnavailable = false;

// Synthesis callback: appends the samples to the QByteArray given as user data.
int CollectSamples(short *wav, int count, espeak_EVENT *events) {
    if (wav && count > 0 && events && events->user_data)
        static_cast<QByteArray *>(events->user_data)
            ->append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
    return 0;
}

} // namespace

// One utterance at a time on a wave-output device; completions come back as wave messages.
class TSpeechOutput : public QObject {
public:
    explicit TSpeechOutput(int device) : device_(device) {}
    ~TSpeechOutput() override { Stop(); }

    // The samples are kept in data_ because the wave header points into them for the whole
    // playback.
    bool Play(QByteArray samples, int rate) {
        Stop();
        if (samples.isEmpty()) return false;
        data_ = std::move(samples);
        wave::WAVEFORMATEX f{};
        f.wFormatTag = wave::WAVE_FORMAT_PCM;
        f.nChannels = 1;
        f.nSamplesPerSec = quint32(rate);
        f.wBitsPerSample = 16;
        f.nBlockAlign = 2;
        f.nAvgBytesPerSec = f.nSamplesPerSec * 2;
        const quint32 flags =
            wave::CALLBACK_WINDOW | (device_ == wave::WAVE_MAPPER ? 0 : wave::WAVE_MAPPED);
        // Any open failure leaves out_ at 0, so Playing stays false.
        if (wave::waveOutOpen(&out_, device_, &f, this, flags) != wave::MMSYSERR_NOERROR) {
            out_ = 0;
            return false;
        }
        header_ = wave::WAVEHDR{};
        header_.lpData = data_.data();
        header_.dwBufferLength = quint32(data_.size());
        if (wave::waveOutPrepareHeader(out_, &header_, sizeof header_) != wave::MMSYSERR_NOERROR ||
            wave::waveOutWrite(out_, &header_, sizeof header_) != wave::MMSYSERR_NOERROR) {
            Stop();
            return false;
        }
        return true;
    }

    void Stop() {
        if (!out_) return;
        // out_ is cleared before the reset, so a completion message that the reset queues no
        // longer matches and is ignored in event.
        const wave::HWAVEOUT h = out_;
        out_ = 0;
        // The reset returns the header from the device before it is unprepared and the handle
        // closed.
        wave::waveOutReset(h);
        wave::waveOutUnprepareHeader(h, &header_, sizeof header_);
        wave::waveOutClose(h);
    }

    bool Playing() const { return out_ != 0; }

protected:
    bool event(QEvent *e) override {
        if (e->type() != wave::WaveMessageEvent::EventType()) return QObject::event(e);
        const auto *m = static_cast<const wave::WaveMessageEvent *>(e);
        // Messages of a device already closed may still be queued.
        if (m->message == wave::MM_WOM_DONE && out_ && m->handle == out_) Stop();
        return true;
    }

private:
    int device_;
    wave::HWAVEOUT out_ = 0;
    wave::WAVEHDR header_{};
    QByteArray data_;
};

TSapi::TSapi() { ++gCreated; }

// Only the output device is closed; the synthesiser itself stays started for later engines.
TSapi::~TSapi() { output_.reset(); }

int TSapi::CreatedCount() { return gCreated; }
void TSapi::SetUnavailableForTests(bool unavailable) { gUnavailable = unavailable; }

void TSapi::Fail(const QString &operation, const QString &reason) {
    ErrorText = QStringLiteral("Error during call to %1\rReason: %2").arg(operation, reason);
}

bool TSapi::Initialize() {
    if (open_) return true;
    if (gUnavailable) {
        Fail(QStringLiteral("Open"), QStringLiteral("Can't Initalize speech engine."));
        return false;
    }
    int rate = 0;
    // If the voice cannot be set, gStarted stays false and the next Initialize starts eSpeak
    // again.
    if (!gStarted) {
        // With synchronous output eSpeak returns its sample rate, and the samples come back
        // through CollectSamples rather than its own audio.
        rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            Fail(QStringLiteral("Open"), QStringLiteral("Can't Initalize speech engine."));
            return false;
        }
        espeak_SetSynthCallback(&CollectSamples);
        if (espeak_SetVoiceByName("en") != EE_OK) {
            Fail(QStringLiteral("Open"), QStringLiteral("Can't find a speech engine."));
            return false;
        }
        gRate = rate;
        gStarted = true;
    } else {
        rate = gRate;
    }
    open_ = true;
    sampleRate_ = rate;
    // The engine takes the pitch, speed and emphasis tags (as SSML).
    TagsSupported = 1;

    wave::WAVEFORMATEX f{};
    f.wFormatTag = wave::WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = quint32(rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = f.nSamplesPerSec * 2;
    // A format query on the chosen device checks that it accepts 16-bit mono at this rate without
    // opening it.
    if (wave::waveOutOpen(nullptr, AudioDevice, &f, nullptr,
                          wave::WAVE_FORMAT_QUERY | (AudioDevice == -1 ? 0 : wave::WAVE_MAPPED)) !=
        wave::MMSYSERR_NOERROR) {
        Fail(QStringLiteral("Open"), QStringLiteral("Can't Select an audio device."));
        return false;
    }
    output_ = std::make_unique<TSpeechOutput>(AudioDevice);
    return true;
}

QByteArray TSapi::Synthesize(const QString &text) {
    QByteArray samples;
    if (!open_) return samples;
    const QByteArray ssml = TagsToSsml(text.left(1024)).toUtf8();
    // The size includes the terminating NUL. The call returns once synthesis is done, with the
    // samples appended to samples through the callback's user data.
    espeak_Synth(ssml.constData(), size_t(ssml.size()) + 1, 0, POS_CHARACTER, 0,
                 espeakCHARS_UTF8 | espeakSSML, nullptr, &samples);
    return samples;
}

bool TSapi::Speak(const QString &text) {
    if (!open_ || !output_) return false;
    // Play stops any utterance still playing, so a new text cuts off the old one. An empty
    // synthesis returns false.
    return output_->Play(Synthesize(text), sampleRate_);
}

bool TSapi::Speaking() const { return output_ && output_->Playing(); }

} // namespace veltrin
