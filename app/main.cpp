// Veltrin: starts the application, creates its windows in their fixed order and runs until the
// main window is closed. The data folder is the current directory (or the one named with --data).

#include "app/CommandLine.h"
#include "app/Mainform.h"
#include "platform/modem/ModemDevices.h"
#include "telephony/ModemConnection.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    veltrin::modem::RegisterModemLineProvider();
    // Help, version and the modem listing are for scripts and set-up on machines without a
    // display: no window.
    if (veltrin::WantsTerminalOnly(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("veltrin"));
        QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                    .arg(VELTRIN_VERSION_MAJOR)
                                                    .arg(VELTRIN_VERSION_MINOR)
                                                    .arg(VELTRIN_VERSION_BUILD));
        const veltrin::TCommandLine options = veltrin::ParseCommandLine(core); // help exits here
        if (options.ListModems) {
            for (const QString &line : veltrin::ModemListing())
                std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        }
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrin"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(VELTRIN_VERSION_MAJOR)
                                            .arg(VELTRIN_VERSION_MINOR)
                                            .arg(VELTRIN_VERSION_BUILD));
    // The program ends when the main window is closed, not when its last visible window goes
    // (the main window may be hidden behind the tray icon).
    QApplication::setQuitOnLastWindowClosed(false);

    const veltrin::TCommandLine options = veltrin::ParseCommandLine(app);
    if (!options.DataDirectory.isEmpty()) {
        if (!QDir().mkpath(options.DataDirectory) || !QDir::setCurrent(options.DataDirectory)) {
            std::fprintf(stderr, "veltrin: can't use the data folder %s\n",
                         qPrintable(options.DataDirectory));
            return 1;
        }
    }

    if (options.SimulatedLine && !veltrin::UseSimulatedLine()) {
        std::fprintf(stderr, "veltrin: can't save the settings for the simulated line\n");
        return 1;
    }
    if (!options.Modem.isEmpty() && !veltrin::UseModem(options.Modem)) {
        std::fprintf(stderr, "veltrin: can't save the settings for the modem\n");
        return 1;
    }

    // The windows, in their order; the main window first. The others are created by their
    // subsystems as they are needed.
    veltrin::TMainForm mainForm;
    QObject::connect(&mainForm, &veltrin::TMainForm::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    mainForm.show();
    // Start-up measurements end the program as soon as its window has been shown.
    if (qEnvironmentVariableIsSet("VELTRIN_EXIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
