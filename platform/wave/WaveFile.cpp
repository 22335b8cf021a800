/*
 * Reads and writes the RIFF WAVE layout, with every field in little-endian byte order.
 * ParseWaveLayout walks chunk headers through a reader callback: first the top-level "RIFF" chunk
 * of form "WAVE", then "fmt " inside it, then "data" from the end of the "fmt " contents. The
 * byte-array overload wraps its buffer in such a reader. ReadFormatBlock and FormatBlockBytes
 * convert a format block between file bytes and WAVEFORMATEX field by field, WaveHeader and
 * WaveFileBytes build the fixed header, and PeekWave reads fixed offsets from the first bytes of a
 * file without walking any chunks.
 */
#include "platform/wave/WaveFile.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace veltrin::wave {

namespace {

// Searches the chunks from `from` to `end` for one with the given identifier (and, for "RIFF",
// the form type). A chunk whose header does not fit ends the search.
bool FindChunk(const WaveByteReader &read, qint64 from, qint64 end, const char id[4],
               const char *form, WaveChunk &out) {
    // The search stops as soon as a whole 8-byte header no longer fits before end.
    qint64 pos = from;
    while (pos >= 0 && pos + kChunkHeaderBytes <= end) {
        char head[kChunkHeaderBytes];
        // A short read means the readable bytes ran out, so the search fails.
        if (read(pos, head, kChunkHeaderBytes) != kChunkHeaderBytes) return false;
        const quint32 size = qFromLittleEndian<quint32>(head + 4);
        // When form is given, an identifier match with the wrong form type does not stop the
        // search; the walk goes on past that chunk.
        if (std::memcmp(head, id, 4) == 0) {
            if (!form) {
                out = {pos + kChunkHeaderBytes, size};
                return true;
            }
            char type[4];
            if (pos + kRiffHeaderBytes <= end && read(pos + 8, type, 4) == 4 &&
                std::memcmp(type, form, 4) == 0) {
                // RIFF contents begin after the 4-byte form type, so the offset is pos + 12 and
                // the size leaves those 4 bytes out; a declared size under 4 gives 0.
                out = {pos + kRiffHeaderBytes, size >= 4 ? size - 4 : 0};
                return true;
            }
        }
        // Steps over the header, the declared contents and one pad byte when the size is odd. A
        // chunk at 12 of size 17 gives 12 + 8 + 17 + 1 = 38 for the next header.
        pos += kChunkHeaderBytes + qint64(size) + (size & 1);
    }
    return false;
}

} // namespace

// Example: offset 44, declared size 1000, fileSize 544 gives 500 bytes; an offset at or past the
// file end gives 0.
quint32 WaveLayout::Available(const WaveChunk &chunk) const {
    if (chunk.offset >= fileSize) return 0;
    return quint32(std::min<qint64>(chunk.size, fileSize - chunk.offset));
}

WaveLayout ParseWaveLayout(const WaveByteReader &read, qint64 fileSize) {
    WaveLayout layout;
    // A negative size is treated as an empty file, so nothing is searched.
    layout.fileSize = std::max<qint64>(0, fileSize);
    WaveChunk riff;
    layout.isWave = FindChunk(read, 0, layout.fileSize, "RIFF", "WAVE", riff);
    if (!layout.isWave) return layout;
    layout.riffEnd = riff.End();
    // A declared end past the file, or a size of 0, falls back to the file end.
    if (layout.riffEnd > layout.fileSize || riff.size == 0) layout.riffEnd = layout.fileSize;
    layout.hasFormat = FindChunk(read, riff.offset, layout.riffEnd, "fmt ", nullptr, layout.format);
    if (!layout.hasFormat) return layout;
    // The "data" chunk is looked for only after the "fmt " contents, so a "data" chunk placed
    // before "fmt " is not found.
    layout.hasData =
        FindChunk(read, layout.format.End(), layout.riffEnd, "data", nullptr, layout.data);
    return layout;
}

WaveLayout ParseWaveLayout(const char *bytes, qint64 size) {
    // Returns 0 for a negative or past-end offset or a count of 0 or less, and fewer bytes than
    // asked at the tail.
    const WaveByteReader read = [bytes, size](qint64 offset, char *buffer, qint64 count) {
        if (offset < 0 || offset >= size || count <= 0) return qint64(0);
        const qint64 n = std::min(count, size - offset);
        std::memcpy(buffer, bytes + offset, size_t(n));
        return n;
    };
    // A null buffer is parsed as an empty file, which gives isWave false.
    return ParseWaveLayout(read, bytes ? size : 0);
}

WAVEFORMATEX ReadFormatBlock(const char *block, qsizetype size) {
    // Zero padding makes fields past a short block read as 0; a longer block is cut at the size of
    // WAVEFORMATEX.
    char padded[sizeof(WAVEFORMATEX)] = {};
    if (block && size > 0)
        std::memcpy(padded, block, size_t(std::min<qsizetype>(size, sizeof padded)));
    WAVEFORMATEX f{};
    f.wFormatTag = qFromLittleEndian<quint16>(padded);
    f.nChannels = qFromLittleEndian<quint16>(padded + 2);
    f.nSamplesPerSec = qFromLittleEndian<quint32>(padded + 4);
    f.nAvgBytesPerSec = qFromLittleEndian<quint32>(padded + 8);
    f.nBlockAlign = qFromLittleEndian<quint16>(padded + 12);
    f.wBitsPerSample = qFromLittleEndian<quint16>(padded + 14);
    f.cbSize = qFromLittleEndian<quint16>(padded + 16);
    return f;
}

quint16 FormatEncoding(const char *block, qsizetype size) {
    // A null block or one under 2 bytes has no tag to read, so the result is 0.
    if (!block || size < 2) return 0;
    const quint16 tag = qFromLittleEndian<quint16>(block);
    if (tag != WAVE_FORMAT_EXTENSIBLE) return tag;
    // The sub-format GUID starts at 24; its first two bytes are the plain format tag.
    return size >= 26 ? qFromLittleEndian<quint16>(block + 24) : 0;
}

// size cuts the output: 16 drops cbSize, and a size above the struct's size is capped.
QByteArray FormatBlockBytes(const WAVEFORMATEX &f, quint32 size) {
    char b[sizeof(WAVEFORMATEX)];
    qToLittleEndian<quint16>(f.wFormatTag, b);
    qToLittleEndian<quint16>(f.nChannels, b + 2);
    qToLittleEndian<quint32>(f.nSamplesPerSec, b + 4);
    qToLittleEndian<quint32>(f.nAvgBytesPerSec, b + 8);
    qToLittleEndian<quint16>(f.nBlockAlign, b + 12);
    qToLittleEndian<quint16>(f.wBitsPerSample, b + 14);
    qToLittleEndian<quint16>(f.cbSize, b + 16);
    return QByteArray(b, qsizetype(std::min<quint32>(size, sizeof b)));
}

// Header length is 12 + 16 + formatSize. For a 16-byte block and 1000 data bytes, that is 44
// bytes, with a RIFF size of 20 + 16 + 1000 = 1036.
QByteArray WaveHeader(const void *formatBlock, quint32 formatSize, quint32 dataSize) {
    QByteArray h(kRiffHeaderBytes + 2 * kChunkHeaderBytes + qsizetype(formatSize), '\0');
    char *p = h.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(20 + formatSize + dataSize, p + 4);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    qToLittleEndian<quint32>(formatSize, p + 16);
    // The buffer starts as all zeros, so a null block leaves formatSize zero bytes in its place.
    if (formatBlock && formatSize) std::memcpy(p + 20, formatBlock, formatSize);
    std::memcpy(p + 20 + formatSize, "data", 4);
    qToLittleEndian<quint32>(dataSize, p + 24 + formatSize);
    return h;
}

// Both sizes are cast to quint32 for the header fields.
QByteArray WaveFileBytes(const QByteArray &formatBlock, const QByteArray &samples) {
    return WaveHeader(formatBlock.constData(), quint32(formatBlock.size()),
                      quint32(samples.size())) +
           samples;
}

WavePeek PeekWave(const char *bytes, qsizetype size) {
    // Bytes past the end of the file read as zero, as in a cleared buffer; the tail has room
    // past the 64 bytes searched for a size cut off there.
    char b[kWavePeekBytes + 8] = {};
    // Only the first kWavePeekBytes bytes are used; the 8 spare zero bytes after them let a data
    // size at the very end be read without going out of bounds.
    size = bytes ? std::clamp<qsizetype>(size, 0, kWavePeekBytes) : 0;
    if (size) std::memcpy(b, bytes, size_t(size));
    WavePeek peek;
    peek.isRiff = std::memcmp(b, "RIFF", 4) == 0;
    if (!peek.isRiff) return peek;
    peek.isWave = std::memcmp(b + 8, "WAVE", 4) == 0;
    if (!peek.isWave) return peek;
    // 12: chunk identifier (not compared), 16: chunk size (not used), 20: format tag (ignored).
    peek.channels = qFromLittleEndian<quint16>(b + 22);
    peek.samplesPerSec = qFromLittleEndian<quint32>(b + 24);
    peek.avgBytesPerSec = qFromLittleEndian<quint32>(b + 28);
    peek.blockAlign = qFromLittleEndian<quint16>(b + 32);
    peek.bitsPerSample = qFromLittleEndian<quint16>(b + 34);
    constexpr qsizetype kTail = 36;
    // The "data" search covers file bytes 36 up to size: 64 bytes when all 100 are present.
    const qsizetype n = std::max<qsizetype>(0, size - kTail);
    const char *t = b + kTail;
    // Only ASCII letters are raised, so "data" and "DATA" both match.
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    // A match must start at least one byte before the end of the search region. With n = 64 the
    // last start is 59, and its size bytes past the file read as the zero padding.
    for (qsizetype i = 0; i + 4 < n; ++i) {
        if (upper(t[i]) == 'D' && upper(t[i + 1]) == 'A' && upper(t[i + 2]) == 'T' &&
            upper(t[i + 3]) == 'A') {
            peek.dataSize = qFromLittleEndian<quint32>(t + i + 4);
            break;
        }
    }
    return peek;
}

} // namespace veltrin::wave
