// libFuzzer targets for the data files the program reads at start and while it runs. One source,
// one target per file (FUZZ_FILE names it): the input becomes that file in an empty data folder
// and the program's own reader loads it, as a damaged or foreign file would be loaded.
//   scripts/fuzz call_log_fuzz SECONDS   (settings_fuzz, messages_fuzz, phone_book_fuzz,
//                                         queue_file_fuzz, scheduled_calls_fuzz)

#include "history/CallLog.h"
#include "outgoing/OutgoingQueue.h"
#include "phonebook/PhoneBook.h"
#include "settings/RememberedAnswers.h"
#include "settings/Settings.h"
#include "settings/SettingsRanges.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace veltrin;

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

#if FUZZ_FILE == 1
bool SanitizedTextFieldsEnd(const TSettings &s) {
    return s.Password[sizeof s.Password - 1] == '\0' && s.LogFile[sizeof s.LogFile - 1] == '\0';
}
#endif

void Load(const TSettings &defaults) {
#if FUZZ_FILE == 1
    TSettings s = defaults;
    LoadSettings(s);
    Check(s.MaxItems >= 5 && s.MaxItems <= 200);
    Check(std::isfinite(s.PageWait) && std::isfinite(s.FirstMinutesCost));
    Check(s.TopPanelHeight >= 10 && s.TopPanelHeight <= MaxStoredLength);
    Check(SanitizedTextFieldsEnd(s));
#elif FUZZ_FILE == 2
    TCallLog log(defaults);
    const int n = log.LoadCallLog();
    Check(n >= 0 && n <= defaults.MaxItems);
#elif FUZZ_FILE == 3
    for (int id : {0, 1, 212, 213, 311, -1, 65535})
        (void)LookUpAnswer(id);
#elif FUZZ_FILE == 4
    TPhoneBook book;
    const int n = book.LoadPhoneBook();
    Check(n <= book.Count() || n < 0);
    for (int i = 0; i < book.Count(); ++i)
        Check(book.Entry(i) != nullptr);
#elif FUZZ_FILE == 5
    TOutgoingQueue queue(defaults);
    Check(queue.ImportQueueFile() >= 0);
#elif FUZZ_FILE == 6
    TOutgoingQueue queue(defaults);
    Check(queue.LoadScheduledCalls() >= 0);
#endif
}

const char *FileName() {
#if FUZZ_FILE == 1
    return SettingsFileName;
#elif FUZZ_FILE == 2
    return CallLogFileName;
#elif FUZZ_FILE == 3
    return MessagesFileName;
#elif FUZZ_FILE == 4
    return PhoneBookFileName;
#elif FUZZ_FILE == 5
    return QueueFileName;
#else
    return ScheduledCallsFileName;
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int argc = 1;
    static char name[] = "data-file-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    // The readers use names relative to the current directory; the fuzzer's corpus and
    // artifact paths are relative to the one it was started in, so each run goes and comes back.
    static const QString started = QDir::currentPath();
    if (!QDir::setCurrent(dir.path())) return 0;
    struct Back {
        ~Back() { QDir::setCurrent(started); }
    } back;
    static TSettings defaults = [] {
        TSettings s;
        SetDefaults(s);
        return s;
    }();
    {
        QFile f(QString::fromLatin1(FileName()));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Load(defaults);
    return 0;
}
