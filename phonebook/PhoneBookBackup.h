#pragma once

// Backup and restore of the phone-book file, and the texts of the backup reminder. No widgets:
// the Phone Book tab's buttons (PhoneBookList.h) ask for the file names and show the results.

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace veltrin {

// The backup time as the reminder shows it: "Wed Jan 02  @ 02:05 PM" (local time).
QString FormatBackupTime(qint64 secondsSince1970);
// The reminder: "You have not backed up your database" for 0, else "Last backup: %s".
QString BackupLabelText(qint64 lastBackupTime);
// "Veltrin Phonebook Backup %s.pbb" with the date in the short date format, '/' turned to '-'.
QString DefaultBackupName(const QDate &date, const QString &shortDateFormat);
// The folder part of a chosen file (everything before its last separator).
QString FolderOf(const QString &path);

// Copies the phone-book file to the backup file (replacing it). False with the reason.
bool BackupPhoneBookFile(const QString &phoneBookFile, const QString &backupFile,
                         QString *reason = nullptr);
// Puts a copy of the backup file in place of the phone-book file. The copy is made beside it
// first and then renamed over it, so a failed restore leaves the phone book as it was.
bool RestorePhoneBookFile(const QString &backupFile, const QString &phoneBookFile,
                          QString *reason = nullptr);

} // namespace veltrin
