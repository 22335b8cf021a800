#pragma once

// One file handle with byte reads and writes, the line reader for the system's CR/LF text files,
// and the file-system helpers. Every failure leaves the system's reason in ErrorText() and, with
// ReportErrors on, is shown in a "File Error" box.

#include <QString>

#include <cstdint>

namespace veltrin {

class TFile {
public:
    // Open modes: bit sets.
    enum Mode : int { fmRead = 1, fmWrite = 2, fmCreate = 4 };

    TFile() = default;
    ~TFile();
    TFile(const TFile &) = delete;
    TFile &operator=(const TFile &) = delete;

    // Show every failure to the user as well.
    bool ReportErrors = false;
    // Close a still-open handle when the object goes.
    bool CloseOnDestroy = true;

    // Mode 1 reads an existing file; with 2 the file is written (and read as well with 1),
    // created when missing, or created anew (emptied) with 4; mode 0 probes an existing file.
    // permissions apply to a file created here. A handle still open is closed first.
    bool Open(const QString &name, int mode, int permissions = 0644);
    // For files and folders holding other people's voices and numbers.
    static constexpr int PrivateFile = 0600;
    static constexpr int PrivateFolder = 0700;
    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }
    // Bytes read or written, or -1 on failure.
    int Read(void *buffer, int count);
    int Write(const void *buffer, int count);
    // Reads the next non-blank line into buffer (room for capacity characters plus the
    // terminator); returns its length, or -1 at the end of the file. A longer line comes back in
    // pieces of capacity characters.
    int ReadLine(char *buffer, int capacity);
    std::int64_t Tell() const;
    void Seek(std::int64_t position);
    std::int64_t SeekEnd();
    std::int64_t Size() const;
    void Close();
    // Gives the open file the permissions (the settings file keeps its owner-only mode).
    bool SetPermissions(int permissions);

    // True when the name is a file that can be opened for reading.
    bool Exists(const QString &name);
    bool Delete(const QString &name);
    // An existing destination is replaced; a new one gets the source's permissions.
    bool Copy(const QString &source, const QString &destination);
    // True when the directory exists afterwards; permissions apply to one created here (an
    // existing one keeps those its owner set).
    bool MakeDirectory(const QString &path, int permissions = 0755);
    // The first free name of "dir/base.ext", "dir/base1.ext", "dir/base2.ext" ...
    // False when the directory does not exist.
    bool UniqueName(const QString &directory, const QString &baseName, const QString &extension,
                    QString &output);

    QString FileName() const { return fileName_; }
    QString ErrorText() const { return errorText_; }

private:
    void Fail(const char *operation, int error);

    QString fileName_;
    QString errorText_;
    int fd_ = -1;
};

// The file-name part of a path, after its last '/' or '\\'.
QString FileNamePart(const QString &path);

} // namespace veltrin
