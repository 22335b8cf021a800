#pragma once

// Paging the owner, as the call controller asks for it.
//
// STUB: the page itself (a to-call row dialling the pager) and the paging hours arrive with the
// paging work; until then no hour allows a page and QueuePage only remembers what was asked.

#include <QList>
#include <QPair>
#include <QString>

namespace veltrin {

struct TSettings;

class TPager {
public:
    explicit TPager(const TSettings &settings) : settings_(settings) {}

    // Whether the paging hours allow a page now. Stub: never.
    bool PageAllowedNow() const;
    // Queues a page showing number after delaySeconds; nothing without a pager number.
    void QueuePage(const QString &number, int delaySeconds);

    // Pages asked for (number, delay), oldest first.
    QList<QPair<QString, int>> Requested;

private:
    const TSettings &settings_;
};

} // namespace veltrin
