/*
 * Finds the folder holding the shipped sounds, lists the shipped files by relative name, and
 * copies whichever are missing into a data folder. The folder is the first candidate in a fixed
 * order that holds "System Sounds/beep.wav". InstallMissingSounds takes its file list from
 * BundledSoundFiles and, by default, its source folder from BundledSoundsDir.
 */
#include "resources/sounds/BundledSounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrin {

namespace {

// beep.wav stands for the whole set. An empty path is rejected so the current directory is never
// taken by accident.
bool HoldsSounds(const QString &dir) {
    return !dir.isEmpty() && QFileInfo(dir + "/System Sounds/beep.wav").isFile();
}

} // namespace

QString BundledSoundsDir() {
    QStringList candidates;
    const QString fromEnv = qEnvironmentVariable("VELTRIN_SOUNDS_DIR");
    if (!fromEnv.isEmpty()) candidates << fromEnv;
    // applicationDirPath needs an application object, so without one the paths relative to the
    // executable are skipped.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        candidates << exeDir + "/share/veltrin" << exeDir + "/../share/veltrin";
    }
#ifdef VELTRIN_INSTALLED_SOUNDS_DIR
    candidates << QStringLiteral(VELTRIN_INSTALLED_SOUNDS_DIR);
#endif
    candidates << QStringLiteral("/usr/share/veltrin");
#ifdef VELTRIN_BUILD_SOUNDS_DIR
    // Programs and tests run from inside the build tree but away from its top.
    candidates << QStringLiteral(VELTRIN_BUILD_SOUNDS_DIR);
#endif
    for (const QString &dir : candidates) {
        // The first match wins. A relative environment value is resolved against the current
        // directory, and "<exe dir>/../share/veltrin" loses its "..".
        if (HoldsSounds(dir)) return QDir::cleanPath(QDir(dir).absolutePath());
    }
    return QString();
}

QStringList BundledSoundFiles() {
    QStringList files{"System Sounds/beep.wav", "System Sounds/msg.wav"};
    for (int n = 0; n <= 9; ++n)
        files << QString("System Sounds/msg%1.wav").arg(n);
    files << "System Sounds/menu.wav"
          << "Greetings/Default Greeting 1.wav"
          << "Greetings/Default Greeting 2.wav"
          << "Greetings/Default Greeting 3.wav"
          << "Personal Sounds/ring.wav"
          << "DefaultGreetings";
    return files;
}

int InstallMissingSounds(const QString &dataDir, const QString &bundleDir) {
    // With either folder empty, nothing is copied and the result is 0.
    if (bundleDir.isEmpty() || dataDir.isEmpty()) return 0;
    int copied = 0;
    const QDir target(dataDir);
    for (const QString &name : BundledSoundFiles()) {
        const QString source = bundleDir + '/' + name;
        const QString destination = target.filePath(name);
        // exists() is false for a dangling link; lstat-style check keeps such a name untouched.
        const QFileInfo info(destination);
        // Skips a name that is already there (even as a link) and a shipped file that is absent
        // from this bundle.
        if (info.exists() || info.isSymLink() || !QFileInfo(source).isFile()) continue;
        // The subfolder is made relative to the data folder; a failure skips only this file.
        if (!target.mkpath(QFileInfo(name).path())) continue;
        if (QFile::copy(source, destination)) {
            // A copy from a read-only installation stays the owner's to change or delete.
            QFile::setPermissions(destination, QFile::permissions(destination) | QFile::WriteOwner |
                                                   QFile::ReadOwner);
            ++copied;
        }
    }
    return copied;
}

} // namespace veltrin
