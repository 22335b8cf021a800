/*
 * Declares the program's command-line options in one struct, so both parsers accept exactly the
 * same set. The parser for the running application adds help and version, and Qt prints and exits
 * on those and on any bad option. The parser for an argument list instead reports errors through
 * Error and Message. UseModem and UseSimulatedLine write the modem choice into the settings of the
 * current directory. WantsTerminalOnly scans the raw argv, so it can run before any application
 * object exists.
 */
#include "app/CommandLine.h"

#include "platform/modem/ModemDevices.h"
#include "settings/Settings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace veltrin {

namespace {

// Options are declared here, one per entry; later options are added beside these.
struct TOptions {
    // Takes a value, given as -d or --data. DataDirectory is filled only when the option appears,
    // so it stays empty otherwise.
    QCommandLineOption dataDir{{QStringLiteral("d"), QStringLiteral("data")},
                               QStringLiteral("Use <folder> as the data folder (default: the "
                                              "current directory)."),
                               QStringLiteral("folder")};
    QCommandLineOption listModems{
        QStringLiteral("list-modems"),
        QStringLiteral("Print every modem, one a line: its name, a tab, "
                       "voice=yes|no, a tab, speakerphone=yes|no; then exit.")};

    QCommandLineOption simulatedLine{
        QStringLiteral("simulated-line"),
        QStringLiteral(
            "Listen on the built-in simulated telephone line (veltrin-linesim call makes "
            "it ring): the data folder's settings get the modem \"Simulated Voice "
            "Modem\" and connect at start-up.")};

    QCommandLineOption modem{QStringLiteral("modem"),
                             QStringLiteral("Listen on <name>, a modem as --list-modems prints it: "
                                            "the data folder's settings get that modem and "
                                            "connect at start-up."),
                             QStringLiteral("name")};

    // The order in which options are added here is the order they appear in the help text.
    void AddTo(QCommandLineParser &parser) const {
        parser.addOption(dataDir);
        parser.addOption(listModems);
        parser.addOption(simulatedLine);
        parser.addOption(modem);
    }
    // The two flags are written every time, while the two string fields are overwritten only when
    // their option is present.
    void Read(const QCommandLineParser &parser, TCommandLine &out) const {
        if (parser.isSet(dataDir)) out.DataDirectory = parser.value(dataDir);
        out.ListModems = parser.isSet(listModems);
        out.SimulatedLine = parser.isSet(simulatedLine);
        if (parser.isSet(modem)) out.Modem = parser.value(modem);
    }
};

void Prepare(QCommandLineParser &parser, const TOptions &options) {
    parser.setApplicationDescription(
        QStringLiteral("Telephone answering machine, caller ID, phone book and dialer."));
    options.AddTo(parser);
}

} // namespace

TCommandLine ParseCommandLine(const QCoreApplication &app) {
    QCommandLineParser parser;
    TOptions options;
    Prepare(parser, options);
    // Only this parser knows --help and --version; the list parser treats them as unknown options.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app); // prints and exits on --help, --version and unknown options
    TCommandLine result;
    options.Read(parser, result);
    return result;
}

TCommandLine ParseCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    TOptions options;
    Prepare(parser, options);
    TCommandLine result;
    // parse fails on an unknown option or a missing value, for example "--modem" with no name. In
    // that case Error and the parser's message are returned and no option is read.
    if (!parser.parse(arguments)) {
        result.Error = true;
        result.Message = parser.errorText();
        return result;
    }
    options.Read(parser, result);
    return result;
}

// Loads the settings, changes only the modem name and the start-up connect flag, and saves. These
// are the settings in the current directory, so the data folder must already be the current
// directory.
bool UseModem(const QString &name) {
    TSettings settings;
    LoadSettings(settings); // a missing file is made from the defaults
    SetFieldText(settings.ModemName, name);
    settings.ConnectAtStartup = 1;
    return SaveSettings(settings);
}

bool UseSimulatedLine() { return UseModem(QString::fromLatin1(modem::kSimulatedModemName)); }

// Index 0, the program name, is skipped. Only exact matches count, so a combined short form such
// as "-hv" returns false.
bool WantsTerminalOnly(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--list-modems" || a == "-h" || a == "--help" || a == "--help-all" || a == "-v" ||
            a == "--version")
            return true;
    }
    return false;
}

} // namespace veltrin
