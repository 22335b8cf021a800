#pragma once

// The engine's inline tags in spoken texts, turned into SSML for the synthesiser:
//   \pit=N\  pitch, 100 the voice's own (the setup slider runs from 90 to 200)
//   \spd=N\  speed in percent of the voice's normal rate (the slider runs from 30 to 500)
//   \emp\    emphasis on the next word
// Each backslash above is one backslash character. Pitch and speed last to the end of the text.
// Unknown tags are dropped; everything else is spoken as text, markup characters included, so
// a caller's name cannot inject markup.

#include <QString>

namespace veltrin {

QString TagsToSsml(const QString &text);

// The pitch and speed prefix the main window puts before a queued text.
QString PitchSpeedPrefix(int pitch, int speed);

// Digits read one by one, for the dialling announcement: "5 5 5 1 2 3 4".
QString SpokenDigits(const QString &digits);
// What is said when a call is placed: "Calling %s" with the name; "Dialing %s" with the spoken
// digits for a dial-pad call; else "Calling %s" with the digits.
QString DialAnnouncement(const QString &name, const QString &digits, bool fromDialPad);

} // namespace veltrin
