/*
 * Wraps the waveOut and waveIn calls for one sound at a time. Load reads a RIFF wave file into
 * memory, and Play and PlayFrom send that memory to an output device as one buffer. RecordFixed
 * and RecordToFile capture from an input device, either into one buffer or into a file written
 * buffer by buffer. Both directions share one header (m_pWaveHdr), one data pointer and one format
 * block, so each start first stops or clears what runs, and Stop tears down whichever device
 * handle is open. Device notifications arrive as messages at an invisible callback window;
 * HandleMessage drops stale ones and forwards the rest to the owner's TWaveEvents.
 */
#include "sound/tWave.h"

#include "platform/wave/WaveFile.h"

#include "support/Prompt.h"
#include "support/Tfile.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <new>

namespace veltrin {

// Traces are for diagnosis: enable with QT_LOGGING_RULES="veltrin.wave.debug=true".
Q_LOGGING_CATEGORY(lcWave, "veltrin.wave", QtWarningMsg)

using namespace wave;

namespace {

constexpr int kSystemModal = 0x1000;
// No format block of a real wave file comes near this; a larger one is hostile.
constexpr quint32 kMaxFormatSize = 4096;

// Counts passed to TFile are ints, so larger requests go in pieces of at most 1 << 30 bytes. Any
// short piece fails the whole call.
bool ReadExactly(TFile &f, void *buffer, qint64 count) {
    char *p = static_cast<char *>(buffer);
    while (count > 0) {
        const int n = int(std::min<qint64>(count, 1 << 30));
        const int got = f.Read(p, n);
        if (got != n) return false;
        p += n;
        count -= n;
    }
    return true;
}

bool WriteAll(TFile &f, const void *buffer, qint64 count) {
    const char *p = static_cast<const char *>(buffer);
    while (count > 0) {
        const int n = int(std::min<qint64>(count, 1 << 30));
        if (f.Write(p, n) != n) return false;
        p += n;
        count -= n;
    }
    return true;
}

// The RIFF, fmt and data chunk headers of a file whose data chunk holds dataSize bytes, each
// part in one write; the samples follow. Returns the failure's trace text, or null.
const char *WriteHeader(TFile &f, const void *format, quint32 formatSize, quint32 dataSize) {
    // The header holds the RIFF header, the fmt chunk header, the format bytes and the data chunk
    // header in that order, and the pointer steps through the same parts.
    const QByteArray header = WaveHeader(format, formatSize, dataSize);
    const char *p = header.constData();
    if (!WriteAll(f, p, kRiffHeaderBytes)) return "Can't write RIFF chunk\n";
    p += kRiffHeaderBytes;
    if (!WriteAll(f, p, kChunkHeaderBytes)) return "Can't write fmt chunk\n";
    p += kChunkHeaderBytes;
    if (!WriteAll(f, p, formatSize)) return "Can't write WAVEFORMATEX chunk\n";
    p += formatSize;
    if (!WriteAll(f, p, kChunkHeaderBytes)) return "Can't write data chunk tag\n";
    return nullptr;
}

} // namespace

TWave::TWave(const TWaveEvents *events) : m_pEvents(events) {}

// Clear stops any device and frees the buffers. A stream file still open is then closed without
// SaveAs, and the callback window is destroyed last.
TWave::~TWave() {
    Clear();
    if (m_pStreamFile) m_pStreamFile->Close();
    m_pStreamFile.reset();
    m_hCallbackWnd.Destroy();
}

// Keeps only the most recent trace line. The log shows it trimmed, and only when the category's
// debug level is on.
void TWave::Trace(const QString &line) {
    m_szTrace = line;
    qCDebug(lcWave, "%s", qPrintable(line.trimmed()));
}

// When no reason is given, the device's own text for code is used, cut to 128 characters. The
// whole message is kept cut to 255 characters and shown in a box only when an owner window was
// set.
void TWave::Report(Variant variant, const QString &operation, const QString &reason,
                   MMRESULT code) {
    QString why = reason;
    if (why.isEmpty())
        why = (variant == Variant::Output ? waveOutGetErrorText(code) : waveInGetErrorText(code))
                  .left(128);
    const QString text = QStringLiteral("Sound error during %1\rReason:%2").arg(operation, why);
    m_szMessage = text.left(255);
    if (m_hOwnerWnd)
        Prompt().OwnedMessageBox(m_hOwnerWnd.data(), m_szMessage, QStringLiteral("Wave Error"),
                                 MB_OK | kSystemModal);
}

// ---------------------------------------------------------------------------------------------
// File side

bool TWave::Load(const QString &path) {
    // Clear comes first, so a failed load leaves no earlier samples behind.
    Clear();
    TFile f;
    if (!f.Open(path, TFile::fmRead)) {
        Report(Variant::Output, QStringLiteral("mmioOpen()"),
               QStringLiteral("Failed to open file: "));
        return false;
    }
    // The reader seeks and reads on the parser's behalf; a failed read counts as 0 bytes.
    const WaveLayout layout = ParseWaveLayout(
        [&f](qint64 offset, char *buffer, qint64 count) {
            f.Seek(offset);
            const int got = f.Read(buffer, int(std::min<qint64>(count, 1 << 30)));
            return qint64(std::max(got, 0));
        },
        f.Size());
    if (!layout.isWave || !layout.hasFormat) {
        Report(Variant::Output, QStringLiteral("mmioDescend"), QString(), MMIOERR_CHUNKNOTFOUND);
        return false;
    }
    const WaveChunk fmt = layout.format;
    // Never allocate more than the file holds: a size past its end is a short read.
    if (fmt.size < 16 || (fmt.size & 1) || fmt.size > kMaxFormatSize ||
        fmt.End() > layout.riffEnd) {
        Trace(QStringLiteral("mmioRead() -- Failed to read FMT chunk\n"));
        return false;
    }
    // At least a full WAVEFORMATEX is allocated and zero-filled, so a 16-byte PCM format block
    // leaves the fields past it, such as cbSize, at zero.
    const quint32 formatAlloc = std::max<quint32>(fmt.size, sizeof(WAVEFORMATEX));
    char *format = new (std::nothrow) char[formatAlloc]();
    if (!format) {
        Trace(QStringLiteral("new[] -- Out of memory\n"));
        return false;
    }
    f.Seek(fmt.offset);
    if (!ReadExactly(f, format, fmt.size)) {
        Trace(QStringLiteral("mmioRead() -- Failed to read FMT chunk\n"));
        delete[] format;
        return false;
    }
    // The data chunk is checked only after the format block was read, and every failure from here
    // frees what was allocated.
    if (!layout.hasData) {
        delete[] format;
        Report(Variant::Output, QStringLiteral("mmioDescend"), QString(), MMIOERR_CHUNKNOTFOUND);
        return false;
    }
    const WaveChunk data = layout.data;
    if (data.size == 0) {
        Trace(QStringLiteral("Data chunk actually has no data\n"));
        delete[] format;
        return false;
    }
    if (!layout.Complete(data)) {
        Trace(QStringLiteral("mmioRead() -- Failed to read waveform data subchunk\n"));
        delete[] format;
        return false;
    }
    char *samples = new (std::nothrow) char[data.size];
    if (!samples) {
        Trace(QStringLiteral("new[] -- Out of memory\n"));
        delete[] format;
        return false;
    }
    f.Seek(data.offset);
    if (!ReadExactly(f, samples, data.size)) {
        Trace(QStringLiteral("mmioRead() -- Failed to read waveform data subchunk\n"));
        delete[] samples;
        delete[] format;
        return false;
    }
    // The members are set only after every read succeeded. m_nFormatSize keeps the size found in
    // the file, which can be smaller than the allocation.
    m_pFormat = reinterpret_cast<WAVEFORMATEX *>(format);
    m_nFormatSize = fmt.size;
    m_pData = samples;
    m_nRecordedSize = data.size;
    m_bOwnsData = true;
    f.Close();
    return true;
}

bool TWave::SaveAs(const QString &path) {
    // While streaming, path is ignored: the open file gets its final header with the streamed size
    // and is closed.
    if (m_pStreamFile) {
        WriteStreamHeader();
        m_pStreamFile->Close();
        m_pStreamFile.reset();
        return true;
    }
    // Otherwise a recording or loaded sound is written whole to a new private file: the header
    // sized by m_nRecordedSize, then the samples.
    if (!m_pData || !m_pFormat) return false;
    TFile f;
    if (!f.Open(path, TFile::fmWrite | TFile::fmCreate, TFile::PrivateFile)) {
        Trace(QStringLiteral("CreateFile() -- Can't open file: ") + path + QStringLiteral("\n"));
        return false;
    }
    const char *failure = WriteHeader(f, m_pFormat, m_nFormatSize, m_nRecordedSize);
    if (!failure && !WriteAll(f, m_pData, m_nRecordedSize)) failure = "Can't write data chunk\n";
    f.Close();
    if (failure) {
        Trace(QString::fromLatin1(failure));
        return false;
    }
    return true;
}

// Rewrites the header at the start of the stream file with the byte count written so far, then
// seeks back to the end for the next buffer.
bool TWave::WriteStreamHeader() {
    if (!m_pStreamFile || !m_pFormat) return false;
    TFile &f = *m_pStreamFile;
    f.Seek(0);
    const char *failure = WriteHeader(f, m_pFormat, m_nFormatSize, m_nStreamedSize);
    // Samples that follow go after the last one written.
    f.SeekEnd();
    if (failure) {
        Trace(QString::fromLatin1(failure));
        return false;
    }
    return true;
}

// Reads only the first kWavePeekBytes bytes and returns whole seconds of data. A result of 0 means
// the file could not be opened, was not RIFF/WAVE, or holds less than a second. When format is
// given, the block is zeroed and, if the data chunk is not empty, filled with the peeked fields;
// wFormatTag stays 0.
quint32 TWave::GetWaveInfo(const QString &path, WAVEFORMATEX *format) {
    TFile f;
    if (!f.Open(path, TFile::fmRead)) {
        m_szMessage = QStringLiteral("Can't open %1\rReason %2").arg(path, f.ErrorText()).left(255);
        return 0;
    }
    char head[kWavePeekBytes];
    const int got = f.Read(head, int(sizeof head));
    const WavePeek peek = PeekWave(head, got < 0 ? 0 : got);
    if (!peek.isRiff || !peek.isWave) {
        m_szMessage = QStringLiteral("%1 is a corrupt wave file").arg(path).left(255);
        f.Close();
        return 0;
    }
    const quint16 channels = peek.channels;
    const quint32 rate = peek.samplesPerSec;
    const quint16 bits = peek.bitsPerSample;
    const quint32 dataSize = peek.dataSize;
    quint32 seconds = 0;
    if (format) std::memset(format, 0, sizeof(WAVEFORMATEX));
    if (dataSize != 0) {
        if (format) {
            format->nChannels = channels;
            format->nSamplesPerSec = rate;
            format->nAvgBytesPerSec = peek.avgBytesPerSec;
            format->nBlockAlign = peek.blockAlign;
            format->wBitsPerSample = bits;
        }
        // Each step is an integer division: 441000 data bytes at 22050 Hz, 16 bits and one channel
        // give 441000 / 22050 = 20, then / 2 = 10, then / 1 = 10 seconds. Fewer than 8 bits per
        // sample make bytesPerSample 0 and the length 0.
        const quint32 bytesPerSample = bits / 8;
        if (rate != 0 && bytesPerSample != 0 && channels != 0)
            seconds = dataSize / rate / bytesPerSample / channels;
    }
    f.Close();
    return seconds;
}

// Builds a PCM format with new, which callers free with delete. Block align is the bytes per
// frame: 2 channels of 16 bits give 4, and at 22050 samples per second that is 88200 bytes per
// second.
WAVEFORMATEX *TWave::MakePcmFormat(quint16 channels, quint16 samplesPerSec, quint16 bitsPerSample) {
    auto *f = new (std::nothrow) WAVEFORMATEX;
    if (!f) return nullptr;
    f->wFormatTag = WAVE_FORMAT_PCM;
    f->nChannels = channels;
    f->nSamplesPerSec = samplesPerSec;
    f->nBlockAlign = quint16(channels * bitsPerSample / 8);
    f->nAvgBytesPerSec = quint32(f->nBlockAlign) * samplesPerSec;
    f->wBitsPerSample = bitsPerSample;
    f->cbSize = 0;
    return f;
}

// Load and OpenInput both store the format as a char array, so it is freed with delete[] through a
// char pointer.
void TWave::FreeFormat() {
    delete[] reinterpret_cast<char *>(m_pFormat);
    m_pFormat = nullptr;
    m_nFormatSize = 0;
}

// ---------------------------------------------------------------------------------------------
// Device side

bool TWave::StartOutput(int device, quint32 offset, bool loop, bool fromOffset) {
    if (!m_pData) return false;
    // The offset is clamped to the data and moved down to a frame start: with nBlockAlign 4, an
    // offset of 1030 becomes 1028.
    if (offset > m_nRecordedSize) offset = m_nRecordedSize;
    // Start on a sample boundary: an offset inside a sample would play noise.
    if (m_pFormat && m_pFormat->nBlockAlign > 1 && offset < m_nRecordedSize)
        offset -= offset % m_pFormat->nBlockAlign;
    m_nPlayOffset = offset;
    // Stop runs after m_nPlayOffset is set and before the device opens. It ends any earlier
    // playback or recording that used the shared header.
    Stop();
    const quint32 mapped = device == WAVE_MAPPER ? 0 : WAVE_MAPPED;
    // The query open checks that the device accepts the format before the callback window is
    // created.
    MMRESULT r = waveOutOpen(nullptr, device, m_pFormat, nullptr, WAVE_FORMAT_QUERY | mapped);
    if (r != MMSYSERR_NOERROR) {
        Report(Variant::Output, QStringLiteral("Open sound device"), QString(), r);
        return false;
    }
    if (!m_hCallbackWnd.Create(this)) {
        // fromOffset changes only how failures are told: PlayFrom shows boxes and operation names
        // where Play reports differently or only traces.
        if (fromOffset)
            Report(Variant::Output, QStringLiteral("Create window"),
                   QStringLiteral("Couldn't create window for callbacks"));
        else
            Trace(QStringLiteral("Couldn't create window for callbacks\n"));
        return false;
    }
    HWAVEOUT h = 0;
    r = waveOutOpen(&h, device, m_pFormat, m_hCallbackWnd.Handle(), CALLBACK_WINDOW | mapped);
    if (r != MMSYSERR_NOERROR) {
        Report(Variant::Output,
               fromOffset ? QStringLiteral("Open sound device")
                          : QStringLiteral("Open wave device"),
               QString(), r);
        return false;
    }
    auto *hdr = new (std::nothrow) WAVEHDR{};
    if (!hdr) {
        Trace(QStringLiteral("new[] -- Out of memory\n"));
        Discard(h);
        waveOutClose(h);
        return false;
    }
    // One header covers everything from offset to the end. With loop set, it repeats up to
    // 0xFFFFFFFF times.
    hdr->lpData = m_pData + offset;
    hdr->dwBufferLength = m_nRecordedSize - offset;
    if (loop) {
        hdr->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        hdr->dwLoops = 0xFFFFFFFFu;
    }
    const QString prepareOp = QStringLiteral("Wave out prepare header");
    r = waveOutPrepareHeader(h, hdr, sizeof(WAVEHDR));
    if (r == MMSYSERR_NOERROR) {
        r = waveOutWrite(h, hdr, sizeof(WAVEHDR));
        if (r != MMSYSERR_NOERROR)
            Report(Variant::Output, fromOffset ? prepareOp : QStringLiteral("Wave out write"),
                   QString(), r);
    } else {
        Report(Variant::Output, prepareOp, QString(), r);
    }
    if (r != MMSYSERR_NOERROR) {
        // Undo the open; its opened and closed messages would only confuse the owner.
        Discard(h);
        waveOutReset(h);
        waveOutUnprepareHeader(h, hdr, sizeof(WAVEHDR));
        waveOutClose(h);
        delete hdr;
        return false;
    }
    // The header and handle are stored only now, so a failed start leaves the object as Stop left
    // it. GetPosition later adds m_nPlayOffset to the device's count.
    m_pWaveHdr = hdr;
    m_hWaveOut = h;
    return true;
}

bool TWave::Play(int device, bool loop) { return StartOutput(device, 0, loop, false); }

bool TWave::PlayFrom(int device, quint32 offset) {
    return StartOutput(device, offset, false, true);
}

// Clear first frees the previous sound, so a recording starts from empty buffers. The format comes
// from m_nChannels, m_nSamplesPerSec and m_nBitsPerSample.
bool TWave::OpenInput(int device, quint32 bufferBytes, bool stream, const QString &path) {
    Clear();
    WAVEFORMATEX *format = MakePcmFormat(m_nChannels, m_nSamplesPerSec, m_nBitsPerSample);
    if (!format) {
        Trace(QStringLiteral("new[] -- Out of memory\n"));
        return false;
    }
    auto freeFormat = [&format] {
        delete format;
        format = nullptr;
    };
    const quint32 mapped = device == WAVE_MAPPER ? 0 : WAVE_MAPPED;
    MMRESULT r = waveInOpen(nullptr, device, format, nullptr, WAVE_FORMAT_QUERY | mapped);
    if (r != MMSYSERR_NOERROR) {
        Report(Variant::Input, QStringLiteral("Record open"), QString(), r);
        freeFormat();
        return false;
    }
    if (!m_hCallbackWnd.Create(this)) {
        Trace(QStringLiteral("Couldn't create window for callbacks\n"));
        freeFormat();
        return false;
    }
    // The file is created before the device starts: a message that cannot be stored must not
    // look like a recording that started.
    std::unique_ptr<TFile> file;
    if (stream) {
        file = std::make_unique<TFile>();
        if (!file->Open(path, TFile::fmWrite | TFile::fmCreate, TFile::PrivateFile)) {
            Trace(QStringLiteral("CreateFile() -- Can't open file: ") + path +
                  QStringLiteral("\n"));
            Report(Variant::Input, QStringLiteral("Record open"), file->ErrorText());
            freeFormat();
            return false;
        }
    }
    HWAVEIN h = 0;
    r = waveInOpen(&h, device, format, m_hCallbackWnd.Handle(), CALLBACK_WINDOW | mapped);
    if (r != MMSYSERR_NOERROR) {
        Report(Variant::Input, QStringLiteral("Record open"), QString(), r);
        freeFormat();
        return false;
    }
    auto *hdr = new (std::nothrow) WAVEHDR{};
    // The buffer is zero-filled, and only one header and one buffer are queued. A fixed recording
    // therefore ends when that buffer fills, while a streamed one is written and queued again from
    // HandleMessage.
    char *buffer = new (std::nothrow) char[bufferBytes]();
    if (!hdr || !buffer) {
        Trace(QStringLiteral("new[] -- Out of memory\n"));
        r = MMSYSERR_NOMEM;
    } else {
        hdr->lpData = buffer;
        hdr->dwBufferLength = bufferBytes;
        r = waveInPrepareHeader(h, hdr, sizeof(WAVEHDR));
        if (r == MMSYSERR_NOERROR) r = waveInAddBuffer(h, hdr, sizeof(WAVEHDR));
        if (r == MMSYSERR_NOERROR) r = waveInStart(h);
    }
    // Undone in reverse order, as in StartOutput, and a stream file just created is closed and
    // deleted.
    if (r != MMSYSERR_NOERROR) {
        Discard(h);
        waveInReset(h);
        if (hdr) waveInUnprepareHeader(h, hdr, sizeof(WAVEHDR));
        waveInClose(h);
        delete hdr;
        delete[] buffer;
        freeFormat();
        if (file) {
            file->Close();
            TFile().Delete(path);
        }
        return false;
    }
    m_hWaveIn = h;
    m_pWaveHdr = hdr;
    m_pData = buffer;
    m_bOwnsData = true;
    // m_nRecordedSize stays 0 until Stop reads how many bytes the buffer holds.
    m_nRecordedSize = 0;
    // The format block is kept as bytes, like one read from a file.
    char *block = new (std::nothrow) char[sizeof(WAVEFORMATEX)];
    if (block) std::memcpy(block, format, sizeof(WAVEFORMATEX));
    freeFormat();
    // If the copy cannot be allocated the format stays empty; WriteStreamHeader then writes no
    // header, and a fixed SaveAs returns false.
    m_nFormatSize = block ? sizeof(WAVEFORMATEX) : 0;
    m_pFormat = reinterpret_cast<WAVEFORMATEX *>(block);
    if (stream) {
        m_nStreamedSize = 0;
        m_pStreamFile = std::move(file);
        // A header with size 0 is written at once, so the samples start right after it.
        WriteStreamHeader();
    }
    return true;
}

bool TWave::RecordFixed(int device, quint32 nSecs) {
    // Counts bytes for one channel: 60 seconds at 11025 Hz and 8 bits give 661500. A size of 0 or
    // above 0x7FFFFFFF is refused with the out-of-memory trace, after Clear has dropped any
    // earlier sound.
    const quint64 bytes = quint64(nSecs) * m_nSamplesPerSec * m_nBitsPerSample / 8;
    if (nSecs == 0 || bytes == 0 || bytes > 0x7FFFFFFFull) {
        Clear();
        Trace(QStringLiteral("new[] -- Out of memory\n"));
        return false;
    }
    return OpenInput(device, quint32(bytes), false, QString());
}

bool TWave::RecordToFile(int device, const QString &path) {
    // Each streamed buffer holds two seconds of one channel: 11025 Hz at 16 bits gives 11025 * 2 *
    // 16 / 8 = 44100 bytes.
    const quint32 bytes = quint32(m_nSamplesPerSec) * 2u * m_nBitsPerSample / 8u;
    if (bytes == 0) return false;
    // A recording that is still streaming into another file is finished first.
    if (m_pStreamFile) {
        Stop();
        SaveAs(QString());
    }
    return OpenInput(device, bytes, true, path);
}

// Writes the first bytes of the single capture buffer. Only bytes actually written add to
// m_nStreamedSize, and an empty buffer does nothing at all.
void TWave::WriteStreamBuffer(quint32 bytes) {
    if (!m_pStreamFile || !m_pData || bytes == 0) return;
    const int written = m_pStreamFile->Write(m_pData, int(bytes));
    if (written > 0) m_nStreamedSize += quint32(written);
    // The header follows every buffer, so a file whose program dies mid-recording still
    // describes the samples it holds.
    WriteStreamHeader();
}

bool TWave::Stop() {
    // Stopping when nothing runs succeeds. m_bStopping keeps a nested call from tearing down the
    // same header twice. The result is always true.
    if (m_bStopping || !m_pWaveHdr) return true;
    m_bStopping = true;
    if (m_hWaveOut) {
        waveOutReset(m_hWaveOut);
        waveOutUnprepareHeader(m_hWaveOut, m_pWaveHdr, sizeof(WAVEHDR));
        waveOutClose(m_hWaveOut);
        m_hWaveOut = 0;
    }
    if (m_hWaveIn) {
        waveInReset(m_hWaveIn);
        waveInUnprepareHeader(m_hWaveIn, m_pWaveHdr, sizeof(WAVEHDR));
        // For a fixed recording this byte count is what SaveAs later writes.
        m_nRecordedSize = m_pWaveHdr->dwBytesRecorded;
        // The partly filled buffer is the end of the message: keep it.
        if (m_pStreamFile) WriteStreamBuffer(m_pWaveHdr->dwBytesRecorded);
        waveInClose(m_hWaveIn);
        m_hWaveIn = 0;
    }
    delete m_pWaveHdr;
    m_pWaveHdr = nullptr;
    m_bStopping = false;
    return true;
}

// Data loaded or recorded by this object is freed; data it does not own is only forgotten.
void TWave::Clear() {
    Stop();
    FreeFormat();
    if (m_bOwnsData) delete[] m_pData;
    m_pData = nullptr;
    m_nRecordedSize = 0;
    m_bOwnsData = false;
}

// Gives the position in bytes over the whole sound, including the offset PlayFrom started at. It
// is 0 when nothing plays or the device call fails.
quint32 TWave::GetPosition() {
    if (!m_pWaveHdr || !m_hWaveOut) return 0;
    quint32 bytes = 0;
    if (waveOutGetPosition(m_hWaveOut, &bytes) != MMSYSERR_NOERROR) return 0;
    return bytes + m_nPlayOffset;
}

namespace {
// Only these three results get a message; any other failure is returned without one.
QString VolumeReason(MMRESULT r) {
    switch (r) {
    case MMSYSERR_INVALHANDLE: return QStringLiteral("The specified device handle is invalid.");
    case MMSYSERR_NODRIVER: return QStringLiteral("No Driver");
    case MMSYSERR_NOTSUPPORTED: return QStringLiteral("The function isn't supported.");
    default: return QString();
    }
}
} // namespace

// Without an open playback, a device is opened briefly with the default PCM format just to read
// its volume. The high 16 bits become a percent: 0x8000 gives 32768 / 65535 * 100 = 50.0,
// truncated to 50. A result of -1 means failure.
int TWave::GetVolume(int device) {
    quint32 volume = 0;
    MMRESULT r;
    if (!m_hWaveOut) {
        WAVEFORMATEX *format = MakePcmFormat(m_nChannels, m_nSamplesPerSec, m_nBitsPerSample);
        if (!format) return -1;
        HWAVEOUT h = 0;
        r = waveOutOpen(&h, device, format, nullptr,
                        CALLBACK_NULL | (device == WAVE_MAPPER ? 0 : WAVE_MAPPED));
        delete format;
        if (r != MMSYSERR_NOERROR) return -1;
        r = waveOutGetVolume(h, &volume);
        waveOutClose(h);
    } else {
        r = waveOutGetVolume(m_hWaveOut, &volume);
    }
    if (r != MMSYSERR_NOERROR) {
        const QString reason = VolumeReason(r);
        if (!reason.isEmpty()) Report(Variant::Output, QStringLiteral("Get Volume"), reason);
        return -1;
    }
    return int(double(volume >> 16) / 65535.0 * 100.0);
}

bool TWave::SetVolume(int target, int percent) {
    // The percent is scaled to 0..65535 and set for both halves: 50 gives 32767 (0x7FFF) in each.
    const quint32 v = quint32(double(percent) * 0.01 * 65535.0) & 0xFFFF;
    const quint32 value = (v << 16) | v;
    MMRESULT r;
    // A target of 2 means the playback now open, and the call fails when none is. Any other value
    // is a device id that is opened briefly.
    if (target == 2) {
        r = m_hWaveOut ? waveOutSetVolume(m_hWaveOut, value) : MMSYSERR_INVALHANDLE;
    } else {
        WAVEFORMATEX *format = MakePcmFormat(m_nChannels, m_nSamplesPerSec, m_nBitsPerSample);
        if (!format) return false;
        HWAVEOUT h = 0;
        r = waveOutOpen(&h, target, format, nullptr,
                        CALLBACK_NULL | (target == WAVE_MAPPER ? 0 : WAVE_MAPPED));
        delete format;
        if (r == MMSYSERR_NOERROR) {
            r = waveOutSetVolume(h, value);
            waveOutClose(h);
        }
    }
    if (r != MMSYSERR_NOERROR) {
        const QString reason = VolumeReason(r);
        if (!reason.isEmpty()) Report(Variant::Output, QStringLiteral("Get Volume"), reason);
        return false;
    }
    return true;
}

qintptr TWave::HandleMessage(InvisibleWindow *, quint32 message, quintptr wParam, qintptr lParam) {
    // Messages of a discarded handle are dropped, and the handle leaves the list with its close
    // message.
    if (m_discarded.contains(wParam)) {
        if (message == MM_WOM_CLOSE || message == MM_WIM_CLOSE) m_discarded.removeAll(wParam);
        return 0;
    }
    const TWaveEvents *ev = m_pEvents;
    switch (message) {
    case MM_WOM_OPEN:
        if (ev && ev->OutputOpened) ev->OutputOpened();
        return 0;
    case MM_WOM_CLOSE:
        if (ev && ev->OutputClosed) ev->OutputClosed();
        return 0;
    case MM_WOM_DONE:
        // The done message of a playback that was already stopped must not stop the one that
        // runs now.
        if (wParam == m_hWaveOut) Stop();
        if (ev && ev->OutputDone) ev->OutputDone();
        return 0;
    case MM_WIM_OPEN:
        if (ev && ev->InputOpened) ev->InputOpened();
        return 0;
    case MM_WIM_CLOSE:
        if (ev && ev->InputClosed) ev->InputClosed();
        return 0;
    case MM_WIM_DATA: {
        auto *hdr = reinterpret_cast<WAVEHDR *>(lParam);
        // Late buffers of a recording already stopped (or of an earlier device) are ignored.
        if (!m_pWaveHdr || wParam != m_hWaveIn || hdr != m_pWaveHdr) return 0;
        // When streaming, the buffer is written, given back to the device, then reported. A fixed
        // recording whose buffer filled, or one without handlers, is stopped instead; that closes
        // the device, and its close message then reaches InputClosed.
        if (m_pStreamFile && ev && m_pData) {
            const quint32 bytes = hdr->dwBytesRecorded;
            WriteStreamBuffer(bytes);
            if (waveInAddBuffer(m_hWaveIn, hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
                hdr->dwBytesRecorded = 0; // written already; Stop must not write it again
            if (ev->InputData) ev->InputData(m_pData, bytes);
        } else {
            Stop();
        }
        return 0;
    }
    // Any other message goes to the base sink.
    default: return InvisibleWindowSink::HandleMessage(nullptr, message, wParam, lParam);
    }
}

} // namespace veltrin
