#include "platform/wave/WaveApi.h"

#include "platform/wave/LineAudio.h"
#include "platform/wave/WaveConvert.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace veltrin::wave {

// ------------------------------------------------------------------------------------------
// Messages

WaveMessageEvent::WaveMessageEvent(quint32 message_, quintptr handle_, quintptr param_)
    : QEvent(EventType()), message(message_), handle(handle_), param(param_) {}

QEvent::Type WaveMessageEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

namespace {

void Post(const QPointer<QObject> &target, quint32 message, quintptr handle, quintptr param) {
    if (target) QCoreApplication::postEvent(target, new WaveMessageEvent(message, handle, param));
}

quint32 BytesPerSecond(const WAVEFORMATEX &f) { return f.nSamplesPerSec * f.nBlockAlign; }

quint64 AlignDown(quint64 bytes, quint32 block) { return block ? bytes - bytes % block : bytes; }

// ------------------------------------------------------------------------------------------
// Which sound-card device is in use

enum class Backend { Null, Capture, Qt };

struct Selection {
    bool resolved = false;
    Backend backend = Backend::Null;
    QString captureDir;
};

Selection &Selected() {
    static Selection s;
    if (!s.resolved) {
        s.resolved = true;
        const QString mode = qEnvironmentVariable("VELTRIN_AUDIO");
        if (mode == QLatin1String("null")) {
            s.backend = Backend::Null;
        } else if (mode.startsWith(QLatin1String("capture:"))) {
            s.backend = Backend::Capture;
            s.captureDir = mode.mid(8);
            QDir().mkpath(s.captureDir);
        } else {
            // Without a reachable audio server Qt lists no devices: fall back to silence.
            s.backend = QMediaDevices::audioOutputs().isEmpty() ? Backend::Null : Backend::Qt;
        }
    }
    return s;
}

bool nullHasVolume = true;
// Volume levels of the sound-card devices (null, capture and Qt alike), by device number.
std::map<int, quint32> &NullVolumes() {
    static std::map<int, quint32> volumes;
    return volumes;
}

bool IsLineDevice(int id) { return id >= kLineWaveDeviceBase; }

// ------------------------------------------------------------------------------------------
// Output streams

class OutStream : public QObject {
public:
    HWAVEOUT handle = 0;
    int device = 0;
    WAVEFORMATEX format{};
    QPointer<QObject> callback;
    WAVEHDR *queued = nullptr;

    // Starts playing the header's buffer (looping as its flags say).
    virtual MMRESULT Begin(WAVEHDR *hdr) = 0;
    // Stops playing at once.
    virtual void Halt() = 0;
    virtual quint64 PlayedBytes() = 0;
    virtual MMRESULT GetVolume(quint32 *) { return MMSYSERR_NOTSUPPORTED; }
    virtual MMRESULT SetVolume(quint32) { return MMSYSERR_NOTSUPPORTED; }

    // Number of times the buffer plays: 0 = until reset.
    static quint32 Plays(const WAVEHDR *hdr) {
        const bool loop = (hdr->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) ==
                          (WHDR_BEGINLOOP | WHDR_ENDLOOP);
        if (!loop || hdr->dwLoops == 0) return 1;
        return hdr->dwLoops == 0xFFFFFFFFu ? 0 : hdr->dwLoops;
    }

    // Where playback ended; reported until the next write.
    quint64 finalPosition = 0;

    // The queued buffer has finished (or was returned by a reset).
    void Finish(bool takePosition = true) {
        WAVEHDR *hdr = queued;
        if (!hdr) return;
        if (takePosition) finalPosition = PlayedBytes();
        queued = nullptr;
        hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        Post(callback, MM_WOM_DONE, handle, reinterpret_cast<quintptr>(hdr));
    }
};

// Keeps real time and makes no sound.
class NullOut : public OutStream {
public:
    NullOut() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Completed(); });
    }
    MMRESULT Begin(WAVEHDR *hdr) override {
        length_ = hdr->dwBufferLength;
        plays_ = Plays(hdr);
        clock_.start();
        const quint32 bps = std::max<quint32>(1, BytesPerSecond(format));
        if (plays_ != 0) {
            const qint64 ms = qint64(double(length_) * plays_ * 1000.0 / bps);
            timer_.start(int(std::min<qint64>(ms, 0x7FFFFFFF)));
        }
        return MMSYSERR_NOERROR;
    }
    void Halt() override {
        if (!queued) return;
        timer_.stop();
        Played(PlayedBytes());
    }
    quint64 PlayedBytes() override {
        if (!clock_.isValid()) return 0;
        const quint64 bytes = AlignDown(
            quint64(double(clock_.elapsed()) * BytesPerSecond(format) / 1000.0), format.nBlockAlign);
        if (plays_ == 0) return bytes;
        return std::min<quint64>(bytes, quint64(length_) * plays_);
    }
    MMRESULT GetVolume(quint32 *v) override {
        if (!nullHasVolume) return MMSYSERR_NOTSUPPORTED;
        auto it = NullVolumes().find(device);
        *v = it == NullVolumes().end() ? 0xFFFFFFFFu : it->second;
        return MMSYSERR_NOERROR;
    }
    MMRESULT SetVolume(quint32 v) override {
        if (!nullHasVolume) return MMSYSERR_NOTSUPPORTED;
        NullVolumes()[device] = v;
        return MMSYSERR_NOERROR;
    }

protected:
    void Completed() {
        finalPosition = quint64(length_) * std::max<quint32>(1, plays_);
        Played(finalPosition);
        Finish(false);
    }
    // The buffer has been played up to this many bytes (looping through it).
    virtual void Played(quint64) {}

    QTimer timer_;
    QElapsedTimer clock_;
    quint32 length_ = 0;
    quint32 plays_ = 1;
};

// The null device that also writes what it played into a WAV file.
class CaptureOut : public NullOut {
public:
    ~CaptureOut() override {
        if (captured_.isEmpty()) return;
        static int counter = 0;
        QString path;
        do {
            path = QDir(Selected().captureDir).filePath(QStringLiteral("played-%1.wav").arg(++counter, 4, 10, QLatin1Char('0')));
        } while (QFile::exists(path));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return;
        QByteArray header(44, '\0');
        char *h = header.data();
        const quint32 size = quint32(captured_.size());
        std::memcpy(h, "RIFF", 4);
        qToLittleEndian<quint32>(36 + size, h + 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        qToLittleEndian<quint32>(16, h + 16);
        std::memcpy(h + 20, &format, 16);
        std::memcpy(h + 36, "data", 4);
        qToLittleEndian<quint32>(size, h + 40);
        f.write(header);
        f.write(captured_);
    }
    MMRESULT Begin(WAVEHDR *hdr) override {
        data_ = hdr->lpData;
        return NullOut::Begin(hdr);
    }

protected:
    void Played(quint64 bytes) override {
        if (!data_ || length_ == 0) return;
        // A looped sound is kept once per pass, up to a minute in all.
        bytes = std::min<quint64>(bytes, std::max<quint64>(length_, BytesPerSecond(format) * 60ull));
        while (bytes > 0) {
            const quint64 n = std::min<quint64>(bytes, length_);
            captured_.append(data_, qsizetype(n));
            bytes -= n;
        }
    }

private:
    const char *data_ = nullptr;
    QByteArray captured_;
};

// Reads a buffer for a sound-card sink, as many times as it is to be played.
class BufferReader : public QIODevice {
public:
    BufferReader(const char *data, qint64 size, quint32 plays)
        : data_(data), size_(size), plays_(plays) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool Finished() const { return plays_ != 0 && done_ >= plays_; }
    qint64 bytesAvailable() const override {
        return Finished() ? 0 : (size_ - pos_) + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return Finished(); }

protected:
    qint64 readData(char *out, qint64 max) override {
        qint64 total = 0;
        while (total < max && !Finished() && size_ > 0) {
            const qint64 n = std::min(max - total, size_ - pos_);
            std::memcpy(out + total, data_ + pos_, size_t(n));
            pos_ += n;
            total += n;
            if (pos_ >= size_) {
                pos_ = 0;
                ++done_;
            }
        }
        if (size_ == 0) done_ = std::max<quint32>(done_, 1);
        return total;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const char *data_;
    qint64 size_;
    quint32 plays_;
    quint32 done_ = 0;
    qint64 pos_ = 0;
};

QAudioFormat ToQt(const WAVEFORMATEX &f) {
    QAudioFormat q;
    q.setSampleRate(int(f.nSamplesPerSec));
    q.setChannelCount(f.nChannels);
    q.setSampleFormat(f.wBitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return q;
}

QAudioDevice QtOutputDevice(int id) {
    if (id == WAVE_MAPPER) return QMediaDevices::defaultAudioOutput();
    const QList<QAudioDevice> list = QMediaDevices::audioOutputs();
    return (id >= 0 && id < list.size()) ? list[id] : QAudioDevice();
}

QAudioDevice QtInputDevice(int id) {
    if (id == WAVE_MAPPER) return QMediaDevices::defaultAudioInput();
    const QList<QAudioDevice> list = QMediaDevices::audioInputs();
    return (id >= 0 && id < list.size()) ? list[id] : QAudioDevice();
}

// The sound card through Qt Multimedia.
class QtOut : public OutStream {
public:
    QAudioDevice qtDevice;
    bool convert = false; // play a converted copy in the device's preferred format

    ~QtOut() override { Halt(); }
    MMRESULT Begin(WAVEHDR *hdr) override {
        const quint32 plays = Plays(hdr);
        QAudioFormat qf = ToQt(format);
        const char *data = hdr->lpData;
        qint64 size = hdr->dwBufferLength;
        if (convert) {
            const QAudioFormat pref = qtDevice.preferredFormat();
            const WAVEFORMATEX to =
                PcmFormat(quint16(std::clamp(pref.channelCount(), 1, 2)),
                          quint32(pref.sampleRate() > 0 ? pref.sampleRate() : 44100), 16);
            converted_ = ConvertPcm(hdr->lpData, hdr->dwBufferLength, format, to);
            qf = ToQt(to);
            data = converted_.constData();
            size = converted_.size();
        }
        reader_ = std::make_unique<BufferReader>(data, size, plays);
        sink_ = std::make_unique<QAudioSink>(qtDevice, qf);
        sink_->setVolume(Level());
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State s) {
            if (halting_ || !queued) return;
            if ((s == QAudio::IdleState && reader_->Finished()) || s == QAudio::StoppedState)
                Finish();
        });
        if (size == 0) {
            QTimer::singleShot(0, this, [this] { Finish(); });
            return MMSYSERR_NOERROR;
        }
        sink_->start(reader_.get());
        if (sink_->error() == QAudio::OpenError) return MMSYSERR_ALLOCATED;
        return MMSYSERR_NOERROR;
    }
    void Halt() override {
        halting_ = true;
        if (sink_) sink_->stop();
        sink_.reset();
        reader_.reset();
        halting_ = false;
    }
    quint64 PlayedBytes() override {
        if (!sink_) return 0;
        return AlignDown(quint64(double(sink_->processedUSecs()) * BytesPerSecond(format) / 1e6),
                         format.nBlockAlign);
    }
    // The level is kept per device for the rest of the run, so that a volume chosen while
    // nothing plays holds for the next playback.
    MMRESULT GetVolume(quint32 *v) override {
        auto it = NullVolumes().find(device);
        *v = it == NullVolumes().end() ? 0xFFFFFFFFu : it->second;
        return MMSYSERR_NOERROR;
    }
    MMRESULT SetVolume(quint32 v) override {
        NullVolumes()[device] = v;
        if (sink_) sink_->setVolume(Level());
        return MMSYSERR_NOERROR;
    }

private:
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<BufferReader> reader_;
    QByteArray converted_;
    bool halting_ = false;

    double Level() {
        quint32 v = 0xFFFFFFFFu;
        GetVolume(&v);
        return double(std::max(v & 0xFFFF, v >> 16)) / 65535.0;
    }
};

// The far end of a telephone line.
class LineOut : public OutStream {
public:
    QPointer<LineAudio> audio;

    ~LineOut() override { Halt(); }
    MMRESULT Begin(WAVEHDR *hdr) override {
        if (!audio || !audio->IsAvailable()) return MMSYSERR_NOTENABLED;
        QObject::disconnect(audio, nullptr, this, nullptr);
        const WAVEFORMATEX line = PcmFormat(1, quint32(audio->SampleRate()), 16);
        pcm_ = ConvertPcm(hdr->lpData, hdr->dwBufferLength, format, line);
        plays_ = Plays(hdr);
        sourceLength_ = hdr->dwBufferLength;
        played_ = 0;
        passes_ = 0;
        if (!audio->StartPlayback()) return MMSYSERR_NOTENABLED;
        started_ = true;
        QObject::connect(audio, &LineAudio::SamplesPlayed, this, [this](qint64 n) {
            played_ += n;
            TopUp();
        });
        QObject::connect(audio, &LineAudio::PlaybackDrained, this, [this] {
            if (!queued) return;
            if (plays_ == 0 || passes_ < plays_) {
                TopUp();
                if (audio && audio->PlaybackQueuedSamples() > 0) return;
            }
            Finish();
        });
        QObject::connect(audio, &LineAudio::Closed, this, [this] { Finish(); });
        QObject::connect(audio, &QObject::destroyed, this, [this] { Finish(); });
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
    quint64 PlayedBytes() override {
        if (!audio || audio->SampleRate() <= 0) return 0;
        const double frames = double(played_) * format.nSamplesPerSec / audio->SampleRate();
        quint64 bytes = AlignDown(quint64(frames) * format.nBlockAlign, format.nBlockAlign);
        if (plays_ != 0) bytes = std::min<quint64>(bytes, quint64(sourceLength_) * plays_);
        return bytes;
    }

private:
    void Queue() {
        audio->QueuePlayback(pcm_);
        ++passes_;
    }
    // A looping sound is queued again before the line runs dry.
    void TopUp() {
        if (!queued || !audio || pcm_.isEmpty()) return;
        if (plays_ != 0 && passes_ >= plays_) return;
        if (audio->PlaybackQueuedSamples() < pcm_.size() / 4) Queue();
    }

    QByteArray pcm_;
    quint32 plays_ = 1;
    quint32 passes_ = 0;
    quint32 sourceLength_ = 0;
    qint64 played_ = 0;
    bool started_ = false;
};

// ------------------------------------------------------------------------------------------
// Input streams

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
    void Deliver(const char *data, qsizetype bytes) {
        if (!started || bytes <= 0) return;
        // Kept for a buffer that is not queued yet; bounded so that memory stays flat when
        // nobody adds buffers.
        const qsizetype cap = qsizetype(BytesPerSecond(format)) * 4;
        const qsizetype room = std::max<qsizetype>(0, cap - pending_.size());
        pending_.append(data, std::min(bytes, room));
        Drain();
    }
    void Add(WAVEHDR *hdr) {
        queued = hdr;
        hdr->dwBytesRecorded = 0;
        hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        // Filled later from the event loop, never while the caller still reads the buffer.
        QTimer::singleShot(0, this, [this] { Drain(); });
    }
    // Returns the queued buffer with what it holds.
    void Complete() {
        WAVEHDR *hdr = queued;
        if (!hdr) return;
        queued = nullptr;
        hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        Post(callback, MM_WIM_DATA, handle, reinterpret_cast<quintptr>(hdr));
    }
    void ResetInput() {
        if (started) StopCapture();
        started = false;
        pending_.clear();
        Complete();
    }

private:
    void Drain() {
        while (queued && !pending_.isEmpty()) {
            const qsizetype space = qsizetype(queued->dwBufferLength) - queued->dwBytesRecorded;
            const qsizetype n = std::min(space, pending_.size());
            if (n > 0) {
                std::memcpy(queued->lpData + queued->dwBytesRecorded, pending_.constData(),
                            size_t(n));
                queued->dwBytesRecorded += quint32(n);
                pending_.remove(0, n);
            }
            if (queued->dwBytesRecorded >= queued->dwBufferLength) Complete();
        }
    }
    QByteArray pending_;
};

// Records silence in real time.
class NullIn : public InStream {
public:
    NullIn() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    }
    MMRESULT StartCapture() override {
        clock_.start();
        produced_ = 0;
        timer_.start();
        return MMSYSERR_NOERROR;
    }
    void StopCapture() override { timer_.stop(); }

private:
    void Tick() {
        const quint64 due = AlignDown(
            quint64(double(clock_.elapsed()) * BytesPerSecond(format) / 1000.0), format.nBlockAlign);
        if (due <= produced_) return;
        const QByteArray silence(qsizetype(due - produced_),
                                 format.wBitsPerSample == 8 ? char(0x80) : char(0));
        produced_ = due;
        Deliver(silence.constData(), silence.size());
    }
    QTimer timer_;
    QElapsedTimer clock_;
    quint64 produced_ = 0;
};

class QtIn : public InStream {
public:
    QAudioDevice qtDevice;
    ~QtIn() override { StopCapture(); }
    MMRESULT StartCapture() override {
        source_ = std::make_unique<QAudioSource>(qtDevice, ToQt(format));
        io_ = source_->start();
        if (!io_) return MMSYSERR_ALLOCATED;
        QObject::connect(io_, &QIODevice::readyRead, this, [this] {
            if (!io_) return;
            const QByteArray data = io_->readAll();
            Deliver(data.constData(), data.size());
        });
        return MMSYSERR_NOERROR;
    }
    void StopCapture() override {
        if (source_) source_->stop();
        io_ = nullptr;
        source_.reset();
    }

private:
    std::unique_ptr<QAudioSource> source_;
    QIODevice *io_ = nullptr;
};

class LineIn : public InStream {
public:
    QPointer<LineAudio> audio;
    ~LineIn() override { StopCapture(); }
    MMRESULT StartCapture() override {
        if (!audio || !audio->IsAvailable()) return MMSYSERR_NOTENABLED;
        lineRate_ = audio->SampleRate();
        resampler_ = std::make_unique<StreamResampler>(lineRate_, int(format.nSamplesPerSec));
        QObject::connect(audio, &LineAudio::SamplesRecorded, this, [this](const QByteArray &pcm) {
            const WAVEFORMATEX line = PcmFormat(1, quint32(lineRate_), 16);
            const std::vector<float> in = PcmToMono(pcm.constData(), pcm.size(), line);
            const std::vector<float> out = resampler_->Process(in.data(), qsizetype(in.size()));
            const QByteArray bytes = MonoToPcm(out.data(), qsizetype(out.size()), format);
            Deliver(bytes.constData(), bytes.size());
        });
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

// ------------------------------------------------------------------------------------------
// Handles

quintptr nextHandle = 0x1000;
std::map<HWAVEOUT, std::unique_ptr<OutStream>> &Outputs() {
    static std::map<HWAVEOUT, std::unique_ptr<OutStream>> m;
    return m;
}
std::map<HWAVEIN, std::unique_ptr<InStream>> &Inputs() {
    static std::map<HWAVEIN, std::unique_ptr<InStream>> m;
    return m;
}
OutStream *FindOut(HWAVEOUT h) {
    auto it = Outputs().find(h);
    return it == Outputs().end() ? nullptr : it->second.get();
}
InStream *FindIn(HWAVEIN h) {
    auto it = Inputs().find(h);
    return it == Inputs().end() ? nullptr : it->second.get();
}

MMRESULT CheckOpenArgs(const WAVEFORMATEX *format, QObject *callback, quint32 flags) {
    if (!format) return MMSYSERR_INVALPARAM;
    if (flags & ~(WAVE_FORMAT_QUERY | WAVE_MAPPED | CALLBACK_WINDOW)) return MMSYSERR_INVALFLAG;
    if ((flags & CALLBACK_WINDOW) && !callback) return MMSYSERR_INVALPARAM;
    if (!IsSupportedPcm(*format)) return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

MMRESULT CheckHeader(WAVEHDR *hdr, quint32 size) {
    if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!hdr->lpData && hdr->dwBufferLength > 0) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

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
    case WAVERR_BADFORMAT: return QStringLiteral("The sound format is not supported by the device.");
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

quint32 waveOutGetNumDevs() {
    if (Selected().backend != Backend::Qt) return 1;
    return quint32(QMediaDevices::audioOutputs().size());
}

QString waveOutGetDeviceName(int id) {
    if (IsLineDevice(id)) return FindLineAudio(id) ? QStringLiteral("Line %1").arg(id - kLineWaveDeviceBase) : QString();
    switch (Selected().backend) {
    case Backend::Null: return QStringLiteral("Null Output");
    case Backend::Capture: return QStringLiteral("Capture Output");
    case Backend::Qt: return QtOutputDevice(id).description();
    }
    return QString();
}

MMRESULT waveOutOpen(HWAVEOUT *phwo, int deviceId, const WAVEFORMATEX *format, QObject *callback,
                     quint32 flags) {
    if (phwo) *phwo = 0;
    if (MMRESULT r = CheckOpenArgs(format, callback, flags)) return r;
    const bool mapped = (flags & WAVE_MAPPED) || deviceId == WAVE_MAPPER;
    std::unique_ptr<OutStream> stream;
    if (IsLineDevice(deviceId)) {
        LineAudio *audio = FindLineAudio(deviceId);
        if (!audio) return MMSYSERR_BADDEVICEID;
        if (!audio->IsAvailable()) return MMSYSERR_NOTENABLED;
        const bool native = format->nChannels == 1 && format->wBitsPerSample == 16 &&
                            int(format->nSamplesPerSec) == audio->SampleRate();
        if (!native && !mapped) return WAVERR_BADFORMAT;
        if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
        auto line = std::make_unique<LineOut>();
        line->audio = audio;
        stream = std::move(line);
    } else {
        const Selection &sel = Selected();
        if (sel.backend == Backend::Qt) {
            const QAudioDevice dev = QtOutputDevice(deviceId);
            if (dev.isNull()) return MMSYSERR_BADDEVICEID;
            const bool native = dev.isFormatSupported(ToQt(*format));
            if (!native && !mapped) return WAVERR_BADFORMAT;
            if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
            auto qt = std::make_unique<QtOut>();
            qt->qtDevice = dev;
            qt->convert = !native;
            stream = std::move(qt);
        } else {
            if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
            if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
            if (sel.backend == Backend::Capture)
                stream = std::make_unique<CaptureOut>();
            else
                stream = std::make_unique<NullOut>();
        }
    }
    if (!phwo) return MMSYSERR_INVALPARAM;
    stream->handle = nextHandle++;
    stream->device = deviceId == WAVE_MAPPER ? 0 : deviceId;
    stream->format = *format;
    if (flags & CALLBACK_WINDOW) stream->callback = callback;
    *phwo = stream->handle;
    Post(stream->callback, MM_WOM_OPEN, stream->handle, 0);
    Outputs()[stream->handle] = std::move(stream);
    return MMSYSERR_NOERROR;
}

namespace {

// Preparing and unpreparing a buffer work alike for both directions.
template <typename Stream> MMRESULT PrepareHeader(Stream *s, WAVEHDR *hdr, quint32 size) {
    if (!s) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(hdr, size)) return r;
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

template <typename Stream> MMRESULT UnprepareHeader(Stream *s, WAVEHDR *hdr, quint32 size) {
    if (!s) return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(hdr, size)) return r;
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
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    s->queued = hdr;
    s->finalPosition = 0;
    const MMRESULT r = s->Begin(hdr);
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
    if (s->queued) return WAVERR_STILLPLAYING;
    // Torn down before the close is posted: a sound-card stream may run the event loop while
    // it stops, and the close must come after everything the device posted before it.
    const QPointer<QObject> callback = s->callback;
    Outputs().erase(h);
    Post(callback, MM_WOM_CLOSE, h, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT h, quint32 *bytes) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!bytes) return MMSYSERR_INVALPARAM;
    *bytes = quint32(std::min<quint64>(s->queued ? s->PlayedBytes() : s->finalPosition, 0xFFFFFFFFu));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT h, quint32 *volume) {
    OutStream *s = FindOut(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!volume) return MMSYSERR_INVALPARAM;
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

quint32 waveInGetNumDevs() {
    if (Selected().backend != Backend::Qt) return 1;
    return quint32(QMediaDevices::audioInputs().size());
}

QString waveInGetDeviceName(int id) {
    if (IsLineDevice(id)) return FindLineAudio(id) ? QStringLiteral("Line %1").arg(id - kLineWaveDeviceBase) : QString();
    switch (Selected().backend) {
    case Backend::Null:
    case Backend::Capture: return QStringLiteral("Null Input");
    case Backend::Qt: return QtInputDevice(id).description();
    }
    return QString();
}

MMRESULT waveInOpen(HWAVEIN *phwi, int deviceId, const WAVEFORMATEX *format, QObject *callback,
                    quint32 flags) {
    if (phwi) *phwi = 0;
    if (MMRESULT r = CheckOpenArgs(format, callback, flags)) return r;
    const bool mapped = (flags & WAVE_MAPPED) || deviceId == WAVE_MAPPER;
    std::unique_ptr<InStream> stream;
    if (IsLineDevice(deviceId)) {
        LineAudio *audio = FindLineAudio(deviceId);
        if (!audio) return MMSYSERR_BADDEVICEID;
        if (!audio->IsAvailable()) return MMSYSERR_NOTENABLED;
        const bool native = format->nChannels == 1 && format->wBitsPerSample == 16 &&
                            int(format->nSamplesPerSec) == audio->SampleRate();
        if (!native && !mapped) return WAVERR_BADFORMAT;
        if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
        auto line = std::make_unique<LineIn>();
        line->audio = audio;
        stream = std::move(line);
    } else if (Selected().backend == Backend::Qt) {
        const QAudioDevice dev = QtInputDevice(deviceId);
        if (dev.isNull()) return MMSYSERR_BADDEVICEID;
        if (!mapped && !dev.isFormatSupported(ToQt(*format))) return WAVERR_BADFORMAT;
        if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
        auto qt = std::make_unique<QtIn>();
        qt->qtDevice = dev;
        stream = std::move(qt);
    } else {
        if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
        if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
        stream = std::make_unique<NullIn>();
    }
    if (!phwi) return MMSYSERR_INVALPARAM;
    stream->handle = nextHandle++;
    stream->device = deviceId;
    stream->format = *format;
    if (flags & CALLBACK_WINDOW) stream->callback = callback;
    *phwi = stream->handle;
    Post(stream->callback, MM_WIM_OPEN, stream->handle, 0);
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
    if (hdr->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    s->Add(hdr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN h) {
    InStream *s = FindIn(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (s->started) return MMSYSERR_NOERROR;
    s->started = true;
    const MMRESULT r = s->StartCapture();
    if (r != MMSYSERR_NOERROR) s->started = false;
    return r;
}

MMRESULT waveInReset(HWAVEIN h) {
    InStream *s = FindIn(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    s->ResetInput();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN h) {
    InStream *s = FindIn(h);
    if (!s) return MMSYSERR_INVALHANDLE;
    if (s->queued) return WAVERR_STILLPLAYING;
    if (s->started) s->StopCapture();
    const QPointer<QObject> callback = s->callback;
    Inputs().erase(h);
    Post(callback, MM_WIM_CLOSE, h, 0);
    return MMSYSERR_NOERROR;
}

QString waveInGetErrorText(MMRESULT code) { return ErrorText(code); }

// ------------------------------------------------------------------------------------------

void ResetAudioSelection() { Selected() = Selection{}; }

QString AudioBackendName() {
    switch (Selected().backend) {
    case Backend::Null: return QStringLiteral("null");
    case Backend::Capture: return QStringLiteral("capture");
    case Backend::Qt: return QStringLiteral("qt");
    }
    return QString();
}

void SetNullDeviceHasVolume(bool hasVolume) { nullHasVolume = hasVolume; }

} // namespace veltrin::wave
