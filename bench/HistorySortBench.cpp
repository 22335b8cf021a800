// Sorting the history list of 200 calls by a column (a header click), each column in turn.

#include "history/CallLog.h"
#include "history/HistoryList.h"
#include "history/HistoryRows.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QTreeWidget>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Makes a QApplication on the offscreen platform only when no application exists yet; argc and
// argv are static because QApplication keeps using them for its whole life, and the returned check
// fails when an existing instance is only a QCoreApplication, which cannot host widgets.
bool HaveGuiApplication() {
    static int argc = 1;
    static char name[] = "veltrin_bench";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void BM_SortHistory200(benchmark::State &state) {
    if (!HaveGuiApplication()) {
        state.SkipWithError("needs a widget application");
        return;
    }
    // Indexed by i % 5, so each action text, the empty one included, falls on 40 of the 200 rows
    // and the action column sorts with many ties.
    static const char *const kResults[] = {"Hung up", "Took message", "Paged", "", "FAILED PAGE"};
    veltrin::TSettings settings;
    veltrin::SetDefaults(settings);
    settings.MaxItems = 200;
    QWidget window;
    auto *list = new QTreeWidget(&window);
    list->setColumnCount(5);
    veltrin::TCallLog calls(settings);
    veltrin::THistoryRows rows(calls, list);
    for (int i = 0; i < 200; ++i) {
        // Names, numbers and times in orders unrelated to each other and to arrival.
        veltrin::TCallNode *node = calls.NewCallNode();
        veltrin::TCallRecord &r = node->Record;
        // 7919, 31 and 53 share no factor with 200, so each of these formulas gives all 200 values
        // exactly once; for example i = 1 gives slot 7919 % 200 = 119, a time 119 * 3600 = 428,400
        // s after the base.
        const qint64 t = 1'700'000'000 + (i * 7919) % 200 * 3600;
        veltrin::SetFieldText(r.WhenText, veltrin::TCallLog::FormatWhen(t));
        veltrin::SetFieldText(r.Number, veltrin::TCallLog::FormatNumber(
                                            QString::number(7135550000LL + (i * 31) % 200)));
        veltrin::SetFieldText(r.CallerName, QString("Caller %1").arg((i * 53) % 200));
        r.CallTime = std::int32_t(t);
        r.Result = i % 5;
        rows.CallAdded(node, veltrin::FieldText(r.CallerName));
        // The action text is written to the row at index 0, where the call just passed to
        // CallAdded is expected to sit.
        list->topLevelItem(0)->setText(veltrin::hcAction, kResults[i % 5]);
    }
    veltrin::THistoryList history(calls, rows, settings,
                                  {&window, nullptr, nullptr, nullptr, list});
    // DenseRange(0, 4) runs this once for each of the five columns.
    const int column = int(state.range(0));
    for (auto _ : state) {
        history.ListView1ColumnClick(column); // each click reverses the order
        benchmark::DoNotOptimize(list->topLevelItem(0));
    }
    // Checked after timing so that a lost row fails the run, and FreeCallList releases every node
    // made by NewCallNode.
    if (list->topLevelItemCount() != 200) state.SkipWithError("rows were lost");
    calls.FreeCallList();
}
BENCHMARK(BM_SortHistory200)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace
