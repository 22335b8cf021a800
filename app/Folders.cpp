#include "app/Folders.h"

#include "support/Tfile.h"

namespace veltrin {

QStringList DataFolders() {
    return {QString::fromLatin1(MessagesFolder), QString::fromLatin1(GreetingsFolder),
            QString::fromLatin1(PersonalSoundsFolder), QString::fromLatin1(SystemSoundsFolder)};
}

bool PrepareDataFolders(bool reportErrors) {
    TFile file;
    file.ReportErrors = reportErrors;
    bool ok = true;
    for (const QString &folder : DataFolders())
        ok = file.MakeDirectory(folder, TFile::PrivateFolder) && ok;

    const QString oldList = QString::fromLatin1(OldGreetingsFile);
    const QString newList = QString::fromLatin1(DefaultGreetingsFile);
    if (!file.Exists(newList) && file.Exists(oldList)) {
        // Delete the old list only once the copy is there, so a failed copy loses nothing.
        if (file.Copy(oldList, newList))
            ok = file.Delete(oldList) && ok;
        else
            ok = false;
    }
    return ok;
}

} // namespace veltrin
