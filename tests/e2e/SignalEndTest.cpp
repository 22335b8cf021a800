// The stop signals of a logout, a shutdown or a service manager end the real program as its
// Exit command does: the settings and the call history are written and the exit code is 0.

#include "history/CallLog.h"
#include "settings/Settings.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

QByteArray OneCallAndATornTail() {
    TCallRecord r;
    std::memset(&r, 0, sizeof r);
    SetFieldText(r.CallerName, QStringLiteral("CALLER"));
    SetFieldText(r.Number, QStringLiteral("713-555-0101"));
    r.CallTime = 1'699'000'000;
    QByteArray log(reinterpret_cast<const char *>(&r), sizeof r);
    log.append(100, '\x7f'); // a torn record: the rewrite at exit drops it
    return log;
}

} // namespace

TEST(SignalEnd, StopSignalsSaveEverythingAndExitCleanly) {
    const struct {
        int signal;
        const char *name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = StartDir() + QStringLiteral("/data-") + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(data));
        TSettings s;
        SetDefaults(s);
        s.MainWidth = 0; // the window's designed size; the exit stores the real one
        ASSERT_TRUE(WriteFile(data + "/VELTRIN.CNF",
                              QByteArray(reinterpret_cast<const char *>(&s), sizeof s)));
        ASSERT_TRUE(WriteFile(data + "/CALL.LOG", OneCallAndATornTail()));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELTRIN_AUDIO"), QStringLiteral("null"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(BuildDir() + QStringLiteral("/veltrin"),
                      {QStringLiteral("--data"), data, QStringLiteral("--simulated-line")});
        ASSERT_TRUE(program.waitForStarted(10000));
        // The folders are made by the main window as it is built: the program is running.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(data + "/Messages").isDir(); }, 30000));
        WaitFor([] { return false; }, 500);
        ASSERT_EQ(::kill(program.processId(), c.signal), 0);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        TSettings saved{};
        const QByteArray bytes = ReadFile(data + "/VELTRIN.CNF");
        ASSERT_EQ(bytes.size(), qsizetype(sizeof saved));
        std::memcpy(&saved, bytes.constData(), sizeof saved);
        EXPECT_GT(saved.MainWidth, 0) << "the window's bounds were saved";
        EXPECT_EQ(QFileInfo(data + "/CALL.LOG").size(), qint64(sizeof(TCallRecord)))
            << "the call history was rewritten";
    }
}

// A data folder the program makes is its owner's only, and so are the files in it; one that
// exists keeps what its owner set.
TEST(SignalEnd, NewDataFolderIsPrivate) {
    const QString data = StartDir() + QStringLiteral("/new/data");
    const mode_t old = ::umask(022);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(BuildDir() + QStringLiteral("/veltrin"), {QStringLiteral("--data"), data});
    ASSERT_TRUE(program.waitForStarted(10000));
    ::umask(old);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(data + "/Messages").isDir(); }, 30000));
    ASSERT_EQ(::kill(program.processId(), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);

    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(data), 0700);
    EXPECT_EQ(mode(data + "/Messages"), 0700);
    EXPECT_EQ(mode(data + "/VELTRIN.CNF"), 0600);
    EXPECT_EQ(mode(data + "/CALL.LOG"), 0600);
    EXPECT_EQ(mode(StartDir() + "/new"), 0755) << "a parent folder is not the data folder";

    // Started again in the folder its owner opened up: left as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0750), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data + "/Messages").constData(), 0750), 0);
    QProcess again;
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.start(BuildDir() + QStringLiteral("/veltrin"), {QStringLiteral("--data"), data});
    ASSERT_TRUE(again.waitForStarted(10000));
    WaitFor([] { return false; }, 1500);
    ASSERT_EQ(::kill(again.processId(), SIGTERM), 0);
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(mode(data), 0750);
    EXPECT_EQ(mode(data + "/Messages"), 0750);
}
