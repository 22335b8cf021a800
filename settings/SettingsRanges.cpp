/*
 * Checks values read from the settings file against fixed ranges, and fits stored window bounds
 * into a screen area. ClampSettingsRanges builds a fresh default record for its fallbacks, so they
 * match SetDefaults. Some fields fall back to that default when out of range, others are clamped
 * to the nearest end.
 */
#include "settings/SettingsRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veltrin {

int InRangeOr(int value, int low, int high, int fallback) {
    return value >= low && value <= high ? value : fallback;
}

// Non-finite values, NaN included, take the fallback.
double InRangeOr(double value, double low, double high, double fallback) {
    return std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

QRect SaneWindowBounds(int left, int top, int width, int height, const QSize &minimum,
                       const QRect &available) {
    // A zero or negative size means no bounds were stored; the empty rectangle tells the caller to
    // use its designed size.
    if (width <= 0 || height <= 0 || !available.isValid()) return {};
    // 64-bit arithmetic: the stored numbers may be anywhere in the int range.
    const auto clampLength = [](std::int64_t v, std::int64_t low, std::int64_t high) {
        // std::clamp needs low not above high. When the minimum exceeds the available length, the
        // low end drops to it, e.g. a minimum of 900 on a 768-high area gives 768.
        return static_cast<int>(std::clamp(v, std::min(low, high), high));
    };
    const int w = clampLength(width, minimum.width(), available.width());
    const int h = clampLength(height, minimum.height(), available.height());
    // The window may start anywhere that keeps it wholly inside the area. E.g. left -5000 and w
    // 800, on an area starting at 0 and 1920 wide, allow x in [0, 1120], so x is 0.
    const int x =
        clampLength(left, available.left(), std::int64_t(available.left()) + available.width() - w);
    const int y =
        clampLength(top, available.top(), std::int64_t(available.top()) + available.height() - h);
    return {x, y, w, h};
}

void ClampSettingsRanges(TSettings &s) {
    TSettings d;
    SetDefaults(d);
    // The 3-bit signed field holds -4 to 3; only 0, 1 and 2 are kept.
    if (s.PageMode < 0 || s.PageMode > 2) s.PageMode = d.PageMode;
    s.FlashTime = InRangeOr(s.FlashTime, 1, 999, d.FlashTime);
    s.PageWait = InRangeOr(s.PageWait, 0.0, 999.0, d.PageWait);
    if (s.LastBackupTime < 0) s.LastBackupTime = 0;
    s.RingsToAnswer = InRangeOr(s.RingsToAnswer, 0, 10, d.RingsToAnswer);
    // Clamped rather than replaced: 1000 becomes 200 and 0 becomes 5.
    s.MaxItems = std::clamp(s.MaxItems, 5, 200);
    // Zero keeps a column's designed width.
    for (auto &w : s.HistoryColumnWidths)
        w = InRangeOr(w, 0, MaxStoredLength, 0);
    for (auto &w : s.PhoneBookColumnWidths)
        w = InRangeOr(w, 0, MaxStoredLength, 0);
    for (auto &w : s.OutgoingColumnWidths)
        w = InRangeOr(w, -1, MaxStoredLength, -1);
    s.SetupTabIndex = InRangeOr(s.SetupTabIndex, 0, 20, 0);
    s.RemoteSpeakerphoneCode = InRangeOr(s.RemoteSpeakerphoneCode, 0, 99999999, 0);
    s.MaxRecordTime = InRangeOr(s.MaxRecordTime, 0, 8, d.MaxRecordTime);
    s.HistorySortColumn = InRangeOr(s.HistorySortColumn, 0, 19, 0);
    s.PhoneBookSortColumn = InRangeOr(s.PhoneBookSortColumn, 0, 9, 0);
    s.TopPanelHeight = std::clamp(s.TopPanelHeight, 10, MaxStoredLength);
    s.FirstMinutes = InRangeOr(s.FirstMinutes, 0, 99999, d.FirstMinutes);
    s.FirstMinutesCost = InRangeOr(s.FirstMinutesCost, 0.0, 1e6, d.FirstMinutesCost);
    s.AdditionalMinuteCost = InRangeOr(s.AdditionalMinuteCost, 0.0, 1e6, d.AdditionalMinuteCost);
    s.TreeWidth = InRangeOr(s.TreeWidth, 0, MaxStoredLength, d.TreeWidth);
    s.ToCallPanelHeight = std::clamp(s.ToCallPanelHeight, 30, MaxStoredLength);
    // Widened to int for the check; a stored 65535 falls back to the default of 100.
    s.SpeechPitch = std::uint16_t(InRangeOr(int(s.SpeechPitch), 30, 500, d.SpeechPitch));
    s.SpeechSpeed = std::uint16_t(InRangeOr(int(s.SpeechSpeed), 30, 500, d.SpeechSpeed));
    // Window bounds are checked against the screen where they are applied.
}

} // namespace veltrin
