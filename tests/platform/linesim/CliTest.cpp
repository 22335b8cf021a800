// veltrin-linesim as other tools run it: serve on a pty, then call and expect-call against it.

#include "tests/platform/linesim/PtyClient.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using veltrin::test::PtyClient;
using veltrin::test::WaitFor;

namespace {

// The tool binary must sit in the build directory; the test asserts that before it runs the tool.
QString Tool() { return QDir(veltrin::test::BuildDir()).filePath("veltrin-linesim"); }

// Waits up to 20 s if the process is still running. It then requires exit code 0, printing stderr
// otherwise, and exactly one trimmed line of stdout. Unparsable output gives an empty object, so
// the later field checks fail instead of crashing.
QJsonObject RunJson(QProcess &p) {
    if (p.state() != QProcess::NotRunning) {
        EXPECT_TRUE(p.waitForFinished(20000));
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray out = p.readAllStandardOutput().trimmed();
    EXPECT_EQ(out.count('\n'), 0) << "one JSON line: " << out.toStdString();
    return QJsonDocument::fromJson(out).object();
}

} // namespace

TEST(LinesimTool, ServeCallAndExpectCall) {
    ASSERT_TRUE(QFileInfo::exists(Tool()));
    const QString sock = QDir::current().filePath("ctl.sock");
    const QString link = QDir::current().filePath("ttySIM");
    QProcess serve;
    serve.start(Tool(), {"serve", "--link", link, "--control", sock, "--persona", "conexant"});
    ASSERT_TRUE(serve.waitForStarted());
    // serve prints its link path as its first line once it is ready, and the host then opens that
    // symlink as its pty.
    ASSERT_TRUE(WaitFor([&] { return serve.canReadLine(); }, 10000));
    EXPECT_EQ(serve.readLine().trimmed(), link.toLocal8Bit());
    ASSERT_TRUE(QFileInfo(link).isSymLink());

    PtyClient host(link);
    ASSERT_TRUE(host.IsOpen());
    // Echo off and Conexant caller ID on, so the call below delivers an NMBR line with spaces
    // around '='.
    EXPECT_TRUE(host.Command("ATE0#CID=1").endsWith("\r\nOK\r\n"));

    // A call nobody answers.
    QProcess call;
    // Two rings 0.3 s apart with nobody answering; call then prints its outcome as one JSON line.
    call.start(Tool(), {"call", "--control", sock, "--number", "5550123", "--name", "A CALLER",
                        "--max-rings", "2", "--ring-interval", "0.3"});
    ASSERT_TRUE(WaitFor([&] { return call.state() == QProcess::NotRunning; }, 15000));
    const QJsonObject r = RunJson(call);
    EXPECT_EQ(r.value("answered"), false);
    EXPECT_EQ(r.value("rings").toInt(), 2);
    EXPECT_EQ(r.value("ended").toString(), "no-answer");
    EXPECT_EQ(r.value("heard_seconds").toDouble(), 0);
    EXPECT_TRUE(r.value("tones_heard").isArray());
    // Take returns everything the modem sent since the ATE0 reply, including the caller ID block.
    EXPECT_TRUE(host.Take().contains("NMBR = 5550123\r\n"));

    // A call the host places to a busy line.
    QProcess expect;
    expect.start(Tool(), {"expect-call", "--control", sock, "--busy", "--ring-interval", "0.3"});
    ASSERT_TRUE(expect.waitForStarted());
    // Give expect-call a moment to hand its script to the simulator.
    ASSERT_EQ(host.Command("AT+FCLASS=8"), "\r\nOK\r\n");
    // A predicate that never holds turns WaitFor into a fixed 1.5 s pause.
    WaitFor([] { return false; }, 1500);
    // With --busy scripted, dialing returns BUSY, and expect-call reports the digits after ATD.
    EXPECT_EQ(host.Command("ATD5551"), "\r\nBUSY\r\n");
    ASSERT_TRUE(WaitFor([&] { return expect.state() == QProcess::NotRunning; }, 10000));
    const QJsonObject e = RunJson(expect);
    EXPECT_EQ(e.value("dialed").toString(), "5551");
    EXPECT_EQ(e.value("ended").toString(), "busy");
    EXPECT_EQ(e.value("digits").toString(), "");

    // Bad options are refused before anything happens.
    QProcess bad;
    // An unknown --cid value must make call exit non-zero.
    bad.start(Tool(), {"call", "--control", sock, "--cid", "sometimes"});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_NE(bad.exitCode(), 0);

    // terminate sends SIGTERM; serve must then exit with 0 and remove its symlink.
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(5000));
    EXPECT_EQ(serve.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link)) << "serve removes its link when stopped";
}
