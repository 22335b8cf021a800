// Streaming recordings through a fake telephone line, faster than real time: peak memory must
// not grow with the length of the message. Also the cost of loading a message and of the
// conversion between file and line formats.

#include "platform/wave/LineAudio.h"
#include "platform/wave/WaveApi.h"
#include "platform/wave/WaveConvert.h"
#include "sound/tWave.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/WaveBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

using namespace veltrin;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "veltrin_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Resident-set figures of this process in KiB, from /proc/self/status.
long StatusKb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Forgets the peak so that VmHWM measures only what follows.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Records `seconds` of a caller's voice into a message file, streaming through the 2-second
// buffer, and reports how far the peak resident memory rose above where it started.
void BM_StreamingRecordingMemory(benchmark::State &state) {
    EnsureApp();
    const int seconds = int(state.range(0));
    QTemporaryDir dir;
    const int lineId = wave::kLineWaveDeviceBase + 40;
    test::FakeLineAudio line;
    wave::RegisterLineAudio(lineId, &line);
    const QByteArray second = test::Sine(350, 8000, 1.0, 0.3);
    long growth = 0, fileBytes = 0;
    for (auto _ : state) {
        TWaveEvents events;
        events.InputData = [](const char *, quint32) {};
        TWave w(&events);
        const QString path = QDir(dir.path()).filePath("msg.wav");
        ResetPeak();
        const long before = StatusKb("VmRSS:");
        if (!w.RecordToFile(lineId, path)) {
            state.SkipWithError("recording did not start");
            break;
        }
        for (int s = 0; s < seconds; ++s) {
            line.Feed(second);
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        }
        w.Stop();
        w.SaveAs(QString());
        growth = StatusKb("VmHWM:") - before;
        fileBytes = long(QFile(path).size());
    }
    wave::UnregisterLineAudio(lineId);
    state.counters["peak_rss_growth_KiB"] = double(growth);
    state.counters["file_KiB"] = double(fileBytes / 1024);
}
BENCHMARK(BM_StreamingRecordingMemory)
    ->Arg(60)
    ->Arg(480)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_LoadMessage(benchmark::State &state) {
    EnsureApp();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("m.wav");
    {
        TWaveEvents events;
        TWave w(&events);
        const QByteArray pcm = test::Sine(440, 11025, double(state.range(0)));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(test::PcmWave(pcm));
    }
    for (auto _ : state) {
        TWave w;
        benchmark::DoNotOptimize(w.Load(path));
    }
}
BENCHMARK(BM_LoadMessage)->Arg(60)->Unit(benchmark::kMillisecond);

// One minute of a greeting converted from the file's 11025 Hz to the line's 8000 Hz.
void BM_ConvertToLine(benchmark::State &state) {
    const QByteArray pcm = test::Sine(440, 11025, 60.0);
    const auto from = wave::PcmFormat(1, 11025, 16), to = wave::PcmFormat(1, 8000, 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(wave::ConvertPcm(pcm.constData(), pcm.size(), from, to));
    state.SetBytesProcessed(state.iterations() * pcm.size());
}
BENCHMARK(BM_ConvertToLine)->Unit(benchmark::kMillisecond);

} // namespace
