#pragma once

// PCM format conversion between a sound's own format and a device's (the line's 8000 Hz mono
// 16-bit, a sound card's preferred format), resampling with libsoxr (fast enough that an hour of
// line audio costs well under a second of CPU each way, with a round trip far above 16-bit
// telephone quality).

#include "platform/wave/WaveApi.h"

#include <QByteArray>

#include <vector>

struct soxr;

namespace veltrin::wave {

// True for formats the devices can play or record: PCM, 1 or 2 channels, 8 or 16 bits, a rate
// from 1000 to 192000, and a block align that matches.
bool IsSupportedPcm(const WAVEFORMATEX &format);
WAVEFORMATEX PcmFormat(quint16 channels, quint32 rate, quint16 bits);

// Samples of a PCM buffer as mono floats in -1..1 (channels averaged). A trailing partial
// frame is ignored.
std::vector<float> PcmToMono(const char *data, qsizetype bytes, const WAVEFORMATEX &format);
// Mono floats as PCM of the given format (channels duplicated, values clipped).
QByteArray MonoToPcm(const float *samples, qsizetype count, const WAVEFORMATEX &format);
// Resamples a whole sound at once.
std::vector<float> Resample(const std::vector<float> &in, int fromRate, int toRate);
// A whole buffer from one PCM format to another.
QByteArray ConvertPcm(const char *data, qsizetype bytes, const WAVEFORMATEX &from,
                      const WAVEFORMATEX &to);

// Resamples a stream piece by piece, keeping the filter state between pieces.
class StreamResampler {
public:
    StreamResampler(int fromRate, int toRate);
    ~StreamResampler();
    StreamResampler(const StreamResampler &) = delete;
    StreamResampler &operator=(const StreamResampler &) = delete;
    std::vector<float> Process(const float *in, qsizetype count);
    // The samples still held in the filter at the end of the stream.
    std::vector<float> Finish();

private:
    std::vector<float> Run(const float *in, qsizetype count);

    soxr *state_ = nullptr;
    double ratio_ = 1.0;
};

} // namespace veltrin::wave
