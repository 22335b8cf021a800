/*
 * Checks that Clock converts between epoch seconds and local-calendar day counts in both
 * directions, and that tests read the time from the manual test clock.
 */
#include "platform/base/Clock.h"
#include "tests/testlib/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace veltrin;

TEST(Clock, DayCountMatchesLocalCalendar) {
    // 1 January 2000, 18:00 local time is day 36526.75.
    const qint64 t = QDateTime(QDate(2000, 1, 1), QTime(18, 0)).toSecsSinceEpoch();
    EXPECT_DOUBLE_EQ(Clock::DaysFromSeconds(t), 36526.75);
    EXPECT_EQ(Clock::SecondsFromDays(36526.75), t);
}

TEST(Clock, TestsRunOnTheManualClock) {
    test::TestClock().Advance(5);
    EXPECT_EQ(Now(), 1'700'000'005);
}
