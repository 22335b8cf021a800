/*
 * Keeps only dial characters: subtracting 32 uppercases a to z, e.g. "555-12w" gives "55512W", and
 * scanning stops once 64 characters are kept.
 */
#include "platform/tapi/DialString.h"

namespace veltrin::tapi {

QByteArray SanitizeDialString(const QByteArray &dial) {
    QByteArray out;
    for (char c : dial) {
        const char u = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        if ((u >= '0' && u <= '9') || u == '*' || u == '#' || (u >= 'A' && u <= 'D') || u == 'W' ||
            u == ',' || u == '@' || u == '!' || u == ';' || u == 'T' || u == 'P')
            out.append(u);
        if (out.size() >= 64) break;
    }
    return out;
}

} // namespace veltrin::tapi
