// veltrin-linesim: the simulated telephone line on a pseudo-terminal, and the caller or far
// end that drives it through its control socket.

#include "platform/linesim/Simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using veltrin::linesim::Simulator;

namespace {

// Prints the usage text to stderr, followed by the persona names from Simulator::Personas. It
// returns 2, the exit status every subcommand uses for bad arguments.
int Usage() {
    fprintf(stderr,
            "usage:\n"
            "  veltrin-linesim serve [--link PATH] [--control SOCKET] [--persona NAME]\n"
            "        [--ring-interval SECONDS]\n"
            "  veltrin-linesim call --control SOCKET [--number DIGITS] [--name TEXT]\n"
            "        [--cid full|number-only|private|out-of-area|none] [--cid-before-ring]\n"
            "        [--audio WAV] [--audio-at record|answer] [--dtmf \"SECONDS:DIGITS,...\"]\n"
            "        [--hangup-after SECONDS] [--hangup-with busy|loop|dialtone]\n"
            "        [--max-rings N] [--ring-interval SECONDS] [--record-to WAV]\n"
            "        [--timeout SECONDS] [--fax]\n"
            "  veltrin-linesim expect-call --control SOCKET [--answer-after-rings N | --busy |\n"
            "        --no-answer | --no-dialtone | --pager] [--ring-interval SECONDS]\n"
            "        [--record-to WAV] [--timeout SECONDS]\n"
            "personas: %s\n",
            qPrintable(Simulator::Personas().join(", ")));
    return 2;
}

// This is a self-pipe. The signal handler may only make async-signal-safe calls such as write(),
// so it writes one byte, and a QSocketNotifier on the read end turns that byte into an ordinary
// event-loop callback.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    // The result is ignored. If the pipe is full, a wake-up byte is already waiting to be read.
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Options: "--name value" pairs and "--flag" switches.
struct Options {
    // Keys keep their leading dashes, such as "--number". A repeated option keeps its last value.
    QMap<QString, QString> values;
    QStringList flags;
    // Non-empty when parsing stopped at the first bad argument.
    QString error;
};

// Accepts no positional arguments. A valued option takes the next argument verbatim, even one
// starting with "--", so ["--name","--fax"] sets the name to "--fax". ["--number","555","--fax"]
// gives values {"--number":"555"} and flags ["--fax"]. A repeated switch is appended once for each
// occurrence.
Options Parse(const QStringList &args, const QStringList &valued, const QStringList &switches) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (valued.contains(a)) {
            if (i + 1 >= args.size()) {
                o.error = a + " needs a value";
                return o;
            }
            o.values[a] = args[++i];
        } else if (switches.contains(a)) {
            o.flags.append(a);
        } else {
            o.error = "unknown option " + a;
            return o;
        }
    }
    return o;
}

int Serve(const QStringList &args) {
    // serve takes no switches, so any flag is reported as an unknown option.
    const Options o = Parse(args, {"--link", "--control", "--persona", "--ring-interval"}, {});
    if (!o.error.isEmpty()) {
        fprintf(stderr, "veltrin-linesim: %s\n", qPrintable(o.error));
        return Usage();
    }
    // The persona name is not checked here. Start rejects an unknown one.
    Simulator sim(o.values.value("--persona", "v253"));
    if (o.values.contains("--ring-interval")) {
        bool ok = false;
        const double s = o.values["--ring-interval"].toDouble(&ok);
        // The interval must lie in (0, 600] seconds.
        if (!ok || s <= 0 || s > 600) {
            fprintf(stderr, "veltrin-linesim: bad --ring-interval\n");
            return 2;
        }
        sim.SetRingInterval(s);
    }
    QString error;
    // Start opens the pseudo-terminal. It fails for an unknown persona or when openpty fails.
    if (!sim.Start(&error)) {
        fprintf(stderr, "veltrin-linesim: %s\n", qPrintable(error));
        return 1;
    }
    const QString link = o.values.value("--link");
    if (!link.isEmpty()) {
        const QFileInfo info(link);
        // Only an existing symbolic link may be replaced. A regular file or directory at that path
        // is refused.
        if (info.exists() && !info.isSymLink()) {
            fprintf(stderr, "veltrin-linesim: %s exists and is not a symbolic link\n",
                    qPrintable(link));
            return 1;
        }
        // The old link is removed first, because QFile::link does not overwrite an existing path.
        QFile::remove(link);
        if (!QFile::link(sim.DevicePath(), link)) {
            fprintf(stderr, "veltrin-linesim: cannot link %s\n", qPrintable(link));
            return 1;
        }
    }
    // When --control is absent, the default comes from the environment or the runtime directory.
    const QString control = o.values.value("--control", Simulator::DefaultControlSocket());
    if (!sim.ListenControl(control, &error)) {
        fprintf(stderr, "veltrin-linesim: %s\n", qPrintable(error));
        // Undoes the link made above, so a failed start leaves no dangling device link.
        if (!link.isEmpty()) QFile::remove(link);
        return 1;
    }
    // stdout gets exactly one line, the path the host should open, and it is flushed so a script
    // can read it right away. Diagnostics go to stderr.
    printf("%s\n", qPrintable(link.isEmpty() ? sim.DevicePath() : link));
    fprintf(stderr, "veltrin-linesim: %s modem on %s, control socket %s\n",
            qPrintable(sim.Persona()), qPrintable(sim.DevicePath()), qPrintable(control));
    fflush(stdout);

    if (::pipe(signalPipe) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    QSocketNotifier quit(signalPipe[0], QSocketNotifier::Read);
    // SIGINT and SIGTERM end the event loop normally, so the cleanup below still runs.
    QObject::connect(&quit, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // The link is removed only if it is still a symbolic link, so a file that has since replaced
    // it is kept.
    if (!link.isEmpty() && QFileInfo(link).isSymLink()) QFile::remove(link);
    QFile::remove(control);
    return 0;
}

// Sends one request, then prints the event line of the given kind (without its "event" key).
int Request(const QString &control, const QJsonObject &request, const QString &event,
            double timeout) {
    // Each call and expect-call run uses one fresh connection. The command's reply and the later
    // event both arrive on it.
    QLocalSocket socket;
    socket.connectToServer(control);
    // The client waits up to 3 s to connect before exiting with 1.
    if (!socket.waitForConnected(3000)) {
        fprintf(stderr, "veltrin-linesim: cannot reach %s: %s\n", qPrintable(control),
                qPrintable(socket.errorString()));
        return 1;
    }
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
    // -1 means undecided. Every handler sets a final status before quitting: 0 for a printed
    // result, 1 for an error or a lost simulator, 3 for a timeout, and 130 for a signal.
    int rc = -1;
    bool replied = false;
    auto readLines = [&] {
        while (socket.canReadLine()) {
            const QJsonObject o = QJsonDocument::fromJson(socket.readLine()).object();
            // Only the first line with an "ok" key counts as the reply to the request. A failed
            // reply ends the run at once.
            if (!replied && o.contains("ok")) {
                replied = true;
                if (!o.value("ok").toBool()) {
                    fprintf(stderr, "veltrin-linesim: %s\n",
                            qPrintable(o.value("error").toString()));
                    rc = 1;
                    QCoreApplication::quit();
                    return;
                }
            } else if (o.value("event").toString() == event) {
                QJsonObject out = o;
                // The "event" key is stripped, so the output is the bare call result as one JSON
                // line.
                out.remove("event");
                printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
                fflush(stdout);
                rc = 0;
                QCoreApplication::quit();
                return;
            }
        }
    };
    QObject::connect(&socket, &QLocalSocket::readyRead, readLines);
    // A disconnect after the result has been printed keeps rc at 0. Only a disconnect before any
    // result is an error.
    QObject::connect(&socket, &QLocalSocket::disconnected, [&] {
        if (rc < 0) {
            fprintf(stderr, "veltrin-linesim: the simulator went away\n");
            rc = 1;
        }
        QCoreApplication::quit();
    });
    // If the pipe cannot be made, no handlers are installed, and the signals keep their default
    // action.
    if (::pipe(signalPipe) == 0) {
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
    QSocketNotifier quit(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, [&] {
        // 130 is the status shells report for an interrupted command. SIGTERM returns it too.
        rc = 130;
        QCoreApplication::quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        fprintf(stderr, "veltrin-linesim: no result within %g seconds\n", timeout);
        rc = 3;
        QCoreApplication::quit();
    });
    // A zero or absent --timeout means waiting with no limit, because an empty value converts to
    // 0. For example, 2.5 arms a 2500 ms timer.
    if (timeout > 0) limit.start(int(timeout * 1000));
    // This call handles any lines already buffered before the signal was connected. exec is
    // entered only while no decision has been made, because quit() cannot end a loop that has not
    // started yet.
    readLines();
    if (rc < 0) QCoreApplication::exec();
    return rc;
}

// An absent option passes unchanged. A present one must parse and lie in [lo, hi], and with
// integer set it must also be whole. For example, "--max-rings 2.5" is rejected, while "3" is
// stored as the JSON integer 3.
bool ToNumber(const Options &o, const QString &key, double lo, double hi, QJsonObject &req,
              const QString &field, bool integer = false) {
    if (!o.values.contains(key)) return true;
    bool ok = false;
    const double v = o.values[key].toDouble(&ok);
    if (!ok || v < lo || v > hi || (integer && v != int(v))) {
        fprintf(stderr, "veltrin-linesim: bad %s\n", qPrintable(key));
        return false;
    }
    req[field] = integer ? QJsonValue(int(v)) : QJsonValue(v);
    return true;
}

int Call(const QStringList &args) {
    const Options o = Parse(args,
                            {"--control", "--number", "--name", "--cid", "--audio", "--audio-at",
                             "--dtmf", "--hangup-after", "--hangup-with", "--max-rings",
                             "--ring-interval", "--record-to", "--timeout"},
                            {"--cid-before-ring", "--fax"});
    if (!o.error.isEmpty()) {
        fprintf(stderr, "veltrin-linesim: %s\n", qPrintable(o.error));
        return Usage();
    }
    QJsonObject req{{"cmd", "call"}};
    // Only options actually given are sent. The simulator fills in its own defaults for the rest.
    if (o.values.contains("--number")) req["number"] = o.values["--number"];
    if (o.values.contains("--name")) req["name"] = o.values["--name"];
    if (o.values.contains("--cid")) req["cid"] = o.values["--cid"];
    if (o.flags.contains("--cid-before-ring")) req["cid_before_ring"] = true;
    if (o.flags.contains("--fax")) req["fax"] = true;
    // The simulator process opens the file, and its working directory may differ, so relative
    // paths are made absolute here.
    if (o.values.contains("--audio"))
        req["audio"] = QFileInfo(o.values["--audio"]).absoluteFilePath();
    if (o.values.contains("--audio-at")) req["audio_at"] = o.values["--audio-at"];
    if (o.values.contains("--hangup-with")) req["hangup_with"] = o.values["--hangup-with"];
    if (o.values.contains("--record-to"))
        req["record_to"] = QFileInfo(o.values["--record-to"]).absoluteFilePath();
    // The limits are: hangup-after 0 to 86400 s, rings 1 to 1000 (whole numbers only), and ring
    // interval 0.05 to 600 s.
    if (!ToNumber(o, "--hangup-after", 0, 86400, req, "hangup_after") ||
        !ToNumber(o, "--max-rings", 1, 1000, req, "max_rings", true) ||
        !ToNumber(o, "--ring-interval", 0.05, 600, req, "ring_interval"))
        return 2;
    if (o.values.contains("--dtmf")) {
        QJsonArray keys;
        // "1.5:123, 4:#" becomes [[1.5,"123"],[4,"#"]]. An item without a colon, or with a
        // negative or non-numeric time, is rejected. Digits are not checked here, and characters
        // that are not keys are skipped when the call is placed.
        for (const QString &item : o.values["--dtmf"].split(',', Qt::SkipEmptyParts)) {
            const int colon = item.indexOf(':');
            bool ok = false;
            const double at = item.left(colon).trimmed().toDouble(&ok);
            if (colon < 0 || !ok || at < 0) {
                fprintf(stderr, "veltrin-linesim: --dtmf wants SECONDS:DIGITS,...\n");
                return 2;
            }
            keys.append(QJsonArray{at, item.mid(colon + 1).trimmed()});
        }
        req["dtmf"] = keys;
    }
    // The run waits for the "call-ended" event. Without --timeout it waits for as long as the call
    // lasts.
    return Request(o.values.value("--control", Simulator::DefaultControlSocket()), req,
                   "call-ended", o.values.value("--timeout").toDouble());
}

int ExpectCall(const QStringList &args) {
    const Options o = Parse(
        args, {"--control", "--answer-after-rings", "--ring-interval", "--record-to", "--timeout"},
        {"--busy", "--no-answer", "--no-dialtone", "--pager"});
    // At most one way of treating the call may be chosen. Mode switches and --answer-after-rings
    // are counted together, so "--busy --busy" is refused as well.
    if (!o.error.isEmpty() ||
        o.flags.size() + (o.values.contains("--answer-after-rings") ? 1 : 0) > 1) {
        fprintf(
            stderr, "veltrin-linesim: %s\n",
            qPrintable(o.error.isEmpty() ? QString("choose one way to treat the call") : o.error));
        return Usage();
    }
    QJsonObject req{{"cmd", "expect-call"}, {"mode", "answer"}};
    // The mode name is the switch without its dashes. For example, "--no-answer" becomes
    // "no-answer", a name the server's mode list accepts.
    if (!o.flags.isEmpty()) req["mode"] = o.flags.first().mid(2);
    if (!ToNumber(o, "--answer-after-rings", 1, 1000, req, "answer_after_rings", true) ||
        !ToNumber(o, "--ring-interval", 0.05, 600, req, "ring_interval"))
        return 2;
    if (o.values.contains("--record-to"))
        req["record_to"] = QFileInfo(o.values["--record-to"]).absoluteFilePath();
    return Request(o.values.value("--control", Simulator::DefaultControlSocket()), req,
                   "outgoing-ended", o.values.value("--timeout").toDouble());
}

} // namespace

// The first argument picks the subcommand, and the remaining arguments go to it. An unknown or
// missing subcommand prints the usage and exits with 2.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Drops the program name.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return Usage();
    const QString sub = args.takeFirst();
    if (sub == "serve") return Serve(args);
    if (sub == "call") return Call(args);
    if (sub == "expect-call") return ExpectCall(args);
    return Usage();
}
