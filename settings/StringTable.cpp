/*
 * Maps a numeric message id to the fixed user-facing text of the program's prompts, help notes and
 * warnings, with the ids named by the TStringId enum in the header. LoadStr is a pure lookup: each
 * call builds its text from a literal, keeps no state and may be called at any time and in any
 * order.
 */
#include "settings/StringTable.h"

namespace veltrin {

// Ids are matched exactly, so the order of the cases has no effect, and 407 placed among the 200s
// and 300s changes nothing. An id that is not listed, such as 0, 208 or a negative value, falls to
// the default and yields an empty string, which a caller can test with isEmpty before showing
// anything.
QString LoadStr(int id) {
    switch (id) {
    // Help text for the paging settings; ids 101 and 102 below explain the pager number format and
    // the area code rules that dialling depends on.
    case 100:
        return QStringLiteral(
            "Veltrin can call your pager when a caller leaves a message.  Enter your pager's "
            "number in \"Pager Number\" and choose when you want to be paged: always, never, "
            "or only during the hours ticked for each day of the week.  \"Page Wait\" is how "
            "many minutes Veltrin waits after the call before it pages you.");
    // The commas described here are part of the dial string that is sent to the modem, so this
    // note explains the format rather than a rule that LoadStr enforces.
    case 101:
        return QStringLiteral(
            "Pager numbers may hold commas: each comma makes the modem pause for about two "
            "seconds, which gives a paging service time to answer before the digits are sent.  "
            "The number entered after the caller's number (for example 88) tells you the page "
            "came from Veltrin.");
    case 102:
        return QStringLiteral(
            "Veltrin uses your area code(s) to decide how to dial a number: a number in one of "
            "your local area codes is dialled without the long distance prefix (and without the "
            "area code unless ten digit dialing is ticked), every other number with it.  "
            "Separate several area codes with commas.");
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
    case 407:
        return QStringLiteral(
            "When a call is received or you make a call the recording will begin. To stop "
            "recording either click the stop button here or the hangup button on the main "
            "window.");
    // The text keeps a printf-style %s for the modem name, and LoadStr does not fill it. The
    // caller must replace it before display, since QString::arg looks only for markers such as %1
    // and would leave %s untouched.
    case 311:
        return QStringLiteral(
            "The modem you have selected \"%s\" is not a voice modem.  It might not be possible "
            "for Veltrin to be an answering machine or detect caller ID.");
    case 312:
        return QStringLiteral(
            "Windows reports that there are no modems installed on this computer. If you believe "
            "this is incorrect we suggest reinstalling your modem, or refer to your modem's "
            "documentation.");
    case 400:
        // Ids 400 to 404 are the speech notes; the header names them strSpeechLoad through
        // strSpeechReady, and the names are used as they stand.
        return QStringLiteral(
            "To load the speech engine select one or all item in \"Speak When\" below, click OK.");
    case 401:
        return QStringLiteral(
            "This computer has speech capabilities however, the speech engine Veltrin is using "
            "does not support adjusting the pitch and speed.");
    case 402:
        return QStringLiteral(
            "The greeting list is empty.  Veltrin needs at least one default greeting, so the "
            "list was not saved.");
    case 403:
        return QStringLiteral("Veltrin could not load the speech engine.  Callers will not be "
                              "announced until speech is turned on again in Setup.");
    case 404:
        return QStringLiteral(
            "If Veltrin is causing protection errors then disable all items in \"Speak When\" "
            "below.");
    // QString() is a null string, so both isNull and isEmpty are true for an unknown id, matching
    // the header's promise of empty text.
    default: return QString();
    }
}

} // namespace veltrin
