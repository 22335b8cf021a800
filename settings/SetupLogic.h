#pragma once

// What the setup dialog decides without its widgets: the values its boxes show and read back,
// the greeting list file "DefaultGreetings" and the help topic of each page.

#include "support/Tfile.h"
#include <QString>
#include <QStringList>

namespace veltrin {

inline constexpr const char *GreetingListFileName = "DefaultGreetings";
inline constexpr const char *GreetingsFolder = "Greetings";

// The pages, in order.
enum TSetupPage : int {
    spGeneral,
    spPaging,
    spDialing,
    spSecurity,
    spAolUsers,
    spGreetings,
    spSpeech,
    spRemoteAccess,
    SetupPageCount
};

// The help topic of a page; "Contents" for a page without its own.
QString SetupHelpTopic(int page);

// MaxItems as the box is left: above 200 reads 200, below 5 (or not a number) reads 5.
int ClampMaxItems(const QString &text);

// RingsToAnswer: list index 0 is "Never Answer" (0); index i stands for i + 1 rings.
int RingsToAnswerIndex(int rings);
int RingsToAnswerFromText(int index, const QString &text);

// The remote key lists hold "0" to "9" and "*".
int RemoteKeyIndex(char key);
char RemoteKeyFromIndex(int index);

// A number typed in a box: the number, 0 when the box holds no character above a blank or
// no number.
int NumberFromBox(const QString &text);
double DecimalFromBox(const QString &text);

// "DefaultGreetings" in the start directory: one name a line (CR LF), relative to "Greetings".
// Lines are read up to 260 characters; each line's file-name part is kept. A missing or empty
// file gives the three default greetings, which are then saved.
QStringList LoadGreetingList();
// Rewrites the file; false without writing when the list is empty or the write failed.
bool SaveGreetingList(const QStringList &names);

} // namespace veltrin
