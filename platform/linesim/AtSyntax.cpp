#include "platform/linesim/AtSyntax.h"

#include <cstring>

namespace veltrin::linesim {

bool ParseInt(const QByteArray &text, int *value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) *value = v;
    return ok;
}

QList<QByteArray> SplitTop(const QByteArray &value) {
    QList<QByteArray> parts;
    QByteArray cur;
    int depth = 0;
    for (char c : value) {
        if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
        if (c == ',' && depth == 0) {
            parts.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    parts.append(cur);
    return parts;
}

const char *ResultNumber(const char *text) {
    static const struct {
        const char *text, *code;
    } kCodes[] = {{"OK", "0"},         {"CONNECT", "1"},   {"RING", "2"},
                  {"NO CARRIER", "3"}, {"ERROR", "4"},     {"NO DIALTONE", "6"},
                  {"BUSY", "7"},       {"NO ANSWER", "8"}, {"VCON", "9"}};
    for (const auto &c : kCodes)
        if (strcmp(c.text, text) == 0) return c.code;
    return text;
}

} // namespace veltrin::linesim
