// The phone book's hot paths: the lookup of an incoming caller among 10,000 and 100,000
// entries (number keys, name keys with wildcards, a caller that matches nothing so that every
// entry is compared), loading 10,000 entries with their rows, and sorting those rows.

#include "history/CallLog.h"
#include "phonebook/PhoneBook.h"
#include "phonebook/PhoneBookList.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace veltrin;

void EnsureGuiApplication() {
    static int argc = 1;
    static char name[] = "veltrin_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELTRIN_AUDIO", "null");
        // Never destroyed: at exit Qt's own globals are gone before a static would be.
        new QApplication(argc, argv);
    }
}

// A phone book like a big one: mostly number entries (full numbers and area-code prefixes),
// one in ten keyed by a caller-ID name, some of those with wildcards.
void FillPhoneBook(TPhoneBook &book, int count) {
    std::mt19937 random(13);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < count; ++i) {
        TPhoneBookEntry e{};
        SetFieldText(e.DisplayName, QStringLiteral("Caller %1").arg(i));
        e.TimesCalled = static_cast<std::int32_t>(random() % 5000);
        if (i % 10 == 9) {
            e.KeyType = 1;
            QString name = QStringLiteral("COMPANY %1 INC").arg(i);
            if (i % 30 == 9) name = QStringLiteral("CO?PANY %1 I*").arg(i);
            SetFieldText(e.OriginalName, name);
        } else {
            // Area codes start with 2 to 9.
            QString number = QStringLiteral("(%1%2%3) 555-")
                                 .arg(2 + digit(random) % 8)
                                 .arg(digit(random))
                                 .arg(digit(random));
            const int length = i % 7 == 0 ? 2 : 4; // some entries hold an exchange prefix only
            for (int d = 0; d < length; ++d)
                number += QChar('0' + digit(random));
            SetFieldText(e.Number, number);
        }
        book.AddOrUpdatePhoneBookItem(e);
    }
}

TCallRecord Caller(const char *name, const char *number) {
    TCallRecord r{};
    SetFieldText(r.CallerName, QString::fromLatin1(name));
    SetFieldText(r.Number, QString::fromLatin1(number));
    return r;
}

void BM_FindPhoneBookEntry(benchmark::State &state) {
    TPhoneBook book;
    FillPhoneBook(book, static_cast<int>(state.range(0)));
    // Callers nobody knows, from the same area codes as the entries (so that the entries of
    // their area are compared in full) and with names like the name entries'.
    const TCallRecord callers[] = {
        Caller("COMPANY NONE", "713-000-0000"),
        Caller("CONSULTANT", "281-123-4567"),
        Caller("WHOEVER", "999-999-9999"),
    };
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(book.FindPhoneBookEntry(callers[i++ % 3]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPhoneBookEntry)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A caller matched by a name entry at the end of the list: the walk and then the search for an
// exact number entry.
void BM_FindPhoneBookEntryByName(benchmark::State &state) {
    TPhoneBook book;
    FillPhoneBook(book, static_cast<int>(state.range(0)));
    const TCallRecord caller =
        Caller(QStringLiteral("COMPANY %1 INC").arg(state.range(0) - 1).toLatin1().constData(),
               "100-555-0000");
    for (auto _ : state)
        benchmark::DoNotOptimize(book.FindPhoneBookEntry(caller));
}
BENCHMARK(BM_FindPhoneBookEntryByName)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

struct GuiApplication {
    GuiApplication() { EnsureGuiApplication(); }
};

struct ListFixture {
    ListFixture() {
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        SetDefaults(settings);
        list.setColumnCount(PhoneBookColumnCount);
        list.resize(600, 400);
        view = std::make_unique<TPhoneBookList>(
            book, settings, TPhoneBookControls{&window, nullptr, nullptr, nullptr, nullptr, &list});
    }
    ~ListFixture() {
        view.reset();
        QDir::setCurrent(previous);
    }
    GuiApplication gui;
    QTemporaryDir dir;
    QString previous;
    TSettings settings{};
    TPhoneBook book;
    QWidget window;
    QTreeWidget list;
    std::unique_ptr<TPhoneBookList> view;
};

void BM_LoadPhoneBookWithRows(benchmark::State &state) {
    ListFixture f;
    {
        TPhoneBook source;
        FillPhoneBook(source, static_cast<int>(state.range(0)));
        source.SavePhoneBook();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.view->LoadPhoneBook());
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = f.list.topLevelItemCount();
}
BENCHMARK(BM_LoadPhoneBookWithRows)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_SortPhoneBookRows(benchmark::State &state) {
    ListFixture f;
    {
        TPhoneBook source;
        FillPhoneBook(source, static_cast<int>(state.range(0)));
        source.SavePhoneBook();
    }
    f.view->LoadPhoneBook();
    int column = 0;
    for (auto _ : state) {
        // Alternating text and number columns, both directions.
        f.view->ColumnClick(column == 0 ? pcDisplayName : pcCalled);
        column = 1 - column;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SortPhoneBookRows)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
