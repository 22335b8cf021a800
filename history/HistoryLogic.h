#pragma once

// What the history list decides without widgets: a call's message state (its row image and the
// counts), the order of rows for a column, and the repair of messages whose recording was cut
// short.

#include "history/CallLog.h"

#include <QString>

namespace veltrin {

// The row image of a call.
enum HistoryImage : int {
    hiNoMessage = 0,
    hiNewMessage = 1,
    hiHeardMessage = 2,
};

// Messages present and, of them, the new ones.
struct TMessageCounts {
    int Present = 0;
    int New = 0;
};

// Looks at the call's message: a file that vanished is dropped from the record (the call stays,
// without a message); a file present marks the record as having taken a message. Counts the
// message and returns the row's image.
HistoryImage CheckCallMessage(TCallLog &log, TCallNode &node, TMessageCounts &counts);

// What a row shows that its order depends on.
struct THistorySortKey {
    QString Name;
    QString Number;
    QString Action;
    const TCallNode *Node = nullptr; // null: a row that shows no call
};

// The order of two rows for a column: < 0 when a comes first. Columns 0, 1 and 4 compare the
// texts as the system compares strings; 2 and 3 the call times, newer first, a row without a
// call before any other. The order is reversed when the column's sort flag is 0.
int CompareHistoryRows(const THistorySortKey &a, const THistorySortKey &b, int column,
                       bool sortDown);

// The text "New Messages" shows, and the hints of the buttons that follow the counts.
QString NewMessagesHint(int newCount);
QString RemoveMessagesHint(int presentCount);

// Makes the wave header of a message whose recording stopped without closing the file (the
// program was killed) describe the samples that reached the disk. True when the file now holds
// a readable message.
bool RepairCutShortWave(const QString &path);

} // namespace veltrin
