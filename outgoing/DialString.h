#pragma once

// Turning a number as the user typed it into the string the modem dials, by the area-code and
// long-distance rules of the Dialing options.

#include <QByteArray>
#include <QList>

namespace veltrin {

struct TSettings;

// Writes the dial string of number into output; true when the call is local (not charged).
// A number that does not have exactly ten dialable characters (digits, letters, '#', '*') is
// dialed as it is and counts as local; one that starts with '1' is dialed as it is and charged.
bool FormatDialString(const QByteArray &number, const TSettings &settings, QByteArray &output);

// The local area codes of the LocalAreaCodes setting (at most 10, each at most 4 characters).
QList<QByteArray> LocalAreaCodes(const TSettings &settings);

} // namespace veltrin
