#pragma once

// Small pieces of AT command syntax shared by the command engine and the tone parser.

#include <QByteArray>
#include <QList>

namespace veltrin::linesim {

// A decimal number, surrounding blanks allowed; *value is left alone when it is not one.
bool ParseInt(const QByteArray &text, int *value);

// Splits a parameter list at the commas that are not inside [..] or {..}.
QList<QByteArray> SplitTop(const QByteArray &value);

// One command of a command line: "+VSM=128,8000" is extended (name "+VSM", op "=", value
// "128,8000"; op may also be "?", "=?" or empty), "S7=30" is basic ('S' with arg "7=30").
// Names and basic letters come in upper case. A basic D takes no arg: its dial string is the
// rest of the line.
struct AtCommand {
    bool extended = false;
    QByteArray name, op, value;
    char basic = 0;
    QByteArray arg;
};

// Takes the next command off the front of a command line that does not start with a blank
// or ';'. A value ends at a ';' or at the next extended command outside quotes and brackets.
AtCommand TakeCommand(QByteArray *line);

// The numeric form of a result code (ATV0), or the text itself when it has none.
const char *ResultNumber(const char *text);

} // namespace veltrin::linesim
