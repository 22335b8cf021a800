/*
 * Writes a file through a temporary sibling made by mkstemp: Open creates it, Write appends the
 * bytes, Commit syncs, closes and renames it over the target, and Discard, also run by the
 * destructor, closes and unlinks what is left. The first failure sets failed_ and its strerror
 * text, after which Write and Commit refuse.
 */
#include "phonebook/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

TAtomicFile::~TAtomicFile() { Discard(); }

bool TAtomicFile::Fail(int error) {
    failed_ = true;
    errorText_ = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

void TAtomicFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempName_.isEmpty()) ::unlink(QFile::encodeName(tempName_).constData());
    tempName_.clear();
}

bool TAtomicFile::Open() {
    Discard();
    failed_ = false;
    // The temporary sits in the target's directory so the final rename stays within one file
    // system.
    QByteArray pattern = QFile::encodeName(fileName_) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Fail(errno);
    fd_ = fd;
    tempName_ = QFile::decodeName(pattern);
    struct stat st {};
    // An existing target lends its permission bits; a new one gets 0600.
    const mode_t mode =
        ::stat(QFile::encodeName(fileName_).constData(), &st) == 0 ? st.st_mode & 0777 : 0600;
    ::fchmod(fd_, mode);
    return true;
}

bool TAtomicFile::Write(const void *data, qint64 size) {
    if (fd_ < 0 || failed_) return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        // A write that takes no bytes would loop forever, so it is reported as a full disk.
        if (n == 0) return Fail(ENOSPC);
        p += n;
        size -= n;
    }
    return true;
}

bool TAtomicFile::Commit() {
    if (fd_ < 0 || failed_) {
        Discard();
        return false;
    }
    if (::fsync(fd_) != 0) {
        // errno is saved before Discard, whose close and unlink may overwrite it.
        const int e = errno;
        Discard();
        return Fail(e);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const int e = errno;
        Discard();
        return Fail(e);
    }
    if (::rename(QFile::encodeName(tempName_).constData(),
                 QFile::encodeName(fileName_).constData()) != 0) {
        const int e = errno;
        Discard();
        return Fail(e);
    }
    // Cleared so a later Discard has no temporary name left to unlink.
    tempName_.clear();
    return true;
}

} // namespace veltrin
