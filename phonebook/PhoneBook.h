#pragma once

// The phone book as the call controller sees it: one entry per known caller, and the lookup of
// an incoming call's entry.
//
// STUB: the phone-book file, its list and the real lookup arrive with the phone-book work;
// until then FindPhoneBookEntry finds no entry, so every caller is treated as unknown.

#include <cstddef>
#include <cstdint>

namespace veltrin {

struct TCallRecord;

// Action bits of an entry.
enum : std::int32_t { pbHangUp = 0x2, pbPageMe = 0x4 };

// One entry; 668 bytes, little-endian, text fields zero-terminated.
struct TPhoneBookEntry {
    char DisplayName[32];
    char Number[32];
    char NotifySound[260];
    std::int32_t Action;
    std::uint8_t KeyType;
    char OriginalName[35];
    std::int32_t TimesCalled;
    std::uint8_t Reserved368[8];
    char PersonalGreeting[260];
    std::uint8_t Reserved636[32];
};
static_assert(sizeof(TPhoneBookEntry) == 668);
static_assert(offsetof(TPhoneBookEntry, Action) == 324);
static_assert(offsetof(TPhoneBookEntry, TimesCalled) == 364);
static_assert(offsetof(TPhoneBookEntry, PersonalGreeting) == 376);

class TPhoneBook {
public:
    // The entry matching the call, or null. Stub: always null.
    TPhoneBookEntry *FindPhoneBookEntry(const TCallRecord &record);
};

} // namespace veltrin
