// Start-up of the whole program with a full history: the main window made, its call log of 200
// records loaded into the history list (trimmed, orphans swept over 100 message files), the
// bundled sounds checked, and the window shown. Measured in this process (window only, after the
// application's first window) and as a whole program run from launch to the shown window and
// its exit (VELTRIN_EXIT_WHEN_SHOWN), beside the bare launch up to the option parsing.

#include "app/Mainform.h"
#include "app/MainWindowCalls.h"
#include "history/CallLog.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

QApplication *StartupGuiApplication() {
    static int argc = 1;
    static char name[] = "veltrin_bench";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELTRIN_AUDIO", "null");
        app = std::make_unique<QApplication>(argc, argv);
    }
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// A data folder with settings (MaxItems 200), a CALL.LOG of 200 calls and 100 messages.
void WriteFullHistory() {
    veltrin::TSettings settings;
    veltrin::SetDefaults(settings);
    settings.MaxItems = 200;
    veltrin::SaveSettings(settings);
    QDir().mkpath("Messages");
    QByteArray bytes;
    for (int i = 0; i < 200; ++i) {
        veltrin::TCallRecord r;
        std::memset(&r, 0, sizeof r);
        const qint64 t = 1'700'000'000 + i * 3600;
        veltrin::SetFieldText(r.WhenText, veltrin::TCallLog::FormatWhen(t));
        veltrin::SetFieldText(r.Number, veltrin::TCallLog::FormatNumber(QString::number(7135550000LL + i)));
        veltrin::SetFieldText(r.CallerName, QStringLiteral("Caller number %1").arg(i));
        r.CallTime = std::int32_t(t);
        if (i % 2 == 0) {
            r.Result = veltrin::crTookMessage;
            const QString message = QStringLiteral("msg%1.wav").arg(t);
            veltrin::SetFieldText(r.MessageFile, message);
            QFile f("Messages/" + message);
            f.open(QIODevice::WriteOnly);
            f.write("RIFF");
        }
        bytes.append(reinterpret_cast<const char *>(&r), sizeof r);
    }
    QFile log(QString::fromLatin1(veltrin::CallLogFileName));
    log.open(QIODevice::WriteOnly);
    log.write(bytes);
}

void BM_StartupToShownWindowWithFullHistory(benchmark::State &state) {
    if (!StartupGuiApplication()) {
        state.SkipWithError("needs a widget application");
        return;
    }
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteFullHistory();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto form = std::make_unique<veltrin::TMainForm>();
        form->show();
        QCoreApplication::processEvents();
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (form->ListView1->topLevelItemCount() != 200) state.SkipWithError("history not loaded");
        form.reset();
    }
    QDir::setCurrent(oldDir);
}
BENCHMARK(BM_StartupToShownWindowWithFullHistory)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProgramLaunchToOptionParsing(benchmark::State &state) {
    const QString program =
        QFileInfo(QCoreApplication::applicationDirPath() + "/../veltrin").absoluteFilePath();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("the veltrin program is not built beside the benchmarks");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program, {"--version"});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) state.SkipWithError("veltrin --version failed");
    }
}
void BM_ProgramStartupToShownWindowWithFullHistory(benchmark::State &state) {
    const QString program =
        QFileInfo(QCoreApplication::applicationDirPath() + "/../veltrin").absoluteFilePath();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("the veltrin program is not built beside the benchmarks");
        return;
    }
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteFullHistory();
    QDir::setCurrent(oldDir);
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELTRIN_AUDIO", "null");
        env.insert("VELTRIN_EXIT_WHEN_SHOWN", "1");
        p.setProcessEnvironment(env);
        p.start(program, {"--data", dir.path()});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) state.SkipWithError("veltrin did not start");
    }
    if (QFileInfo(dir.path() + "/CALL.LOG").size() != 200 * 616) state.SkipWithError("history lost");
}
BENCHMARK(BM_ProgramStartupToShownWindowWithFullHistory)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK(BM_ProgramLaunchToOptionParsing)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
