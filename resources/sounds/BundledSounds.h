#pragma once

// The prompt, greeting and ring sounds that ship with the program, and their copy into a data
// directory. The owner's own files are never replaced: only missing ones are copied.

#include <QString>
#include <QStringList>

namespace veltrin {

// Where the shipped sounds are: $VELTRIN_SOUNDS_DIR when set, else <exe dir>/share/veltrin (the
// build tree), <exe dir>/../share/veltrin and the installed data folder. Empty when none holds
// them.
QString BundledSoundsDir();

// The shipped files, relative to BundledSoundsDir(), with "/" between folder and name.
QStringList BundledSoundFiles();

// Copies every shipped file that is missing in dataDir ("System Sounds", "Greetings",
// "Personal Sounds" and the "DefaultGreetings" list), creating those folders when needed.
// Returns how many files were copied; an existing file is left as it is.
int InstallMissingSounds(const QString &dataDir, const QString &bundleDir = BundledSoundsDir());

} // namespace veltrin
