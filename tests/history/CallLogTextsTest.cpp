// The texts of the call log: numbers, times, result words, trimming.

#include "history/CallLog.h"
#include "tests/testlib/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

using namespace veltrin;

namespace {

// Seconds since 1970 of a local date and time.
qint64 Local(int year, int month, int day, int hour, int minute, int second = 0) {
    // tm_isdst = -1 lets mktime work out daylight saving itself, so a summer date is not an hour
    // off.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return qint64(std::mktime(&tm));
}

} // namespace

// Only the digits are kept, grouped 3-3-rest. For example, "(713) 555-1234" becomes 7135551234 and
// then 713-555-1234. Text with no digits gives the placeholder.
TEST(CallLogTexts, FormatNumber) {
    const struct {
        const char *digits, *text;
    } cases[] = {
        {"7135551234", "713-555-1234"},
        {"5551234", "555-123-4"},
        {"(713) 555-1234", "713-555-1234"},
        {"000-000-0000", "000-000-0000"},
        {"", "000-000-0000"},
        {"no digits at all", "000-000-0000"},
        {"1", "1"},
        {"123", "123"},
        {"1234", "123-4"},
        {"1234567", "123-456-7"},
        // Past ten digits nothing is dropped: they follow the last group.
        {"17135551234", "171-355-51234"},
        {"12345678901234567890123456789012345", "123-456-78901234567890123456789"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCallLog::FormatNumber(c.digits), QString(c.text)) << c.digits;
    // The result is cut to 31 characters. In the 35-digit case above, 29 digits and two dashes are
    // left.
    EXPECT_LE(TCallLog::FormatNumber(QString(80, '9')).size(), 31);
}

TEST(CallLogTexts, TimeAgoText) {
    const qint64 now = test::TestClock().Now();
    const struct {
        qint64 ago;
        const char *text;
    } cases[] = {
        {0, "00:00:00"},
        {59, "00:00:00"},
        {60, "00:00:01"},
        {86400 + 2 * 3600 + 3 * 60 + 59, "01:02:03"},
        {99 * 86400 + 23 * 3600, "99:23:00"},
        {100 * 86400, "00:00:00"},
        {-3600, "00:00:00"}, // a call stamped in the future
    };
    // Seconds are dropped, so 59 seconds shows zeros. A time 100 or more days back, or in the
    // future, also shows all zeros.
    for (const auto &c : cases)
        EXPECT_EQ(TCallLog::TimeAgoText(now - c.ago), QString(c.text)) << c.ago;
}

TEST(CallLogTexts, ResultText) {
    const struct {
        std::int32_t result;
        const char *text;
    } cases[] = {
        {0, ""},
        {crHungUp, "Hung up"},
        {0x006, "Hung up, Paged"},
        {crTookMessage | crDatabaseOff, "database was off, Took message"},
        {crPageFailed | crPaged, "Paged, FAILED PAGE"},
        {0x706, "database was off, Hung up, Paged, FAILED PAGE, Took message"},
        {0x1 | 0x800, ""},
    };
    // The words always come in the same order, whatever the bit order. Bits that have no word, as
    // in the last case, add nothing.
    for (const auto &c : cases)
        EXPECT_EQ(TCallLog::ResultText(c.result), QString(c.text)) << c.result;
}

TEST(CallLogTexts, FormatWhen) {
    const struct {
        qint64 time;
        const char *text;
    } cases[] = {
        {Local(1998, 12, 5, 11, 40, 1), "Sat Dec  5 11:40 AM"},
        {Local(2023, 11, 14, 0, 5), "Tue Nov 14 12:05 AM"},
        {Local(2023, 11, 14, 12, 30), "Tue Nov 14 12:30 PM"},
        {Local(2023, 11, 14, 13, 7), "Tue Nov 14 01:07 PM"},
        {Local(2024, 2, 29, 23, 59, 59), "Thu Feb 29 11:59 PM"},
    };
    // The format is weekday, month, day padded with a space to two places, and 12-hour time with a
    // leading zero. Midnight is 12 AM and noon is 12 PM.
    for (const auto &c : cases)
        EXPECT_EQ(TCallLog::FormatWhen(c.time), QString(c.text)) << c.text;

    test::TestClock().Set(Local(2023, 11, 17, 9, 3, 30));
    // With no argument, the time comes from the test clock.
    EXPECT_EQ(TCallLog::FormatWhen(), "Fri Nov 17 09:03 AM");
}

TEST(CallLogTexts, TrimBlanks) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"  Jane Doe  ", "Jane Doe"},
        {"Jane Doe", "Jane Doe"},
        {"Jane\t\r\n", "Jane"},
        {"   ", ""},
        {"", ""},
        {" x", "x"},
    };
    for (const auto &c : cases) {
        char buffer[24];
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, c.in, std::strlen(c.in));
        // Blanks, tabs, CR and LF are trimmed from both ends in place, and the new length is
        // returned.
        EXPECT_EQ(TCallLog::TrimBlanks(buffer, sizeof buffer), int(std::strlen(c.out)));
        EXPECT_STREQ(buffer, c.out);
    }
    // An unterminated field ends inside its own bytes.
    char field[8];
    std::memset(field, 'A', sizeof field);
    field[0] = ' ';
    // The last byte is taken as the terminator, so the field holds at most 7 characters. "
    // AAAAAAA" trims to the 6 A's.
    EXPECT_EQ(TCallLog::TrimBlanks(field, sizeof field), 6);
    EXPECT_STREQ(field, "AAAAAA");
}
