/*
 * Turns a typed number into the string the modem dials and decides whether the call is local.
 * LocalAreaCodes splits the LocalAreaCodes setting into short codes. FormatDialString then picks
 * the local, toll-free or long-distance form from the number's first three characters.
 */
#include "outgoing/DialString.h"

#include "settings/Settings.h"

#include <cstring>

namespace veltrin {

namespace {

bool Dialable(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' ||
           c == '*';
}

// Control characters count as blank, as well as the space.
bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

template <std::size_t N> QByteArray Field(const char (&field)[N]) {
    return QByteArray(field, int(strnlen(field, N)));
}

} // namespace

QList<QByteArray> LocalAreaCodes(const TSettings &settings) {
    const QByteArray text = Field(settings.LocalAreaCodes).left(80);
    QList<QByteArray> codes;
    QByteArray piece;
    // Closes the current piece: an empty piece is dropped, and once ten codes are kept any later
    // ones are ignored.
    auto close = [&] {
        if (!piece.isEmpty() && codes.size() < 10) codes << piece;
        piece.clear();
    };
    for (char c : text) {
        if (c == '\r' || c == '&' || c == ',' || c == ';') {
            close();
        } else if (!Blank(c) && piece.size() < 4) {
            piece += c;
        }
    }
    close();
    return codes;
}

bool FormatDialString(const QByteArray &number, const TSettings &settings, QByteArray &output) {
    int dialable = 0;
    for (char c : number)
        if (Dialable(c)) ++dialable;
    if (dialable != 10) {
        output = number;
        return true;
    }

    int i = 0;
    while (i < number.size() && Blank(number[i]))
        ++i;
    if (i < number.size() && number[i] == '1') {
        output = number.mid(i);
        return false;
    }

    QByteArray area;
    // The area ends at three characters or a space; a dash ends it only through the
    // three-character limit. The next loop skips spaces and dashes, so "555-123-4567" gives area
    // "555" and subscriber "123-4567".
    while (i < number.size() && area.size() < 3 && number[i] != ' ')
        area += number[i++];
    while (i < number.size() && (number[i] == ' ' || number[i] == '-'))
        ++i;
    QByteArray subscriber;
    for (; i < number.size() && subscriber.size() < 32; ++i)
        if (number[i] != ' ') subscriber += number[i];

    const QByteArray preDial = Field(settings.PreDialString);
    for (const QByteArray &code : LocalAreaCodes(settings)) {
        if (code.compare(area, Qt::CaseInsensitive) != 0) continue;
        output =
            settings.TenDigitDialing ? preDial + area + '-' + subscriber : preDial + subscriber;
        return true;
    }
    // Area codes 800 and 888 get a leading 1 but no pre-dial string, and the call counts as
    // charged.
    if (area == "888" || area == "800") {
        output = "1 " + area + ' ' + subscriber;
        return false;
    }
    if (FieldHasText(settings.LongDistancePrefix))
        output = preDial + Field(settings.LongDistancePrefix) + ", 1 " + area + ' ' + subscriber;
    else
        output = preDial + "1 " + area + ' ' + subscriber;
    return false;
}

} // namespace veltrin
