// The area-code and long-distance rules that turn a typed number into the modem's dial string.

#include "outgoing/DialString.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

struct DialCase {
    const char *number;
    const char *localCodes;
    bool tenDigit;
    const char *longDistancePrefix;
    const char *expected;
    bool local;
};

class DialString : public ::testing::TestWithParam<DialCase> {};

TEST_P(DialString, FollowsTheDialingRules) {
    const DialCase &c = GetParam();
    TSettings s{};
    SetDefaults(s);
    SetFieldText(s.PreDialString, "9,");
    SetFieldText(s.LocalAreaCodes, c.localCodes);
    SetFieldText(s.LongDistancePrefix, c.longDistancePrefix);
    s.TenDigitDialing = c.tenDigit;
    QByteArray out;
    EXPECT_EQ(FormatDialString(c.number, s, out), c.local) << c.number;
    EXPECT_EQ(out, QByteArray(c.expected)) << c.number;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialString,
    ::testing::Values(
        // The Dialing page's examples.
        DialCase{"713-555-8900", "281,713", false, "", "9,555-8900", true},
        DialCase{"713-555-8900", "281,713", true, "", "9,713-555-8900", true},
        DialCase{"409-555-8900", "281,713", false, "", "9,1 409 555-8900", false},
        DialCase{"800-555-1212", "281,713", false, "", "1 800 555-1212", false},
        DialCase{"888-555-1212", "281,713", false, "", "1 888 555-1212", false},
        DialCase{"555-8900", "281,713", false, "", "555-8900", true},
        // Not local any more under other codes: charged, with the pre-dial string.
        DialCase{"713-555-8900", "281;409", false, "", "9,1 713 555-8900", false},
        // Eleven dialable characters: as typed, not charged.
        DialCase{"1-713-555-8900", "281,713", false, "", "1-713-555-8900", true},
        // Ten of them starting with 1: as typed (from the 1 on), charged.
        DialCase{"  1713555890", "713", false, "", "1713555890", false},
        // The parenthesis counts as part of the area code, which then matches nothing.
        DialCase{"(713) 555-8900", "713", false, "", "9,1 (71 3)555-8900", false},
        // Letters are dialable; the session turns them into digits.
        DialCase{"800-FLOWERS", "713", false, "", "1 800 FLOWERS", false},
        DialCase{"abc-555-1234", "ABC", false, "", "9,555-1234", true},
        // Blanks: leading ones skipped, the area code ends at a space, the rest loses its spaces.
        DialCase{"  713 555 8900", "713", false, "", "9,5558900", true},
        DialCase{"71 555 89000", "713", false, "", "9,1 71 55589000", false},
        // A long-distance carrier prefix.
        DialCase{"409-555-8900", "713", false, "10-10-321", "9,10-10-321, 1 409 555-8900", false},
        DialCase{"800-555-1212", "713", false, "10-10-321", "1 800 555-1212", false},
        DialCase{"", "713", false, "", "", true}));

TEST(LocalAreaCodes, SplitAtEverySeparatorAndBounded) {
    TSettings s{};
    SetFieldText(s.LocalAreaCodes, " 713 & 281\r409;;12345,5 5");
    EXPECT_EQ(LocalAreaCodes(s), (QList<QByteArray>{"713", "281", "409", "1234", "55"}));

    SetFieldText(s.LocalAreaCodes, "1,2,3,4,5,6,7,8,9,10,11,12");
    EXPECT_EQ(LocalAreaCodes(s).size(), 10) << "at most ten codes";
    EXPECT_EQ(LocalAreaCodes(s).last(), "10");

    // Only the first 80 characters count: a code cut there is cut, the next is lost.
    std::memset(s.LocalAreaCodes, ' ', sizeof s.LocalAreaCodes);
    std::memcpy(s.LocalAreaCodes + 77, "713", 3);
    s.LocalAreaCodes[79] = '\0';
    EXPECT_EQ(LocalAreaCodes(s), (QList<QByteArray>{"71"}));
}

} // namespace
