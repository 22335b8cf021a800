#pragma once

// The paging hours as a grid of 7 days (0 = Sunday) by 24 hours, edited one day at a time:
// the setup dialog keeps a working copy, shows one day's 24 hours and stores them back before
// it shows another day. Also whether an hour of the week is a paging hour.

#include <QDateTime>

#include <array>
#include <cstdint>

namespace veltrin {

struct TSettings;

class TPageHoursGrid {
public:
    using TDay = std::array<bool, 24>;

    TPageHoursGrid() = default;
    explicit TPageHoursGrid(const std::uint8_t (&hours)[7][24]) { Load(hours); }

    void Load(const std::uint8_t (&hours)[7][24]);
    // Writes 1 for a paging hour and 0 for any other.
    void Store(std::uint8_t (&hours)[7][24]) const;

    // The day shown (0 = Sunday .. 6 = Saturday).
    int ShownDay() const { return shownDay_; }
    // Stores the boxes of the day being left, then makes day the shown one and returns its
    // hours. An index outside 0..6 is taken modulo 7.
    TDay ChangeDay(const TDay &leaving, int day);
    // The boxes of the shown day changed.
    void StoreShownDay(const TDay &boxes) { days_[shownDay_] = boxes; }
    TDay Day(int day) const { return days_[Wrap(day)]; }
    bool Hour(int day, int hour) const;
    void SetHour(int day, int hour, bool on);

    // Sunday is 0, as the grid counts (Qt counts Monday as 1 and Sunday as 7).
    static int WeekDayIndex(const QDate &date) { return date.dayOfWeek() % 7; }
    // The caption of an hour box: "12am", "1" .. "11", "12pm", "1" .. "11".
    static QString HourCaption(int hour);

private:
    static int Wrap(int day) { return ((day % 7) + 7) % 7; }
    std::array<TDay, 7> days_{};
    int shownDay_ = 0;
};

// Whether the settings' paging hours include the hour of when (local time).
bool IsPagingHour(const TSettings &settings, const QDateTime &when);

} // namespace veltrin
