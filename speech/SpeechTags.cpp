/*
 * Turns a text with backslash tags into one SSML document in a single left-to-right pass. Words
 * are escaped and written out. Pitch and speed tags each reopen a prosody element, and an emphasis
 * tag wraps the next word. Helpers build the pitch and speed prefix and the dialling phrase.
 */
#include "speech/SpeechTags.h"

#include <QStringList>

#include <algorithm>

namespace veltrin {

namespace {

// Escape only ever receives text with no blanks, since TagsToSsml passes it one word at a time.
QString Escape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            // Control characters have no place in a spoken text (and are not valid XML).
            out += (c.unicode() < 0x20) ? QChar(' ') : c;
        }
    }
    return out;
}

} // namespace

QString TagsToSsml(const QString &text) {
    int pitch = 100;
    int speed = 100;
    bool prosodyOpen = false;
    bool emphasisPending = false;
    bool inEmphasis = false;
    QString out = QStringLiteral("<speak>");

    auto closeEmphasis = [&] {
        if (inEmphasis) out += QLatin1String("</emphasis>");
        inEmphasis = false;
    };
    // Each pitch or speed tag closes any open emphasis and prosody before opening a new prosody
    // with both current values, so prosody elements never nest.
    auto openProsody = [&] {
        closeEmphasis();
        if (prosodyOpen) out += QLatin1String("</prosody>");
        // Pitch 150 gives pitch="+50%" and pitch 60 gives "-40%". A negative change already
        // carries its own minus sign, so only the plus is added. Speed 20 becomes rate="30%".
        const int change = std::clamp(pitch, 0, 400) - 100;
        out += QStringLiteral("<prosody pitch=\"%1%2%\" rate=\"%3%\">")
                   .arg(change >= 0 ? QStringLiteral("+") : QString())
                   .arg(change)
                   .arg(std::clamp(speed, 30, 500));
        prosodyOpen = true;
    };

    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            // With no closing backslash, end is -1, the tag is empty and not known. Only this
            // backslash turns into a blank.
            const qsizetype end = text.indexOf(QLatin1Char('\\'), i + 1);
            const QString tag =
                end > i ? text.mid(i + 1, end - i - 1).trimmed().toLower() : QString();
            bool known = false;
            if (tag == QLatin1String("emp")) {
                emphasisPending = true;
                known = true;
            } else if (tag.startsWith(QLatin1String("pit=")) ||
                       tag.startsWith(QLatin1String("spd="))) {
                bool ok = false;
                const int value = tag.mid(4).toInt(&ok);
                if (ok) {
                    (tag.startsWith(QLatin1String("pit")) ? pitch : speed) = value;
                    openProsody();
                }
                known = true;
            } else if (end > i && !tag.isEmpty() && !tag.contains(QLatin1Char(' ')) &&
                       tag.size() <= 12) {
                known = true; // another engine tag: not ours to speak
            }
            if (known) {
                i = end + 1;
                continue;
            }
            out += QLatin1Char(' ');
            ++i;
            continue;
        }
        if (c.isSpace()) {
            closeEmphasis();
            out += QLatin1Char(' ');
            ++i;
            continue;
        }
        // The emphasis opens before the next word and stays open until the next blank or prosody
        // change, even across a tag inside the word.
        if (emphasisPending) {
            out += QLatin1String("<emphasis>");
            inEmphasis = true;
            emphasisPending = false;
        }
        // One word (up to a blank or a tag) at a time.
        qsizetype j = i;
        while (j < text.size() && !text.at(j).isSpace() && text.at(j) != QLatin1Char('\\'))
            ++j;
        out += Escape(QStringView(text).mid(i, j - i));
        i = j;
    }
    closeEmphasis();
    if (prosodyOpen) out += QLatin1String("</prosody>");
    out += QLatin1String("</speak>");
    return out;
}

QString PitchSpeedPrefix(int pitch, int speed) {
    return QStringLiteral("\\pit=%1\\ \\spd=%2\\").arg(pitch).arg(speed);
}

// Other characters are dropped, so "(555) 12#" gives "5 5 5 1 2 pound".
QString SpokenDigits(const QString &digits) {
    QStringList parts;
    for (const QChar c : digits) {
        if (c.isDigit())
            parts << QString(c);
        else if (c == QLatin1Char('*'))
            parts << QStringLiteral("star");
        else if (c == QLatin1Char('#'))
            parts << QStringLiteral("pound");
    }
    return parts.join(QLatin1Char(' '));
}

// A name that has anything besides blanks wins, and it is inserted untrimmed.
QString DialAnnouncement(const QString &name, const QString &digits, bool fromDialPad) {
    if (!name.trimmed().isEmpty()) return QStringLiteral("Calling %1").arg(name);
    if (fromDialPad) return QStringLiteral("Dialing %1").arg(SpokenDigits(digits));
    return QStringLiteral("Calling %1").arg(digits);
}

} // namespace veltrin
