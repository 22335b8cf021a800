#include "history/CallLog.h"

#include "history/HistoryLogic.h"

#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "support/Tfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "CALL.LOG records are read and written in place");

namespace veltrin {

namespace {

constexpr int RecordSize = int(sizeof(TCallRecord));
constexpr const char *MessagesFolder = "Messages";

template <std::size_t N> void Terminate(char (&field)[N]) { field[N - 1] = '\0'; }

template <std::size_t N> bool FieldEmpty(const char (&field)[N]) { return field[0] == '\0'; }

// A message file is a bare name inside "Messages"; anything else in the field (from a damaged or
// foreign CALL.LOG) must never steer a delete elsewhere.
bool IsBareFileName(const QString &name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\');
}

int KeptItems(const TSettings &settings) {
    // The call in progress is always the newest, so keeping at least one never drops it.
    return std::max(1, int(settings.MaxItems));
}

} // namespace

TCallLog::TCallLog(const TSettings &settings, QObject *parent)
    : QObject(parent), settings_(settings) {}

TCallLog::~TCallLog() { FreeCallList(); }

int TCallLog::Count() const {
    int n = 0;
    for (const TCallNode *node = head_; node; node = node->Next)
        ++n;
    return n;
}

TCallNode *TCallLog::NodeOfRecord(const TCallRecord *record) const {
    for (TCallNode *node = head_; node; node = node->Next)
        if (&node->Record == record) return node;
    return nullptr;
}

TCallNode *TCallLog::NewCallNode() {
    auto *node = new (std::nothrow) TCallNode{};
    if (!node) return nullptr;
    if (tail_)
        tail_->Next = node;
    else
        head_ = node;
    tail_ = node;
    return node;
}

void TCallLog::FreeCallList() {
    if (view_) view_->AllCallsRemoved();
    TCallNode *node = head_;
    head_ = tail_ = nullptr;
    while (node) {
        TCallNode *next = node->Next;
        delete node;
        node = next;
    }
    current_ = nullptr;
    loadedCount_ = 0;
}

TCallNode *TCallLog::UnlinkCall(TCallNode *node) {
    if (!node || !head_) return nullptr;
    TCallNode *previous = nullptr;
    if (head_ != node) {
        previous = head_;
        while (previous->Next && previous->Next != node)
            previous = previous->Next;
        if (previous->Next != node) return nullptr; // not ours (already freed): touch nothing
    }
    TCallNode *following = node->Next;
    if (previous)
        previous->Next = following;
    else
        head_ = following;
    if (tail_ == node) tail_ = previous;
    if (current_ == &node->Record) current_ = nullptr;
    if (view_) view_->CallRemoved(node);
    delete node;
    return following;
}

// --- a new call ---

TCallRecord *TCallLog::AddCall(const QString &digits, const QString &name,
                               const std::function<void(TCallRecord &)> &handleCaller) {
    TCallNode *node = NewCall(digits, name);
    if (!node) return nullptr;
    if (handleCaller) handleCaller(node->Record);
    // The handler may have ended the call's node (it never should, but a freed node is not
    // to be touched).
    if (!NodeOfRecord(&node->Record)) return nullptr;
    FinishNewCall(node);
    return NodeOfRecord(&node->Record) ? &node->Record : nullptr;
}

TCallNode *TCallLog::NewCall(const QString &digits, const QString &name) {
    TCallNode *node = NewCallNode();
    if (!node) return nullptr;
    TCallRecord &record = node->Record;
    current_ = &record;
    record.CallTime = std::int32_t(Now());
    SetFieldText(record.CallerName, name.left(int(sizeof record.CallerName) - 1));
    TrimBlanks(record.CallerName, sizeof record.CallerName);
    SetFieldText(record.WhenText, FormatWhen());
    SetFieldText(record.Number, FormatNumber(digits));
    TrimBlanks(record.Number, sizeof record.Number);
    return node;
}

void TCallLog::FinishNewCall(TCallNode *node) {
    if (!node) return;
    AppendCallToLog(node->Record);
    AddHistoryItem(node, true);
    TrimHistory();
    FocusRow(node);
    RefreshTimeAgo();
}

bool TCallLog::AppendCallToLog(const TCallRecord &record) {
    TFile file;
    if (!file.Open(CallLogFileName, TFile::fmWrite, TFile::PrivateFile)) return false;
    // A torn record at the end (a crash mid-write) is overwritten: appending after it would
    // shift every later record and garble the whole file from there on.
    const std::int64_t end = file.SeekEnd();
    if (end < 0) return false;
    file.Seek(end - end % RecordSize);
    return file.Write(&record, RecordSize) == RecordSize;
}

// --- the file ---

int TCallLog::LoadCallLog() {
    FreeCallList();
    TFile file;
    if (!file.Open(CallLogFileName, TFile::fmRead))
        return 0; // no log: an empty history, and no message is taken for an orphan

    const std::int64_t records = std::max<std::int64_t>(0, file.Size()) / RecordSize;
    // Only the newest MaxItems survive the trim below; older ones are not even read, so a huge
    // log cannot exhaust memory. Their messages go with the orphans.
    const std::int64_t skipped = std::max<std::int64_t>(0, records - KeptItems(settings_));
    file.Seek(skipped * RecordSize);

    int count = int(skipped);
    TCallNode *last = nullptr;
    TCallRecord record;
    while (file.Read(&record, RecordSize) == RecordSize) {
        TCallNode *node = NewCallNode();
        if (!node) break;
        ++count;
        Terminate(record.WhenText);
        Terminate(record.Number);
        Terminate(record.CallerName);
        Terminate(record.MessageFile);
        if (!IsBareFileName(FieldText(record.MessageFile)))
            std::memset(record.MessageFile, 0, sizeof record.MessageFile);
        if (FieldEmpty(record.Number)) SetFieldText(record.Number, NoNumberText);
        node->Record = record;
        AddHistoryItem(node, false);
        last = node;
    }
    file.Close();
    if (last) FocusRow(last);
    TrimHistory();
    RefreshTimeAgo();
    DeleteOrphanMessages();
    if (RecoverCutShortMessages() > 0) SaveCallLog(true);
    loadedCount_ = count;
    return count;
}

bool TCallLog::SaveCallLog(bool quiet) {
    // Written beside the log and moved over it, so a failure (or a crash) half way leaves the
    // old log whole.
    const QString temporary = QString(CallLogFileName) + ".new";
    TFile file;
    bool ok = file.Open(temporary, TFile::fmWrite | TFile::fmCreate, TFile::PrivateFile);
    if (ok) file.SetPermissions(TFile::PrivateFile); // a stale one left by a crash keeps its own
    for (const TCallNode *node = head_; ok && node; node = node->Next)
        ok = file.Write(&node->Record, RecordSize) == RecordSize;
    QString reason = file.ErrorText();
    file.Close();
    if (ok && std::rename(QFile::encodeName(temporary).constData(), CallLogFileName) != 0) {
        ok = false;
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (ok) return true;
    TFile().Delete(temporary);
    if (!quiet)
        if (view_)
            view_->SaveFailed(QString("Can't open history file \"%1\"\rReason: %2")
                                  .arg(QLatin1String(CallLogFileName), reason));
    return false;
}

// --- trimming and messages ---

void TCallLog::TrimHistory() {
    const int surplus = Count() - KeptItems(settings_);
    for (int i = 0; i < surplus && head_; ++i) {
        TCallNode *oldest = head_;
        DeleteMessageFile(oldest);
        UnlinkCall(oldest);
    }
}

QString TCallLog::MessagePath(const QString &fileName) {
    return QString(MessagesFolder) + '/' + fileName;
}

bool TCallLog::DeleteMessageFile(TCallNode *node) {
    if (!node || FieldEmpty(node->Record.MessageFile)) return true;
    const QString name = FieldText(node->Record.MessageFile);
    bool gone = false;
    if (IsBareFileName(name)) {
        const QString path = MessagePath(name);
        gone = TFile().Delete(path) || !QFileInfo(path).exists();
    } else {
        gone = true; // never a file of ours
    }
    if (gone) std::memset(node->Record.MessageFile, 0, sizeof node->Record.MessageFile);
    return gone;
}

int TCallLog::DeleteOrphanMessages() {
    const QDir messages(MessagesFolder);
    if (!messages.exists()) return 0;
    QStringList named;
    for (const TCallNode *node = head_; node; node = node->Next)
        if (!FieldEmpty(node->Record.MessageFile)) named << FieldText(node->Record.MessageFile);
    int deleted = 0;
    // "*.wav" matches any letter case, as the message folder has always been searched; the
    // names are then compared exactly.
    const QStringList files = messages.entryList(
        {"*.wav"}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &file : files) {
        if (named.contains(file, Qt::CaseSensitive)) continue;
        if (TFile().Delete(MessagePath(file))) ++deleted;
    }
    return deleted;
}

int TCallLog::RecoverCutShortMessages() {
    int kept = 0;
    for (TCallNode *node = head_; node; node = node->Next) {
        TCallRecord &record = node->Record;
        if (FieldEmpty(record.MessageFile) || (record.Result & crTookMessage) ||
            &record == current_)
            continue;
        const QString path = MessagePath(FieldText(record.MessageFile));
        const QFileInfo file(path);
        if (!file.exists()) continue; // the history list drops it at its next refresh
        if (RepairCutShortWave(path)) {
            record.Result |= crTookMessage;
            record.MessageHeard = 0;
            CallChanged(node);
            ++kept;
        } else if (file.size() == 0) {
            DeleteMessageFile(node); // nothing reached the disk: no message
        }
        // Anything else is left as it is: a file that is no wave is still the owner's.
    }
    return kept;
}

QString TCallLog::NameMessageFile(TCallRecord &record) {
    // Two messages in the same second must not share one file: the later one takes the next
    // free second.
    qint64 seconds = Now();
    QString name;
    for (int tries = 0; tries < 100000; ++tries, ++seconds) {
        name = QString("msg%1.wav").arg(seconds);
        if (QFileInfo(MessagePath(name)).exists()) continue;
        bool used = false;
        for (const TCallNode *node = head_; node && !used; node = node->Next)
            used = &node->Record != &record && FieldText(node->Record.MessageFile) == name;
        if (!used) break;
    }
    SetFieldText(record.MessageFile, name);
    // The log on disk names the file before any sound is in it, so a crash during the
    // recording does not make the message an orphan at the next start.
    if (NodeOfRecord(&record)) SaveCallLog(true);
    return name;
}

// --- texts ---

QString TCallLog::ResultText(std::int32_t result) {
    static const struct {
        std::int32_t bit;
        const char *words;
    } kWords[] = {
        {crDatabaseOff, "database was off"}, {crHungUp, "Hung up"},           {crPaged, "Paged"},
        {crPageFailed, "FAILED PAGE"},       {crTookMessage, "Took message"},
    };
    QString text;
    for (const auto &w : kWords) {
        if (!(result & w.bit)) continue;
        if (!text.isEmpty()) text += ", ";
        text += QLatin1String(w.words);
    }
    return text;
}

QString TCallLog::FormatWhen(qint64 secondsSince1970) {
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::time_t(secondsSince1970);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return QString();
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    // The weekday, month and day as the classic ctime text has them, then the 12-hour time.
    return QString::asprintf("%s %s%3d %02d:%02d %s", kDays[tm.tm_wday % 7],
                             kMonths[tm.tm_mon % 12], tm.tm_mday, hour12, tm.tm_min,
                             tm.tm_hour < 12 ? "AM" : "PM");
}

QString TCallLog::FormatWhen() { return FormatWhen(Now()); }

QString TCallLog::FormatNumber(const QString &digits) {
    static const char kPattern[] = "xxx-xxx-xxxx";
    constexpr int kPatternLength = int(sizeof kPattern) - 1;
    constexpr int kMaxLength = 31; // the Number field with its terminator
    QString out = NoNumberText;
    int position = 0;
    bool wrote = false;
    for (const QChar c : digits) {
        if (c < '0' || c > '9') continue;
        if (position < kPatternLength && kPattern[position] != 'x')
            ++position; // the dash is already in place
        if (position < kPatternLength) {
            out[position++] = c;
        } else if (position < kMaxLength) {
            // Digits past the tenth are kept after the last group rather than dropped.
            out += c;
            ++position;
        }
        wrote = true;
    }
    return wrote ? out.left(position) : out;
}

QString TCallLog::TimeAgoText(qint64 callTime) {
    // A call "in the future" (clock set back, damaged log) counts as just now.
    const qint64 ago = std::max<qint64>(0, Now() - callTime);
    qint64 days = ago / 86400, hours = ago % 86400 / 3600, minutes = ago % 3600 / 60;
    if (days > 99) days = hours = minutes = 0;
    return QString::asprintf("%02d:%02d:%02d", int(days), int(hours), int(minutes));
}

int TCallLog::TrimBlanks(char *text, std::size_t capacity) {
    if (!text || capacity == 0) return 0;
    std::size_t length = strnlen(text, capacity);
    if (length == capacity) length = capacity - 1;
    text[length] = '\0';
    std::size_t start = 0;
    while (start < length && text[start] == ' ')
        ++start;
    if (start > 0) {
        std::memmove(text, text + start, length - start);
        length -= start;
    }
    while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= ' ')
        --length;
    text[length] = '\0';
    return int(length);
}

// --- the view ---

void TCallLog::AddHistoryItem(TCallNode *node, bool writeTextLog) {
    if (!node) return;
    TCallRecord &record = node->Record;
    QString name = LookUpDisplayName ? LookUpDisplayName(record) : QString();
    if (name.isEmpty()) name = FieldText(record.CallerName);
    if (view_) view_->CallAdded(node, name);
    if (writeTextLog) WriteTextLog(name, record);
}

void TCallLog::CallChanged(TCallNode *node) {
    if (view_ && node) view_->CallChanged(node);
}

void TCallLog::FocusRow(TCallNode *node) {
    if (view_ && node) view_->CallFocused(node);
}

void TCallLog::RefreshTimeAgo() {
    if (view_) view_->TimesChanged();
}

bool TCallLog::WriteTextLog(const QString &shownName, const TCallRecord &record) {
    if (!FieldHasText(settings_.LogFile)) return false;
    const QByteArray name = shownName.toLatin1();
    const QByteArray result = ResultText(record.Result).toLatin1();
    const QByteArray number = FieldText(record.Number).toLatin1();
    const QByteArray when = FieldText(record.WhenText).toLatin1();
    const int length = std::snprintf(nullptr, 0, "%-32s\t%-24s\t%-24s\t%s\r\n", name.constData(),
                                     number.constData(), when.constData(), result.constData());
    if (length <= 0) return false;
    std::string line(std::size_t(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), "%-32s\t%-24s\t%-24s\t%s\r\n", name.constData(),
                  number.constData(), when.constData(), result.constData());
    TFile file;
    if (!file.Open(FieldText(settings_.LogFile), TFile::fmWrite, TFile::PrivateFile)) return false;
    if (file.SeekEnd() < 0) return false;
    return file.Write(line.data(), length) == length;
}

} // namespace veltrin
