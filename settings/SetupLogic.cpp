/*
 * Converts between the setup dialog's box values and settings numbers without touching any widget,
 * and reads and writes the greeting list file. Each number reader falls back to a fixed value when
 * the text does not parse, so a box can never leave the settings without a number. The greeting
 * loader moves to the start directory first, and when it reads no names it writes the three
 * defaults back, so the file exists on the next load.
 */
#include "settings/SetupLogic.h"

#include "support/StartDirectory.h"
#include "support/Tfile.h"

#include <QFile>

#include <algorithm>

namespace veltrin {

QString SetupHelpTopic(int page) {
    switch (page) {
    case spGeneral: return QStringLiteral("General_Setup");
    case spPaging: return QStringLiteral("Paging_Setup");
    case spDialing: return QStringLiteral("Dialing_Setup");
    case spSecurity: return QStringLiteral("Security_Setup");
    case spAolUsers: return QStringLiteral("AOL_Users");
    case spGreetings: return QStringLiteral("Greeting_Setup");
    case spRemoteAccess: return QStringLiteral("Remote_Access_Setup");
    default: return QStringLiteral("Contents");
    }
}

int ClampMaxItems(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Text that is not a number reads as the lowest allowed value, e.g. "abc" gives 5; a parsed 3
    // also gives 5 and 500 gives 200.
    if (!ok) return 5;
    return std::clamp(n, 5, 200);
}

// Index 0 is kept for zero or fewer rings; otherwise rings - 1 is clamped to 1..9, so 1 ring gives
// index 1 (item "2"), 4 rings index 3 (item "4") and 15 rings index 9 (item "10").
int RingsToAnswerIndex(int rings) { return rings <= 0 ? 0 : std::clamp(rings - 1, 1, 9); }

int RingsToAnswerFromText(int index, const QString &text) {
    if (index <= 0) return 0;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Typed text wins when it parses; otherwise index + 1 matches the list item, e.g. index 3
    // gives 4 rings.
    return ok ? n : index + 1;
}

int RemoteKeyIndex(char key) {
    if (key == '*') return 10;
    if (key >= '0' && key <= '9') return key - '0';
    // Any other key, including '#', falls back to index 0, the "0" item.
    return 0;
}

char RemoteKeyFromIndex(int index) {
    if (index == 10) return '*';
    // Other indexes are clamped to 0..9 before the digit is formed, e.g. -1 gives '0' and 12 gives
    // '9'.
    return char('0' + std::clamp(index, 0, 9));
}

int NumberFromBox(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

double DecimalFromBox(const QString &text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

QStringList LoadGreetingList() {
    ReturnToStartDirectory();
    QStringList names;
    QFile f{QString::fromLatin1(GreetingListFileName)};
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            QByteArray line = f.readLine(261);
            // A longer line is cut at 260 characters; the rest is skipped.
            if (!line.endsWith('\n') && !f.atEnd()) f.readLine();
            // A loop strips both CR and LF, so lines saved with CR LF and lines with a bare LF
            // both come out clean.
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            const QString name = FileNamePart(QString::fromLatin1(line)).trimmed();
            // Only the file-name part is kept, and blank lines are dropped rather than becoming
            // empty entries.
            if (!name.isEmpty()) names << name;
        }
    }
    if (names.isEmpty()) {
        names = {QStringLiteral("Default Greeting 1.wav"), QStringLiteral("Default Greeting 2.wav"),
                 QStringLiteral("Default Greeting 3.wav")};
        SaveGreetingList(names);
    }
    return names;
}

bool SaveGreetingList(const QStringList &names) {
    if (names.isEmpty()) return false;
    ReturnToStartDirectory();
    QByteArray bytes;
    for (const QString &n : names)
        bytes += n.toLatin1() + "\r\n";
    TFile file;
    if (!file.Open(QLatin1String(GreetingListFileName), TFile::fmWrite | TFile::fmCreate))
        return false;
    // Success needs every byte written; a short write returns false even though the file was
    // opened.
    return file.Write(bytes.constData(), int(bytes.size())) == int(bytes.size());
}

} // namespace veltrin
