// Loading a full history: "CALL.LOG" with 200 records, their rows in the history list, the
// time-ago column and the orphan sweep over a folder of 100 messages.

#include "history/CallLog.h"
#include "history/HistoryRows.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Returns the one widget application, made on first use. It returns null when some other
// non-widget application already exists.
QApplication *GuiApplication() {
    static int argc = 1;
    static char name[] = "veltrin_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Must be set before QApplication is built, so the benchmark runs without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: at exit Qt's own globals are gone before a static would be.
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

void BM_LoadCallLog200(benchmark::State &state) {
    if (!GuiApplication()) {
        state.SkipWithError("needs a widget application");
        return;
    }
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    // The call log and the Messages folder are relative paths, so the work happens in the
    // temporary folder until the old folder is restored at the end.
    QDir::setCurrent(dir.path());
    QDir().mkdir("Messages");
    QByteArray bytes;
    for (int i = 0; i < 200; ++i) {
        veltrin::TCallRecord r;
        // Zeroes every field and the unused text bytes, so each record is written with the same
        // known contents.
        std::memset(&r, 0, sizeof r);
        // Records are one hour apart: record 0 at 1'700'000'000 and record 199 at 1'700'716'400.
        const qint64 t = 1'700'000'000 + i * 3600;
        veltrin::SetFieldText(r.WhenText, veltrin::TCallLog::FormatWhen(t));
        veltrin::SetFieldText(r.Number,
                              veltrin::TCallLog::FormatNumber(QString::number(7135550000LL + i)));
        veltrin::SetFieldText(r.CallerName, QString("Caller number %1").arg(i));
        r.CallTime = std::int32_t(t);
        r.Result = veltrin::crTookMessage;
        // Each even record, 100 of the 200, names a message file that is created with four bytes,
        // giving the orphan sweep its folder of 100 messages.
        if (i % 2 == 0) {
            const QString message = QString("msg%1.wav").arg(t);
            veltrin::SetFieldText(r.MessageFile, message);
            QFile f("Messages/" + message);
            f.open(QIODevice::WriteOnly);
            f.write("RIFF");
        }
        // Records are appended raw, back to back, so CALL.LOG is 200 × sizeof(TCallRecord) bytes.
        bytes.append(reinterpret_cast<const char *>(&r), sizeof r);
    }
    QFile log(veltrin::CallLogFileName);
    log.open(QIODevice::WriteOnly);
    log.write(bytes);
    log.close();

    veltrin::TSettings settings;
    veltrin::SetDefaults(settings);
    // Matches the 200 records written, which the check in the loop expects to see loaded.
    settings.MaxItems = 200;
    QTreeWidget list;
    list.setColumnCount(5);
    // Each pass builds a fresh call log and row set on the same tree widget and frees the call
    // list at the end.
    for (auto _ : state) {
        veltrin::TCallLog calls(settings);
        veltrin::THistoryRows rows(calls, &list);
        const int n = calls.LoadCallLog();
        if (n != 200 || list.topLevelItemCount() != 200)
            state.SkipWithError("CALL.LOG did not load");
        benchmark::DoNotOptimize(n);
        calls.FreeCallList();
    }
    QDir::setCurrent(oldDir);
}
BENCHMARK(BM_LoadCallLog200)->Unit(benchmark::kMillisecond);

} // namespace
