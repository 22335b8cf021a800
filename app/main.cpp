// Veltrin: starts the application, creates its windows in their fixed order and runs until the
// main window is closed. The data folder is the current directory (or the one named with --data).

#include "app/CommandLine.h"
#include "app/Mainform.h"
#include "platform/modem/ModemDevices.h"
#include "telephony/ModemConnection.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The stop signals reach the event loop through a socket pair: the handler only writes a byte
// (async-signal-safe), and the main window is closed from the loop as its Exit command would.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool InstallStopSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}

} // namespace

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
        // A folder made here is its owner's only (it holds other people's voices and numbers);
        // an existing one keeps the permissions its owner gave it.
        const QString folder = QDir::cleanPath(options.DataDirectory);
        const bool made =
            QDir(folder).exists() || (QDir().mkpath(QFileInfo(folder).absolutePath()) &&
                                      ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0);
        if (!made || !QDir::setCurrent(folder)) {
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

    // Caught from here on: a signal during the start is handled once the loop runs.
    const bool stopSignals = InstallStopSignals();
    // The windows, in their order; the main window first. The others are created by their
    // subsystems as they are needed.
    veltrin::TMainForm mainForm;
    QObject::connect(&mainForm, &veltrin::TMainForm::Closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (stopSignals) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &mainForm);
        QObject::connect(notifier, &QSocketNotifier::activated, &mainForm, [&mainForm] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            mainForm.EndWithoutAsking();
        });
    } else {
        std::fprintf(stderr, "veltrin: can't catch the stop signals; data is saved only on Exit\n");
    }
    mainForm.show();
    // Start-up measurements end the program as soon as its window has been shown.
    if (qEnvironmentVariableIsSet("VELTRIN_EXIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
