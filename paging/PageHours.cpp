/*
 * Holds the setup dialog's working copy of the paging hours as booleans, converts it to and from
 * the settings' byte grid, and tells whether a moment falls in a paging hour.
 */
#include "paging/PageHours.h"

#include "settings/Settings.h"

namespace veltrin {

void TPageHoursGrid::Load(const std::uint8_t (&hours)[7][24]) {
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            days_[d][h] = hours[d][h] != 0;
}

void TPageHoursGrid::Store(std::uint8_t (&hours)[7][24]) const {
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            hours[d][h] = days_[d][h] ? 1 : 0;
}

// The leaving boxes are saved under the old shownDay_ before it changes; swapping the two steps
// would write them into the new day.
TPageHoursGrid::TDay TPageHoursGrid::ChangeDay(const TDay &leaving, int day) {
    days_[shownDay_] = leaving;
    shownDay_ = Wrap(day);
    return days_[shownDay_];
}

bool TPageHoursGrid::Hour(int day, int hour) const {
    return hour >= 0 && hour < 24 && days_[Wrap(day)][hour];
}

void TPageHoursGrid::SetHour(int day, int hour, bool on) {
    if (hour >= 0 && hour < 24) days_[Wrap(day)][hour] = on;
}

// Hours 0 and 12 get am/pm captions and any other hour uses hour % 12, so 13 gives "1".
QString TPageHoursGrid::HourCaption(int hour) {
    if (hour == 0) return QStringLiteral("12am");
    if (hour == 12) return QStringLiteral("12pm");
    return QString::number(hour % 12);
}

bool IsPagingHour(const TSettings &settings, const QDateTime &when) {
    const int day = TPageHoursGrid::WeekDayIndex(when.date());
    const int hour = when.time().hour();
    return settings.PageHours[day][hour] != 0;
}

} // namespace veltrin
