// The sound card through Qt Multimedia (PulseAudio on Debian).

#include "platform/wave/WaveBackend.h"
#include "platform/wave/WaveConvert.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace veltrin::wave {

namespace {

// Reads a buffer for a sound-card sink, as many times as it is to be played.
class BufferReader : public QIODevice {
public:
    // Keeps only a pointer to the data, so the data must outlive the reader. A plays value of 0
    // repeats the data without end.
    BufferReader(const char *data, qint64 size, quint32 plays)
        : data_(data), size_(size), plays_(plays) {
        // Opened at once so that the sink can read from it as soon as it starts.
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool Finished() const { return plays_ != 0 && done_ >= plays_; }
    qint64 bytesAvailable() const override {
        // The bytes left in the current pass, plus whatever QIODevice itself has buffered.
        return Finished() ? 0 : (size_ - pos_) + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return Finished(); }

protected:
    qint64 readData(char *out, qint64 max) override {
        qint64 total = 0;
        // One read can wrap across passes. For example, with size 100, pos 80 and max 50, it
        // copies 20 bytes, counts a pass, then copies 30 from the start. The size_ check keeps an
        // empty buffer from spinning.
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
        // A zero-length buffer still counts as one pass done.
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
    // Every sample width other than 8 bits is treated as signed 16-bit.
    q.setSampleFormat(f.wBitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return q;
}

// WAVE_MAPPER picks the default output, and other ids index Qt's list. An id out of range gives a
// null device, which OpenOutput turns into MMSYSERR_BADDEVICEID.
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

class QtOut : public OutStream {
public:
    QtOut(const QAudioDevice &device, bool convert) : qtDevice_(device), convert_(convert) {}
    ~QtOut() override { Halt(); }
    MMRESULT Begin(WAVEHDR *hdr) override {
        const quint32 plays = Plays(hdr);
        QAudioFormat qf = ToQt(format);
        const char *data = hdr->lpData;
        qint64 size = hdr->dwBufferLength;
        if (convert_) {
            // The converted format takes the device's preferred channel count, clamped to 1 or 2,
            // and its preferred rate, or 44100 when it reports none. It is always 16-bit.
            const QAudioFormat pref = qtDevice_.preferredFormat();
            const WAVEFORMATEX to =
                PcmFormat(quint16(std::clamp(pref.channelCount(), 1, 2)),
                          quint32(pref.sampleRate() > 0 ? pref.sampleRate() : 44100), 16);
            converted_ = ConvertPcm(hdr->lpData, hdr->dwBufferLength, format, to);
            qf = ToQt(to);
            data = converted_.constData();
            size = converted_.size();
        }
        // The reader reads from converted_ or from hdr->lpData. Halt drops the sink and the reader
        // before either of those can go away.
        reader_ = std::make_unique<BufferReader>(data, size, plays);
        sink_ = std::make_unique<QAudioSink>(qtDevice_, qf);
        sink_->setVolume(Level());
        // The header finishes when the sink goes idle after the last pass, or when the sink stops.
        // halting_ keeps a stop made by Halt from finishing the header again.
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State s) {
            if (halting_ || !queued) return;
            if ((s == QAudio::IdleState && reader_->Finished()) || s == QAudio::StoppedState)
                Finish();
        });
        // An empty buffer never starts the sink. Finish is deferred so that it runs after Begin
        // has returned.
        if (size == 0) {
            QTimer::singleShot(0, this, [this] { Finish(); });
            return MMSYSERR_NOERROR;
        }
        sink_->start(reader_.get());
        // The sink failing to open the device is reported as MMSYSERR_ALLOCATED.
        if (sink_->error() == QAudio::OpenError) return MMSYSERR_ALLOCATED;
        return MMSYSERR_NOERROR;
    }
    void Halt() override {
        halting_ = true;
        // The sink is stopped and dropped before the reader it reads from.
        if (sink_) sink_->stop();
        sink_.reset();
        reader_.reset();
        halting_ = false;
    }
    quint64 PlayedBytes() override {
        if (!sink_) return 0;
        // Converts the sink's processed time into bytes of the caller's format. For example,
        // 500000 µs at 176400 bytes per second gives 88200 bytes, aligned down to whole blocks.
        return AlignDown(quint64(double(sink_->processedUSecs()) * BytesPerSecond(format) / 1e6),
                         format.nBlockAlign);
    }
    MMRESULT GetVolume(quint32 *v) override { return StoredVolume(device, v); }
    MMRESULT SetVolume(quint32 v) override {
        StoreVolume(device, v);
        if (sink_) sink_->setVolume(Level());
        return MMSYSERR_NOERROR;
    }

private:
    // The stored volume holds one 16-bit level per channel, in the low and high words. The sink
    // takes a single level, so the louder one is used, scaled so that 0xFFFF gives 1.0. If
    // GetVolume fails, v keeps its full-volume start value.
    double Level() {
        quint32 v = 0xFFFFFFFFu;
        GetVolume(&v);
        return double(std::max(v & 0xFFFF, v >> 16)) / 65535.0;
    }

    QAudioDevice qtDevice_;
    bool convert_ = false; // play a converted copy in the device's preferred format
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<BufferReader> reader_;
    QByteArray converted_;
    bool halting_ = false;
};

class QtIn : public InStream {
public:
    explicit QtIn(const QAudioDevice &device) : qtDevice_(device) {}
    ~QtIn() override { StopCapture(); }
    // Each readyRead hands everything the source has buffered to Deliver, in the format the caller
    // opened with.
    MMRESULT StartCapture() override {
        source_ = std::make_unique<QAudioSource>(qtDevice_, ToQt(format));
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
        // io_ is cleared before the source goes, so a readyRead that is still pending reads
        // nothing.
        io_ = nullptr;
        source_.reset();
    }

private:
    QAudioDevice qtDevice_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice *io_ = nullptr;
};

class QtAudioBackend : public WaveBackend {
public:
    // The counts come from the same Qt lists that ids 0 and up index.
    quint32 OutputCount() const override { return quint32(QMediaDevices::audioOutputs().size()); }
    quint32 InputCount() const override { return quint32(QMediaDevices::audioInputs().size()); }
    QString OutputName(int id) const override { return QtOutputDevice(id).description(); }
    QString InputName(int id) const override { return QtInputDevice(id).description(); }

    MMRESULT OpenOutput(const WaveOpen &open, std::unique_ptr<OutStream> *stream) override {
        const QAudioDevice dev = QtOutputDevice(open.deviceId);
        if (dev.isNull()) return MMSYSERR_BADDEVICEID;
        // A format the device cannot take is accepted only for a mapped open. QtOut is then told
        // to play a converted copy.
        const bool native = dev.isFormatSupported(ToQt(*open.format));
        if (!native && !open.mapped) return WAVERR_BADFORMAT;
        if (!open.queryOnly) *stream = std::make_unique<QtOut>(dev, !native);
        return MMSYSERR_NOERROR;
    }
    MMRESULT OpenInput(const WaveOpen &open, std::unique_ptr<InStream> *stream) override {
        const QAudioDevice dev = QtInputDevice(open.deviceId);
        if (dev.isNull()) return MMSYSERR_BADDEVICEID;
        // Input has no conversion. A mapped open skips the format check, and the requested format
        // goes to QAudioSource as it is.
        if (!open.mapped && !dev.isFormatSupported(ToQt(*open.format))) return WAVERR_BADFORMAT;
        if (!open.queryOnly) *stream = std::make_unique<QtIn>(dev);
        return MMSYSERR_NOERROR;
    }
};

} // namespace

std::unique_ptr<WaveBackend> MakeQtBackend(const QString &) {
    return std::make_unique<QtAudioBackend>();
}

} // namespace veltrin::wave
