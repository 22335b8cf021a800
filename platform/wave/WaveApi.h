#pragma once

// Wave-output and wave-input devices: the sound card (Qt Multimedia), the audio of telephone
// lines (LineAudio), and the null and capture devices for machines without sound.
//
// The operations follow the classic wave API: open (optionally only querying the format),
// prepare a buffer header, queue one buffer, reset, close, position, volume. Completions are
// posted as WaveMessageEvent to the callback object given at open, through the event loop and
// in posting order, never from inside the call that caused them. Only the thread that owns the
// callback object (the user-interface thread) may use the devices.
//
// Device selection (VELTRIN_AUDIO names a backend registered in WaveBackend.h, chosen once):
//   unset/empty  the sound card through Qt Multimedia ("qt"); the null device when no audio
//                server is reachable (no outputs listed)
//   null         the null device: keeps real time, makes no sound, records silence
//   capture:DIR  like null, but each playback is written to DIR as a WAV file
// Device ids: -1 (WAVE_MAPPER) the preferred device, 0.. the listed devices, and
// kLineWaveDeviceBase + n the line devices registered with RegisterLineAudio.

#include <QEvent>
#include <QString>
#include <QtGlobal>

class QObject;

namespace veltrin::wave {

using MMRESULT = quint32;
// Open device handles; 0 is no handle. Handles are never reused within a run.
using HWAVEOUT = quintptr;
using HWAVEIN = quintptr;

enum : MMRESULT {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_NOTENABLED = 3,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_NOTSUPPORTED = 8,
    MMSYSERR_INVALFLAG = 10,
    MMSYSERR_INVALPARAM = 11,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
    // RIFF file reading
    MMIOERR_FILENOTFOUND = 257,
    MMIOERR_OUTOFMEMORY = 258,
    MMIOERR_CANNOTOPEN = 259,
    MMIOERR_CANNOTREAD = 261,
    MMIOERR_CHUNKNOTFOUND = 265,
};

constexpr int WAVE_MAPPER = -1;

// Open flags.
constexpr quint32 CALLBACK_NULL = 0x00000;
constexpr quint32 WAVE_FORMAT_QUERY = 0x0001;
constexpr quint32 WAVE_MAPPED = 0x0004;
constexpr quint32 CALLBACK_WINDOW = 0x10000;

// Completion messages.
enum : quint32 {
    MM_WOM_OPEN = 0x3BB,  // 955
    MM_WOM_CLOSE = 0x3BC, // 956
    MM_WOM_DONE = 0x3BD,  // 957
    MM_WIM_OPEN = 0x3BE,  // 958
    MM_WIM_CLOSE = 0x3BF, // 959
    MM_WIM_DATA = 0x3C0,  // 960
};

// Header flags.
enum : quint32 {
    WHDR_DONE = 0x01,
    WHDR_PREPARED = 0x02,
    WHDR_BEGINLOOP = 0x04,
    WHDR_ENDLOOP = 0x08,
    WHDR_INQUEUE = 0x10,
};

constexpr quint16 WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    quint16 wFormatTag;
    quint16 nChannels;
    quint32 nSamplesPerSec;
    quint32 nAvgBytesPerSec;
    quint16 nBlockAlign;
    quint16 wBitsPerSample;
    quint16 cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// One buffer handed to a device. The device keeps the pointer while the buffer is queued
// (WHDR_INQUEUE); the owner must not free it before a reset or its completion.
struct WAVEHDR {
    char *lpData;
    quint32 dwBufferLength;
    quint32 dwBytesRecorded;
    quintptr dwUser;
    quint32 dwFlags;
    quint32 dwLoops;
    WAVEHDR *lpNext;
    quintptr reserved;
};

// A completion, posted to the callback object of an open device.
//   message: MM_WOM_* / MM_WIM_*
//   handle:  the device handle it concerns (compare it with the one you hold: messages of a
//            device you already closed can still be queued)
//   param:   for MM_WOM_DONE and MM_WIM_DATA the WAVEHDR* as an integer; else 0. Only
//            dereference it when the handle is still yours.
class WaveMessageEvent : public QEvent {
public:
    WaveMessageEvent(quint32 message, quintptr handle, quintptr param);
    static QEvent::Type EventType();
    const quint32 message;
    const quintptr handle;
    const quintptr param;
};

// ---- output
quint32 waveOutGetNumDevs();
QString waveOutGetDeviceName(int deviceId);
// With WAVE_FORMAT_QUERY only checks the format and opens nothing (phwo may be null). With
// CALLBACK_WINDOW completions go to callback. Devices other than -1 need WAVE_MAPPED to accept
// formats they must convert (the line devices always need it).
MMRESULT waveOutOpen(HWAVEOUT *phwo, int deviceId, const WAVEFORMATEX *format, QObject *callback,
                     quint32 flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR *hdr, quint32 headerSize);
MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR *hdr, quint32 headerSize);
// One buffer at a time: a second write while one is queued is WAVERR_STILLPLAYING.
// WHDR_BEGINLOOP|WHDR_ENDLOOP with dwLoops 0xFFFFFFFF repeats until reset.
MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR *hdr, quint32 headerSize);
// Stops playback; the queued buffer is returned (MM_WOM_DONE is posted for it).
MMRESULT waveOutReset(HWAVEOUT h);
// WAVERR_STILLPLAYING while a buffer is queued. Posts MM_WOM_CLOSE.
MMRESULT waveOutClose(HWAVEOUT h);
// Bytes played since the buffer was written.
MMRESULT waveOutGetPosition(HWAVEOUT h, quint32 *bytes);
// 0xRRRRLLLL: right channel in the high word, left in the low word.
MMRESULT waveOutGetVolume(HWAVEOUT h, quint32 *volume);
MMRESULT waveOutSetVolume(HWAVEOUT h, quint32 volume);
QString waveOutGetErrorText(MMRESULT code);

// ---- input
quint32 waveInGetNumDevs();
QString waveInGetDeviceName(int deviceId);
MMRESULT waveInOpen(HWAVEIN *phwi, int deviceId, const WAVEFORMATEX *format, QObject *callback,
                    quint32 flags);
MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR *hdr, quint32 headerSize);
MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR *hdr, quint32 headerSize);
// Queues the buffer to be filled; MM_WIM_DATA is posted when it is full. One at a time.
// Audio arriving while no buffer is queued is kept (up to a few seconds) for the next one.
MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR *hdr, quint32 headerSize);
MMRESULT waveInStart(HWAVEIN h);
// Stops input; the queued buffer is returned with what it holds (MM_WIM_DATA is posted).
MMRESULT waveInReset(HWAVEIN h);
MMRESULT waveInClose(HWAVEIN h);
QString waveInGetErrorText(MMRESULT code);

// ---- for tests and diagnosis
// Re-reads VELTRIN_AUDIO on the next open.
void ResetAudioSelection();
// "null", "capture" or "qt": the kind of sound-card device in use.
QString AudioBackendName();
// Lets the null and capture devices claim that they have no volume control.
void SetNullDeviceHasVolume(bool hasVolume);

} // namespace veltrin::wave
