/*
 * Holds the calls waiting to be placed, each in an entry that owns a copy of the call together
 * with its status and time-remaining texts, kept sorted by When. ScanOutgoingQueue places every
 * due entry through PlaceCall; the line's events then come back as Connected and Ended, and
 * failures as Failed, which pushes the call back by RetrySeconds. Ended files the call into the
 * history and either removes it or queues its next daily or monthly occurrence. Calls arrive from
 * the user, from the text queue file read by ImportQueueFile, and from the binary file of
 * scheduled calls, which is rewritten whenever a scheduled call is added or removed. The host
 * supplies the line, the history, speech and status through optional callbacks.
 */
#include "outgoing/OutgoingQueue.h"

#include "calls/CallLine.h"
#include "outgoing/DialString.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "support/Tfile.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrin {

namespace {

// CallFlags bit of the controller: hang up 3 seconds after the far end answers.
constexpr int HangUpAfterConnect = 4;

// Bytes of a fixed char field up to its first NUL, or all N bytes when it has none.
template <std::size_t N> QByteArray Field(const char (&field)[N]) {
    return QByteArray(field, int(strnlen(field, N)));
}
template <std::size_t N> QString Text(const char (&field)[N]) {
    return QString::fromLatin1(Field(field));
}
// Zero-fills the field and copies at most N - 1 bytes, so the field always ends with a NUL; longer
// text is cut.
template <std::size_t N> void SetField(char (&field)[N], const QByteArray &text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.constData(), std::min<std::size_t>(std::size_t(text.size()), N - 1));
}
// True when a visible character (above a blank) comes before the first NUL.
template <std::size_t N> bool HasText(const char (&field)[N]) {
    for (std::size_t i = 0; i < N && field[i]; ++i)
        if (static_cast<unsigned char>(field[i]) > ' ') return true;
    return false;
}

// Drops trailing blanks and control bytes.
QByteArray TrimRight(QByteArray text) {
    while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.chop(1);
    return text;
}

double NowDays() { return Clock::Current().NowDays(); }

// One number field of a queue-file line: blanks, an optional sign, at most two digits (none
// reads as 0), then the separator (0 = a blank or the end of the line).
bool ReadField(const QByteArray &line, int &pos, char separator, int &value) {
    // For example with separator '/', " 7/" reads 7 and leaves pos after the '/'; "123/" fails on
    // its third digit.
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) negative = line[pos++] == '-';
    int digits = 0;
    value = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        if (++digits > 2) return false;
        value = value * 10 + (line[pos++] - '0');
    }
    if (negative) value = -value;
    // For the last field, only a blank, a tab or the end of the line may follow the digits.
    if (separator == 0) return pos == line.size() || line[pos] == ' ' || line[pos] == '\t';
    return pos < line.size() && line[pos++] == separator;
}

} // namespace

// ---- rows ------------------------------------------------------------------------------------

const TOutgoingQueue::TEntry *TOutgoingQueue::Find(const TOutgoingCall *call) const {
    // Entries are found by the address of their owned call; moving an entry during a sort keeps
    // that address, because the call sits behind a unique_ptr.
    for (const TEntry &e : entries_)
        if (e.Call.get() == call) return &e;
    return nullptr;
}

TOutgoingQueue::TEntry *TOutgoingQueue::FindEntry(const TOutgoingCall *call) {
    for (TEntry &e : entries_)
        if (e.Call.get() == call) return &e;
    return nullptr;
}

// Empty text for a call that is not in the queue.
QString TOutgoingQueue::Status(const TOutgoingCall *call) const {
    const TEntry *e = Find(call);
    return e ? e->Status : QString();
}

void TOutgoingQueue::NotifyChanged() {
    if (Changed) Changed();
}

void TOutgoingQueue::Sort() {
    // The list's comparison by its "When" column, reversed when the user sorted it downwards.
    const bool down = settings_.OutgoingSortDown[3] != 0;
    std::stable_sort(entries_.begin(), entries_.end(), [down](const TEntry &a, const TEntry &b) {
        return down ? b.Call->When < a.Call->When : a.Call->When < b.Call->When;
    });
}

TOutgoingCall *TOutgoingQueue::QueueOutgoingCall(const TOutgoingCall &record,
                                                 qint64 pagedCallTime) {
    // The queue owns its own copy; attempts and state start afresh whatever the record held.
    TEntry entry;
    entry.Call = std::make_unique<TOutgoingCall>(record);
    entry.Call->Attempts = 0;
    entry.Call->State = ocWaiting;
    entry.Status = QStringLiteral("Waiting");
    entry.PagedCallTime = pagedCallTime;
    TOutgoingCall *copy = entry.Call.get();
    entries_.push_back(std::move(entry));
    Sort();
    // While scheduled calls are being loaded, the file they come from is not rewritten with each
    // one.
    if (!loading_) SaveScheduledCalls();
    NotifyChanged();
    return copy;
}

void TOutgoingQueue::Remove(const TOutgoingCall *call) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [call](const TEntry &e) { return e.Call.get() == call; });
    if (it == entries_.end()) return;
    const bool scheduled = it->Call->Scheduled;
    entries_.erase(it);
    // A scheduled call that was made or deleted must not come back at the next start.
    if (scheduled) SaveScheduledCalls();
    NotifyChanged();
}

void TOutgoingQueue::MakeDueNow(TOutgoingCall *call) {
    // Only the time is changed; the next scan places the call, since it then compares When < now.
    if (!FindEntry(call)) return;
    call->When = NowDays();
    Sort();
    NotifyChanged();
}

// ---- placing ---------------------------------------------------------------------------------

bool TOutgoingQueue::PlaceCall(TOutgoingCall &call) {
    TEntry *entry = FindEntry(&call);
    // Unknown calls and calls already on the line are not placed again.
    if (!entry || call.State == ocPlaced) return false;
    TCallLine *line = Line ? Line() : nullptr;
    if (!line) {
        // The status is changed and the change reported only once while no line is available.
        if (entry->Status != QLatin1String("Waiting for connect")) {
            entry->Status = QStringLiteral("Waiting for connect");
            NotifyChanged();
        }
        return false;
    }

    QByteArray digits;
    // A dial-as-is number is dialled exactly as typed and never charged; otherwise NoCharge
    // follows what FormatDialString returns.
    if (call.DialAsIs) {
        digits = Field(call.Number);
        call.NoCharge = 1;
    } else {
        call.NoCharge = FormatDialString(Field(call.Number), settings_, digits) ? 1 : 0;
    }
    digits = TrimRight(digits);
    bool hangUpAfter = false;
    // A trailing full stop is not dialled; it asks for a hang-up after the far end answers.
    if (digits.endsWith('.')) {
        digits.chop(1);
        hangUpAfter = true;
    }

    const char lead = settings_.WaitForDialtone ? '~' : ' ';
    const QString name = Text(call.Name);
    // A call is a voice call when it came from the dial pad or has no pager text; otherwise the
    // dial string becomes the digits, '@', then the pager text.
    const bool voice = call.DialPadCall || !HasText(call.PagerText);
    QByteArray dial;
    QString status;
    if (voice) {
        dial = lead + digits;
        status = HasText(call.Name)
                     ? QStringLiteral("Calling %1 @ %2").arg(name, QString::fromLatin1(digits))
                     : QStringLiteral("Calling %1").arg(QString::fromLatin1(digits));
    } else {
        dial = lead + digits + '@' + Field(call.PagerText);
        status = QStringLiteral("Paging with %1").arg(Text(call.PagerText));
    }

    if (line->MakeCall(dial.constData()) < 0) {
        Failed(*entry, false);
        // Returns true at the tenth failure, so ScanOutgoingQueue stops its pass there.
        return call.Attempts == 10;
    }

    call.State = ocPlaced;
    entry->Status = QStringLiteral("Calling");
    // A page is sent and left; so is a number ending in a full stop. Only a placed call changes
    // the flags, so that a failed page cannot turn the next incoming call into a greeting only.
    if (!voice && SetCallFlags) SetCallFlags(HangUpAfterConnect);
    if (hangUpAfter && AddCallFlags) AddCallFlags(HangUpAfterConnect);
    // Length and charges start from zero for this attempt.
    call.ConnectTime = 0;
    call.EndTime = 0;
    call.FirstMinutesCharge = 0;
    call.ExtraMinutesCharge = 0;
    if (SetCurrent) SetCurrent(&call);
    if (settings_.UseSpeakerPhone) line->SetSpeakerphone(SPEAKER_ON);
    if (ShowStatus) ShowStatus(status);
    if (settings_.SpeakOnDial && SpeechLoaded && SpeechLoaded() && QueueSpeech) {
        if (HasText(call.Name))
            QueueSpeech(QStringLiteral("Calling %1").arg(name), 1);
        else if (call.DialPadCall)
            QueueSpeech(QStringLiteral("Dialing %1").arg(Text(call.PagerText)), 1);
        else
            QueueSpeech(QStringLiteral("Calling %1").arg(QString::fromLatin1(digits)), 1);
    }
    NotifyChanged();
    return true;
}

void TOutgoingQueue::Failed(TEntry &entry, bool placedCall) {
    TOutgoingCall &call = *entry.Call;
    ++call.Attempts;
    // Attempts keep counting: the eleventh failure falls into the retry branch again.
    if (call.Attempts == 10) {
        // The tenth failure leaves the row due: it is tried again at once.
        if (placedCall) call.State = ocWaiting;
        // A page with a recorded PagedCallTime reports that time to PageFailed at its tenth
        // failure.
        if (entry.PagedCallTime != 0 && PageFailed) PageFailed(entry.PagedCallTime);
    } else {
        call.State = ocWaiting;
        // For example at the third failure the call is due RetrySeconds from now and shows "Retry
        // 3".
        call.When = NowDays() + RetrySeconds / 86400.0;
        entry.Status = QStringLiteral("Retry %1").arg(call.Attempts);
    }
    NotifyChanged();
}

void TOutgoingQueue::ScanOutgoingQueue() {
    const double now = NowDays();
    // Walks from the last entry back; the size is checked again each pass, since calls made while
    // placing an entry can change entries_.
    for (int i = int(entries_.size()) - 1; i >= 0; --i) {
        if (i >= int(entries_.size())) continue;
        TOutgoingCall *call = entries_[std::size_t(i)].Call.get();
        double remaining = 0;
        if (call->When < now) {
            const bool stop = PlaceCall(*call);
            if (TEntry *e = FindEntry(call)) e->TimeRemaining = TimeRemainingText(0);
            // A placed call, or a tenth failure, ends the pass; later entries wait for the next
            // scan.
            if (stop) break;
        } else {
            remaining = call->When - now;
            entries_[std::size_t(i)].TimeRemaining = TimeRemainingText(remaining);
        }
    }
    NotifyChanged();
}

void TOutgoingQueue::Connected(TOutgoingCall &call) {
    TEntry *entry = FindEntry(&call);
    if (!entry) return;
    entry->Status = QStringLiteral("Connected");
    call.ConnectTime = NowDays();
    NotifyChanged();
}

void TOutgoingQueue::Ended(TOutgoingCall &call, bool failedBeforeConnect) {
    TEntry *entry = FindEntry(&call);
    if (!entry) return;
    // A call that never connected goes back into the queue as a failed attempt instead of into the
    // history.
    if (failedBeforeConnect && call.ConnectTime == 0) {
        TraceLine(
            QStringLiteral("Call to %1 failed; it will be tried again").arg(Text(call.Number)));
        Failed(*entry, true);
        return;
    }
    call.EndTime = NowDays();
    if (AddOutgoingHistory) AddOutgoingHistory(call);
    if (call.Scheduled && (call.Reschedule == rsDaily || call.Reschedule == rsMonthly)) {
        // Made: the next one is queued for the next day or month, at the same time of day.
        TOutgoingCall next = call;
        next.When = NextOccurrence(call.When, call.Reschedule, NowDays());
        next.ConnectTime = next.EndTime = 0;
        next.FirstMinutesCharge = next.ExtraMinutesCharge = 0;
        Remove(&call);
        QueueOutgoingCall(next);
        return;
    }
    Remove(&call);
}

double TOutgoingQueue::NextOccurrence(double when, int reschedule, double now) {
    if (reschedule != rsMonthly) {
        // Daily: for example when = 100.5 and now = 103.2 give 100.5 + 3 = 103.5; now = 103.5
        // gives 103.5, which is not later than now, so 104.5.
        double next = when + std::max(1.0, std::ceil(now - when));
        if (next <= now) next += 1.0;
        return next;
    }
    const double whole = std::floor(when);
    // Day numbers count from 30 Dec 1899, with the time of day as the fraction.
    const QDate dayZero(1899, 12, 30);
    const QDate first = dayZero.addDays(qint64(whole));
    // Counted from the first date, so that the 31st comes back after shorter months.
    for (int months = 1; months < 12 * 10000; ++months) {
        // addMonths puts a day past a month's end on its last day, so the 31st gives a 28th or
        // 29th in February yet the 31st again in March.
        const QDate day = first.addMonths(months);
        if (!day.isValid()) break;
        const double next = double(dayZero.daysTo(day)) + (when - whole);
        if (next > now) return next;
    }
    // With no valid later month found, the call is due at once.
    return now;
}

// ---- the queue file --------------------------------------------------------------------------

bool TOutgoingQueue::ParseQueueLine(const QByteArray &line, TOutgoingCall &call) {
    // A line is a name, a tab, a number, a tab, then month/day/year hour:minute with a two-digit
    // year read as 2000 plus the year; name and number keep at most 63 bytes.
    call = NewOutgoingCall();
    const int tab1 = line.indexOf('\t');
    const int tab2 = tab1 < 0 ? -1 : line.indexOf('\t', tab1 + 1);
    if (tab2 < 0) return false;
    const QByteArray name = TrimRight(line.left(tab1).left(63));
    const QByteArray number = TrimRight(line.mid(tab1 + 1, tab2 - tab1 - 1).left(63));
    if (number.trimmed().isEmpty()) return false;

    int pos = tab2 + 1, month, day, year, hour, minute;
    if (!ReadField(line, pos, '/', month) || !ReadField(line, pos, '/', day) ||
        !ReadField(line, pos, ' ', year) || !ReadField(line, pos, ':', hour) ||
        !ReadField(line, pos, 0, minute))
        return false;
    // A negative year field gives a year before 2000 and is rejected.
    const QDate date(2000 + year, month, day);
    if (year < 0 || !date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;

    SetField(call.Name, name);
    SetField(call.Number, number);
    const QDateTime when(date, QTime(hour, minute));
    call.When = Clock::DaysFromSeconds(when.toSecsSinceEpoch());
    call.Scheduled = 0;
    return true;
}

int TOutgoingQueue::ImportQueueFile() {
    const QFileInfo info(QString::fromLatin1(QueueFileName));
    if (!info.exists()) {
        stuckSize_ = -1;
        return 0;
    }
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    // A file that could not be deleted is skipped while its size and modification time stay the
    // same.
    if (info.size() == stuckSize_ && modified == stuckModified_) return 0;

    TFile file;
    if (!file.Open(QString::fromLatin1(QueueFileName), TFile::fmRead)) return 0;
    int queued = 0, lineNumber = 0;
    char buffer[257];
    int n;
    // Lines are read into a 256-byte buffer; n is the length read.
    while ((n = file.ReadLine(buffer, 256)) >= 0) {
        ++lineNumber;
        TOutgoingCall call;
        if (!ParseQueueLine(QByteArray(buffer, n), call)) {
            TraceLine(QStringLiteral("%1 line %2 skipped: not a name, a number and a valid date "
                                     "and time")
                          .arg(QLatin1String(QueueFileName))
                          .arg(lineNumber));
            continue;
        }
        QueueOutgoingCall(call);
        ++queued;
    }
    file.Close();
    const QString name = QString::fromLatin1(QueueFileName);
    // DeleteQueueFile, when set, replaces TFile's own delete.
    if (DeleteQueueFile ? DeleteQueueFile(name) : file.Delete(name)) {
        stuckSize_ = -1;
    } else {
        // Importing it again every minute would queue the same calls over and over.
        TraceLine(QStringLiteral("Can't delete %1: it is not imported again until it changes")
                      .arg(QLatin1String(QueueFileName)));
        // A successful delete clears stuckSize_, so a new file of any size is imported.
        stuckSize_ = info.size();
        stuckModified_ = modified;
    }
    return queued;
}

// ---- scheduled calls -------------------------------------------------------------------------

bool TOutgoingQueue::SaveScheduledCalls() {
    QByteArray data;
    for (const TEntry &e : entries_) {
        const TOutgoingCall &c = *e.Call;
        // Only calls with Scheduled equal to 1 are written, each as one fixed-size record.
        if (c.Scheduled != 1) continue;
        QByteArray record(ScheduledCallSize, '\0');
        // Layout: name at 0 and number at 64, 64 bytes each, pager text from 128, When as a
        // little-endian double at 396.
        std::memcpy(record.data(), c.Name, 64);
        std::memcpy(record.data() + 64, c.Number, 64);
        std::memcpy(record.data() + 128, c.PagerText, sizeof c.PagerText);
        qToLittleEndian<double>(c.When, record.data() + 396);
        // The reschedule choice in the record's spare bytes, which other readers ignore.
        qToLittleEndian<qint32>(c.Reschedule, record.data() + 404);
        data += record;
    }
    TFile file;
    if (!file.Open(QString::fromLatin1(ScheduledCallsFileName), TFile::fmWrite | TFile::fmCreate))
        return false;
    // An empty list writes nothing and still counts as success.
    const bool ok = data.isEmpty() || file.Write(data.constData(), int(data.size())) == data.size();
    file.Close();
    return ok;
}

int TOutgoingQueue::LoadScheduledCalls() {
    TFile file;
    if (!file.Open(QString::fromLatin1(ScheduledCallsFileName), TFile::fmRead)) return 0;
    std::vector<TOutgoingCall> calls;
    char record[ScheduledCallSize];
    // Only whole records are read; a short tail is ignored.
    while (file.Read(record, ScheduledCallSize) == ScheduledCallSize) {
        TOutgoingCall c = NewOutgoingCall();
        std::memcpy(c.Name, record, 64);
        std::memcpy(c.Number, record + 64, 64);
        std::memcpy(c.PagerText, record + 128, sizeof c.PagerText);
        // The terminators are forced, so a damaged record cannot leave a field unterminated.
        c.Name[63] = c.Number[63] = c.PagerText[259] = '\0';
        double when = qFromLittleEndian<double>(record + 396);
        if (!std::isfinite(when) || when < 0 || when > 2958465.0) continue; // past 31 Dec 9999
        // A call missed while the program was not running keeps its time of day, on the first
        // day from now on.
        const double now = NowDays();
        // For example when = 100.25 and now = 102.6 add 3 days, giving 103.25; the loop covers
        // rounding that still leaves when below now.
        if (when < now) when += std::ceil(now - when);
        while (when < now)
            when += 1.0;
        c.When = when;
        c.Scheduled = 1;
        const qint32 reschedule = qFromLittleEndian<qint32>(record + 404);
        // Any other stored value reads as rsNone.
        c.Reschedule = reschedule == rsDaily || reschedule == rsMonthly ? reschedule : rsNone;
        calls.push_back(c);
    }
    file.Close();
    // The calls are queued only after the file is closed and every record read.
    loading_ = true;
    for (const TOutgoingCall &c : calls)
        QueueOutgoingCall(c);
    loading_ = false;
    return int(calls.size());
}

} // namespace veltrin
