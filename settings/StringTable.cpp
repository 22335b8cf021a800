#include "settings/StringTable.h"

namespace veltrin {

QString LoadStr(int id) {
    switch (id) {
    case 207:
        return QStringLiteral(
            "Your modem does not support sound, so Veltrin can't play a greeting or take a "
            "message.  Check that the modem chosen in Setup is a voice modem.");
    case 209:
        return QStringLiteral(
            "This caller is identified by name rather than by number.  The name must match the "
            "caller ID name exactly as the telephone company sends it, letter for letter.");
    case 210:
        return QStringLiteral(
            "You have not yet specified your area code(s). Click OK to specify them now.");
    case 212:
        return QStringLiteral("You have switched modems.  You must disconnect then reconnect in "
                              "order to use the new modem.");
    case 213:
        return QStringLiteral(
            "Every message you asked not to see again will be shown again, and every answer "
            "you asked Veltrin to remember will be forgotten.  Click OK to continue.");
    case 215:
        return QStringLiteral(
            "Recording phone conversations is illegal in some states unless both parties know "
            "the recording is taking place. Also with some modems recording will cause the loss "
            "of the speakerphone.");
    case 311:
        return QStringLiteral(
            "The modem you have selected \"%s\" is not a voice modem.  It might not be possible "
            "for Veltrin to be an answering machine or detect caller ID.");
    case 312:
        return QStringLiteral(
            "Windows reports that there are no modems installed on this computer. If you believe "
            "this is incorrect we suggest reinstalling your modem, or refer to your modem's "
            "documentation.");
    default: return QString();
    }
}

} // namespace veltrin
