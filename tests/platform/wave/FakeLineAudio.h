#pragma once

// A telephone line's audio path for tests and benchmarks: keeps what was played, feeds what a
// test gives it as the far end's audio. Paced: plays at the line's real-time rate; otherwise
// everything queued is "sent" at once on the next turn of the event loop.

#include "platform/wave/LineAudio.h"
#include "tests/testlib/WaveBuilder.h"

#include <QByteArray>
#include <QTimer>

#include <cmath>
#include <vector>

namespace veltrin::test {

class FakeLineAudio : public wave::LineAudio {
public:
    explicit FakeLineAudio(bool paced = false) : paced_(paced) {
        timer_.setInterval(paced ? 20 : 0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Send(); });
    }

    int SampleRate() const override { return 8000; }
    bool IsAvailable() const override { return available; }

    bool StartPlayback() override {
        ++playbackStarts;
        playing_ = available;
        return available;
    }
    void QueuePlayback(const QByteArray &pcm16) override {
        if (!playing_) return;
        queue_.append(pcm16);
        if (!timer_.isActive()) timer_.start();
    }
    qint64 PlaybackQueuedSamples() const override { return queue_.size() / 2; }
    void StopPlayback() override {
        playing_ = false;
        queue_.clear();
        timer_.stop();
        ++playbackStops;
    }
    bool StartRecording() override {
        recording_ = available;
        return available;
    }
    void StopRecording() override { recording_ = false; }

    // The far end speaks.
    void Feed(const QByteArray &pcm16) {
        if (recording_) Q_EMIT SamplesRecorded(pcm16);
    }
    bool IsRecording() const { return recording_; }
    bool IsPlaying() const { return playing_; }
    // The call ends.
    void Hangup() {
        available = false;
        playing_ = recording_ = false;
        queue_.clear();
        timer_.stop();
        Q_EMIT Closed();
    }

    bool available = true;
    int playbackStarts = 0;
    int playbackStops = 0;
    QByteArray sent; // everything that went out on the line, 8000 Hz s16 mono

private:
    void Send() {
        const qsizetype n = paced_ ? std::min<qsizetype>(queue_.size(), 320) : queue_.size();
        if (n > 0) {
            sent.append(queue_.constData(), n);
            queue_.remove(0, n);
            Q_EMIT SamplesPlayed(n / 2);
        }
        if (queue_.isEmpty()) {
            timer_.stop();
            if (playing_) Q_EMIT PlaybackDrained();
        }
    }

    bool paced_;
    bool playing_ = false;
    bool recording_ = false;
    QByteArray queue_;
    QTimer timer_;
};

inline std::vector<int> Samples16(const char *data, qsizetype bytes) {
    std::vector<int> s(size_t(bytes / 2));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16(quint16(uchar(data[2 * i])) | (quint16(uchar(data[2 * i + 1])) << 8));
    return s;
}

// Frequency by counting upward zero crossings, and the peak amplitude, of 16-bit mono PCM.
inline double ZeroCrossingFrequency(const QByteArray &pcm, int rate) {
    const std::vector<int> s = Samples16(pcm.constData(), pcm.size());
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    return s.empty() ? 0 : crossings * double(rate) / double(s.size());
}

inline int Peak(const QByteArray &pcm) {
    int peak = 0;
    for (int v : Samples16(pcm.constData(), pcm.size()))
        peak = std::max(peak, std::abs(v));
    return peak;
}

} // namespace veltrin::test
