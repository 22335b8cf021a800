#pragma once

// The Dialer tab's logic: the spoken form of a dialled number, the dial history kept in
// "Dialer history.dat" (newest first, 64-byte records), and the ten speed-dial buttons kept in
// the per-user store under "SD1" to "SD10" with the values "Button Label" and "Number".

#include <QString>
#include <QStringList>

namespace veltrin {

inline constexpr const char *DialHistoryFileName = "Dialer history.dat";
inline constexpr int DialHistoryRecordSize = 64;
inline constexpr int DialHistoryMax = 20;
// The box holds what a history record can: 63 characters.
inline constexpr int DialNumberMaxLength = DialHistoryRecordSize - 1;
inline constexpr int SpeedDialButtons = 10;

// How a dial-pad number is read out ("Dialing %s"): a blank before every character followed by
// a digit, and '-' read as a pause (','). 555-1212 reads " 5 55 , 1 2 12".
QString SpokenDialNumber(const QString &number);

// The dial history, newest first.
class TDialHistory {
public:
    const QStringList &Entries() const { return entries_; }
    // Reads the file (a missing one leaves the list empty); returns the entries read.
    int Load();
    // Rewrites the file with the first 20 entries (temporary file, then renamed).
    bool Save() const;
    // A number was dialled: put at the top unless it is already there, and saved. True when the
    // list changed. A number further down stays where it is.
    bool Dialed(const QString &number);

private:
    QStringList entries_;
};

// One speed-dial button's texts (button 1 to 10); a missing group reads as empty.
struct TSpeedDial {
    QString Label;
    QString Number;
    bool IsEmpty() const { return Label.trimmed().isEmpty() && Number.trimmed().isEmpty(); }
};
TSpeedDial ReadSpeedDial(int button);
// Writes both values (creating the group when missing); false when the store failed.
bool WriteSpeedDial(int button, const TSpeedDial &dial);

} // namespace veltrin
