#pragma once

// The RIFF WAVE file layout, read and written in one place. Pure functions over bytes (or over
// a reader of bytes at an offset, for files too large to hold twice): no device, no file
// system, no Qt objects. Callers decide what a missing or damaged part means to them.
//
// Layout written: "RIFF", RIFF size (20 + format size + data size), "WAVE", "fmt ", format
// size, the format block, "data", data size, the samples. No other chunk, no pad byte.

#include "platform/wave/WaveApi.h"

#include <QByteArray>

#include <functional>

namespace veltrin::wave {

constexpr qsizetype kRiffHeaderBytes = 12; // "RIFF", size, "WAVE"
constexpr qsizetype kChunkHeaderBytes = 8; // identifier, size
constexpr quint16 WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// A chunk's contents: where they start and the size its header declares (which a damaged or
// truncated file may not hold; see Complete).
struct WaveChunk {
    qint64 offset = 0;
    quint32 size = 0;
    qint64 End() const { return offset + qint64(size); }
};

// Where the parts of a wave file lie.
struct WaveLayout {
    bool isWave = false;    // a "RIFF" chunk of form "WAVE" leads the file
    bool hasFormat = false; // a "fmt " chunk lies within it
    bool hasData = false;   // a "data" chunk follows the "fmt " chunk within it
    qint64 fileSize = 0;
    // The end of the RIFF chunk's contents: its declared end, or the end of the file when the
    // size runs past the file or was never written (0, a program that died while streaming).
    qint64 riffEnd = 0;
    WaveChunk format;
    WaveChunk data;

    // Whether a chunk's declared contents are all in the file.
    bool Complete(const WaveChunk &chunk) const { return chunk.End() <= fileSize; }
    // The bytes of a chunk actually present (a truncated file keeps what is there).
    quint32 Available(const WaveChunk &chunk) const;
};

// Reads up to count bytes at offset into buffer; returns the number read (0 past the end).
using WaveByteReader = std::function<qint64(qint64 offset, char *buffer, qint64 count)>;

// Finds the "WAVE" form, then the "fmt " chunk and after it the "data" chunk, by walking the
// chunk headers within the RIFF chunk. Any sizes are safe: a chunk whose header does not fit
// ends the search, and nothing is read but chunk headers.
WaveLayout ParseWaveLayout(const WaveByteReader &read, qint64 fileSize);
WaveLayout ParseWaveLayout(const char *bytes, qint64 size);
inline WaveLayout ParseWaveLayout(const QByteArray &bytes) {
    return ParseWaveLayout(bytes.constData(), bytes.size());
}

// The fields of a format block in file byte order; fields past `size` read as 0.
WAVEFORMATEX ReadFormatBlock(const char *block, qsizetype size);
// The sample encoding of a format block: its tag, or for WAVE_FORMAT_EXTENSIBLE the tag of its
// sub-format (0 when the block is too short to say).
quint16 FormatEncoding(const char *block, qsizetype size);
// A format block as file bytes: the first `size` bytes (16 or 18) of the little-endian block.
QByteArray FormatBlockBytes(const WAVEFORMATEX &format, quint32 size = sizeof(WAVEFORMATEX));

// The header that precedes dataSize sample bytes, for a format block of formatSize bytes.
// Its parts, in order: kRiffHeaderBytes of RIFF header, kChunkHeaderBytes of "fmt " header,
// the format block, kChunkHeaderBytes of "data" header.
QByteArray WaveHeader(const void *formatBlock, quint32 formatSize, quint32 dataSize);
// A whole file: header and samples.
QByteArray WaveFileBytes(const QByteArray &formatBlock, const QByteArray &samples);

// What a quick look at the start of a file tells (the recorder's description of a file): the
// file must begin with "RIFF" and "WAVE", the "fmt " chunk is taken to be the first one, and
// the data size is found by looking for "data" (in any letter case) in the 64 bytes that
// follow the 16 PCM format bytes.
struct WavePeek {
    bool isRiff = false;
    bool isWave = false;
    quint16 channels = 0;
    quint32 samplesPerSec = 0;
    quint32 avgBytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint32 dataSize = 0; // 0 when not found
};
constexpr qsizetype kWavePeekBytes = 100;
// bytes: the first (up to) kWavePeekBytes bytes of the file.
WavePeek PeekWave(const char *bytes, qsizetype size);

} // namespace veltrin::wave
