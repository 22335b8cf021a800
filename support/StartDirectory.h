#pragma once

#include <QString>

namespace veltrin {

// The directory the program was started in. Every data file and folder named without a path is
// relative to it. Until it is set, the current directory stands in for it and nothing changes
// directory on its behalf.
void SetStartDirectory(const QString &path);
QString StartDirectory();
bool StartDirectoryIsSet();
// Makes the start directory current again (other code may have moved away from it).
// True when it is current afterwards, or when none was ever set.
bool ReturnToStartDirectory();

} // namespace veltrin
