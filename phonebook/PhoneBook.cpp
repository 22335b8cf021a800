/*
 * Keeps the phone book's entries on the heap, each owned by a unique_ptr in items_, with parallel
 * vectors keys_ and heads_ that hold each row's lookup key at the same index, and a pointer set
 * members_ for quick membership checks. Every change (Append, SetKey, Remove, Clear, Sort) marks
 * indexDirty_, and the next lookup calls EnsureIndex to rebuild per-type slot lists before walking
 * them. LoadPhoneBook appends fixed-size records read straight from the file, and SavePhoneBook
 * writes them back through TAtomicFile. The free text helpers produce the list's column texts,
 * which the collator orders when sorting.
 */
#include "phonebook/PhoneBook.h"
#include "support/Tfile.h"

#include "history/CallLog.h"
#include "phonebook/AtomicFile.h"

#include <QFile>
#include <QLocale>

#include <cstring>

namespace veltrin {

namespace {

// Like strnlen: it never reads past capacity, so a field without a terminator yields at most its
// full size, e.g. 32 non-zero bytes in Number give 32.
std::size_t BoundedLength(const char *text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n] != '\0')
        ++n;
    return n;
}

// Keeps only the bytes '0' to '9', so "(555) 123-4567" gives "5551234567"; wildcards are dropped
// too, which means a caller's digits never hold one.
std::string DigitsOf(const char *text, std::size_t capacity) {
    std::string out;
    const std::size_t n = BoundedLength(text, capacity);
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] >= '0' && text[i] <= '9') out.push_back(text[i]);
    return out;
}

// Only plain spaces are stripped at the front, but any byte up to ' ' is stripped at the end: "
// Smith\t" gives "Smith", while a leading tab stays.
std::string TrimmedName(const char *text, std::size_t capacity) {
    std::size_t end = BoundedLength(text, capacity);
    std::size_t begin = 0;
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return std::string(text + begin, end - begin);
}

// A file that is not a phone book may hold fields without their terminator: every reader of an
// entry may count on one.
template <std::size_t N> void Terminate(char (&field)[N]) { field[N - 1] = '\0'; }

// Runs on every copy that enters the book and on each update, so all five text fields end in a
// zero byte.
void TerminateFields(TPhoneBookEntry &e) {
    Terminate(e.DisplayName);
    Terminate(e.Number);
    Terminate(e.NotifySound);
    Terminate(e.OriginalName);
    Terminate(e.PersonalGreeting);
}

} // namespace

// ---- keys and texts ---------------------------------------------------------------------------

std::string NormalizeNumber(const char *number) {
    // A null pointer gives an empty string; otherwise strlen serves as the capacity.
    return number ? DigitsOf(number, std::strlen(number)) : std::string();
}

std::string NormalizeName(const char *name) {
    return name ? TrimmedName(name, std::strlen(name)) : std::string();
}

// Walks the key only: "555*" against "5551234" matches at the '*', and "555" matches "5551234"
// because the key runs out first. "5551" against "555" fails because the value runs out before the
// key.
bool WildcardMatch(const char *key, std::size_t keyLength, const char *value,
                   std::size_t valueLength) {
    for (std::size_t i = 0; i < keyLength; ++i) {
        if (i >= valueLength) return false;
        const char k = key[i];
        const char v = value[i];
        if (k == '*' || v == '*') return true;
        if (k == '?' || v == '?') continue;
        if (k != v) return false;
    }
    return true;
}

// "play greeting" is only possible when the hang-up bit is set; both bits plus a greeting give
// "play greeting& hang up& page me".
QString ActionText(const TPhoneBookEntry &entry) {
    QString text;
    if (entry.Action & pbHangUp) {
        if (entry.PersonalGreeting[0]) text += QStringLiteral("play greeting");
        if (!text.isEmpty()) text += QStringLiteral("& ");
        text += QStringLiteral("hang up");
    }
    if (entry.Action & pbPageMe) {
        if (!text.isEmpty()) text += QStringLiteral("& ");
        text += QStringLiteral("page me");
    }
    return text;
}

// A comma goes before each digit whose remaining count is a multiple of three: 1234567 has 7
// digits, so commas precede indexes 1 and 4, giving "1,234,567".
QString CalledText(std::int32_t timesCalled) {
    // "%u": a negative count read from a damaged file shows as its unsigned value.
    const QString digits = QString::number(static_cast<std::uint32_t>(timesCalled));
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

// The greeting and sound columns show only the file-name part of the stored path; an unknown
// column gives an empty text.
QString ColumnText(const TPhoneBookEntry &entry, int column) {
    switch (column) {
    case pcOriginalName: return FieldText(entry.OriginalName);
    case pcDisplayName: return FieldText(entry.DisplayName);
    case pcNumber: return FieldText(entry.Number);
    case pcGreeting: return FileNamePart(FieldText(entry.PersonalGreeting));
    case pcAction: return ActionText(entry);
    case pcCalled: return CalledText(entry.TimesCalled);
    case pcNotifySound: return FileNamePart(FieldText(entry.NotifySound));
    default: return QString();
    }
}

// Value-initialised, so KeyType, Action and TimesCalled are all 0.
TPhoneBookEntry NewPhoneBookEntry(const QString &displayName, const QString &number,
                                  const QString &originalName) {
    TPhoneBookEntry e{};
    SetFieldText(e.DisplayName, displayName);
    SetFieldText(e.Number, number);
    SetFieldText(e.OriginalName, originalName);
    return e;
}

// ---- the phone book -------------------------------------------------------------------------

TPhoneBook::TPhoneBook() {
    // The system's string comparison: the user's language, letter case a tie-breaker only.
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    // With numeric mode off, "10" sorts before "9".
    collator_.setNumericMode(false);
}

TPhoneBook::~TPhoneBook() = default;

// An index out of range gives null rather than failing.
TPhoneBookEntry *TPhoneBook::Entry(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

// The hash lookup rejects foreign pointers before the linear scan; entries are matched by address,
// so a copy of a stored entry is never found.
int TPhoneBook::IndexOf(const TPhoneBookEntry *entry) const {
    if (!entry || !Contains(entry)) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == entry) return static_cast<int>(i);
    return -1;
}

// Key type 0 takes the number's digits and type 1 the trimmed original name; any other type gets
// an empty text and is left out of the lookup lists.
TPhoneBook::Key TPhoneBook::MakeKey(const TPhoneBookEntry &entry) {
    Key key;
    key.type = entry.KeyType;
    std::string text;
    if (entry.KeyType == 0)
        text = DigitsOf(entry.Number, sizeof entry.Number);
    else if (entry.KeyType == 1)
        text = TrimmedName(entry.OriginalName, sizeof entry.OriginalName);
    // Truncated to the 35 bytes of key.text; a digit string is at most 32, since Number has 32
    // bytes.
    key.length = static_cast<std::uint8_t>(std::min(text.size(), sizeof key.text));
    std::memcpy(key.text, text.data(), key.length);
    return key;
}

// keys_ and heads_ are renewed together because Matches reads both; the slot lists cache them, so
// they must be rebuilt.
void TPhoneBook::SetKey(std::size_t index, const TPhoneBookEntry &entry) {
    indexDirty_ = true;
    keys_[index] = MakeKey(entry);
    heads_[index] = MakeHead(keys_[index]);
}

// Because IndexOf compares addresses, a hit means the caller edited the stored entry itself, so
// only termination and rekeying remain. Unlike EntryChanged, this does not call OnEntryChanged.
TPhoneBookEntry *TPhoneBook::AddOrUpdatePhoneBookItem(const TPhoneBookEntry &entry) {
    const int index = IndexOf(&entry);
    if (index >= 0) {
        TPhoneBookEntry *e = items_[static_cast<std::size_t>(index)].get();
        TerminateFields(*e);
        SetKey(static_cast<std::size_t>(index), *e);
        return e;
    }
    return Append(entry);
}

// Each push keeps index i the same row in items_, keys_ and heads_. The entry lives on the heap,
// so its address survives the vector growing, until Remove or Clear.
TPhoneBookEntry *TPhoneBook::Append(const TPhoneBookEntry &entry) {
    indexDirty_ = true;
    auto copy = std::make_unique<TPhoneBookEntry>(entry);
    TerminateFields(*copy);
    keys_.push_back(MakeKey(*copy));
    heads_.push_back(MakeHead(keys_.back()));
    members_.insert(copy.get());
    items_.push_back(std::move(copy));
    return items_.back().get();
}

// Null or foreign pointers are ignored; the key is renewed before listeners see the entry.
void TPhoneBook::EntryChanged(const TPhoneBookEntry *entry) {
    const int index = IndexOf(entry);
    if (index < 0) return;
    TPhoneBookEntry *e = items_[static_cast<std::size_t>(index)].get();
    SetKey(static_cast<std::size_t>(index), *e);
    if (OnEntryChanged) OnEntryChanged(e);
}

// Erases the same index from all parallel containers; freeing the unique_ptr leaves any pointer
// still held elsewhere dangling.
bool TPhoneBook::Remove(const TPhoneBookEntry *entry) {
    const int index = IndexOf(entry);
    if (index < 0) return false;
    indexDirty_ = true;
    members_.erase(entry);
    items_.erase(items_.begin() + index);
    keys_.erase(keys_.begin() + index);
    heads_.erase(heads_.begin() + index);
    return true;
}

void TPhoneBook::Clear() {
    indexDirty_ = true;
    members_.clear();
    items_.clear();
    keys_.clear();
    heads_.clear();
}

// Clearing first means a missing file leaves the book empty. Reservation assumes 668-byte records;
// a trailing partial record is dropped by the read loop, so a 1340-byte file gives 2 entries and
// ignores 4 bytes.
int TPhoneBook::LoadPhoneBook(const QString &fileName) {
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const qint64 size = file.size();
    if (size > 0) {
        items_.reserve(static_cast<std::size_t>(size / qint64(sizeof(TPhoneBookEntry))));
        keys_.reserve(items_.capacity());
        heads_.reserve(items_.capacity());
        members_.reserve(items_.capacity());
    }
    TPhoneBookEntry entry;
    // Each full read fills every byte of entry before Append copies it; the first short read ends
    // the loop.
    while (file.read(reinterpret_cast<char *>(&entry), sizeof entry) == qint64(sizeof entry))
        Append(entry);
    return Count();
}

// Raw entry bytes are written in row order; the ok chain stops at the first failed write, and
// Commit runs only when every write succeeded.
bool TPhoneBook::SavePhoneBook(const QString &fileName) {
    errorText_.clear();
    TAtomicFile file(fileName);
    bool ok = file.Open();
    for (std::size_t i = 0; ok && i < items_.size(); ++i)
        ok = file.Write(items_[i].get(), sizeof(TPhoneBookEntry));
    if (ok) ok = file.Commit();
    if (!ok) errorText_ = file.ErrorText();
    return ok;
}

namespace {

// Whether the first characters already decide the wildcard comparison: 1 match, 0 no match,
// -1 the rest must be compared.
inline int DecideByFirst(std::uint8_t keyLength, char key, const std::string &value) {
    // Agrees with WildcardMatch: an empty key matches anything, and a non-empty key never matches
    // an empty value. For example key "5…" against value "4…" gives 0.
    if (keyLength == 0) return 1;
    if (value.empty()) return 0;
    const char v = value[0];
    if (key == '*' || v == '*') return 1;
    if (key == '?' || v == '?') return -1;
    return key == v ? -1 : 0;
}

} // namespace

namespace {

// The first eight characters of a text, the first in the lowest byte; true when none of them
// is a wildcard.
bool Prefix(const char *text, std::size_t length, std::uint64_t &prefix) {
    // Packs bytes little-endian, so "12" gives 0x3231 and the unused high bytes stay zero.
    prefix = 0;
    bool plain = true;
    const std::size_t n = std::min<std::size_t>(length, 8);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '*' || c == '?') plain = false;
        prefix |= std::uint64_t(c) << (8 * i);
    }
    return plain;
}

} // namespace

struct TPhoneBook::Value {
    // Holds a reference, so it must not outlive the string; FindPhoneBookEntry keeps digits and
    // name alive past byNumber and byName.
    explicit Value(const std::string &t) : text(t) { plain = Prefix(t.data(), t.size(), prefix); }
    const std::string &text;
    std::uint64_t prefix = 0;
    bool plain = true;
};

// Rows are visited in increasing order, so every list is in row order, which the walks depend on.
// wild_ holds keys that are empty or start with '*' or '?', byFirst_ holds the others by first
// byte, and all_ holds every row of the type.
void TPhoneBook::EnsureIndex() const {
    if (!indexDirty_) return;
    for (int t = 0; t < 2; ++t) {
        wild_[t].clear();
        all_[t].clear();
        for (auto &list : byFirst_[t])
            list.clear();
    }
    for (std::size_t i = 0; i < heads_.size(); ++i) {
        const Head h = heads_[i];
        if (h.type > 1) continue;
        Slot slot;
        slot.index = static_cast<std::uint32_t>(i);
        slot.length = h.length;
        slot.plain = Prefix(keys_[i].text, h.length, slot.prefix);
        all_[h.type].push_back(slot);
        if (h.length == 0 || h.first == '*' || h.first == '?')
            wild_[h.type].push_back(slot);
        else
            byFirst_[h.type][static_cast<unsigned char>(h.first)].push_back(slot);
    }
    indexDirty_ = false;
}

// The first character settles most rows; only the undecided ones get the full wildcard comparison.
bool TPhoneBook::Matches(std::size_t index, const std::string &value) const {
    const Head h = heads_[index];
    const int decided = DecideByFirst(h.length, h.first, value);
    if (decided >= 0) return decided == 1;
    const Key &k = keys_[index];
    return WildcardMatch(k.text, k.length, value.data(), value.size());
}

// Key "555" masks 3 bytes: against "5551234" they are equal and the key is at most 8 long, so it
// matches. Against "55" the third byte is 0 versus '5', so it fails, as WildcardMatch would. Keys
// longer than 8 still fall through to the full comparison.
bool TPhoneBook::Matches(const Slot &slot, const Value &value) const {
    if (slot.plain && value.plain) {
        // Without wildcards the first characters compare as one number; a value that ends
        // early has zeros where the key has characters.
        const std::size_t n = std::min<std::size_t>(slot.length, 8);
        const std::uint64_t mask = n == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
        if ((slot.prefix ^ value.prefix) & mask) return false;
        if (slot.length <= 8) return true;
    }
    return Matches(slot.index, value.text);
}

// The caller's number and name are normalised the same way MakeKey normalises keys, so they
// compare byte for byte.
TPhoneBookEntry *TPhoneBook::FindPhoneBookEntry(const TCallRecord &record) const {
    const std::string digits = DigitsOf(record.Number, sizeof record.Number);
    const std::string name = TrimmedName(record.CallerName, sizeof record.CallerName);
    const Value byNumber(digits);
    const Value byName(name);
    EnsureIndex();

    // The first matching row is the smallest row that matches in any of the lists that can
    // hold a match; each list is in row order.
    const std::size_t none = items_.size();
    std::size_t found = none;
    auto walk = [&](const Slots &slots, const Value &value) {
        for (const Slot &slot : slots) {
            // Lists are in row order, so once a slot reaches the best row found, nothing further
            // in this list can win.
            if (slot.index >= found) return;
            if (Matches(slot, value)) {
                found = slot.index;
                return;
            }
        }
    };
    walk(wild_[0], byNumber);
    // The digits never hold a wildcard, so among keys that start with a plain character only those
    // starting with digits[0] can match.
    if (!digits.empty()) walk(byFirst_[0][static_cast<unsigned char>(digits[0])], byNumber);
    walk(wild_[1], byName);
    // With an empty name, only keys that are empty or start with a wildcard can match, and wild_
    // has already covered those.
    if (!name.empty()) {
        // A wildcard in the caller's name can stand for any key's first character.
        if (name[0] == '*' || name[0] == '?')
            walk(all_[1], byName);
        else
            walk(byFirst_[1][static_cast<unsigned char>(name[0])], byName);
    }
    if (found == none) return nullptr;
    // The exact test uses length and memcmp, so a key containing '*' or '?' never counts as exact
    // against digits. With no digits it looks for an empty number key in wild_. The first such row
    // is returned.
    if (heads_[found].type == 1) {
        // A number entry for exactly this number says more about the caller than a name.
        const Slots &slots =
            digits.empty() ? wild_[0] : byFirst_[0][static_cast<unsigned char>(digits[0])];
        for (const Slot &slot : slots) {
            // These are cheap rejections: the length must equal the digit count, and a plain
            // prefix must equal the caller's; both prefixes are zero above that length.
            if (slot.length != digits.size() || (slot.plain && slot.prefix != byNumber.prefix))
                continue;
            if (std::memcmp(keys_[slot.index].text, digits.data(), slot.length) == 0)
                return items_[slot.index].get();
        }
    }
    return items_[found].get();
}

// The name is filled whether or not an entry is found.
bool TPhoneBook::LookUpCallerName(const TCallRecord &record, QString *name) const {
    const TPhoneBookEntry *entry = FindPhoneBookEntry(record);
    if (name) *name = entry ? FieldText(entry->DisplayName) : FieldText(record.CallerName);
    return entry != nullptr;
}

// Every row is compared with each later one, so three equal rows give (0,1), (0,2) and (1,2). Name
// entries compare display names case-sensitively, up to 32 bytes, and key types above 1 are never
// paired.
std::vector<std::pair<int, int>> TPhoneBook::FindDuplicates() const {
    std::vector<std::pair<int, int>> out;
    const int n = Count();
    // Number entries compare by their digits, which the keys already hold.
    for (int i = 0; i < n; ++i) {
        const TPhoneBookEntry &a = *items_[static_cast<std::size_t>(i)];
        const Key &ka = keys_[static_cast<std::size_t>(i)];
        for (int j = i + 1; j < n; ++j) {
            const TPhoneBookEntry &b = *items_[static_cast<std::size_t>(j)];
            if (a.KeyType != b.KeyType) continue;
            if (a.KeyType == 1) {
                if (std::strncmp(a.DisplayName, b.DisplayName, sizeof a.DisplayName) == 0)
                    out.emplace_back(i, j);
            } else if (a.KeyType == 0) {
                const Key &kb = keys_[static_cast<std::size_t>(j)];
                if (ka.length == kb.length && std::memcmp(ka.text, kb.text, ka.length) == 0)
                    out.emplace_back(i, j);
            }
        }
    }
    return out;
}

// Results are reduced to -1, 0 or 1 before down negates them.
int TPhoneBook::Compare(const TPhoneBookEntry &a, const TPhoneBookEntry &b, int column,
                        bool down) const {
    int result;
    if (column == pcCalled) {
        // Ascending counts; the first click on the column (down) puts the most frequent first.
        result = a.TimesCalled < b.TimesCalled ? -1 : a.TimesCalled > b.TimesCalled ? 1 : 0;
    } else {
        result = collator_.compare(ColumnText(a, column), ColumnText(b, column));
        result = result < 0 ? -1 : result > 0 ? 1 : 0;
    }
    return down ? -result : result;
}

// Sorts a permutation of row indexes and then moves items, keys and heads by it, so the parallel
// vectors stay aligned. members_ needs no change because addresses stay the same, but the slot
// indexes go stale, hence the dirty flag.
void TPhoneBook::Sort(int column, bool down) {
    if (column < 0 || column >= PhoneBookColumnCount) column = pcOriginalName;
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (column == pcCalled) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return Compare(*items_[x], *items_[y], column, down) < 0;
        });
    } else {
        // Each text once, not once per comparison.
        std::vector<QString> texts(items_.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = ColumnText(*items_[i], column);
        // With down, r > 0 still leaves equal texts in their current order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            const int r = collator_.compare(texts[x], texts[y]);
            return down ? r > 0 : r < 0;
        });
    }
    std::vector<std::unique_ptr<TPhoneBookEntry>> items(items_.size());
    std::vector<Key> keys(keys_.size());
    std::vector<Head> heads(heads_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        items[i] = std::move(items_[order[i]]);
        keys[i] = keys_[order[i]];
        heads[i] = heads_[order[i]];
    }
    items_ = std::move(items);
    keys_ = std::move(keys);
    heads_ = std::move(heads);
    indexDirty_ = true;
}

} // namespace veltrin
