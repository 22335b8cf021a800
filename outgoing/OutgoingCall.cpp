/*
 * Makes zeroed TOutgoingCall records and turns day counts into display text. Day counts are whole
 * days plus a fraction of a day; Clock converts them to and from seconds since the epoch for
 * QDateTime.
 */
#include "outgoing/OutgoingCall.h"

#include "platform/base/Clock.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace veltrin {

TOutgoingCall NewOutgoingCall() {
    TOutgoingCall call;
    // Zeroes every byte, reserved fields and padding included, since the record is written to
    // files raw.
    std::memset(&call, 0, sizeof call);
    return call;
}

QString DateTimeText(double days) {
    const QLocale locale;
    const double whole = std::floor(days);
    const QTime time =
        QTime(0, 0).addMSecs(int(std::llround((days - whole) * 86400000.0) % 86400000));
    if (days < 1.0) return locale.toString(time, QLocale::ShortFormat);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(Clock::SecondsFromDays(days));
    if (days == whole) return locale.toString(when.date(), QLocale::ShortFormat);
    return locale.toString(when, QLocale::ShortFormat);
}

QString TimeRemainingText(double days) {
    // Negative spans show as zero; 1.5 days gives 129600 s, then 1 day and 43200 s, shown as "1
    // days 12:00:00".
    qint64 seconds = std::max<qint64>(0, std::llround(days * 86400.0));
    const qint64 d = seconds / 86400;
    seconds %= 86400;
    const int h = int(seconds / 3600), m = int(seconds / 60 % 60), s = int(seconds % 60);
    const QString clock = QString::asprintf("%02d:%02d:%02d", h, m, s);
    return d != 0 ? QStringLiteral("%1 days %2").arg(d).arg(clock) : clock;
}

} // namespace veltrin
