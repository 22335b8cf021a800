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
    // Set when the options were wrong; Message says why.
    bool Error = false;
    QString Message;
};

// Reads the options of the running application. --help and --version print and exit.
TCommandLine ParseCommandLine(const QCoreApplication &app);
// The same for a given argument list (the program name first); for tests.
TCommandLine ParseCommandLine(const QStringList &arguments);

// Puts the data folder (the current directory) on the built-in simulated line: its settings get
// the modem "Simulated Voice Modem" and connect at start-up. False when they can't be saved.
bool UseSimulatedLine();

} // namespace veltrin
