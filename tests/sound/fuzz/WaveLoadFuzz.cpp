// libFuzzer target for the wave-file readers: TWave::Load and GetWaveInfo (through a file), the
// chunk parser they share, and the line simulator's reader. Built with -DVELTRIN_FUZZ=ON;
// run it with scripts/fuzz wave_load_fuzz SECONDS (seeded from tests/fixtures/wave).
//
// Inputs that crash or over-read go into tests/fixtures/wave as bad-*.wav, where the
// WaveFile.FixtureFiles test keeps them checked.

#include "platform/linesim/Audio.h"
#include "platform/wave/WaveFile.h"
#include "sound/tWave.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int argc = 1;
    static char name[] = "wave-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath("f.wav");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const veltrin::wave::WaveLayout layout = veltrin::wave::ParseWaveLayout(bytes);
    if (layout.hasData && layout.Available(layout.data) > size) __builtin_trap();
    veltrin::wave::PeekWave(bytes.constData(), bytes.size());
    QVector<qint16> pcm;
    veltrin::linesim::ParseWav(bytes, &pcm);

    veltrin::TWave w;
    if (w.Load(path) && w.RecordedSize() > size) __builtin_trap();
    veltrin::wave::WAVEFORMATEX info;
    w.GetWaveInfo(path, &info);
    return 0;
}
