#pragma once

#include <QtGlobal>

namespace veltrin {

// The program's one source of "now". Call-log times, due times and timers count whole seconds
// since 1970; outgoing-call records and list dates use a day count from 30 December 1899 in
// local time with the time of day as the fraction. Tests install a ManualClock and move it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 Now() const = 0;

    // Day count of Now() in local time.
    double NowDays() const { return DaysFromSeconds(Now()); }

    static double DaysFromSeconds(qint64 secondsSince1970);
    static qint64 SecondsFromDays(double days);

    static Clock &Current();
    // nullptr restores the system clock. The caller keeps ownership.
    static void SetCurrent(Clock *clock);
};

class SystemClock final : public Clock {
public:
    qint64 Now() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 now = 1'700'000'000) : now_(now) {}
    qint64 Now() const override { return now_; }
    void Set(qint64 now) { now_ = now; }
    void Advance(qint64 seconds) { now_ += seconds; }

private:
    qint64 now_;
};

// Shorthand for Clock::Current().Now().
inline qint64 Now() { return Clock::Current().Now(); }

} // namespace veltrin
