#pragma once

// Sane ranges for the values of "VELTRIN.CNF" that size or place something. The file may be
// damaged or foreign: a window 100000 pixels wide, a column of -5 pixels or a wait of NaN
// minutes must not reach a widget or a timer.

#include "settings/Settings.h"

#include <QRect>
#include <QSize>

namespace veltrin {

// Longest stored length (column width, panel height) taken as it stands, in pixels.
inline constexpr int MaxStoredLength = 4000;

// The stored value when it lies within [low, high], else the fallback.
int InRangeOr(int value, int low, int high, int fallback);
double InRangeOr(double value, double low, double high, double fallback);

// Window bounds from the record: an empty rectangle when none were stored or they are
// unusable (then the caller uses its designed size). The size is cut to the available area and
// raised to the minimum; a window placed off the area is moved back onto it.
QRect SaneWindowBounds(int left, int top, int width, int height, const QSize &minimum,
                       const QRect &available);

// Brings every numeric field of a freshly read record into its range (defaults where a value
// is out of range); the record is then safe for the code that reads it without checking.
void ClampSettingsRanges(TSettings &settings);

} // namespace veltrin
