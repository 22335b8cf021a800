// The capture device: the null device that also writes each playback into a WAV file, so that
// tests and headless runs can check what would have been heard.

#include "platform/wave/NullBackend.h"
#include "platform/wave/WaveFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace veltrin::wave {

namespace {

class CaptureOut : public NullOut {
public:
    explicit CaptureOut(const QString &directory) : directory_(directory) {}
    ~CaptureOut() override {
        if (captured_.isEmpty()) return;
        static int counter = 0;
        QString path;
        do {
            path = QDir(directory_)
                       .filePath(
                           QStringLiteral("played-%1.wav").arg(++counter, 4, 10, QLatin1Char('0')));
        } while (QFile::exists(path));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(WaveFileBytes(FormatBlockBytes(format, 16), captured_));
    }
    MMRESULT Begin(WAVEHDR *hdr) override {
        data_ = hdr->lpData;
        return NullOut::Begin(hdr);
    }

protected:
    void Played(quint64 bytes) override {
        if (!data_ || length_ == 0) return;
        // A looped sound is kept once per pass, up to a minute in all.
        bytes =
            std::min<quint64>(bytes, std::max<quint64>(length_, BytesPerSecond(format) * 60ull));
        while (bytes > 0) {
            const quint64 n = std::min<quint64>(bytes, length_);
            captured_.append(data_, qsizetype(n));
            bytes -= n;
        }
    }

private:
    QString directory_;
    const char *data_ = nullptr;
    QByteArray captured_;
};

class CaptureBackend : public NullBackend {
public:
    explicit CaptureBackend(const QString &directory) : directory_(directory) {
        QDir().mkpath(directory_);
    }
    QString OutputName(int) const override { return QStringLiteral("Capture Output"); }

protected:
    std::unique_ptr<OutStream> MakeOutput() override {
        return std::make_unique<CaptureOut>(directory_);
    }

private:
    QString directory_;
};

} // namespace

std::unique_ptr<WaveBackend> MakeCaptureBackend(const QString &directory) {
    return std::make_unique<CaptureBackend>(directory);
}

} // namespace veltrin::wave
