#pragma once

// Writing a file whole or not at all: the bytes go to a new file beside it, which is flushed to
// the disk and then renamed over the old one. Whatever stops the write (a full disk, a size
// limit, the program killed) leaves the old file as it was.

#include <QString>

#include <functional>

namespace veltrin {

class TAtomicFile {
public:
    explicit TAtomicFile(const QString &fileName) : fileName_(fileName) {}
    ~TAtomicFile(); // an unfinished write is thrown away
    TAtomicFile(const TAtomicFile &) = delete;
    TAtomicFile &operator=(const TAtomicFile &) = delete;

    // Creates the temporary file (with the old file's permissions, 0644 for a new one).
    bool Open();
    // Every byte or false.
    bool Write(const void *data, qint64 size);
    // Flushes, closes and renames over the file; false (and nothing replaced) on any failure.
    bool Commit();
    // The reason of the last failure.
    QString ErrorText() const { return errorText_; }

private:
    bool Fail(int error);
    void Discard();

    QString fileName_;
    QString tempName_;
    QString errorText_;
    int fd_ = -1;
    bool failed_ = false;
};

} // namespace veltrin
