#pragma once

// The settings record, stored byte for byte as "VELTRIN.CNF" in the start directory, the
// password gate and the per-user values kept beside it.

#include "support/StartDirectory.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace veltrin {

inline constexpr std::uint32_t SettingsVersion = 769; // 0x0301
inline constexpr const char *SettingsFileName = "VELTRIN.CNF";
// Columns of the outgoing call history list: Name, Number Dialed, To Pager, Date, Length, Cost.
inline constexpr int OutgoingHistoryColumns = 6;

// Little-endian, 3944 bytes; the layout is the file format. Bit fields fill each byte from its
// least significant bit, which is how GCC and Clang lay them out on little-endian targets; the
// tests check the bytes. Text fields are zero-terminated Latin-1 in fixed buffers (the capacity
// includes the terminator): read and write them with FieldText / SetFieldText.
struct TSettings {
    std::uint32_t Version; // 0
    // byte 4
    std::int8_t PageMode : 3; // 0 never, 1 every call, 2 normally
    std::uint8_t FlashCaller : 1;
    std::uint8_t ShowToCallTab : 1;
    std::uint8_t ConnectAtStartup : 1;
    std::uint8_t TenDigitDialing : 1;
    std::uint8_t AllowRemotePage : 1;
    // byte 5
    std::uint8_t Reserved5Bit0 : 1;
    std::uint8_t MinimizeToSysTray : 1;
    std::uint8_t PwStopListening : 1;
    std::uint8_t PwDeleteFromHistory : 1;
    std::uint8_t PwConnectToInternet : 1;
    std::uint8_t PwDialNumber : 1;
    std::uint8_t ShowHints : 1;
    std::uint8_t PwListenToMessages : 1;
    // byte 6
    std::uint8_t ShowOutgoingCalls : 1;
    std::uint8_t UseSpeakerPhone : 1;
    std::uint8_t WaitForDialtone : 1;
    std::uint8_t Reserved6Bits : 5;
    std::uint8_t Reserved7;                // 7
    std::int32_t FlashTime;                // 8
    std::uint8_t Reserved12[4];            // 12
    double PageWait;                       // 16, minutes
    std::int32_t LastBackupTime;           // 24, seconds since 1970; 0 = never
    std::int32_t RingsToAnswer;            // 28
    std::int32_t MaxItems;                 // 32
    std::uint8_t Reserved36[4];            // 36
    std::int32_t HistoryColumnWidths[5];   // 40
    std::int32_t PhoneBookColumnWidths[4]; // 60
    std::int32_t SetupTabIndex;            // 76
    std::int32_t RemoteSpeakerphoneCode;   // 80
    std::uint8_t Reserved84[12];           // 84
    std::int32_t MainLeft;                 // 96
    std::int32_t MainTop;                  // 100
    std::int32_t MainWidth;                // 104
    std::int32_t MainHeight;               // 108
    char InternetLink[260];                // 112
    char RingSound[260];                   // 372
    std::uint8_t Reserved632[256];         // 632
    char LocalAreaCodes[80];               // 888
    char LongDistancePrefix[80];           // 968
    char PagerNumber[80];                  // 1048
    char PostPageNumber[12];               // 1128
    char ModemName[80];                    // 1140
    char Password[16];                     // 1220
    std::uint8_t HistorySortDown[20];      // 1236
    std::uint8_t PageHours[7][24];         // 1256, [day, 0 = Sunday][hour]
    std::uint8_t Reserved1424[108];        // 1424
    std::int32_t SetupLeft;                // 1532
    std::int32_t SetupTop;                 // 1536
    std::int32_t SetupWidth;               // 1540
    std::int32_t SetupHeight;              // 1544
    std::int32_t MaxRecordTime;            // 1548
    std::int32_t HistorySortColumn;        // 1552
    std::uint8_t Reserved1556[4];          // 1556
    std::int32_t PhoneBookSortColumn;      // 1560
    std::uint8_t Reserved1564[4];          // 1564
    std::int32_t TopPanelHeight;           // 1568
    std::uint8_t Reserved1572[1868];       // 1572
    std::uint8_t PhoneBookSortDown[10];    // 3440
    char RemoteAccessCode[8];              // 3450
    char NextMessageKey;                   // 3458
    char PreviousMessageKey;               // 3459
    char RewindMessageKey;                 // 3460
    std::uint8_t Reserved3461[11];         // 3461
    std::int32_t FirstMinutes;             // 3472
    std::uint8_t Reserved3476[4];          // 3476
    double FirstMinutesCost;               // 3480
    double AdditionalMinuteCost;           // 3488
    std::int32_t OutgoingColumnWidths[10]; // 3496
    std::int32_t TreeWidth;                // 3536
    std::int32_t ToCallPanelHeight;        // 3540
    std::uint8_t OutgoingSortDown[12];     // 3544
    char SpeechText[80];                   // 3556
    // byte 3636
    std::uint8_t SpeakOnCall : 1;
    std::uint8_t SpeakOnDial : 1;
    std::uint8_t Reserved3636Bits : 6;
    std::uint8_t Reserved3637;    // 3637
    std::uint16_t SpeechPitch;    // 3638
    std::uint16_t SpeechSpeed;    // 3640
    std::uint8_t Reserved3642[6]; // 3642
    char LogFile[260];            // 3648
    char PreDialString[32];       // 3908
    std::uint8_t Reserved3940[4]; // 3940
};

static_assert(sizeof(TSettings) == 3944);
static_assert(offsetof(TSettings, Version) == 0);
static_assert(offsetof(TSettings, Reserved7) == 7);
static_assert(offsetof(TSettings, FlashTime) == 8);
static_assert(offsetof(TSettings, PageWait) == 16);
static_assert(offsetof(TSettings, LastBackupTime) == 24);
static_assert(offsetof(TSettings, RingsToAnswer) == 28);
static_assert(offsetof(TSettings, MaxItems) == 32);
static_assert(offsetof(TSettings, HistoryColumnWidths) == 40);
static_assert(offsetof(TSettings, PhoneBookColumnWidths) == 60);
static_assert(offsetof(TSettings, SetupTabIndex) == 76);
static_assert(offsetof(TSettings, RemoteSpeakerphoneCode) == 80);
static_assert(offsetof(TSettings, MainLeft) == 96);
static_assert(offsetof(TSettings, MainTop) == 100);
static_assert(offsetof(TSettings, MainWidth) == 104);
static_assert(offsetof(TSettings, MainHeight) == 108);
static_assert(offsetof(TSettings, InternetLink) == 112);
static_assert(offsetof(TSettings, RingSound) == 372);
static_assert(offsetof(TSettings, LocalAreaCodes) == 888);
static_assert(offsetof(TSettings, LongDistancePrefix) == 968);
static_assert(offsetof(TSettings, PagerNumber) == 1048);
static_assert(offsetof(TSettings, PostPageNumber) == 1128);
static_assert(offsetof(TSettings, ModemName) == 1140);
static_assert(offsetof(TSettings, Password) == 1220);
static_assert(offsetof(TSettings, HistorySortDown) == 1236);
static_assert(offsetof(TSettings, PageHours) == 1256);
static_assert(offsetof(TSettings, SetupLeft) == 1532);
static_assert(offsetof(TSettings, SetupTop) == 1536);
static_assert(offsetof(TSettings, SetupWidth) == 1540);
static_assert(offsetof(TSettings, SetupHeight) == 1544);
static_assert(offsetof(TSettings, MaxRecordTime) == 1548);
static_assert(offsetof(TSettings, HistorySortColumn) == 1552);
static_assert(offsetof(TSettings, PhoneBookSortColumn) == 1560);
static_assert(offsetof(TSettings, TopPanelHeight) == 1568);
static_assert(offsetof(TSettings, PhoneBookSortDown) == 3440);
static_assert(offsetof(TSettings, RemoteAccessCode) == 3450);
static_assert(offsetof(TSettings, NextMessageKey) == 3458);
static_assert(offsetof(TSettings, PreviousMessageKey) == 3459);
static_assert(offsetof(TSettings, RewindMessageKey) == 3460);
static_assert(offsetof(TSettings, FirstMinutes) == 3472);
static_assert(offsetof(TSettings, FirstMinutesCost) == 3480);
static_assert(offsetof(TSettings, AdditionalMinuteCost) == 3488);
static_assert(offsetof(TSettings, OutgoingColumnWidths) == 3496);
static_assert(offsetof(TSettings, TreeWidth) == 3536);
static_assert(offsetof(TSettings, ToCallPanelHeight) == 3540);
static_assert(offsetof(TSettings, OutgoingSortDown) == 3544);
static_assert(offsetof(TSettings, SpeechText) == 3556);
static_assert(offsetof(TSettings, Reserved3637) == 3637);
static_assert(offsetof(TSettings, SpeechPitch) == 3638);
static_assert(offsetof(TSettings, SpeechSpeed) == 3640);
static_assert(offsetof(TSettings, LogFile) == 3648);
static_assert(offsetof(TSettings, PreDialString) == 3908);
static_assert(offsetof(TSettings, Reserved3940) == 3940);

// A text field as a string (up to its terminator, never past the buffer).
template <std::size_t N> QString FieldText(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return QString::fromLatin1(field, static_cast<qsizetype>(n));
}
// Stores text into a field, cut to fit and always terminated; the rest of the buffer is zeroed.
template <std::size_t N> void SetFieldText(char (&field)[N], const QString &text) {
    const QByteArray bytes = text.toLatin1();
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), n);
}
// True when the field holds a character above a blank.
template <std::size_t N> bool FieldHasText(const char (&field)[N]) {
    for (std::size_t i = 0; i < N && field[i] != '\0'; ++i)
        if (static_cast<unsigned char>(field[i]) > ' ') return true;
    return false;
}

// Fills the whole record with the defaults.
void SetDefaults(TSettings &settings);
// True when "VELTRIN.CNF" was read and carried the current version. A missing file is created
// from the defaults; an older or foreign one is re-saved as read, under the current version.
bool LoadSettings(TSettings &settings);
// Returns to the start directory, lets the main window capture its layout into the record, and
// writes "VELTRIN.CNF" (readable and writable by its owner only: it holds the password).
// True when the whole record was written.
bool SaveSettings(TSettings &settings, const std::function<void(TSettings &)> &captureLayout = {});

// Password-guarded actions.
enum TPasswordAction : int {
    paSetup = 0,
    paStopListening = 1,
    paDeleteFromHistory = 2,
    paConnectToInternet = 3,
    paDialNumber = 4,
    paListenToMessages = 5,
};
// PasswordOk, the gate that asks for the password, is settings/Getpasswordcode.

// Per-user text values: the "Settings" group of the user's "Zorvane/Veltrin" store.
// Reads the value (write false; missing reads as empty) or writes text (write true, returns it).
QString RegistrySetting(const QString &name, const QString &text, bool write);
// The same for another group of the same store (the speed-dial buttons use "SD1" ...).
QString RegistrySettingIn(const QString &group, const QString &name, const QString &text,
                          bool write);

} // namespace veltrin
