/*
 * Decides from the settings whether a page may go out, turns one page request into one outgoing
 * call per pager number on the to-call queue, and builds the main window's paging status text.
 */
#include "paging/Pager.h"

#include "outgoing/OutgoingQueue.h"
#include "platform/base/Clock.h"
#include "settings/Settings.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace veltrin {

bool TPager::PageAllowedAt(int dayOfWeek, int hour) const {
    if (!FieldHasText(settings_.PagerNumber)) return false;
    if (settings_.PageMode != 1 && settings_.PageMode != 2) return false;
    if (dayOfWeek < 0 || dayOfWeek > 6 || hour < 0 || hour > 23) return false;
    // Only the stored value 1 counts as a paging hour here.
    return settings_.PageHours[dayOfWeek][hour] == 1;
}

bool TPager::PageAllowedNow() const {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(Now());
    // dayOfWeek() % 7 turns Qt's Sunday, 7, into 0, the grid's first row.
    return PageAllowedAt(now.date().dayOfWeek() % 7, now.time().hour());
}

int TPager::QueuePage(const QString &number, int delaySeconds, qint64 pagedCallTime) {
    if (!FieldHasText(settings_.PagerNumber)) return 0;
    delaySeconds = std::max(delaySeconds, 0);
    // The request is listed before the Queue check, so it is recorded even when no call can be
    // queued.
    Requested.append({number, delaySeconds});
    if (!Queue) return 0;

    const QByteArray pagerText =
        number.toLatin1() + '-' + FieldText(settings_.PostPageNumber).toLatin1();
    const double when = Clock::DaysFromSeconds(Now() + delaySeconds);
    int queued = 0;
    // For a PagerNumber of "5551234;5559876;" this queues two pages, one for each number, and
    // returns 2.
    for (const QByteArray &piece : FieldText(settings_.PagerNumber).toLatin1().split(';')) {
        // An empty piece (a trailing ';') would dial nothing but the page digits.
        if (piece.trimmed().isEmpty()) continue;
        TOutgoingCall page = NewOutgoingCall();
        std::strcpy(page.Name, "To Pager");
        // At most 63 bytes of the number and 259 of the pager text are copied, so a longer one is
        // cut.
        std::memcpy(page.Number, piece.constData(), std::min<std::size_t>(piece.size(), 63));
        std::memcpy(page.PagerText, pagerText.constData(),
                    std::min<std::size_t>(pagerText.size(), 259));
        page.When = when;
        page.NoCharge = 1;
        Queue->QueueOutgoingCall(page, pagedCallTime);
        ++queued;
    }
    return queued;
}

bool TPager::PagingStatus(bool connected, QString &text) const {
    if (!FieldHasText(settings_.PagerNumber)) return false;
    // While disconnected the caller's text is kept, and the labels show only if it already holds
    // something.
    if (!connected) return !text.isEmpty();
    const bool allowed = PageAllowedNow();
    switch (settings_.PageMode) {
    case 1:
        text = allowed ? QStringLiteral("All calls will be sent to your pager")
                       : QStringLiteral("Paging is not active this hour");
        break;
    case 2:
        text = allowed ? QStringLiteral("Selected calls will be sent to your pager")
                       : QStringLiteral("Paging is not active this hour");
        break;
    default: text = QStringLiteral("No calls will be sent to your pager"); break;
    }
    return true;
}

} // namespace veltrin
