#pragma once

// One outgoing call or page: the data of a to-call row, and the unit the outgoing history and
// the scheduled-calls file store. Its layout is a file format: 456 bytes, little-endian, texts
// zero-terminated in fixed fields whose size includes the terminator. A new record is all zero.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace veltrin {

// Reschedule choices of the scheduler dialog.
enum : std::int32_t { rsNone = 0, rsDaily = 1, rsMonthly = 2 };
// State of a to-call row.
enum : std::int32_t { ocWaiting = 0, ocPlaced = 1 };

// The doubles sit at 4-byte offsets in the stored layout: read and write them by value, never
// through a reference or pointer (it would be misaligned).
#pragma pack(push, 4)
struct TOutgoingCall {
    char Name[64];           // "To Pager" for pages; may be blank
    char Number[64];         // as the user entered it
    char PagerText[260];     // digits sent after a pager answers (dial pad: the spoken number)
    std::int32_t Attempts;   // failed placement attempts so far
    std::int32_t Reschedule; // rsNone, rsDaily, rsMonthly
    std::uint8_t Reserved396[4];
    std::int32_t State; // ocWaiting, ocPlaced
    double When;        // due (history: placed), day count from 30 Dec 1899, local
    double ConnectTime; // 0 = not answered
    double EndTime;     // 0 = not ended
    std::uint8_t Reserved428[4];
    double FirstMinutesCharge;
    double ExtraMinutesCharge;
    std::uint8_t NoCharge; // bit 0: local or untimed, no cost
    std::uint8_t DialPadCall;
    std::uint8_t DialAsIs;  // Number is dialed unchanged
    std::uint8_t Scheduled; // made with the scheduler; kept in "Scheduled Calls.dat"
    std::uint8_t Reserved452[4];
};
#pragma pack(pop)

static_assert(sizeof(TOutgoingCall) == 456);
static_assert(offsetof(TOutgoingCall, PagerText) == 128);
static_assert(offsetof(TOutgoingCall, Attempts) == 388);
static_assert(offsetof(TOutgoingCall, Reschedule) == 392);
static_assert(offsetof(TOutgoingCall, State) == 400);
static_assert(offsetof(TOutgoingCall, When) == 404);
static_assert(offsetof(TOutgoingCall, ConnectTime) == 412);
static_assert(offsetof(TOutgoingCall, EndTime) == 420);
static_assert(offsetof(TOutgoingCall, FirstMinutesCharge) == 432);
static_assert(offsetof(TOutgoingCall, ExtraMinutesCharge) == 440);
static_assert(offsetof(TOutgoingCall, NoCharge) == 448);
static_assert(offsetof(TOutgoingCall, Scheduled) == 451);

// An all-zero record.
TOutgoingCall NewOutgoingCall();

// Date-time text of a day count in the user's locale: below 1.0 a time only, a whole day a date
// only, anything else date and time.
QString DateTimeText(double days);
// "Time Remaining" of a span in days: "%d days %02d:%02d:%02d" or "%02d:%02d:%02d".
QString TimeRemainingText(double days);

} // namespace veltrin
