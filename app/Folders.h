#pragma once

// The data folder's layout: the folders every start makes sure of, and the move of the greeting
// list from its old file name. No widgets here.

#include <QStringList>

namespace veltrin {

inline constexpr const char *MessagesFolder = "Messages";
inline constexpr const char *GreetingsFolder = "Greetings";
inline constexpr const char *PersonalSoundsFolder = "Personal Sounds";
inline constexpr const char *SystemSoundsFolder = "System Sounds";
inline constexpr const char *DefaultGreetingsFile = "DefaultGreetings";
inline constexpr const char *OldGreetingsFile = "greetings.txt";

// The four folders, in the order they are created.
QStringList DataFolders();

// Creates the missing folders (relative to the current directory) and moves an old
// "greetings.txt" to "DefaultGreetings" when only the old one exists. A folder or file that
// cannot be made is reported by the file wrapper when reportErrors is set; start-up goes on
// either way. True when everything is in place.
bool PrepareDataFolders(bool reportErrors = false);

} // namespace veltrin
