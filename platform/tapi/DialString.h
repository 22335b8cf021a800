#pragma once

#include <QByteArray>

namespace veltrin::tapi {

// The destination address of lineMakeCall made safe for any line: digits, * # A-D and the dial
// modifiers W , @ ! ; T P, letters in capitals, at most 64 characters. Everything else (spaces,
// dashes, parentheses, other letters, line breaks) is dropped, so an address can never carry a
// second command to a modem.
QByteArray SanitizeDialString(const QByteArray &dial);

} // namespace veltrin::tapi
