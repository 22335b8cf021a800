// Loading and saving the settings record, and looking answers up in a MESSAGES.MSG of 1,000
// records. Each benchmark works in a temporary directory of its own.

#include "settings/Message.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

namespace {

// dir_ is built first, then previous_ takes the current path before the switch; the destructor
// body restores the old directory before dir_ is destroyed and removes the folder.
class InTemporaryDirectory {
public:
    InTemporaryDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~InTemporaryDirectory() { QDir::setCurrent(previous_); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

void BM_SettingsLoadSaveRoundTrip(benchmark::State &state) {
    InTemporaryDirectory here;
    veltrin::TSettings settings;
    veltrin::SetDefaults(settings);
    // Saved once so that the first LoadSettings in the loop finds a file.
    veltrin::SaveSettings(settings);
    for (auto _ : state) {
        const bool loaded = veltrin::LoadSettings(settings);
        const bool saved = veltrin::SaveSettings(settings);
        benchmark::DoNotOptimize(loaded);
        benchmark::DoNotOptimize(saved);
        if (!loaded || !saved) state.SkipWithError("settings round trip failed");
    }
}
BENCHMARK(BM_SettingsLoadSaveRoundTrip);

// Each record is 12 bytes of three little-endian int32 values: id 1000 + i, zero, and answer 1 + i
// % 2; i = 999 gives id 1999 with answer 2, the pair checked below.
void WriteAnswers(int count) {
    QByteArray bytes(count * 12, '\0');
    for (int i = 0; i < count; ++i) {
        char *p = bytes.data() + i * 12;
        qToLittleEndian<std::int32_t>(1000 + i, p);
        qToLittleEndian<std::int32_t>(0, p + 4);
        qToLittleEndian<std::int32_t>(1 + i % 2, p + 8);
    }
    QFile f(QString::fromLatin1(veltrin::MessagesFileName));
    // When the file cannot be opened nothing is written and no error is raised, so the benchmark
    // runs against a missing file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The worst lookup: an id that no record holds, so every record is read.
void BM_LookUpAnswerMissIn1000(benchmark::State &state) {
    InTemporaryDirectory here;
    WriteAnswers(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(veltrin::LookUpAnswer(311));
}
BENCHMARK(BM_LookUpAnswerMissIn1000);

void BM_LookUpAnswerLastOf1000(benchmark::State &state) {
    InTemporaryDirectory here;
    WriteAnswers(1000);
    for (auto _ : state) {
        const int answer = veltrin::LookUpAnswer(1999);
        benchmark::DoNotOptimize(answer);
        if (answer != 2) state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_LookUpAnswerLastOf1000);

void BM_StoreAnswerInPlaceIn1000(benchmark::State &state) {
    InTemporaryDirectory here;
    WriteAnswers(1000);
    for (auto _ : state)
        veltrin::StoreAnswer({1999, 0, 1});
}
BENCHMARK(BM_StoreAnswerInPlaceIn1000);

} // namespace
