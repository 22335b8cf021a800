// libFuzzer target for the wave-file readers (TWave::Load and GetWaveInfo). Not part of the
// CMake build (it needs clang); build and run it by hand from the repository root:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     $(pkg-config --cflags Qt6Core Qt6Widgets Qt6Multimedia samplerate) -fPIC \
//     -DQT_NO_KEYWORDS tests/sound/fuzz/WaveLoadFuzz.cpp sound/tWave.cpp sound/InvisibleWindow.cpp \
//     support/Tfile.cpp support/Prompt.cpp platform/wave/WaveApi.cpp platform/wave/WaveConvert.cpp \
//     platform/wave/LineAudio.cpp <build>/veltrin_platform_autogen/*/moc_LineAudio.cpp \
//     $(pkg-config --libs Qt6Core Qt6Widgets Qt6Multimedia samplerate) -o /tmp/wave-fuzz
//   /tmp/wave-fuzz -max_len=512 -max_total_time=120 tests/fixtures/wave
//
// Inputs that crash or over-read go into tests/fixtures/wave as bad-*.wav, where the
// WaveFile.FixtureFiles test keeps them checked.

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
    veltrin::TWave w;
    if (w.Load(path) && w.RecordedSize() > size) __builtin_trap();
    veltrin::wave::WAVEFORMATEX info;
    w.GetWaveInfo(path, &info);
    return 0;
}
