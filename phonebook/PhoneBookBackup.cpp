/*
 * Formats the backup time and the reminder text, builds the suggested backup file name, and copies
 * the phone-book file to or from a backup. Backup goes through TFile::Copy. Restore streams the
 * backup into a TAtomicFile that replaces the phone book only on Commit, and every failing step
 * returns before Commit. Each failure writes its reason into the optional out-parameter.
 */
#include "phonebook/PhoneBookBackup.h"

#include "phonebook/AtomicFile.h"
#include "support/Tfile.h"

#include <QDateTime>
#include <QFile>

#include <ctime>

namespace veltrin {

QString FormatBackupTime(qint64 secondsSince1970) {
    // The fixed 25-character form of ctime, but with a two-digit day of the month.
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    char text[64] = {};
    // If localtime_r fails or strftime does not fit the buffer, the result is an empty string.
    if (!localtime_r(&t, &local) ||
        std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &local) == 0)
        return QString();
    QString out = QString::fromLatin1(text);
    // The first colon follows the 24-hour hour. For 14:05 the hour becomes 2 PM, for 00:30 it
    // becomes 12 AM, and 12 stays 12 PM.
    const int colon = out.indexOf(QLatin1Char(':'));
    if (colon < 2) return out;
    int hour = out.mid(colon - 2, 2).toInt();
    const int minutes = out.mid(colon + 1, 2).toInt();
    const char *half = hour >= 12 ? "PM" : "AM";
    if (hour == 0)
        hour = 12;
    else if (hour > 12)
        hour -= 12;
    // Cutting at the hour drops the time, seconds, year and newline but keeps the space after the
    // day. The appended " @" then gives the double space of "Jan 02  @ 02:05 PM".
    out.truncate(colon - 2);
    out += QString::asprintf(" @ %02d:%02d %s", hour, minutes, half);
    return out;
}

QString BackupLabelText(qint64 lastBackupTime) {
    // Zero stands for no recorded backup.
    if (lastBackupTime == 0) return QStringLiteral("You have not backed up your database");
    return QStringLiteral("Last backup: %1").arg(FormatBackupTime(lastBackupTime));
}

QString DefaultBackupName(const QDate &date, const QString &shortDateFormat) {
    QString day = date.toString(shortDateFormat);
    // Slashes from the locale's short date format would otherwise read as folder separators in the
    // file name.
    day.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("Veltrin Phonebook Backup %1.pbb").arg(day);
}

QString FolderOf(const QString &path) {
    // Either separator counts. With neither, the folder is empty rather than the whole path.
    const int cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut);
}

bool BackupPhoneBookFile(const QString &phoneBookFile, const QString &backupFile, QString *reason) {
    TFile file;
    if (file.Copy(phoneBookFile, backupFile)) return true;
    if (reason) *reason = file.ErrorText();
    return false;
}

bool RestorePhoneBookFile(const QString &backupFile, const QString &phoneBookFile,
                          QString *reason) {
    QFile in(backupFile);
    if (!in.open(QIODevice::ReadOnly)) {
        if (reason) *reason = in.errorString();
        return false;
    }
    TAtomicFile out(phoneBookFile);
    if (!out.Open()) {
        if (reason) *reason = out.ErrorText();
        return false;
    }
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            if (reason) *reason = in.errorString();
            return false;
        }
        if (n == 0) break;
        if (!out.Write(buffer, n)) {
            if (reason) *reason = out.ErrorText();
            return false;
        }
    }
    if (!out.Commit()) {
        if (reason) *reason = out.ErrorText();
        return false;
    }
    return true;
}

} // namespace veltrin
