#pragma once

// Small pieces of AT command syntax shared by the command engine and the tone parser.

#include <QByteArray>
#include <QList>

namespace veltrin::linesim {

// A decimal number, surrounding blanks allowed; *value is left alone when it is not one.
bool ParseInt(const QByteArray &text, int *value);

// Splits a parameter list at the commas that are not inside [..] or {..}.
QList<QByteArray> SplitTop(const QByteArray &value);

// The numeric form of a result code (ATV0), or the text itself when it has none.
const char *ResultNumber(const char *text);

} // namespace veltrin::linesim
