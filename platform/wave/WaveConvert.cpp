/*
 * Converts between the PCM formats the API accepts: 8- or 16-bit, mono or stereo, at any rate in
 * range. Whole buffers go through mono float samples in [-1, 1], resampled by soxr in one shot,
 * and back to the target layout. StreamResampler keeps a soxr state across calls for audio
 * arriving in pieces, and its Finish drains what the filter still holds. Stereo is mixed down by
 * averaging, and mono output is copied into every channel.
 */
#include "platform/wave/WaveConvert.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrin::wave {

bool IsSupportedPcm(const WAVEFORMATEX &f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000) return false;
    // Example: stereo 16-bit must have nBlockAlign 4. nAvgBytesPerSec and cbSize are not checked.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

WAVEFORMATEX PcmFormat(quint16 channels, quint32 rate, quint16 bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = quint16(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    f.wBitsPerSample = bits;
    f.cbSize = 0;
    return f;
}

std::vector<float> PcmToMono(const char *data, qsizetype bytes, const WAVEFORMATEX &f) {
    std::vector<float> out;
    // Trailing bytes short of a whole frame are ignored. 8-bit samples are unsigned around 128,
    // 16-bit ones signed little-endian. Example: a stereo 16-bit frame holding 16384 and -16384
    // gives (0.5 - 0.5) / 2 = 0.
    if (!data || bytes <= 0 || f.nBlockAlign == 0 || f.nChannels == 0) return out;
    const qsizetype frames = bytes / f.nBlockAlign;
    out.resize(size_t(frames));
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < f.nChannels; ++c) {
            if (f.wBitsPerSample == 8) {
                sum += (float(p[0]) - 128.0f) / 128.0f;
                p += 1;
            } else {
                const qint16 s = qint16(quint16(p[0]) | (quint16(p[1]) << 8));
                sum += float(s) / 32768.0f;
                p += 2;
            }
        }
        out[size_t(i)] = sum / float(f.nChannels);
    }
    return out;
}

QByteArray MonoToPcm(const float *samples, qsizetype count, const WAVEFORMATEX &f) {
    QByteArray out;
    // Samples are clamped to [-1, 1] first. Example: 0.5 becomes 64 + 128 = 192 in 8 bits and
    // lround(16383.5) = 16384 in 16 bits; -1 gives 1 in 8 bits, not 0.
    if (count <= 0 || f.nChannels == 0) return out;
    out.resize(count * f.nChannels * (f.wBitsPerSample == 8 ? 1 : 2));
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    for (qsizetype i = 0; i < count; ++i) {
        const float v = std::clamp(samples[i], -1.0f, 1.0f);
        for (int c = 0; c < f.nChannels; ++c) {
            if (f.wBitsPerSample == 8) {
                *p++ = (unsigned char)std::clamp(int(std::lround(v * 127.0f)) + 128, 0, 255);
            } else {
                const int s = std::clamp(int(std::lround(v * 32767.0f)), -32768, 32767);
                *p++ = (unsigned char)(s & 0xFF);
                *p++ = (unsigned char)((s >> 8) & 0xFF);
            }
        }
    }
    return out;
}

namespace {
// 16-bit precision with a medium roll-off: telephone audio needs no more, and it is several
// times cheaper than the higher settings.
soxr_quality_spec_t Quality() { return soxr_quality_spec(SOXR_MQ, 0); }
soxr_io_spec_t FloatIo() { return soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I); }
} // namespace

std::vector<float> Resample(const std::vector<float> &in, int fromRate, int toRate) {
    // Returns the input unchanged for equal rates, empty input or a nonpositive rate, and an empty
    // vector when soxr fails. The output is sized 16 samples over the exact ratio: 160 samples
    // from 8000 to 16000 Hz allot 336, then are trimmed to what soxr wrote.
    if (fromRate == toRate || in.empty() || fromRate <= 0 || toRate <= 0) return in;
    const double ratio = double(toRate) / double(fromRate);
    std::vector<float> out(size_t(std::ceil(double(in.size()) * ratio)) + 16);
    size_t done = 0;
    const soxr_io_spec_t io = FloatIo();
    const soxr_quality_spec_t q = Quality();
    if (soxr_oneshot(fromRate, toRate, 1, in.data(), in.size(), nullptr, out.data(), out.size(),
                     &done, &io, &q, nullptr))
        return {};
    out.resize(done);
    return out;
}

QByteArray ConvertPcm(const char *data, qsizetype bytes, const WAVEFORMATEX &from,
                      const WAVEFORMATEX &to) {
    // When tag, channels, rate and bit depth all match, the bytes are copied, cut to whole blocks.
    // Otherwise everything goes through mono, so stereo to stereo at a new rate loses the channel
    // separation.
    if (from.wFormatTag == to.wFormatTag && from.nChannels == to.nChannels &&
        from.nSamplesPerSec == to.nSamplesPerSec && from.wBitsPerSample == to.wBitsPerSample)
        return QByteArray(data, bytes - bytes % std::max<int>(1, from.nBlockAlign));
    const std::vector<float> mono =
        Resample(PcmToMono(data, bytes, from), int(from.nSamplesPerSec), int(to.nSamplesPerSec));
    return MonoToPcm(mono.data(), qsizetype(mono.size()), to);
}

StreamResampler::StreamResampler(int fromRate, int toRate) {
    ratio_ = (fromRate > 0 && toRate > 0) ? double(toRate) / double(fromRate) : 1.0;
    // When soxr_create reports an error state_ is set to null; with a null state Process copies
    // its input and Finish returns nothing.
    if (fromRate != toRate && fromRate > 0 && toRate > 0) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = FloatIo();
        const soxr_quality_spec_t q = Quality();
        state_ = soxr_create(fromRate, toRate, 1, &error, &io, &q, nullptr);
        if (error) state_ = nullptr;
    }
}

StreamResampler::~StreamResampler() {
    if (state_) soxr_delete(state_);
}

std::vector<float> StreamResampler::Process(const float *in, qsizetype count) {
    if (!state_) return std::vector<float>(in, in + count);
    if (count <= 0) return {};
    return Run(in, count);
}

std::vector<float> StreamResampler::Finish() {
    if (!state_) return {};
    return Run(nullptr, 0); // no input: soxr drains what its filter holds
}

std::vector<float> StreamResampler::Run(const float *in, qsizetype count) {
    std::vector<float> out;
    out.reserve(size_t(double(count) * ratio_) + 64);
    std::vector<float> chunk(4096);
    qsizetype used = 0;
    // Keep calling until all input is consumed and the converter has nothing more to give.
    for (int guard = 0; guard < 100000; ++guard) {
        size_t idone = 0, odone = 0;
        if (soxr_process(state_, in ? in + used : nullptr, size_t(count - used), &idone,
                         chunk.data(), chunk.size(), &odone))
            break;
        used += qsizetype(idone);
        out.insert(out.end(), chunk.begin(), chunk.begin() + qsizetype(odone));
        if (odone < chunk.size() && used >= count) break;
    }
    return out;
}

} // namespace veltrin::wave
