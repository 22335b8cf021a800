#pragma once

// One sound in memory and its playback or recording on a wave device.
//
// File side: Load reads a whole RIFF WAVE file; SaveAs writes the buffer (or finishes a file
// that a streaming recording wrote into); GetWaveInfo reads a file's format and length without
// loading its samples.
//
// Device side: one operation at a time, the whole sound in one buffer (a streaming recording
// reuses one 2-second buffer). Device completions come back through the event loop to the
// object's InvisibleWindow and become the owner's TWaveEvents callbacks, never from inside a
// call. Only the user-interface thread may touch a TWave.
//
// Device ids: -1 is the preferred sound-card device, 0.. the sound card's devices, and
// wave::kLineWaveDeviceBase + n the audio of telephone line n (see platform/wave/LineAudio.h).

#include "platform/wave/WaveApi.h"
#include "sound/InvisibleWindow.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace veltrin {

class TFile;

// The owner's callbacks. Each is optional; an owner that only plays may leave the input ones
// unset.
struct TWaveEvents {
    std::function<void()> OutputOpened;                               // MM_WOM_OPEN
    std::function<void()> OutputDone;                                 // MM_WOM_DONE, after Stop
    std::function<void()> OutputClosed;                               // MM_WOM_CLOSE
    std::function<void()> InputOpened;                                // MM_WIM_OPEN
    std::function<void(const char *buffer, quint32 bytes)> InputData; // a streamed buffer
    std::function<void()> InputClosed;                                // MM_WIM_CLOSE
};

class TWave : public InvisibleWindowSink {
public:
    // The events must outlive the object (the owner's own member, usually).
    explicit TWave(const TWaveEvents *events = nullptr);
    qintptr HandleMessage(InvisibleWindow *window, quint32 message, quintptr wParam,
                          qintptr lParam) override;
    ~TWave() override;
    TWave(const TWave &) = delete;
    TWave &operator=(const TWave &) = delete;

    // ---- file side
    bool Load(const QString &path);
    bool SaveAs(const QString &path);
    bool WriteStreamHeader();
    // Length in whole seconds (0 when unknown or on failure); fills the 18-byte format block
    // (tag left 0). On failure m_szMessage tells why.
    quint32 GetWaveInfo(const QString &path, wave::WAVEFORMATEX *format);
    // A new 18-byte PCM format block, owned by the caller (delete it).
    static wave::WAVEFORMATEX *MakePcmFormat(quint16 channels, quint16 samplesPerSec,
                                             quint16 bitsPerSample);

    // ---- device side
    bool Play(int device, bool loop);
    bool PlayFrom(int device, quint32 offset);
    bool RecordFixed(int device, quint32 nSecs);
    bool RecordToFile(int device, const QString &path);
    bool Stop();
    void Clear();
    quint32 GetPosition();
    int GetVolume(int device);
    // target: a device id, or 2 for the output now open.
    bool SetVolume(int target, int percent);

    // Errors are shown in a message box owned by this window; nullptr: not shown.
    void SetOwnerWindow(QObject *window) { m_hOwnerWnd = window; }
    QObject *OwnerWindow() const { return m_hOwnerWnd; }
    // The last error or information text.
    QString Message() const { return m_szMessage; }
    // The last line traced (for diagnosis; never shown to the user).
    QString LastTrace() const { return m_szTrace; }

    // ---- state
    const wave::WAVEFORMATEX *Format() const { return m_pFormat; }
    quint32 FormatSize() const { return m_nFormatSize; }
    const char *Data() const { return m_pData; }
    quint32 RecordedSize() const { return m_nRecordedSize; }
    quint32 StreamedSize() const { return m_nStreamedSize; }
    bool IsPlaying() const { return m_hWaveOut != 0; }
    bool IsRecording() const { return m_hWaveIn != 0; }
    bool IsBusy() const { return m_pWaveHdr != nullptr; }

    // Recording format (11025 Hz, mono, 16 bits unless changed).
    quint16 m_nSamplesPerSec = 11025;
    quint16 m_nChannels = 1;
    quint16 m_nBitsPerSample = 16;

private:
    enum class Variant { Output, Input };
    void Report(Variant variant, const QString &operation, const QString &reason,
                wave::MMRESULT code = 0);
    void Trace(const QString &line);
    bool OpenInput(int device, quint32 bufferBytes, bool stream, const QString &path);
    bool StartOutput(int device, quint32 offset, bool loop, bool fromOffset);
    void WriteStreamBuffer(quint32 bytes);
    void Discard(quintptr handle) { m_discarded.append(handle); }
    void FreeFormat();

    QPointer<QObject> m_hOwnerWnd;
    const TWaveEvents *m_pEvents = nullptr;
    std::unique_ptr<TFile> m_pStreamFile;
    // Handles of devices whose open was undone after a failure: their messages are dropped.
    QList<quintptr> m_discarded;
    wave::WAVEHDR *m_pWaveHdr = nullptr;
    char *m_pData = nullptr;
    quint32 m_nRecordedSize = 0;
    quint32 m_nStreamedSize = 0;
    // Allocated with at least 18 bytes (zero-padded), so that a 16-byte PCM block read from a
    // file can be handed to the devices as a whole format block; m_nFormatSize keeps the size
    // that was read and is written back.
    wave::WAVEFORMATEX *m_pFormat = nullptr;
    quint32 m_nFormatSize = 0;
    wave::HWAVEIN m_hWaveIn = 0;
    wave::HWAVEOUT m_hWaveOut = 0;
    quint32 m_nPlayOffset = 0;
    QString m_szMessage;
    QString m_szTrace;
    bool m_bStopping = false;
    InvisibleWindow m_hCallbackWnd;
    bool m_bOwnsData = false;
};

} // namespace veltrin
