// The voice-modem audio path, each direction, per second of audio: resampling between 11025 Hz
// files and 8000 Hz line audio (the wave devices' own resampler), the codec, and DLE
// shielding. "cpu_s_per_hour" is the CPU time one hour of audio costs; the goal is <= 1 s.
// The round trip of a 1 kHz tone through 16-bit linear reports its signal-to-noise ratio
// ("snr_db", goal >= 80 dB).

#include "platform/modem/AtParse.h"
#include "platform/wave/WaveConvert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace veltrin::modem;

namespace {

// One second of audio is 11025 samples on the file side and 8000 on the line side.
constexpr int kFileRate = 11025, kLineRate = 8000;

// Rounds amp * sin(2 pi f i / rate) for each sample; with amp 12000 or 16000 every value stays
// inside the int16 range, and samples equal to rate gives exactly one second.
std::vector<int16_t> ToneAt(int rate, int samples, double freq, double amp) {
    std::vector<int16_t> v(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        v[size_t(i)] = int16_t(std::lround(amp * std::sin(2 * M_PI * freq * i / rate)));
    return v;
}

// The wave devices' own streaming resampler, one per direction, fed 16-bit samples.
class Resampler {
public:
    Resampler(int from, int to) : rs_(from, to) {}

    // Scales each sample by 1/32768 into [-1, 1), feeds the streaming resampler and appends its
    // output; end also flushes Finish, which only the last call of a stream should request. inF_
    // is reused so repeated calls do not allocate anew.
    void Process(const int16_t *in, long n, std::vector<int16_t> &out, bool end = false) {
        inF_.resize(size_t(n));
        for (long i = 0; i < n; ++i)
            inF_[size_t(i)] = float(in[i]) / 32768.0f;
        Append(rs_.Process(inF_.data(), n), out);
        if (end) Append(rs_.Finish(), out);
    }

private:
    // Scales back by 32768 and clamps, so a resampled value at or just above 1.0 becomes 32767
    // instead of wrapping to a negative sample.
    static void Append(const std::vector<float> &f, std::vector<int16_t> &out) {
        for (float v : f)
            out.push_back(int16_t(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L)));
    }
    veltrin::wave::StreamResampler rs_;
    std::vector<float> inF_;
};

void SetHourCounter(benchmark::State &state) {
    // Each iteration is one second of audio.
    state.counters["cpu_s_per_hour"] =
        benchmark::Counter(double(state.iterations()) / 3600.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// File (11025 Hz) -> line: resample, encode, shield; in 100 ms pieces as the driver sends.
void BM_ModemPlaybackPath(benchmark::State &state) {
    const auto codec = Codec(state.range(0));
    const std::vector<int16_t> second = ToneAt(kFileRate, kFileRate, 1000, 12000);
    // Created once so its filter state carries over from piece to piece and from second to second,
    // as in one long call.
    Resampler rs(kFileRate, kLineRate);
    std::vector<int16_t> line;
    QByteArray coded, wire;
    for (auto _ : state) {
        for (int piece = 0; piece < 10; ++piece) {
            line.clear();
            // Each piece is 11025 / 10 = 1102 samples, so the ten pieces feed 11020 of the
            // second's 11025.
            rs.Process(second.data() + piece * (kFileRate / 10), kFileRate / 10, line);
            coded.clear();
            EncodeFromPcm16(codec, line.data(), qsizetype(line.size()), coded);
            wire.clear();
            DleShieldAppend(wire, coded.constData(), coded.size());
            benchmark::DoNotOptimize(wire.data());
        }
    }
    SetHourCounter(state);
    state.SetLabel(CodecName(codec));
}

// Line -> file: unshield (the stream decoder), decode, resample to 11025 Hz.
void BM_ModemRecordPath(benchmark::State &state) {
    const auto codec = Codec(state.range(0));
    const std::vector<int16_t> second = ToneAt(kLineRate, kLineRate, 1000, 12000);
    QByteArray coded, wire;
    // Encoding and shielding happen once, outside the loop, so only unshielding, decoding and
    // resampling are timed.
    EncodeFromPcm16(codec, second.data(), qsizetype(second.size()), coded);
    DleShieldAppend(wire, coded.constData(), coded.size());
    Resampler rs(kLineRate, kFileRate);
    StreamDecoder dec;
    // Puts the decoder into its data state before any bytes arrive, because the callbacks below
    // act only on Data items.
    dec.SetDataState(true);
    std::vector<int16_t> file;
    QByteArray pcm;
    for (auto _ : state) {
        file.clear();
        // The last slice takes whatever is left through std::min, so a wire length that ten does
        // not divide leaves one short extra slice.
        const qsizetype piece = wire.size() / 10;
        for (qsizetype off = 0; off < wire.size(); off += piece) {
            dec.Feed(wire.constData() + off, std::min(piece, wire.size() - off),
                     [&](const StreamItem &item) {
                         if (item.kind != StreamItem::Data) return;
                         pcm.clear();
                         DecodeToPcm16(codec,
                                       reinterpret_cast<const uint8_t *>(item.bytes.constData()),
                                       item.bytes.size(), pcm);
                         // Each 16-bit sample is two bytes, so the byte count is halved and the
                         // buffer is read as native int16.
                         rs.Process(reinterpret_cast<const int16_t *>(pcm.constData()),
                                    long(pcm.size() / 2), file);
                     });
        }
        benchmark::DoNotOptimize(file.data());
    }
    SetHourCounter(state);
    state.SetLabel(CodecName(codec));
}

// 11025 -> 8000 -> 16-bit linear, shielded, unshielded -> 8000 -> 11025, against the original.
void BM_ModemRoundTripSnr(benchmark::State &state) {
    // Two seconds at 11025 Hz, 22050 samples.
    const int n = kFileRate * 2;
    const std::vector<int16_t> original = ToneAt(kFileRate, n, 1000, 16000);
    double snr = 0;
    for (auto _ : state) {
        // Both resamplers are fresh and both calls below pass end, so their delayed tails are
        // flushed into line and back.
        Resampler down(kFileRate, kLineRate), up(kLineRate, kFileRate);
        std::vector<int16_t> line, back;
        down.Process(original.data(), n, line, true);
        QByteArray coded, wire, pcm;
        EncodeFromPcm16(Codec::S16LE, line.data(), qsizetype(line.size()), coded);
        DleShieldAppend(wire, coded.constData(), coded.size());
        StreamDecoder dec;
        dec.SetDataState(true);
        dec.Feed(wire.constData(), wire.size(), [&](const StreamItem &item) {
            if (item.kind == StreamItem::Data)
                DecodeToPcm16(Codec::S16LE,
                              reinterpret_cast<const uint8_t *>(item.bytes.constData()),
                              item.bytes.size(), pcm);
        });
        up.Process(reinterpret_cast<const int16_t *>(pcm.constData()), long(pcm.size() / 2), back,
                   true);
        // Compare the middle, at the best alignment (the resamplers' delay).
        double best = -1000;
        // The resamplers delay the signal by an unknown number of samples, so every lag from -64
        // to 64 is tried and the best ratio kept; only samples 2000 to 20049 are compared, which
        // leaves out the start and end transients.
        for (int lag = -64; lag <= 64; ++lag) {
            double sig = 0, noise = 0;
            for (int i = 2000; i < n - 2000; ++i) {
                const int j = i + lag;
                if (j < 0 || j >= int(back.size())) continue;
                sig += double(original[size_t(i)]) * original[size_t(i)];
                const double d = double(back[size_t(j)]) - original[size_t(i)];
                noise += d * d;
            }
            // 10 log10(sig / noise): a ratio of 1e8 gives 80 dB, the goal; a lag with zero noise
            // is skipped, and best keeps -1000 if no lag is scored.
            if (noise > 0) best = std::max(best, 10 * std::log10(sig / noise));
        }
        snr = best;
    }
    state.counters["snr_db"] = snr;
}

} // namespace

BENCHMARK(BM_ModemPlaybackPath)
    ->Arg(int(Codec::S16LE))
    ->Arg(int(Codec::ULaw))
    ->Arg(int(Codec::U8))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModemRecordPath)
    ->Arg(int(Codec::S16LE))
    ->Arg(int(Codec::ULaw))
    ->Arg(int(Codec::U8))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModemRoundTripSnr)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
// The driver's own share: codec and shielding both ways, without resampling.
void BM_ModemCodecAndShielding(benchmark::State &state) {
    // One iteration is a whole second at 8000 Hz, encoded, shielded and decoded back, with all
    // three buffers cleared first.
    const auto codec = Codec(state.range(0));
    const std::vector<int16_t> second = ToneAt(kLineRate, kLineRate, 1000, 12000);
    QByteArray coded, wire, pcm;
    StreamDecoder dec;
    dec.SetDataState(true);
    for (auto _ : state) {
        coded.clear();
        wire.clear();
        pcm.clear();
        EncodeFromPcm16(codec, second.data(), qsizetype(second.size()), coded);
        DleShieldAppend(wire, coded.constData(), coded.size());
        dec.Feed(wire.constData(), wire.size(), [&](const StreamItem &item) {
            if (item.kind == StreamItem::Data)
                DecodeToPcm16(codec, reinterpret_cast<const uint8_t *>(item.bytes.constData()),
                              item.bytes.size(), pcm);
        });
        benchmark::DoNotOptimize(pcm.data());
    }
    SetHourCounter(state);
    state.SetLabel(CodecName(codec));
}
} // namespace

BENCHMARK(BM_ModemCodecAndShielding)
    ->Arg(int(Codec::S16LE))
    ->Arg(int(Codec::ULaw))
    ->Arg(int(Codec::U8))
    ->Unit(benchmark::kMicrosecond);
