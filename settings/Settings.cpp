/*
 * Reads, writes and fills in the settings record as one raw block of bytes, and reads or writes
 * per-user text values through QSettings. LoadSettings starts from SetDefaults and lays whatever
 * the file holds over it. It then terminates every text field and brings numbers into range before
 * anything reads them. A missing file, or one with another version, is written straight back.
 * SaveSettings lets a caller capture the window layout into the record first, and it stamps the
 * current version on every write.
 */
#include "settings/Settings.h"
#include "settings/SettingsRanges.h"

#include "support/Tfile.h"

#include <QSettings>

namespace veltrin {

namespace {

// Octal: read and write for the owner, nothing for group or others.
constexpr int OwnerOnly = 0600;

// Every text field ends in a terminator, whatever the file held, so that no reader runs past it.
void TerminateTexts(TSettings &s) {
    // Writing the last byte of each buffer caps any string at its capacity minus one, e.g. 15
    // characters for the 16-byte password.
    auto cut = [](auto &field) { field[sizeof field - 1] = '\0'; };
    cut(s.InternetLink);
    cut(s.RingSound);
    cut(s.LocalAreaCodes);
    cut(s.LongDistancePrefix);
    cut(s.PagerNumber);
    cut(s.PostPageNumber);
    cut(s.ModemName);
    cut(s.Password);
    cut(s.RemoteAccessCode);
    cut(s.SpeechText);
    cut(s.LogFile);
    cut(s.PreDialString);
}

} // namespace

void SetDefaults(TSettings &s) {
    // Zeroing first makes every field not named below start at zero, reserved bytes included.
    std::memset(static_cast<void *>(&s), 0, sizeof s);
    s.Version = SettingsVersion;
    s.PageMode = 2;
    s.FlashCaller = 1;
    s.ShowToCallTab = 1;
    s.MinimizeToSysTray = 1;
    s.PwStopListening = 1;
    s.PwDeleteFromHistory = 1;
    s.PwConnectToInternet = 1;
    s.PwDialNumber = 1;
    s.ShowHints = 1;
    s.PwListenToMessages = 1;
    s.FlashTime = 15;
    s.PageWait = 3.0;
    s.RingsToAnswer = 5;
    s.MaxItems = 200;
    for (auto &w : s.HistoryColumnWidths)
        w = 100;
    for (auto &w : s.PhoneBookColumnWidths)
        w = 100;
    SetFieldText(s.RingSound, QStringLiteral("%1/ring.wav").arg(QLatin1String("Personal Sounds")));
    SetFieldText(s.PostPageNumber, QStringLiteral("88"));
    // Paging hours start as 8 through 17 on each of the seven days.
    for (auto &day : s.PageHours)
        for (int hour = 8; hour <= 17; ++hour)
            day[hour] = 1;
    s.MaxRecordTime = 2;
    s.TopPanelHeight = 80;
    SetFieldText(s.RemoteAccessCode, QStringLiteral("947"));
    s.NextMessageKey = '3';
    s.PreviousMessageKey = '2';
    s.RewindMessageKey = '1';
    s.FirstMinutes = 20;
    s.FirstMinutesCost = 0.10;
    s.AdditionalMinuteCost = 0.10;
    // Only the six used outgoing columns get minus one; the other four entries stay zero.
    for (int i = 0; i < OutgoingHistoryColumns; ++i)
        s.OutgoingColumnWidths[i] = -1;
    s.TreeWidth = 160;
    s.ToCallPanelHeight = 100;
    SetFieldText(s.SpeechText, QStringLiteral("Veltrin is calling."));
    s.SpeechPitch = 100;
    s.SpeechSpeed = 100;
}

bool LoadSettings(TSettings &s) {
    SetDefaults(s);
    ReturnToStartDirectory();
    TFile file;
    if (!file.Open(QLatin1String(SettingsFileName), TFile::fmRead)) {
        // A file that cannot be opened is replaced by the defaults on disk, and the caller gets
        // false.
        SaveSettings(s);
        return false;
    }
    // A short file overwrites only its own length; the rest keeps the defaults.
    TSettings read;
    // read starts as the defaults, so bytes the file did not supply stay default. E.g. a 1000-byte
    // file replaces offsets 0 to 999 only, and a read giving 0 or less changes nothing.
    std::memcpy(static_cast<void *>(&read), &s, sizeof s);
    const int got = file.Read(&read, static_cast<int>(sizeof read));
    if (got > 0) std::memcpy(static_cast<void *>(&s), &read, static_cast<size_t>(got));
    TerminateTexts(s);

    // A blank speech text is rebuilt with the version numbers. A pitch under 30 gets 100 and a
    // speed under 30 gets 120, before the range check below.
    if (!FieldHasText(s.SpeechText))
        SetFieldText(s.SpeechText, QStringLiteral("Veltrin %1.%2.%3 is calling.")
                                       .arg(VELTRIN_VERSION_MAJOR)
                                       .arg(VELTRIN_VERSION_MINOR)
                                       .arg(VELTRIN_VERSION_BUILD));
    if (s.SpeechPitch < 30) s.SpeechPitch = 100;
    if (s.SpeechSpeed < 30) s.SpeechSpeed = 120;
    ClampSettingsRanges(s);

    // Another version is written back at once, with the clamped values and the current version, so
    // the next load returns true. The read handle is closed before the rewrite.
    if (s.Version != SettingsVersion) {
        file.Close();
        SaveSettings(s);
        return false;
    }
    return true;
}

bool SaveSettings(TSettings &s, const std::function<void(TSettings &)> &captureLayout) {
    ReturnToStartDirectory();
    // The capture runs before the file opens, so a failed open still leaves the captured layout in
    // the record.
    if (captureLayout) captureLayout(s);
    TFile file;
    if (!file.Open(QLatin1String(SettingsFileName), TFile::fmWrite | TFile::fmCreate, OwnerOnly))
        return false;
    // An older file may have been created readable by others; it holds the password.
    file.SetPermissions(OwnerOnly);
    // Every save stamps the current version, whatever the record held.
    s.Version = SettingsVersion;
    return file.Write(&s, static_cast<int>(sizeof s)) == static_cast<int>(sizeof s);
}

QString RegistrySettingIn(const QString &group, const QString &name, const QString &text,
                          bool write) {
    // The store is opened anew on every call, in INI format and the user's scope.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Zorvane"),
                    QStringLiteral("Veltrin"));
    store.beginGroup(group);
    if (write) {
        store.setValue(name, text);
        store.endGroup();
        store.sync();
        // When sync reports an error, the caller gets an empty string instead of the text.
        return store.status() == QSettings::NoError ? text : QString();
    }
    // A missing key gives an invalid value, which converts to an empty string.
    const QString value = store.value(name).toString();
    store.endGroup();
    return value;
}

QString RegistrySetting(const QString &name, const QString &text, bool write) {
    return RegistrySettingIn(QStringLiteral("Settings"), name, text, write);
}

} // namespace veltrin
