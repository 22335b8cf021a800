#pragma once

// The program's command-line options.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace veltrin {

struct TCommandLine {
    // The data folder to change to before anything is loaded; empty = the current directory.
    QString DataDirectory;
    // --list-modems: print the line devices and exit without a window.
    bool ListModems = false;
    // --simulated-line: listen on the built-in simulated telephone line.
    bool SimulatedLine = false;
    // --modem NAME: listen on this modem (a name as --list-modems prints it).
    QString Modem;
    // Set when the options were wrong; Message says why.
    bool Error = false;
    QString Message;
};

// Reads the options of the running application. --help and --version print and exit.
TCommandLine ParseCommandLine(const QCoreApplication &app);
// The same for a given argument list (the program name first); for tests.
TCommandLine ParseCommandLine(const QStringList &arguments);

// Puts the data folder (the current directory) on a modem: its settings get the modem's name
// and connect at start-up. False when they can't be saved.
bool UseModem(const QString &name);
// The same for the built-in simulated line, "Simulated Voice Modem".
bool UseSimulatedLine();

// True when the arguments only ask for text on the terminal (help, version, the modem list),
// so that no display is needed.
bool WantsTerminalOnly(int argc, char **argv);

} // namespace veltrin
