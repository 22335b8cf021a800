/*
 * Decides a call's message state and the order of rows without touching widgets, and repairs a
 * cut-short wave file in place. CheckCallMessage may change the record and reports each change to
 * the log through DeleteMessageFile or CallChanged, so it needs a node the log owns.
 * CompareHistoryRows works only on the texts and node copied into a THistorySortKey.
 */
#include "history/HistoryLogic.h"

#include "platform/wave/WaveFile.h"
#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cstring>

namespace veltrin {

HistoryImage CheckCallMessage(TCallLog &log, TCallNode &node, TMessageCounts &counts) {
    TCallRecord &record = node.Record;
    // An empty first character means no message was recorded: nothing is counted and the record is
    // left untouched.
    if (record.MessageFile[0] == '\0') return hiNoMessage;
    const QFileInfo file(TCallLog::MessagePath(FieldText(record.MessageFile)));
    // The file is gone from disk, so the log drops the message, the name is zeroed and the heard
    // flag cleared; later checks of this call return at the empty-name test above.
    if (!file.exists()) {
        log.DeleteMessageFile(&node);
        std::memset(record.MessageFile, 0, sizeof record.MessageFile);
        record.MessageHeard = 0;
        return hiNoMessage;
    }
    ++counts.Present;
    if (record.MessageHeard) return hiHeardMessage;
    ++counts.New;
    // The took-message bit is set only once. The log is told only when the bit was missing, so
    // checking the same row again sends no further notice.
    if (!(record.Result & crTookMessage)) {
        record.Result |= crTookMessage;
        log.CallChanged(&node);
    }
    return hiNewMessage;
}

namespace {

int CompareTimes(const TCallNode *a, const TCallNode *b) {
    // A missing node comes before any call: (null, node) gives -1, (node, null) gives 1, and two
    // nulls are equal.
    if (!a || !b) return !a && !b ? 0 : (!a ? -1 : 1);
    // Equal times are equal: a reversed order must still be an order for the sort.
    if (a->Record.CallTime == b->Record.CallTime) return 0;
    return a->Record.CallTime > b->Record.CallTime ? -1 : 1;
}

} // namespace

int CompareHistoryRows(const THistorySortKey &a, const THistorySortKey &b, int column,
                       bool sortDown) {
    int result = 0;
    switch (column) {
    case hcName: result = QString::localeAwareCompare(a.Name, b.Name); break;
    case hcNumber: result = QString::localeAwareCompare(a.Number, b.Number); break;
    case hcAction: result = QString::localeAwareCompare(a.Action, b.Action); break;
    case hcWhen:
    case hcTimeAgo: result = CompareTimes(a.Node, b.Node); break;
    default: break;
    }
    // When sortDown is false the result is negated, which reverses the order; equal keys stay 0
    // either way.
    return sortDown ? result : -result;
}

QString NewMessagesHint(int newCount) {
    return newCount == 0 ? QStringLiteral("You don't have any new messages")
                         : QStringLiteral("Click to listen to your new messages");
}

QString RemoveMessagesHint(int presentCount) {
    return presentCount > 0
               ? QStringLiteral("Delete all messages. This will remove the message "
                                "only i.e. it will not remove the caller from the list")
               : QStringLiteral("There are no messages to delete");
}

bool RepairCutShortWave(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const qint64 size = file.size();
    // Only the headers are read; the samples stay where they are.
    const wave::WaveLayout layout = wave::ParseWaveLayout(
        [&file](qint64 offset, char *buffer, qint64 count) -> qint64 {
            if (!file.seek(offset)) return 0;
            return std::max<qint64>(0, file.read(buffer, count));
        },
        size);
    if (!layout.isWave || !layout.hasFormat || !layout.hasData) return false;
    const qint64 samples = size - layout.data.offset;
    // The sample bytes are everything after the data header. A 1044-byte file whose samples start
    // at offset 44 holds 1000 of them. A count above the limit is refused because both header
    // sizes are 32-bit.
    if (samples <= 0 || samples > 0xFFFFFFF0LL) return false;
    if (layout.data.size == quint32(samples)) return true;
    if (layout.data.size != 0 && layout.Complete(layout.data)) return true; // whole, more after
    const auto put32 = [&file](qint64 at, quint32 value) {
        char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
        return file.seek(at) && file.write(bytes, 4) == 4;
    };
    // For that 1000-byte example, 1000 goes into the data size field just before the samples and
    // 1036 (size minus 8) into the RIFF size at offset 4. Both are written least significant byte
    // first.
    return put32(layout.data.offset - 4, quint32(samples)) && put32(4, quint32(size - 8));
}

} // namespace veltrin
