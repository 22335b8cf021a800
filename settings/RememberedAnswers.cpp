#include "settings/RememberedAnswers.h"

#include "support/Tfile.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace veltrin {

namespace {

constexpr int RecordSize = static_cast<int>(sizeof(TMessageAnswer));
// Only a handful of ids exist; a longer file is not one of ours, and only its first records are
// looked at, so a huge or hostile file costs bounded time and memory.
constexpr int MaxRecords = 4096;

TMessageAnswer Decode(const char *p) {
    return {qFromLittleEndian<std::int32_t>(p), qFromLittleEndian<std::int32_t>(p + 4),
            qFromLittleEndian<std::int32_t>(p + 8)};
}

// Reads the whole records at the start of the file (at most MaxRecords).
std::vector<TMessageAnswer> ReadRecords(TFile &file) {
    std::vector<TMessageAnswer> records;
    const std::int64_t size = file.Size();
    if (size < RecordSize) return records;
    const int want =
        static_cast<int>(std::min<std::int64_t>(size / RecordSize, MaxRecords)) * RecordSize;
    std::vector<char> bytes(static_cast<size_t>(want));
    file.Seek(0);
    const int got = file.Read(bytes.data(), want);
    if (got <= 0) return records;
    records.reserve(static_cast<size_t>(got / RecordSize));
    for (int off = 0; off + RecordSize <= got; off += RecordSize)
        records.push_back(Decode(bytes.data() + off));
    return records;
}

} // namespace

int LookUpAnswer(int messageId) {
    TFile file;
    if (!file.Open(QLatin1String(MessagesFileName), TFile::fmRead)) return -1;
    for (const TMessageAnswer &r : ReadRecords(file)) {
        if (r.MessageId != messageId) continue;
        if (r.ShowAgain != 0) return -1;
        // Only the window's own results count; anything else in the file is not an answer.
        return (r.Answer == 1 || r.Answer == 2) ? r.Answer : -1;
    }
    return -1;
}

void StoreAnswer(const TMessageAnswer &answer) {
    TFile file;
    file.ReportErrors = true;
    if (!file.Open(QLatin1String(MessagesFileName), TFile::fmRead | TFile::fmWrite)) return;
    const std::vector<TMessageAnswer> records = ReadRecords(file);
    int index = static_cast<int>(records.size());
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        if (records[static_cast<size_t>(i)].MessageId == answer.MessageId) {
            index = i;
            break;
        }
    }
    // A file that is all records and no room: the last record looked at gives way.
    if (index >= MaxRecords) index = MaxRecords - 1;
    char bytes[RecordSize];
    qToLittleEndian<std::int32_t>(answer.MessageId, bytes);
    qToLittleEndian<std::int32_t>(answer.ShowAgain, bytes + 4);
    qToLittleEndian<std::int32_t>(answer.Answer, bytes + 8);
    file.Seek(static_cast<std::int64_t>(index) * RecordSize);
    file.Write(bytes, RecordSize);
}

} // namespace veltrin
