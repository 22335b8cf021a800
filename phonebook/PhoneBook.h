#pragma once

// The phone book: one fixed-size entry per known caller, kept in the phone-book list's row
// order, stored whole in "Veltrin Phonebook.pb12", and the lookup of an incoming call's entry.
//
// No widgets here: the Phone Book tab's rows (PhoneBookList.h) mirror this order. Every entry
// lives on the heap at one address for its whole life, so the call controller and the rows may
// hold its pointer until it is removed.

#include "settings/Settings.h"
#include "support/Tfile.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace veltrin {

struct TCallRecord;

inline constexpr const char *PhoneBookFileName = "Veltrin Phonebook.pb12";

// Action bits of an entry.
enum : std::int32_t { pbHangUp = 0x2, pbPageMe = 0x4 };

// One entry; 668 bytes, little-endian, text fields zero-terminated Latin-1.
struct TPhoneBookEntry {
    char DisplayName[32];
    char Number[32];
    char NotifySound[260];
    std::int32_t Action;
    std::uint8_t KeyType; // 0 = by number, 1 = by the caller-ID name
    char OriginalName[35];
    std::int32_t TimesCalled;
    std::uint8_t Reserved368[8];
    char PersonalGreeting[260];
    std::uint8_t Reserved636[32];
};
static_assert(sizeof(TPhoneBookEntry) == 668);
static_assert(offsetof(TPhoneBookEntry, DisplayName) == 0);
static_assert(offsetof(TPhoneBookEntry, Number) == 32);
static_assert(offsetof(TPhoneBookEntry, NotifySound) == 64);
static_assert(offsetof(TPhoneBookEntry, Action) == 324);
static_assert(offsetof(TPhoneBookEntry, KeyType) == 328);
static_assert(offsetof(TPhoneBookEntry, OriginalName) == 329);
static_assert(offsetof(TPhoneBookEntry, TimesCalled) == 364);
static_assert(offsetof(TPhoneBookEntry, Reserved368) == 368);
static_assert(offsetof(TPhoneBookEntry, PersonalGreeting) == 376);
static_assert(offsetof(TPhoneBookEntry, Reserved636) == 636);

// The columns of the phone-book list.
enum PhoneBookColumn : int {
    pcOriginalName = 0,
    pcDisplayName = 1,
    pcNumber = 2,
    pcGreeting = 3,
    pcAction = 4,
    pcCalled = 5,
    pcNotifySound = 6,
    PhoneBookColumnCount = 7,
};

// ---- keys and texts
// The digits 0-9 of a number; everything else (wildcards included) is dropped.
std::string NormalizeNumber(const char *number);
// A name without its leading blanks and without the trailing characters that are blanks or
// control characters.
std::string NormalizeName(const char *name);
// An entry key against a caller's value, both normalised: "*" ends the comparison with a match,
// "?" matches any one character, other characters must be equal (letter case counts). A key
// that is used up matches whatever the value still holds.
bool WildcardMatch(const char *key, std::size_t keyLength, const char *value,
                   std::size_t valueLength);
inline bool WildcardMatch(const std::string &key, const std::string &value) {
    return WildcardMatch(key.data(), key.size(), value.data(), value.size());
}

// Text fields are read and written with FieldText and SetFieldText (settings/Settings.h).

// "Action To Take": "play greeting", "hang up", "page me" joined by "& ".
QString ActionText(const TPhoneBookEntry &entry);
// The call count with a comma every three digits.
QString CalledText(std::int32_t timesCalled);
// The text a column of the list shows for the entry.
QString ColumnText(const TPhoneBookEntry &entry, int column);

// A zero-filled entry for a caller: by number, no action.
TPhoneBookEntry NewPhoneBookEntry(const QString &displayName, const QString &number,
                                  const QString &originalName = QString());

class TPhoneBook {
public:
    TPhoneBook();
    ~TPhoneBook();
    TPhoneBook(const TPhoneBook &) = delete;
    TPhoneBook &operator=(const TPhoneBook &) = delete;

    // ---- the entries, in row order
    int Count() const { return static_cast<int>(items_.size()); }
    TPhoneBookEntry *Entry(int index) const;
    // The row of an entry of this phone book, or -1.
    int IndexOf(const TPhoneBookEntry *entry) const;
    bool Contains(const TPhoneBookEntry *entry) const { return members_.count(entry) != 0; }

    // When the entry is one of this phone book's, takes its changed fields (keys renewed) and
    // returns it; otherwise appends a new copy and returns that.
    TPhoneBookEntry *AddOrUpdatePhoneBookItem(const TPhoneBookEntry &entry);
    // An entry of this phone book was changed in place (its keys are renewed, the rows told).
    void EntryChanged(const TPhoneBookEntry *entry);
    // Removes and frees the entry; false when it is not one of this phone book's.
    bool Remove(const TPhoneBookEntry *entry);
    void Clear();

    // ---- the file (relative to the current directory)
    // Clears the phone book and reads whole entries from the file; a missing or unreadable file
    // gives an empty phone book. Returns the number of entries.
    int LoadPhoneBook(const QString &fileName = QString::fromLatin1(PhoneBookFileName));
    // Writes every entry in row order to a temporary file beside it and renames that over the
    // file, so that a failed or interrupted save leaves the previous file whole. False with
    // ErrorText() when it could not be written.
    bool SavePhoneBook(const QString &fileName = QString::fromLatin1(PhoneBookFileName));
    QString ErrorText() const { return errorText_; }

    // ---- lookups
    // The entry matching the call, or null: the first entry in row order whose key matches,
    // except that an entry matched by name gives way to a number entry whose digits equal the
    // caller's exactly.
    TPhoneBookEntry *FindPhoneBookEntry(const TCallRecord &record) const;
    // True and the entry's DisplayName when an entry matches; false and the record's
    // CallerName otherwise.
    bool LookUpCallerName(const TCallRecord &record, QString *name = nullptr) const;
    // Every pair of rows i < j with the same key: name entries with equal display names,
    // number entries with equal digits.
    std::vector<std::pair<int, int>> FindDuplicates() const;

    // ---- order
    // PhoneBookListCompare: negative when a sorts before b by the column; down reverses.
    int Compare(const TPhoneBookEntry &a, const TPhoneBookEntry &b, int column, bool down) const;
    // Sorts the entries by the column (stable).
    void Sort(int column, bool down);

    // Told after an entry changed in place (not after adds, removes or sorting).
    std::function<void(TPhoneBookEntry *)> OnEntryChanged;

private:
    // What a lookup compares, packed apart from the entries so that the walk stays in cache.
    struct Key {
        std::uint8_t type = 0xff; // the entry's KeyType
        std::uint8_t length = 0;
        char text[35] = {};
    };
    // The first character of each key beside its type and length, four bytes an entry: most
    // entries are ruled out by these alone.
    struct Head {
        std::uint8_t type = 0xff;
        std::uint8_t length = 0;
        char first = 0;
        char spare = 0;
    };
    static Key MakeKey(const TPhoneBookEntry &entry);
    static Head MakeHead(const Key &key) { return {key.type, key.length, key.text[0], 0}; }
    void SetKey(std::size_t index, const TPhoneBookEntry &entry);
    TPhoneBookEntry *Append(const TPhoneBookEntry &entry);

    std::vector<std::unique_ptr<TPhoneBookEntry>> items_;
    std::vector<Key> keys_;
    std::vector<Head> heads_;
    // Rows by the first character of their key, per key type, in row order; keys that are
    // empty or start with a wildcard apart. Rebuilt on the first lookup after a change.
    // Each row of a list carries the first eight characters of its key, so that most rows are
    // decided without touching the key itself.
    struct Slot {
        std::uint64_t prefix = 0;
        std::uint32_t index = 0;
        std::uint8_t length = 0;
        bool plain = false; // no wildcard among the first eight characters
    };
    struct Value;
    using Slots = std::vector<Slot>;
    void EnsureIndex() const;
    bool Matches(std::size_t index, const std::string &value) const;
    bool Matches(const Slot &slot, const Value &value) const;
    mutable bool indexDirty_ = true;
    mutable Slots wild_[2];
    mutable Slots all_[2];
    mutable Slots byFirst_[2][256];
    std::unordered_set<const TPhoneBookEntry *> members_;
    QString errorText_;
    mutable QCollator collator_;
};

} // namespace veltrin
