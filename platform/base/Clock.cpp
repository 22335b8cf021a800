/*
 * Keeps the program's current clock, falling back to a static system clock, and converts between
 * seconds since 1970 and a local-time day count whose whole part counts days.
 */
#include "platform/base/Clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <ctime>

namespace veltrin {

namespace {
SystemClock systemClock;
Clock *current = &systemClock;
// Day counts are Julian day numbers minus this one, so 31 December 1899 is day 1.
const qint64 kDayZeroJulian = QDate(1899, 12, 30).toJulianDay();
} // namespace

qint64 SystemClock::Now() const { return static_cast<qint64>(std::time(nullptr)); }

Clock &Clock::Current() { return *current; }

void Clock::SetCurrent(Clock *clock) { current = clock ? clock : &systemClock; }

double Clock::DaysFromSeconds(qint64 secondsSince1970) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSince1970);
    const double day = static_cast<double>(local.date().toJulianDay() - kDayZeroJulian);
    // At 18:00 the fraction is 64800000 / 86400000 = 0.75.
    return day + local.time().msecsSinceStartOfDay() / 86400000.0;
}

qint64 Clock::SecondsFromDays(double days) {
    const double whole = std::floor(days);
    const QDate date = QDate::fromJulianDay(kDayZeroJulian + static_cast<qint64>(whole));
    // The fraction is rounded to whole milliseconds of the day.
    const int ms = static_cast<int>(std::llround((days - whole) * 86400000.0));
    const QDateTime local(date, QTime(0, 0).addMSecs(ms));
    return local.toSecsSinceEpoch();
}

} // namespace veltrin
