#include "phonebook/PhoneBook.h"

#include "history/CallLog.h"
#include "phonebook/AtomicFile.h"

#include <QFile>
#include <QLocale>

#include <cstring>

namespace veltrin {

namespace {

std::size_t BoundedLength(const char *text, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && text[n] != '\0') ++n;
    return n;
}

std::string DigitsOf(const char *text, std::size_t capacity) {
    std::string out;
    const std::size_t n = BoundedLength(text, capacity);
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] >= '0' && text[i] <= '9') out.push_back(text[i]);
    return out;
}

std::string TrimmedName(const char *text, std::size_t capacity) {
    std::size_t end = BoundedLength(text, capacity);
    std::size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text + begin, end - begin);
}

// A file that is not a phone book may hold fields without their terminator: every reader of an
// entry may count on one.
template <std::size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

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
    return number ? DigitsOf(number, std::strlen(number)) : std::string();
}

std::string NormalizeName(const char *name) {
    return name ? TrimmedName(name, std::strlen(name)) : std::string();
}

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

QString FileNamePart(const QString &path) {
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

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
    collator_.setNumericMode(false);
}

TPhoneBook::~TPhoneBook() = default;

TPhoneBookEntry *TPhoneBook::Entry(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

int TPhoneBook::IndexOf(const TPhoneBookEntry *entry) const {
    if (!entry || !Contains(entry)) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == entry) return static_cast<int>(i);
    return -1;
}

TPhoneBook::Key TPhoneBook::MakeKey(const TPhoneBookEntry &entry) {
    Key key;
    key.type = entry.KeyType;
    std::string text;
    if (entry.KeyType == 0) text = DigitsOf(entry.Number, sizeof entry.Number);
    else if (entry.KeyType == 1) text = TrimmedName(entry.OriginalName, sizeof entry.OriginalName);
    key.length = static_cast<std::uint8_t>(std::min(text.size(), sizeof key.text));
    std::memcpy(key.text, text.data(), key.length);
    return key;
}

TPhoneBookEntry *TPhoneBook::AddOrUpdatePhoneBookItem(const TPhoneBookEntry &entry) {
    const int index = IndexOf(&entry);
    if (index >= 0) {
        TPhoneBookEntry *e = items_[static_cast<std::size_t>(index)].get();
        TerminateFields(*e);
        keys_[static_cast<std::size_t>(index)] = MakeKey(*e);
        return e;
    }
    return Append(entry);
}

TPhoneBookEntry *TPhoneBook::Append(const TPhoneBookEntry &entry) {
    auto copy = std::make_unique<TPhoneBookEntry>(entry);
    TerminateFields(*copy);
    keys_.push_back(MakeKey(*copy));
    members_.insert(copy.get());
    items_.push_back(std::move(copy));
    return items_.back().get();
}

void TPhoneBook::EntryChanged(const TPhoneBookEntry *entry) {
    const int index = IndexOf(entry);
    if (index < 0) return;
    TPhoneBookEntry *e = items_[static_cast<std::size_t>(index)].get();
    keys_[static_cast<std::size_t>(index)] = MakeKey(*e);
    if (OnEntryChanged) OnEntryChanged(e);
}

bool TPhoneBook::Remove(const TPhoneBookEntry *entry) {
    const int index = IndexOf(entry);
    if (index < 0) return false;
    members_.erase(entry);
    items_.erase(items_.begin() + index);
    keys_.erase(keys_.begin() + index);
    return true;
}

void TPhoneBook::Clear() {
    members_.clear();
    items_.clear();
    keys_.clear();
}

int TPhoneBook::LoadPhoneBook(const QString &fileName) {
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const qint64 size = file.size();
    if (size > 0) {
        items_.reserve(static_cast<std::size_t>(size / qint64(sizeof(TPhoneBookEntry))));
        keys_.reserve(items_.capacity());
        members_.reserve(items_.capacity());
    }
    TPhoneBookEntry entry;
    while (file.read(reinterpret_cast<char *>(&entry), sizeof entry) == qint64(sizeof entry))
        Append(entry);
    return Count();
}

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

TPhoneBookEntry *TPhoneBook::FindPhoneBookEntry(const TCallRecord &record) const {
    const std::string digits = DigitsOf(record.Number, sizeof record.Number);
    const std::string name = TrimmedName(record.CallerName, sizeof record.CallerName);
    const std::size_t n = keys_.size();
    std::size_t found = n;
    for (std::size_t i = 0; i < n; ++i) {
        const Key &k = keys_[i];
        if (k.type == 0) {
            if (WildcardMatch(k.text, k.length, digits.data(), digits.size())) {
                found = i;
                break;
            }
        } else if (k.type == 1) {
            if (WildcardMatch(k.text, k.length, name.data(), name.size())) {
                found = i;
                break;
            }
        }
    }
    if (found == n) return nullptr;
    if (keys_[found].type == 1) {
        // A number entry for exactly this number says more about the caller than a name.
        for (std::size_t i = 0; i < n; ++i) {
            const Key &k = keys_[i];
            if (k.type == 0 && k.length == digits.size() &&
                std::memcmp(k.text, digits.data(), k.length) == 0)
                return items_[i].get();
        }
    }
    return items_[found].get();
}

bool TPhoneBook::LookUpCallerName(const TCallRecord &record, QString *name) const {
    const TPhoneBookEntry *entry = FindPhoneBookEntry(record);
    if (name) *name = entry ? FieldText(entry->DisplayName) : FieldText(record.CallerName);
    return entry != nullptr;
}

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

void TPhoneBook::Sort(int column, bool down) {
    if (column < 0 || column >= PhoneBookColumnCount) column = pcOriginalName;
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (column == pcCalled) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return Compare(*items_[x], *items_[y], column, down) < 0;
        });
    } else {
        // Each text once, not once per comparison.
        std::vector<QString> texts(items_.size());
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = ColumnText(*items_[i], column);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            const int r = collator_.compare(texts[x], texts[y]);
            return down ? r > 0 : r < 0;
        });
    }
    std::vector<std::unique_ptr<TPhoneBookEntry>> items(items_.size());
    std::vector<Key> keys(keys_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        items[i] = std::move(items_[order[i]]);
        keys[i] = keys_[order[i]];
    }
    items_ = std::move(items);
    keys_ = std::move(keys);
}

} // namespace veltrin
