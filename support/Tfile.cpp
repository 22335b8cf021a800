/*
 * Wraps one POSIX file descriptor in TFile: Open sets fd_, Read, Write, ReadLine, Seek and Tell
 * work on it, and Close or the destructor releases it. Each failure goes through Fail, which
 * stores the strerror text and, with ReportErrors set, shows a "File Error" box through Prompt().
 * Exists, Delete, Copy, MakeDirectory and UniqueName leave fd_ alone but set fileName_ for the
 * message. Every name is converted with QFile::encodeName before its system call.
 */
#include "support/Tfile.h"

#include "support/Prompt.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

namespace {

QByteArray NativeName(const QString &name) { return QFile::encodeName(name); }

bool IsDirectory(const QString &path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory counts as a directory.
    return !path.isEmpty() && ::stat(NativeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathTaken(const QString &path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link still makes its name taken.
    return ::lstat(NativeName(path).constData(), &st) == 0;
}

} // namespace

TFile::~TFile() {
    if (CloseOnDestroy) Close();
}

void TFile::Fail(const char *operation, int error) {
    // Kept to 255 characters.
    errorText_ = QString::fromLocal8Bit(std::strerror(error)).left(255);
    if (ReportErrors) {
        Prompt().MessageBox(nullptr,
                            QStringLiteral("%1 error on file \"%2\"\rReason: %3")
                                .arg(QLatin1String(operation), fileName_, errorText_),
                            QStringLiteral("File Error"), MB_OK);
    }
}

bool TFile::Open(const QString &name, int mode, int permissions) {
    // Closing first means a reused object never keeps its previous descriptor open.
    Close();
    // Only the stored name is cut to 259 characters; the full name is opened.
    fileName_ = name.left(259);
    // Non-blocking only while opening, so that a pipe put in a data file's place cannot hang us.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (mode & fmWrite) {
        // Mode 3 gives O_RDWR|O_CREAT and keeps existing content; mode 6 gives
        // O_WRONLY|O_CREAT|O_TRUNC. fmCreate without fmWrite has no effect.
        flags |= ((mode & fmRead) ? O_RDWR : O_WRONLY) | O_CREAT;
        if (mode & fmCreate) flags |= O_TRUNC;
    } else {
        flags |= O_RDONLY;
    }
    int fd;
    do {
        fd = ::open(NativeName(name).constData(), flags, static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // A directory, pipe or socket is not a data file.
        struct stat st {};
        int refused = 0;
        if (::fstat(fd, &st) != 0)
            refused = errno;
        else if (S_ISDIR(st.st_mode))
            refused = EISDIR;
        else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
            refused = EINVAL;
        if (refused == 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        else {
            ::close(fd);
            fd = -1;
            // errno is set after close, which could change it, so that Fail below reports the
            // refusal reason.
            errno = refused;
        }
    }
    if (fd < 0) {
        Fail("Open", errno);
        return false;
    }
    fd_ = fd;
    return true;
}

int TFile::Read(void *buffer, int count) {
    if (fd_ < 0 || count < 0) {
        Fail("Read", EBADF);
        return -1;
    }
    auto *p = static_cast<char *>(buffer);
    int done = 0;
    // Loops over short reads; at end of file it returns fewer bytes than asked, and 0 at the very
    // end.
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Read", errno);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

int TFile::Write(const void *buffer, int count) {
    if (fd_ < 0 || count < 0) {
        Fail("Write", EBADF);
        return -1;
    }
    const auto *p = static_cast<const char *>(buffer);
    int done = 0;
    // Loops until every byte is written, retrying when interrupted.
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Write", errno);
            return -1;
        }
        done += static_cast<int>(n);
    }
    return done;
}

// Reads a piece ahead, copies the line to the front of buffer, then seeks back to just past the
// break that ended it. copied can reach capacity, so buffer needs capacity + 1 bytes.
int TFile::ReadLine(char *buffer, int capacity) {
    if (fd_ < 0 || capacity < 1) return -1;
    const std::int64_t size = Size();
    for (;;) {
        const std::int64_t start = Tell();
        if (start < 0 || start >= size) return -1;
        const int got = Read(buffer, capacity);
        if (got <= 0) return -1;
        // Compacts in place: the copy never overtakes the walk.
        int copied = 0;
        int walked = 0;
        while (walked < got) {
            const char c = buffer[walked++];
            if (c == '\r' || c == '\n' || c == '\0') {
                // Breaks before any text are skipped, so blank lines and the LF of a CR LF never
                // end a line.
                if (copied == 0) continue;
                break;
            }
            buffer[copied++] = c;
        }
        buffer[copied] = '\0';
        // Example, "AB\r\nCD\r\n" (size 8), capacity 10: first call walks 3 and returns "AB",
        // seeking to 3; second skips '\n', returns "CD" and seeks to 7; third finds only '\n',
        // seeks to min(9,8)=8 and loops, returning -1.
        Seek(std::min(start + std::max(walked, 2), size));
        // Only line breaks in this piece: look further rather than report an empty line, so
        // that a file ending in CR LF has no phantom last line.
        if (copied > 0) return copied;
    }
}

std::int64_t TFile::Tell() const {
    if (fd_ < 0) return -1;
    return ::lseek(fd_, 0, SEEK_CUR);
}

void TFile::Seek(std::int64_t position) {
    // A failing lseek is ignored; Tell shows the position actually reached.
    if (fd_ >= 0) ::lseek(fd_, position, SEEK_SET);
}

std::int64_t TFile::SeekEnd() {
    if (fd_ < 0) return -1;
    return ::lseek(fd_, 0, SEEK_END);
}

std::int64_t TFile::Size() const {
    struct stat st {};
    // -1 when no file is open or fstat fails.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

void TFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Resetting to -1 makes a second Close, including the destructor's, do nothing.
        fd_ = -1;
    }
}

bool TFile::SetPermissions(int permissions) {
    // False when no file is open.
    return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(permissions)) == 0;
}

bool TFile::Exists(const QString &name) {
    fileName_ = name.left(259);
    // Non-blocking open, so probing a pipe returns at once instead of waiting for a writer.
    const int fd = ::open(NativeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail("Open", errno);
        return false;
    }
    struct stat st {};
    const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) &&
                        !S_ISSOCK(st.st_mode);
    ::close(fd);
    // A directory, pipe, socket or failed fstat is reported with the EISDIR reason.
    if (!isFile) Fail("Open", EISDIR);
    return isFile;
}

bool TFile::Delete(const QString &name) {
    fileName_ = name.left(259);
    // unlink removes only a name that is not a directory.
    if (::unlink(NativeName(name).constData()) != 0) {
        Fail("Delete", errno);
        return false;
    }
    return true;
}

bool TFile::Copy(const QString &source, const QString &destination) {
    fileName_ = source.left(259);
    const int in = ::open(NativeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        Fail("Copy", errno);
        return false;
    }
    struct stat srcSt {};
    const int statError = ::fstat(in, &srcSt) != 0 ? errno : 0;
    // Only regular files are copied: a directory reports EISDIR, any other type EINVAL.
    if (statError != 0 || !S_ISREG(srcSt.st_mode)) {
        const int e = statError ? statError : S_ISDIR(srcSt.st_mode) ? EISDIR : EINVAL;
        ::close(in);
        Fail("Copy", e);
        return false;
    }
    // Copying a file onto itself would empty it before it is read.
    struct stat dstSt {};
    // Same device and inode means the same file, also when reached through a hard link or a
    // symlink, since stat follows links.
    if (::stat(NativeName(destination).constData(), &dstSt) == 0 && dstSt.st_dev == srcSt.st_dev &&
        dstSt.st_ino == srcSt.st_ino) {
        ::close(in);
        Fail("Copy", EINVAL);
        return false;
    }
    const int out = ::open(NativeName(destination).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, srcSt.st_mode & 0777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        fileName_ = destination.left(259);
        Fail("Copy", e);
        return false;
    }
    char buf[65536];
    bool ok = true;
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            error = errno;
            break;
        }
        if (n == 0) break;
        ssize_t off = 0;
        // Writes in a loop because write may accept only part of the chunk.
        while (off < n) {
            const ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                error = errno;
                // This leaves only the write loop; the ok check below ends the read loop.
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // A close error counts only when nothing failed earlier, so the first error is the one
    // reported.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) Fail("Copy", error);
    return ok;
}

bool TFile::MakeDirectory(const QString &path, int permissions) {
    fileName_ = path.left(259);
    // An existing directory succeeds without changing its permissions; a file at that path makes
    // mkdir fail.
    if (IsDirectory(path)) return true;
    if (::mkdir(NativeName(path).constData(), static_cast<mode_t>(permissions)) != 0) {
        Fail("Make Directory", errno);
        return false;
    }
    return true;
}

bool TFile::UniqueName(const QString &directory, const QString &baseName, const QString &extension,
                       QString &output) {
    // A missing directory sets the error text but never shows a box, even with ReportErrors.
    if (!IsDirectory(directory)) {
        fileName_ = directory.left(259);
        errorText_ = QString::fromLocal8Bit(std::strerror(ENOENT));
        return false;
    }
    // Plain concatenation: a '%' in a folder or file name must stay as it is.
    const QString stem = directory + QLatin1Char('/') + baseName;
    const QString dotExtension = QLatin1Char('.') + extension;
    QString name = stem + dotExtension;
    // Example: if "d/a.txt" and "d/a1.txt" exist, the result is "d/a2.txt".
    for (int counter = 1; PathTaken(name); ++counter) {
        // Returns false without setting output when the counter is exhausted.
        if (counter == INT32_MAX) return false;
        name = stem + QString::number(counter) + dotExtension;
    }
    output = name;
    return true;
}

QString FileNamePart(const QString &path) {
    // With neither separator, lastIndexOf gives -1 and the whole path comes back; "C:\\x/y.txt"
    // gives "y.txt".
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace veltrin
