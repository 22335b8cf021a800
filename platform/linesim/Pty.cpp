/*
 * Opens a pseudo-terminal pair and carries bytes between its master side and the Qt event loop.
 * OnReadable drains the master until it would block and emits Received once per chunk read. Send
 * queues bytes in outBuffer_, and TryWrite writes as much as the non-blocking descriptor accepts,
 * arming the write notifier only while bytes remain. Until Open succeeds, Send does nothing.
 */
#include "platform/linesim/Pty.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace veltrin::linesim {

namespace {
// Once more than this much output is waiting unread, the whole queue is dropped before new bytes
// are added.
constexpr qint64 kMaxOutput = 1 << 20; // unread modem output kept for a client
}

Pty::Pty(QObject *parent) : QObject(parent) {}

Pty::~Pty() {
    delete readNotifier_;
    delete writeNotifier_;
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

bool Pty::Open(QString *error) {
    // A second call keeps the existing pair, so the device path stays the same.
    if (master_ >= 0) return true;
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        if (error) *error = QString("openpty: %1").arg(strerror(errno));
        return false;
    }
    termios t{};
    // Raw mode keeps the line discipline from echoing or translating bytes, so voice data passes
    // unchanged.
    if (::tcgetattr(slave_, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    devicePath_ = QString::fromLocal8Bit(name);
    // The master is non-blocking, so the read and write loops stop at EAGAIN instead of stalling
    // the event loop.
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &Pty::OnReadable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    // A writable descriptor would make this notifier fire all the time, so it starts disabled and
    // is enabled only while output is waiting.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &Pty::TryWrite);
    return true;
}

void Pty::OnReadable() {
    char buf[4096];
    for (;;) {
        // The loop keeps reading until nothing is left, so one notifier activation drains
        // everything the host has written so far.
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            Q_EMIT Received(QByteArray(buf, int(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // EAGAIN, or nothing more
    }
}

void Pty::Send(const QByteArray &bytes) {
    if (master_ < 0 || bytes.isEmpty()) return;
    // Nobody has read for a long time: what is queued is stale, a new client wants it gone.
    if (outBuffer_.size() > kMaxOutput) outBuffer_.clear();
    outBuffer_.append(bytes);
    TryWrite();
}

void Pty::TryWrite() {
    while (!outBuffer_.isEmpty()) {
        // A partial write removes only the bytes actually written. The rest waits for the write
        // notifier.
        const ssize_t n = ::write(master_, outBuffer_.constData(), size_t(outBuffer_.size()));
        if (n > 0) {
            outBuffer_.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (writeNotifier_) writeNotifier_->setEnabled(!outBuffer_.isEmpty());
}

} // namespace veltrin::linesim
