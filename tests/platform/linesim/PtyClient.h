#pragma once

// The host end of a simulated modem's pty, as a driver would open it: raw bytes in and out,
// everything the modem sent kept in one buffer for the test to look at.

#include "tests/testlib/TestEnv.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QString>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <memory>

namespace veltrin::test {

class PtyClient {
public:
    explicit PtyClient(const QString &path) {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadAll(); });
    }
    ~PtyClient() {
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }

    void Write(const QByteArray &bytes) {
        qsizetype at = 0;
        QElapsedTimer t;
        t.start();
        while (at < bytes.size() && t.elapsed() < 10000) {
            const ssize_t n = ::write(fd_, bytes.constData() + at, size_t(bytes.size() - at));
            if (n > 0)
                at += n;
            else
                WaitFor([] { return false; }, 5); // the pty is full: let the modem read
        }
    }
    // Everything received since the last Take().
    QByteArray Take() {
        ReadAll();
        QByteArray b = data_;
        data_.clear();
        return b;
    }
    const QByteArray &Data() {
        ReadAll();
        return data_;
    }
    bool WaitForData(const QByteArray &text, int ms = 5000) {
        return WaitFor([&] { return Data().contains(text); }, ms);
    }
    // Sends an AT command and waits for its final result; returns the whole reply.
    QByteArray Command(const QByteArray &command, int ms = 5000) {
        Take();
        Write(command + "\r");
        static const char *kFinals[] = {
            "\r\nOK\r\n",   "\r\nERROR\r\n",     "\r\nCONNECT\r\n",     "\r\nVCON\r\n",
            "\r\nBUSY\r\n", "\r\nNO ANSWER\r\n", "\r\nNO DIALTONE\r\n", "\r\nNO CARRIER\r\n"};
        WaitFor(
            [&] {
                const QByteArray &d = Data();
                if (d.size() == 2 && std::isdigit(uchar(d[0])) && d[1] == '\r') // numeric result
                    return true;
                for (const char *f : kFinals)
                    if (Data().endsWith(f)) return true;
                return false;
            },
            ms);
        return Take();
    }

private:
    void ReadAll() {
        char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            data_.append(buf, int(n));
        }
    }

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray data_;
};

// Removes DLE shielding from a modem-to-host stream; events go to *events (code per event).
inline QByteArray Unshield(const QByteArray &stream, QByteArray *events) {
    QByteArray out;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (stream[i] != 0x10) {
            out.append(stream[i]);
            continue;
        }
        if (++i >= stream.size()) break;
        if (stream[i] == 0x10)
            out.append(char(0x10));
        else if (events)
            events->append(stream[i]);
    }
    return out;
}

} // namespace veltrin::test
