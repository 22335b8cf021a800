/*
 * Holds the Dialer tab's logic that needs no widgets: the spoken form of a number, the dial
 * history stored as fixed 64-byte records, and the speed-dial values kept in the settings store.
 * TDialHistory keeps its list in memory. Load replaces the list from the file, and Dialed changes
 * it and rewrites the file through Save.
 */
#include "outgoing/DialPad.h"

#include "settings/Settings.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace veltrin {

QString SpokenDialNumber(const QString &number) {
    QString out;
    for (int i = 0; i < number.size(); ++i) {
        // A blank goes before each character whose next character is a digit, so "12" becomes "
        // 12". The last character never adds a blank.
        if (i + 1 < number.size() && number[i + 1].isDigit()) out += QLatin1Char(' ');
        out += number[i] == QLatin1Char('-') ? QLatin1Char(',') : number[i];
    }
    return out;
}

int TDialHistory::Load() {
    entries_.clear();
    QFile file(QString::fromLatin1(DialHistoryFileName));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    char record[DialHistoryRecordSize];
    while (file.read(record, DialHistoryRecordSize) == DialHistoryRecordSize) {
        // The terminator may be missing in a damaged file: the record's end stops the text.
        entries_ << QString::fromLatin1(record, int(strnlen(record, DialHistoryRecordSize - 1)));
        // The file holds 20; a longer one (written elsewhere) is not read without end.
        if (entries_.size() >= 1000) break;
    }
    return int(entries_.size());
}

bool TDialHistory::Save() const {
    QSaveFile file(QString::fromLatin1(DialHistoryFileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Only the first DialHistoryMax entries are written. Each is cut to 63 bytes and zero-padded,
    // so every record keeps a terminator.
    for (int i = 0; i < entries_.size() && i < DialHistoryMax; ++i) {
        char record[DialHistoryRecordSize] = {};
        const QByteArray text = entries_[i].toLatin1().left(DialNumberMaxLength);
        std::memcpy(record, text.constData(), std::size_t(text.size()));
        if (file.write(record, DialHistoryRecordSize) != DialHistoryRecordSize) {
            // A short write drops the temporary file, so the previous history file stays as it
            // was.
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

bool TDialHistory::Dialed(const QString &number) {
    // Only the top entry is compared, so redialling the last number changes nothing and writes
    // nothing.
    if (!entries_.isEmpty() && entries_.first() == number) return false;
    entries_.prepend(number);
    Save();
    return true;
}

namespace {
QString Group(int button) { return QStringLiteral("SD%1").arg(button); }
} // namespace

TSpeedDial ReadSpeedDial(int button) {
    if (button < 1 || button > SpeedDialButtons) return {};
    return {RegistrySettingIn(Group(button), QStringLiteral("Button Label"), QString(), false),
            RegistrySettingIn(Group(button), QStringLiteral("Number"), QString(), false)};
}

bool WriteSpeedDial(int button, const TSpeedDial &dial) {
    if (button < 1 || button > SpeedDialButtons) return false;
    // Each value counts as written only when what the store returns for the write equals the value
    // given.
    const bool label = RegistrySettingIn(Group(button), QStringLiteral("Button Label"), dial.Label,
                                         true) == dial.Label;
    const bool number = RegistrySettingIn(Group(button), QStringLiteral("Number"), dial.Number,
                                          true) == dial.Number;
    return label && number;
}

} // namespace veltrin
