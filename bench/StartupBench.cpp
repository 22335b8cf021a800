// Start-up of the whole program with full data: the main window made, its call log of 200
// records loaded into the history list (trimmed, orphans swept over 100 message files), a phone
// book of 10,000 entries and 100 scheduled calls loaded, the bundled sounds checked, and the
// window shown. Measured in this process (window only, after the application's first window)
// and as a whole program run from launch to the shown window and its exit
// (VELTRIN_EXIT_WHEN_SHOWN), beside the bare launch up to the option parsing (--help,
// --list-modems).

#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "history/CallLog.h"
#include "outgoing/OutgoingQueue.h"
#include "phonebook/PhoneBook.h"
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
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

QApplication *StartupGuiApplication() {
    static int argc = 1;
    static char name[] = "veltrin_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELTRIN_AUDIO", "null");
        // Never destroyed: at exit Qt's own globals are gone before a static would be.
        new QApplication(argc, argv);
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
        veltrin::SetFieldText(r.Number,
                              veltrin::TCallLog::FormatNumber(QString::number(7135550000LL + i)));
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

// The rest of a full data folder: 10,000 phone-book entries and 100 scheduled calls.
void WriteFullData() {
    WriteFullHistory();
    QByteArray book;
    book.reserve(10'000 * qsizetype(sizeof(veltrin::TPhoneBookEntry)));
    for (int i = 0; i < 10'000; ++i) {
        veltrin::TPhoneBookEntry e;
        std::memset(&e, 0, sizeof e);
        const QByteArray name =
            QStringLiteral("Contact %1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        const QByteArray number = QByteArray::number(2125550000LL + i);
        std::memcpy(e.DisplayName, name.constData(), size_t(name.size()));
        std::memcpy(e.OriginalName, name.constData(), size_t(name.size()));
        std::memcpy(e.Number, number.constData(), size_t(number.size()));
        e.Action = i % 50 == 0 ? veltrin::pbHangUp : 0;
        e.TimesCalled = i % 7;
        book.append(reinterpret_cast<const char *>(&e), sizeof e);
    }
    QFile pb(QString::fromLatin1(veltrin::PhoneBookFileName));
    pb.open(QIODevice::WriteOnly);
    pb.write(book);

    QByteArray scheduled;
    for (int i = 0; i < 100; ++i) {
        QByteArray record(veltrin::ScheduledCallSize, '\0');
        const QByteArray name = QStringLiteral("Scheduled %1").arg(i).toLatin1();
        const QByteArray number = QByteArray::number(3125550000LL + i);
        std::memcpy(record.data(), name.constData(), size_t(name.size()));
        std::memcpy(record.data() + 64, number.constData(), size_t(number.size()));
        // Days since 30 Dec 1899: in 2036, a few minutes apart.
        qToLittleEndian<double>(50'000.0 + i * 0.01, record.data() + 396);
        scheduled += record;
    }
    QFile sc(QString::fromLatin1(veltrin::ScheduledCallsFileName));
    sc.open(QIODevice::WriteOnly);
    sc.write(scheduled);
}

void BM_StartupToShownWindowWithFullData(benchmark::State &state) {
    if (!StartupGuiApplication()) {
        state.SkipWithError("needs a widget application");
        return;
    }
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteFullData();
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
BENCHMARK(BM_StartupToShownWindowWithFullData)->UseManualTime()->Unit(benchmark::kMillisecond);

void ProgramLaunchToOptionParsing(benchmark::State &state, const QString &option) {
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
        // The serial ports of the machine running the benchmark are not the program's cost.
        env.insert("VELTRIN_SERIAL_PROBE", "0");
        p.setProcessEnvironment(env);
        p.start(program, {option});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) state.SkipWithError("veltrin failed");
    }
}
void BM_ProgramLaunchToHelp(benchmark::State &state) {
    ProgramLaunchToOptionParsing(state, "--help");
}
void BM_ProgramLaunchToListModems(benchmark::State &state) {
    ProgramLaunchToOptionParsing(state, "--list-modems");
}
void BM_ProgramStartupToShownWindowWithFullData(benchmark::State &state) {
    const QString program =
        QFileInfo(QCoreApplication::applicationDirPath() + "/../veltrin").absoluteFilePath();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("the veltrin program is not built beside the benchmarks");
        return;
    }
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteFullData();
    QDir::setCurrent(oldDir);
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELTRIN_AUDIO", "null");
        env.insert("VELTRIN_EXIT_WHEN_SHOWN", "1");
        p.setProcessEnvironment(env);
        p.start(program, {"--data", dir.path()});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            state.SkipWithError("veltrin did not start");
    }
    if (QFileInfo(dir.path() + "/CALL.LOG").size() != 200 * 616)
        state.SkipWithError("history lost");
}
BENCHMARK(BM_ProgramStartupToShownWindowWithFullData)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK(BM_ProgramLaunchToHelp)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ProgramLaunchToListModems)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
