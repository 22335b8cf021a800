/*
 * Keeps the start directory in one file-local string, where empty means unset; then StartDirectory
 * reports the current directory and ReturnToStartDirectory changes nothing.
 */
#include "support/StartDirectory.h"

#include <QDir>

namespace veltrin {

namespace {
QString startDirectory;
}

void SetStartDirectory(const QString &path) { startDirectory = path; }

QString StartDirectory() { return startDirectory.isEmpty() ? QDir::currentPath() : startDirectory; }

bool StartDirectoryIsSet() { return !startDirectory.isEmpty(); }

bool ReturnToStartDirectory() {
    if (startDirectory.isEmpty()) return true;
    return QDir::setCurrent(startDirectory);
}

} // namespace veltrin
