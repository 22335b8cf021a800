#pragma once

// The simulator's end of a pseudo-terminal: the host opens DevicePath() as its modem device.
// The slave side stays open here, so the master never sees a hang-up between clients. Reads
// arrive through a socket notifier on the owning thread's event loop; writes the host has not
// read yet wait in a buffer, and a buffer nobody reads for a megabyte is dropped as stale.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace veltrin::linesim {

class Pty : public QObject {
    Q_OBJECT
public:
    explicit Pty(QObject *parent = nullptr);
    ~Pty() override;

    // Raw mode, 115200 baud. True at once when already open.
    bool Open(QString *error = nullptr);
    bool IsOpen() const { return master_ >= 0; }
    QString DevicePath() const { return devicePath_; }

    void Send(const QByteArray &bytes);

Q_SIGNALS:
    void Received(const QByteArray &bytes);

private:
    void OnReadable();
    void TryWrite();

    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
    QSocketNotifier *readNotifier_ = nullptr;
    QSocketNotifier *writeNotifier_ = nullptr;
    QByteArray outBuffer_;
};

} // namespace veltrin::linesim
