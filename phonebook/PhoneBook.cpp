#include "phonebook/PhoneBook.h"

namespace veltrin {

TPhoneBookEntry *TPhoneBook::FindPhoneBookEntry(const TCallRecord &) { return nullptr; }

} // namespace veltrin
