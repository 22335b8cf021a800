/*
 * Breaks AT command lines into their parts: decimal numbers, parameter lists split at top-level
 * commas, numeric result codes and single commands. TakeCommand removes what it consumed from the
 * front of the line it is given, so repeated calls walk a whole command line. Anything a command
 * does not use, such as a ';' or a dial string, stays in the line.
 */
#include "platform/linesim/AtSyntax.h"

#include <cctype>
#include <cstring>

namespace veltrin::linesim {

bool ParseInt(const QByteArray &text, int *value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) *value = v;
    return ok;
}

// Brackets raise and lower a depth count and only depth-0 commas split, so "1,[2,3],4" gives "1",
// "[2,3]" and "4"; an empty value gives one empty part.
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
    // Text without a numeric form comes back as the same pointer.
    return text;
}

AtCommand TakeCommand(QByteArray *line) {
    QByteArray &rest = *line;
    AtCommand command;
    // The line must not be empty; its first character chooses an extended command ('+' or '#') or
    // a basic one.
    const char first = rest[0];
    if (first == '+' || first == '#') {
        int i = 1;
        while (i < rest.size() && (std::isalnum(uchar(rest[i])) || rest[i] == '_'))
            ++i;
        const QByteArray name = rest.left(i).toUpper();
        QByteArray op, value;
        // "=?" is tested before "?" and "=", so "+VSM=?" gets op "=?" rather than op "=" with
        // value "?".
        if (rest.mid(i, 2) == "=?") {
            op = "=?";
            i += 2;
        } else if (rest.mid(i, 1) == "?") {
            op = "?";
            i += 1;
        } else if (rest.mid(i, 1) == "=") {
            op = "=";
            ++i;
            int depth = 0;
            bool quote = false;
            const int start = i;
            for (; i < rest.size(); ++i) {
                const char c = rest[i];
                // Between quotes, brackets, ';' and '+' do not end the value.
                if (c == '"') quote = !quote;
                if (quote) continue;
                if (c == '[' || c == '{')
                    ++depth;
                else if (c == ']' || c == '}')
                    --depth;
                else if (depth <= 0 && c == ';')
                    break;
                // "AT+VRA=70+VRN=10": a new extended command without the ';'
                else if (depth <= 0 && (c == '+' || c == '#') && i + 1 < rest.size() &&
                         std::isalpha(uchar(rest[i + 1])))
                    break;
            }
            value = rest.mid(start, i - start);
        }
        // A ';' that ended the value stays at the front of the rest.
        rest.remove(0, i);
        command.extended = true;
        command.name = name;
        command.op = op;
        command.value = value;
        return command;
    } else {
        rest.remove(0, 1);
        const char cmd = char(std::toupper(uchar(first)));
        QByteArray arg;
        // '&' and '\\' take one optional letter and then digits: "&K3" gives arg "K3".
        if (cmd == '&' || cmd == '\\') {
            if (!rest.isEmpty() && std::isalpha(uchar(rest[0]))) {
                arg.append(char(std::toupper(uchar(rest[0]))));
                rest.remove(0, 1);
            }
            while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                arg.append(rest[0]);
                rest.remove(0, 1);
            }
        } else if (cmd == 'S') {
            // S takes the register number and then an optional "?" or "=" with digits: "S7=30"
            // gives "7=30", "S0?" gives "0?".
            while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                arg.append(rest[0]);
                rest.remove(0, 1);
            }
            if (!rest.isEmpty() && rest[0] == '?') {
                arg.append('?');
                rest.remove(0, 1);
            } else if (!rest.isEmpty() && rest[0] == '=') {
                arg.append('=');
                rest.remove(0, 1);
                while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                    arg.append(rest[0]);
                    rest.remove(0, 1);
                }
            }
        } else if (cmd != 'D') {
            while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                arg.append(rest[0]);
                rest.remove(0, 1);
            }
        }
        command.basic = cmd;
        command.arg = arg;
        return command;
    }
}

} // namespace veltrin::linesim
