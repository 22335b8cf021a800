#pragma once

// Paging the owner: whether the paging hours allow a page now, queuing a page for each pager
// number as an ordinary outgoing call, and the paging status line of the main window.

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace veltrin {

class TOutgoingQueue;
struct TSettings;

class TPager {
public:
    explicit TPager(const TSettings &settings) : settings_(settings) {}

    // The to-call queue pages go to; without one, pages are only listed in Requested.
    TOutgoingQueue *Queue = nullptr;

    // Paging is set up (a pager number) and PageMode 1 or 2 allows this hour of this day.
    bool PageAllowedNow() const;
    // The same for a day of the week (0 = Sunday) and an hour (0 to 23).
    bool PageAllowedAt(int dayOfWeek, int hour) const;

    // Queues one page per pager number (the pieces of PagerNumber between ';'), each showing
    // number followed by '-' and PostPageNumber, due delaySeconds from now. Nothing without a
    // pager number; a blank piece is no number and is left out. pagedCallTime names the call
    // the page tells about (its CallTime), 0 for none. Returns the pages queued.
    int QueuePage(const QString &number, int delaySeconds, qint64 pagedCallTime = 0);

    // The status line: false when the labels are hidden (no pager number). connected: the
    // modem is open; without it the text is left as it was (text unchanged, true returned only
    // when there is a text to show).
    bool PagingStatus(bool connected, QString &text) const;

    // Every page asked for (number shown, delay), oldest first.
    QList<QPair<QString, int>> Requested;

private:
    const TSettings &settings_;
};

} // namespace veltrin
